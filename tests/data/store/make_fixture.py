#!/usr/bin/env python3
"""Makes the store's fixture packages without any of Kelva's code: the cipher is
the openssl command line, the key derivation Python's hashlib. Run from any
folder; it rewrites the folders "fixture", "incomplete" and "aes128" beside it.

fixture/Kelva.klvdb (password "fixture password") holds:
  three folders (Web Logins, Pictures, Trash), a web login, a photo album with
  one attachment that has its body and one that has none, a trashed item,
  a conflicted copy, a second file carrying the web login's uuid, a damaged
  file, a hidden item file, a record without a canonical uuid, a stray folder,
  a folder named like a uuid that no record carries, and two host files (one
  not JSON).
incomplete/Kelva.klvdb: a config that decrypts but lacks "salt".
aes128/Kelva.klvdb: a config encrypted with the 16-byte key as AES-128.
"""
import base64
import hashlib
import json
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORD = "fixture password"
CONFIG_KEY = b"6432540996487708"
SALT = bytes(range(32))
MASTER_KEY = bytes(range(0xA0, 0xC0))
ROUNDS = 10000

F_LOGINS = "11111111-1111-4111-8111-111111111111"
F_PICTURES = "22222222-2222-4222-8222-222222222222"
F_TRASH = "33333333-3333-4333-8333-333333333333"
I_LOGIN = "AAAAAAAA-0000-4000-8000-000000000001"
I_CONFLICT = "AAAAAAAA-0000-4000-8000-000000000002"
I_ALBUM = "AAAAAAAA-0000-4000-8000-000000000003"
I_TRASHED = "AAAAAAAA-0000-4000-8000-000000000004"
I_DAMAGED = "AAAAAAAA-0000-4000-8000-000000000005"
I_HIDDEN = "AAAAAAAA-0000-4000-8000-000000000006"
I_STRAY = "AAAAAAAA-0000-4000-8000-000000000007"
D_ORPHAN = "AAAAAAAA-0000-4000-8000-000000000008"
I_IN_ORPHAN = "AAAAAAAA-0000-4000-8000-000000000009"
A_WITH_BODY = "AAAAAAAA-0000-4000-8000-0000000000A1"
A_NO_BODY = "AAAAAAAA-0000-4000-8000-0000000000A2"
H_BLOCKED = "DDDDDDDD-0000-4000-8000-000000000001"


def aes(data, key, bits):
    """AES-CBC, zero IV, PKCS#7, as the openssl command line does it."""
    out = subprocess.run(
        ["openssl", "enc", "-aes-%d-cbc" % bits, "-K", key.hex(), "-iv", "00" * 16, "-nosalt"],
        input=data, stdout=subprocess.PIPE, check=True)
    return out.stdout


def aes256(data, key):
    return aes(data, key, 256)


def item(uuid, type_, title, sort_index=0, trashed=0, data=None):
    record = {"type": type_, "sortIndex": sort_index, "dateCreated": 500000000,
              "dateModified": 500000001, "dateTrashed": trashed, "dateFavorited": 0,
              "dateLastUsed": 0, "uuid": uuid, "title": title}
    record["data"] = data if data is not None else {"fields": {}}
    return json.dumps(record, indent=2).encode()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def config(drop=None):
    derived = hashlib.pbkdf2_hmac("sha256", PASSWORD.encode(), SALT, ROUNDS, 32)
    assets = {
        "databaseVersion": 1,
        "salt": base64.b64encode(SALT).decode(),
        "keyDerivationRounds": ROUNDS,
        "masterKeyHash": base64.b64encode(aes256(hashlib.sha1(MASTER_KEY).digest(), MASTER_KEY)).decode(),
        "masterKey": base64.b64encode(aes256(MASTER_KEY, derived)).decode(),
    }
    if drop:
        del assets[drop]
    return json.dumps(assets, indent=2).encode()


def fresh(name):
    root = os.path.join(HERE, name)
    shutil.rmtree(root, ignore_errors=True)
    return os.path.join(root, "Kelva.klvdb")


