#!/usr/bin/env bash
# Installs what Dorvane needs, builds it (Release) into build/, and starts it in the program
# directory ~/Dorvane.
set -euo pipefail
cd "$(dirname "$0")"
SRC=$(pwd)
. tools/packages.sh
# shellcheck disable=SC2086
ensure_packages $RUN_PACKAGES

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVANE_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"

PROGRAM_DIR="$HOME/Dorvane"
mkdir -p "$PROGRAM_DIR" "$HOME/.local/share/applications"
cat > "$HOME/.local/share/applications/dorvane.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Dorvane
Comment=Office messages between colleagues
Exec=$SRC/build/dorvane
Path=$PROGRAM_DIR
Terminal=false
Categories=Network;Office;
DESKTOP

cd "$PROGRAM_DIR"
exec "$SRC/build/dorvane"
