#!/usr/bin/env python3
"""Where to tap to open N different stories from the map, found by replaying the session in the
simulator with the seed the window uses (the map lays its tiles out alike in both): open the
first Insight, then for each story tap a tile off the centre (it glides there), tap the centre
(it opens), and go back; when no tile is left on the screen, drag the map down. Prints the
steps, "open X Y" or "drag X1 Y1 X2 Y2" a line, and on stderr how many stories opened.
  storyTaps.py ORVENA_SIM DOCUMENTS SEED N"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sim, documents, seed, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
work = tempfile.mkdtemp(prefix="orvena-story-taps.")
script = "frames 2\ntap 140 170\nidle\nframes 30\nidle\nframes 270\n"
cycle = "tap {x} {y}\nframes 90\ntap 512 384\nidle\nframes 30\nidle\nframes 120\nkey back\nframes 90\n"
pan = "drag 512 200 512 600 30\nframes 90\n"


def state(text):
    docs = os.path.join(work, "docs")
    shutil.rmtree(docs, ignore_errors=True)
    shutil.copytree(documents, docs)
    out = os.path.join(work, "dump.json")
    subprocess.run([sim, "--documents", docs, "--seed", seed, "-"], input=text + "dump " + out + "\n",
                   text=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        return json.load(f)


def opened(dump):
    return sum(1 for e in dump.get("analytics", []) if "Opened Tile" in str(e))


steps, tried, stories = [], set(), 0
for _ in range(4 * count):
    if stories == count:
        break
    dump = state(script)
    before = opened(dump)
    best = None
    for t in dump["map"]["tiles"]:
        x, y = t["screenX"], t["screenY"]
        d = ((x - 512) ** 2 + (y - 384) ** 2) ** 0.5
        if t["guid"] in tried or not t.get("show", True) or not (30 < x < 994 and 30 < y < 738) or d < 60:
            continue
        if best is None or d < best[0]:
            best = (d, round(x), round(y), t["guid"])
    if best is None:
        script += pan
        steps.append("drag 512 200 512 600")
        continue
    tried.add(best[3])
    trial = script + cycle.format(x=best[1], y=best[2])
    if opened(state(trial)) > before:
        script = trial
        steps.append(f"open {best[1]} {best[2]}")
        stories += 1
for step in steps:
    print(step)
print(f"{stories} stories opened in the simulator's replay", file=sys.stderr)
shutil.rmtree(work, ignore_errors=True)