def main():
    # AES-192: the 16 key bytes and eight zero bytes, as the cipher's key rule makes them.
    package = fresh("fixture")
    d = os.path.join(package, "default")
    write(os.path.join(d, "config.data"), aes(config(), CONFIG_KEY + bytes(8), 192))
    write(os.path.join(d, F_LOGINS + ".item"), aes256(item(F_LOGINS, 1, "Web Logins", 1), MASTER_KEY))
    write(os.path.join(d, F_PICTURES + ".item"), aes256(item(F_PICTURES, 5, "Pictures", 6), MASTER_KEY))
    write(os.path.join(d, F_TRASH + ".item"), aes256(item(F_TRASH, 501, "Trash", 8), MASTER_KEY))
    logins = os.path.join(d, F_LOGINS)
    login_fields = {"fields": {"url": "https://example.com", "username": "ann", "password": "s3cret"}}
    write(os.path.join(logins, I_LOGIN + ".item"), aes256(item(I_LOGIN, 1001, "Login", data=login_fields), MASTER_KEY))
    # Sorts before the named file, and carries the same uuid: the named file wins.
    write(os.path.join(logins, "0 copy.item"), aes256(item(I_LOGIN, 1001, "Stale copy"), MASTER_KEY))
    write(os.path.join(logins, I_CONFLICT + " (Ann's conflicted copy 2015-01-01).item"),
          aes256(item(I_CONFLICT, 1001, "Conflicted"), MASTER_KEY))
    write(os.path.join(logins, I_DAMAGED + ".item"), bytes(range(7, 7 + 48)))
    write(os.path.join(logins, "." + I_HIDDEN + ".item"), aes256(item(I_HIDDEN, 1001, "Hidden"), MASTER_KEY))
    write(os.path.join(logins, "notauuid.item"), aes256(item("../../escape", 1001, "Bad uuid"), MASTER_KEY))
    write(os.path.join(logins, D_ORPHAN, I_IN_ORPHAN + ".item"), aes256(item(I_IN_ORPHAN, 0, "Orphan"), MASTER_KEY))
    write(os.path.join(d, "stray", I_STRAY + ".item"), aes256(item(I_STRAY, 1, "Stray"), MASTER_KEY))
    write(os.path.join(d, ".DS_Store"), b"\0\0\0\1Bud1")
    pictures = os.path.join(d, F_PICTURES)
    write(os.path.join(pictures, I_ALBUM + ".item"), aes256(item(I_ALBUM, 8001, "Album"), MASTER_KEY))
    album = os.path.join(pictures, I_ALBUM)
    photo = {"fields": {}, "fileName": "photo.jpg", "fileSize": 11}
    write(os.path.join(album, A_WITH_BODY + ".item"), aes256(item(A_WITH_BODY, 0, "photo.jpg", data=photo), MASTER_KEY))
    write(os.path.join(album, A_WITH_BODY + ".data"), aes256(b"photo bytes", MASTER_KEY))
    write(os.path.join(album, A_NO_BODY + ".item"), aes256(item(A_NO_BODY, 0, "lost.jpg"), MASTER_KEY))
    trash = os.path.join(d, F_TRASH)
    write(os.path.join(trash, I_TRASHED + ".item"), aes256(item(I_TRASHED, 5001, "Old note", trashed=600000000), MASTER_KEY))
    hosts = os.path.join(package, "hosts")
    write(os.path.join(hosts, H_BLOCKED + ".item"),
          json.dumps({"type": 2, "uuid": H_BLOCKED, "host": "example.com"}, indent=2).encode())
    write(os.path.join(hosts, "notes.txt"), b"not a host record")

    package = fresh("incomplete")
    write(os.path.join(package, "default", "config.data"), aes(config(drop="salt"), CONFIG_KEY + bytes(8), 192))
    package = fresh("aes128")
    write(os.path.join(package, "default", "config.data"), aes(config(), CONFIG_KEY, 128))


if __name__ == "__main__":
    main()
