#!/usr/bin/env python3
"""Writes the import files of the end-to-end import benchmark: a LastPass CSV
export of N rows and a 1pif export of N records, mixed like real exports.

usage: make_import_files.py OUTDIR [N]
"""
import json
import os
import sys

SEPARATOR = "***5642bee8-a5ff-11dc-8314-0800200c9a66***"


def quoted(text):
    return '"' + text.replace('"', '""') + '"'


def lastpass(n):
    lines = ["url,username,password,totp,extra,name,grouping,fav"]
    for i in range(n):
        url, user, pw, extra = f"https://site{i}.example.com/login", f"user{i}@example.com", quoted(f'p,a"ss{i}'), ""
        kind = i % 10
        if kind == 7:
            url, user, pw = "http://sn", "", ""
            extra = quoted(f"NoteType:Credit Card\nLanguage:en-US\nName on Card:User {i}\nType:VISA\n"
                           f"Number:4111111111111111\nSecurity Code:123\nStart Date:,\n"
                           f"Expiration Date:January,2030\nNotes:card note {i}")
        elif kind == 9:
            url, user, pw = "http://sn", "", ""
            extra = quoted(f"Plain note {i}\nwith a second line, and a comma")
        elif i % 3 == 0:
            extra = quoted(f"Login note {i}\nQuestion: answer")
        lines.append(f"{url},{user},{pw},,{extra},Site {i},Group\\Sub,{1 if i % 4 == 0 else 0}")
    return "\n".join(lines) + "\n"


def onepif(n):
    out = []
    for i in range(n):
        record = {"uuid": f"R{i}", "title": f"Item {i}", "createdAt": 1420070400 + i, "updatedAt": 1450070400 + i}
        secure = {"notesPlain": f"Note of item {i}"}
        kind = i % 10
        if kind < 5:
            record["typeName"] = "webforms.WebForm"
            record["location"] = f"https://site{i}.example/login"
            secure["fields"] = [
                {"designation": "username", "name": "user", "type": "T", "value": f"user{i}"},
                {"designation": "password", "name": "pass", "type": "P", "value": f"pw-{i}"},
            ]
        elif kind == 5:
            record["typeName"] = "securenotes.SecureNote"
        elif kind == 6:
            record["typeName"] = "wallet.financial.CreditCard"
            secure["sections"] = [{"fields": [
                {"n": "cardholder", "t": "name", "v": f"{i}", "k": "string"},
                {"n": "ccnum", "t": "number", "v": f"4111{i}", "k": "string"},
                {"n": "cvv", "t": "cvv", "v": "123", "k": "concealed"},
                {"n": "expiry", "t": "expiry", "v": 202705, "k": "string"}]}]
        elif kind == 8:
            record["typeName"] = "wallet.financial.BankAccountUS"
            secure.update({"bankName": "Bank", "accountNo": f"{i}", "accountType": "checking"})
        else:
            record["typeName"] = "wallet.computer.UnixServer"
            secure["sections"] = [{"fields": [
                {"n": "url", "t": "url", "v": f"srv{i}", "k": "string"},
                {"n": "username", "t": "user", "v": "root", "k": "string"},
                {"n": "password", "t": "pw", "v": f"{i}", "k": "concealed"}]}]
        record["secureContents"] = secure
        out.append(json.dumps(record, separators=(",", ":")))
        out.append(SEPARATOR)
    return "\n".join(out) + "\n"


def main():
    folder = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "lastpass.csv"), "w", encoding="utf-8") as f:
        f.write(lastpass(n))
    with open(os.path.join(folder, "export.1pif"), "w", encoding="utf-8") as f:
        f.write(onepif(n))


if __name__ == "__main__":
    main()
