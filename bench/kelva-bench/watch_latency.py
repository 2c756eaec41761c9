#!/usr/bin/env python3
"""How fast one program sees another's write: runs `kelva-bench watch` on a
package, then adds one item at a time with `kelva-bench add` and reports, per
item, the time from the add's answer (its uuid line) to the watcher's next
reload line.

usage: watch_latency.py KELVA_BENCH FOLDER PASSWORD [COUNT]
"""
import json
import subprocess
import sys
import time


def main():
    bench, folder, password = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    common = ["--folder", folder, "--password", password]
    watch = subprocess.Popen([bench, "watch", *common, "--seconds", str(30 + 10 * count)],
                             stdout=subprocess.PIPE, text=True)
    json.loads(watch.stdout.readline())  # the first load
    latencies = []
    for i in range(count):
        add = subprocess.Popen([bench, "add", *common], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        add.stdin.write(json.dumps({"title": "latency %d" % i, "type": 1001, "folder": 1}) + "\n")
        add.stdin.flush()
        add.stdout.readline()
        saved_ms = time.time() * 1000
        add.stdin.close()
        add.wait()
        seen = json.loads(watch.stdout.readline())
        latencies.append(seen["t_ms"] - saved_ms)
        time.sleep(1.5)
    watch.kill()
    print(json.dumps({"latency_ms": [round(x, 1) for x in latencies],
                      "max_ms": round(max(latencies), 1)}))


if __name__ == "__main__":
    main()
