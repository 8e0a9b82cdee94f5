#!/usr/bin/env bash
# Fails, naming each one, when a tracked C++ file includes a header of a folder above its own.
# The folders, bottom to top, as CMakeLists.txt lists them in DORVANE_FOLDERS: a folder may include
# its own headers and those of the folders below it. (tests/, bench/ and fuzz/ stand above them all.)
set -uo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | python3 -c '
import re, sys
found = re.search(r"set\(DORVANE_FOLDERS ([a-z ]+)\)", open("CMakeLists.txt").read())
if not found:
    sys.exit("CMakeLists.txt names no DORVANE_FOLDERS: the folder order is unknown")
order = found.group(1).split()
rank = {folder: i for i, folder in enumerate(order)}
climbing = []
for path in sys.stdin.read().split():
    own = path.split("/")[0]
    if own not in rank:
        continue
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            found = re.match(r"\s*#\s*include\s*\"([A-Za-z]+)/", line)
            if found and found.group(1) in rank and rank[found.group(1)] > rank[own]:
                climbing.append(f"{path}:{number}: {line.strip()}")
if climbing:
    print("Includes of a folder above the including file'"'"'s own (folders bottom to top: "
          + " <- ".join(order) + "):")
    print("\n".join("  " + c for c in climbing))
    sys.exit(1)
print("Every include stays in its folder or goes below it.")
'
