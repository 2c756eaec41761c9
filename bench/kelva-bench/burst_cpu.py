#!/usr/bin/env python3
"""What a burst of another program's saves costs the program that receives
them: runs `kelva-bench watch` on a package, has `kelva-bench add` save COUNT
web logins one every INTERVAL ms (as a sync engine brings files in), and
reports the receiver's CPU time from the first save until it has seen the
last, with its passes and the record files they read. The reference, in the
same run: the CPU time of one whole load of the package (`kelva-bench load`).

usage: burst_cpu.py KELVA_BENCH FOLDER PASSWORD [COUNT] [INTERVAL_MS]
"""
import json
import os
import subprocess
import sys
import time


def cpu_ms(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    return ticks * 1000.0 / os.sysconf("SC_CLK_TCK")


def whole_load_cpu_ms(bench, common):
    load = subprocess.Popen([bench, "load", *common], stdout=subprocess.PIPE, text=True)
    _, status, usage = os.wait4(load.pid, 0)
    load.stdout.read()
    return (usage.ru_utime + usage.ru_stime) * 1000.0


def main():
    bench, folder, password = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    interval = float(sys.argv[5]) if len(sys.argv) > 5 else 5.0
    common = ["--folder", folder, "--password", password]
    reference = whole_load_cpu_ms(bench, common)

    watch = subprocess.Popen([bench, "watch", *common, "--seconds", "600"], stdout=subprocess.PIPE, text=True)
    first = json.loads(watch.stdout.readline())
    time.sleep(1.5)  # the first load's own passes are over
    start_cpu = cpu_ms(watch.pid)
    add = subprocess.Popen([bench, "add", *common], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    started = time.time()
    for i in range(count):
        add.stdin.write(json.dumps({"title": "burst %d" % i, "type": 1001, "folder": 1}) + "\n")
        add.stdin.flush()
        add.stdout.readline()
        delay = started + (i + 1) * interval / 1000.0 - time.time()
        if delay > 0:
            time.sleep(delay)
    add.stdin.close()
    add.wait()
    writing_s = time.time() - started
    last = first
    while last["items"] < first["items"] + count:
        last = json.loads(watch.stdout.readline())
    burst_cpu = cpu_ms(watch.pid) - start_cpu
    watch.kill()
    print(json.dumps({
        "items_before": first["items"], "files": count, "writing_s": round(writing_s, 2),
        "receiver_cpu_ms": round(burst_cpu, 1),
        "passes": last["passes"] - first["passes"],
        "whole_loads": last["full_loads"] - first["full_loads"],
        "files_read": last["files_read"] - first["files_read"],
        "reference_whole_load_cpu_ms": round(reference, 1),
        "ratio_to_one_whole_load": round(burst_cpu / reference, 2) if reference else None,
    }))


if __name__ == "__main__":
    main()
