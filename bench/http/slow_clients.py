#!/usr/bin/env python3
"""Holds load on the endpoint while a benchmark runs: N long polls ("waitCommand")
and M slow clients that trickle their header one byte a second. Each reconnects
when the server ends it. Runs until killed."""
import json
import socket
import sys
import threading
import time

port = int(sys.argv[1])
polls = int(sys.argv[2])
slow = int(sys.argv[3])
host = "127.0.0.1:%d" % port


def long_poll(index):
    body = json.dumps({"command": "waitCommand", "protocolVersion": 2,
                       "bundleIdentifier": "bench.browser.%d" % index}).encode()
    request = ("POST / HTTP/1.1\r\nHost: %s\r\nContent-Length: %d\r\n\r\n" % (host, len(body))).encode() + body
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port)) as s:
                s.sendall(request)
                while s.recv(4096):
                    pass
        except OSError:
            time.sleep(0.1)


def slow_client():
    request = ("POST / HTTP/1.1\r\nHost: %s\r\nContent-Length: 2\r\nX-Padding: %s\r\n\r\n{}"
               % (host, "a" * 64)).encode()
    while True:
        try:
            with socket.create_connection(("127.0.0.1", port)) as s:
                for i in range(len(request)):
                    s.sendall(request[i:i + 1])
                    time.sleep(1.0)
        except OSError:
            time.sleep(0.1)


for i in range(polls):
    threading.Thread(target=long_poll, args=(i,), daemon=True).start()
for _ in range(slow):
    threading.Thread(target=slow_client, daemon=True).start()
while True:
    time.sleep(3600)
