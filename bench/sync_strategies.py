#!/usr/bin/env python3
"""How to make many small files durable at once: N files of SIZE bytes written
to temp files and renamed into one folder, four ways, each timed in the same run:

  each     write, fsync, rename, fsync the folder, file by file (one save at a time)
  fsync    write all; fsync each; rename all; fsync the folder once
  syncfs   write all; syncfs (the whole file system); rename all; fsync the folder
  started  write each and start its writeback (sync_file_range); fdatasync each;
           rename all; fsync the folder once
  store    write each and start its writeback; syncfs; rename all; fsync the
           folder once (what VHWriteGroup does for more than a few files)

usage: sync_strategies.py [N] [SIZE] [DIR]   (DIR on the disk under test; default /var/tmp)
"""
import ctypes
import json
import os
import shutil
import sys
import tempfile
import time

libc = ctypes.CDLL(None, use_errno=True)
SYNC_FILE_RANGE_WRITE = 2


def write_temp(folder, i, data, start):
    temp = os.path.join(folder, ".f%d.tmp" % i)
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.write(fd, data)
    if start:
        libc.sync_file_range(fd, ctypes.c_longlong(0), ctypes.c_longlong(0), SYNC_FILE_RANGE_WRITE)
    return temp, fd


def sync_folder(folder):
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(fd)
    os.close(fd)


def run(way, folder, n, data):
    begin = time.perf_counter()
    if way == "each":
        for i in range(n):
            temp, fd = write_temp(folder, i, data, False)
            os.fsync(fd)
            os.close(fd)
            os.rename(temp, os.path.join(folder, "f%d" % i))
            sync_folder(folder)
    else:
        temps = []
        for i in range(n):
            temp, fd = write_temp(folder, i, data, way in ("started", "store"))
            os.close(fd)
            temps.append(temp)
        if way in ("syncfs", "store"):
            fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
            libc.syncfs(fd)
            os.close(fd)
        else:
            for temp in temps:
                fd = os.open(temp, os.O_RDONLY)
                os.fdatasync(fd) if way == "started" else os.fsync(fd)
                os.close(fd)
        for i, temp in enumerate(temps):
            os.rename(temp, os.path.join(folder, "f%d" % i))
        sync_folder(folder)
    return (time.perf_counter() - begin) * 1000


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 700
    base = sys.argv[3] if len(sys.argv) > 3 else "/var/tmp"
    data = os.urandom(size)
    results = {}
    for way in ("store", "started", "fsync", "syncfs", "each"):
        folder = tempfile.mkdtemp(prefix="kelva-sync-", dir=base)
        try:
            os.sync()
            results[way] = round(run(way, folder, n, data), 1)
        finally:
            shutil.rmtree(folder)
    ref = results["syncfs"]
    print(json.dumps({"files": n, "size": size, "ms": results,
                      "ratio_to_syncfs": {k: round(v / ref, 2) for k, v in results.items()}}))


if __name__ == "__main__":
    main()
