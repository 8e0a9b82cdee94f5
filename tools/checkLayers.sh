#!/usr/bin/env bash
# Fails, naming each one, when a tracked C++ file leans on a folder above its own: it includes a
# header of such a folder, or declares a class or struct ahead ("class Name;") that only a header
# of such a folder defines.
# The folders, bottom to top, as CMakeLists.txt lists them in DORVANE_FOLDERS: a folder may use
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
paths = [p for p in sys.stdin.read().split() if p.split("/")[0] in rank]
sources = {p: open(p, encoding="utf-8", errors="replace").read().splitlines() for p in paths}
# Where each class or struct is defined: the lowest folder whose headers define it.
defined = {}
for path, lines in sources.items():
    if not path.endswith(".h"):
        continue
    for line in lines:
        found = re.match(r"(?:class|struct)\s+(\w+)\b(?!\s*;)", line)
        if found:
            name, folder = found.group(1), path.split("/")[0]
            if name not in defined or rank[folder] < rank[defined[name]]:
                defined[name] = folder
climbing = []
for path, lines in sources.items():
    own = path.split("/")[0]
    for number, line in enumerate(lines, 1):
        found = re.match(r"\s*#\s*include\s*\"([A-Za-z]+)/", line)
        if found and found.group(1) in rank and rank[found.group(1)] > rank[own]:
            climbing.append(f"{path}:{number}: {line.strip()}")
        found = re.match(r"\s*(?:class|struct)\s+(\w+)\s*;", line)
        if found and found.group(1) in defined and rank[defined[found.group(1)]] > rank[own]:
            climbing.append(f"{path}:{number}: {line.strip()} (defined in {defined[found.group(1)]}/)")
if climbing:
    print("Includes or declarations of a folder above the file'"'"'s own (folders bottom to top: "
          + " <- ".join(order) + "):")
    print("\n".join("  " + c for c in climbing))
    sys.exit(1)
print("Every include and declaration stays in its folder or goes below it.")
'
