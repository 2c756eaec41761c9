#!/usr/bin/env python3
"""How fast one program sees another's write: runs `kelva-bench watch` on a
package, then adds one item at a time with `kelva-bench add` and reports, per
item, the time from the moment its file was in place (the file's change time:
the rename that made it visible) to the watcher's reload line that holds it.
The adding program's own flushes after the rename are not counted: the other
program can read the file from the rename on.

usage: watch_latency.py KELVA_BENCH FOLDER PASSWORD [COUNT]
"""
import glob
import json
import os
import statistics
import subprocess
import sys
import time


def main():
    bench, folder, password = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    common = ["--folder", folder, "--password", password]
    watch = subprocess.Popen([bench, "watch", *common, "--seconds", str(30 + 10 * count)],
                             stdout=subprocess.PIPE, text=True)
    items = json.loads(watch.stdout.readline())["items"]  # the first load
    time.sleep(1.5)  # the first load's own passes are over
    latencies = []
    for i in range(count):
        add = subprocess.Popen([bench, "add", *common], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        add.stdin.write(json.dumps({"title": "latency %d" % i, "type": 1001, "folder": 1}) + "\n")
        add.stdin.flush()
        uuid = add.stdout.readline().strip()
        add.stdin.close()
        add.wait()
        files = glob.glob(os.path.join(glob.escape(folder), "*", "default", "*", uuid + ".item"))
        if len(files) != 1:
            sys.exit("no file for %s" % uuid)
        in_place_ms = os.stat(files[0]).st_ctime_ns / 1e6
        items += 1
        seen = json.loads(watch.stdout.readline())
        while seen["items"] < items:
            seen = json.loads(watch.stdout.readline())
        latencies.append(seen["t_ms"] - in_place_ms)
        time.sleep(1.5)
    watch.kill()
    print(json.dumps({"items": items - count, "latency_ms": [round(x, 1) for x in latencies],
                      "median_ms": round(statistics.median(latencies), 1),
                      "max_ms": round(max(latencies), 1)}))


if __name__ == "__main__":
    main()
