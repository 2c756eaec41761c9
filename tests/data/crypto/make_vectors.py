#!/usr/bin/env python3
"""Makes the crypto known-answer vectors with tools independent of Kelva's code:
the `openssl enc` command line for AES-CBC and Python's hashlib/hmac/base64 for
SHA-1, PBKDF2-HMAC-SHA256 and Base64.

Run from anywhere: python3 tests/data/crypto/make_vectors.py
Writes aes_vectors.json, digest_vectors.json, base64_vectors.json and
unlock_assets.json beside this script. All inputs are fixed, so the output is
the same on every run.
"""
import base64
import hashlib
import hmac
import json
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def pattern(length, seed):
    return bytes((i * 37 + seed * 11 + 5) & 0xFF for i in range(length))


def fitted_key(key):
    # Keys under 16 bytes become AES-128, 16..23 AES-192, 24 and more AES-256;
    # zero-extended or cut to that length.
    size = 16 if len(key) < 16 else 24 if len(key) < 24 else 32
    return (key + bytes(size))[:size]


def openssl_cbc(key, data, decrypt=False, iv=bytes(16)):
    fitted = fitted_key(key)
    cmd = ["openssl", "enc", "-aes-%d-cbc" % (len(fitted) * 8), "-K", fitted.hex(), "-iv", iv.hex(), "-nosalt"]
    if decrypt:
        cmd.append("-d")
    return subprocess.run(cmd, input=data, stdout=subprocess.PIPE, check=True).stdout


def pbkdf2_by_hand(password, salt, rounds, length):
    # PBKDF2 written out over hmac, to cross-check hashlib.
    out = b""
    block = 1
    while len(out) < length:
        u = hmac.new(password, salt + struct.pack(">I", block), hashlib.sha256).digest()
        t = bytearray(u)
        for _ in range(rounds - 1):
            u = hmac.new(password, u, hashlib.sha256).digest()
            t = bytearray(a ^ b for a, b in zip(t, u))
        out += bytes(t)
        block += 1
    return out[:length]


def base64_lines(data):
    text = base64.b64encode(data).decode("ascii")
    return "\r\n".join(text[i:i + 64] for i in range(0, len(text), 64))


def write(name, value):
    with open(os.path.join(HERE, name), "w", encoding="utf-8") as f:
        json.dump(value, f, indent=1, ensure_ascii=False)
        f.write("\n")


def aes_vectors():
    vectors = []
    for key_length in range(0, 41):
        key = pattern(key_length, 1)
        for plain_length in (0, 1, 15, 16, 17, 33, 48):
            plain = pattern(plain_length, key_length + 2)
            cipher = openssl_cbc(key, plain)
            assert openssl_cbc(key, cipher, decrypt=True) == plain
            vectors.append({"key": key.hex(), "plain": plain.hex(), "cipher": cipher.hex()})
    # Keys given as text: the config key and a non-ASCII text (its UTF-8 bytes).
    text_vectors = []
    config_json = b'{\n    "databaseVersion": 1\n}\n'
    for text, plain in (("6432540996487708", config_json), ("Schl\u00fcssel\u20ac", pattern(20, 9))):
        text_vectors.append({"textKey": text, "plain": plain.hex(),
                             "cipher": openssl_cbc(text.encode("utf-8"), plain).hex()})
    # A given initialisation vector: fitted like the key, its first 16 bytes used.
    iv_vectors = []
    for key_length, iv in ((16, pattern(5, 3)), (32, pattern(40, 4)), (8, b"")):
        key = pattern(key_length, 6)
        plain = pattern(21, 7)
        iv16 = (iv + bytes(16))[:16]
        iv_vectors.append({"key": key.hex(), "iv": iv.hex(), "plain": plain.hex(),
                           "cipher": openssl_cbc(key, plain, iv=iv16).hex()})
    write("aes_vectors.json", {"fitted": vectors, "textKeys": text_vectors, "withIV": iv_vectors})


def digest_vectors():
    vectors = []
    for data in (b"", b"abc", pattern(55, 1), pattern(64, 2), pattern(1000, 3)):
        vectors.append({"data": data.hex(), "sha1": hashlib.sha1(data).hexdigest()})
    write("digest_vectors.json", {"sha1": vectors})


def base64_vectors():
    vectors = []
    for length in (0, 1, 2, 3, 32, 47, 48, 49, 95, 96, 97, 200):
        data = pattern(length, 4)
        vectors.append({"data": data.hex(), "text": base64_lines(data)})
    write("base64_vectors.json", {"encode": vectors})


def unlock_assets():
    fixtures = []
    for name, password, rounds, seed in (("ascii", "correct horse", 10000, 1),
                                         ("nonAscii", "P\u00e4ssw\u00f6rd \u20ac \u65e5\u672c \U0001F511", 10000, 2),
                                         ("otherRounds", "rounds", 1234, 3)):
        salt = pattern(32, seed + 20)
        master_key = pattern(32, seed + 40)
        derived = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, rounds, 32)
        if rounds <= 2000:
            assert pbkdf2_by_hand(password.encode("utf-8"), salt, rounds, 32) == derived
        check = openssl_cbc(master_key, hashlib.sha1(master_key).digest())
        wrapped = openssl_cbc(derived, master_key)
        fixtures.append({
            "name": name,
            "password": password,
            "masterKeyHex": master_key.hex(),
            "derivedKeyHex": derived.hex(),
            "assets": {
                "salt": base64_lines(salt),
                "keyDerivationRounds": rounds,
                "masterKeyHash": base64_lines(check),
                "masterKey": base64_lines(wrapped),
            },
        })
    # Forged assets that open with their password and carry a matching check
    # value, but whose master key is not 32 bytes long.
    forged = []
    for length in (0, 16, 31, 33, 48):
        password = "forged"
        salt = pattern(32, 60)
        master_key = pattern(length, 61)
        derived = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, 10000, 32)
        forged.append({
            "name": "masterKeyOf%dBytes" % length,
            "password": password,
            "assets": {
                "salt": base64_lines(salt),
                "keyDerivationRounds": 10000,
                "masterKeyHash": base64_lines(openssl_cbc(master_key, hashlib.sha1(master_key).digest())),
                "masterKey": base64_lines(openssl_cbc(derived, master_key)),
            },
        })
    write("unlock_assets.json", {"valid": fixtures, "forged": forged})


if __name__ == "__main__":
    aes_vectors()
    digest_vectors()
    base64_vectors()
    unlock_assets()
