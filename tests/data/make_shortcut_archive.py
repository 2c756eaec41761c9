#!/usr/bin/env python3
"""Writes shortcut-command-return.cbor: the stored archive of Command-Return,
built byte by byte from the CBOR rules (no CBOR library), so the test checks our
encoder and decoder against an independent source."""
import pathlib


def text(s):
    b = s.encode("utf-8")
    assert len(b) < 24
    return bytes([0x60 | len(b)]) + b


def uint(n):
    if n < 24:
        return bytes([n])
    if n < 0x100:
        return bytes([0x18, n])
    if n < 0x10000:
        return bytes([0x19]) + n.to_bytes(2, "big")
    return bytes([0x1A]) + n.to_bytes(4, "big")


archive = (bytes([0xA3])  # map of three pairs
           + text("$class") + text("MASShortcut")
           + text("KeyCode") + uint(36)              # Return
           + text("ModifierFlags") + uint(0x100000))  # Command
pathlib.Path(__file__).with_name("shortcut-command-return.cbor").write_bytes(archive)
