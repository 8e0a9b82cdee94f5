#!/usr/bin/env bash
# Runs the storing case of the benchmark on a fresh ext4 file system with a journal (the usual
# desktop set-up), made in a file on this disk and mounted through a loop device, so that its
# figures can be set beside those of the disk the machine has. Needs root.
#   bench/onJournalledExt4.sh [dorvaneBench options, e.g. --window 8]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build-bench/bench/dorvaneBench ] || { echo "build the benchmark first: bench/run.sh"; exit 1; }
work=$(mktemp -d /var/tmp/dorvane-ext4-XXXXXX)
cleanup() {
    umount "$work/mnt" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
truncate -s 3G "$work/image"
mkfs.ext4 -q -F "$work/image"
mkdir "$work/mnt"
mount -o loop "$work/image" "$work/mnt"
TMPDIR="$work/mnt" build-bench/bench/dorvaneBench --case storing "$@"
