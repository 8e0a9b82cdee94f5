#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file differs from the project's .clang-format.
set -uo pipefail
cd "$(dirname "$0")/.."
unformatted=()
while IFS= read -r f; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done < <(git ls-files '*.cpp' '*.h')
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not formatted with .clang-format (clang-format -i FILE mends it):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
echo "Every C++ file is formatted."
