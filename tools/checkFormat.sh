#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file differs from the project's .clang-format.
# One clang-format reads every file (one process per file took five times as long); it names each
# file that differs in its warnings.
set -uo pipefail
cd "$(dirname "$0")/.."
report=$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror 2>&1)
result=$?
if [ $result -ne 0 ]; then
    unformatted=$(sed -nE 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
    if [ -n "$unformatted" ]; then
        echo "Not formatted with .clang-format (clang-format -i FILE mends it):"
        sed 's/^/  /' <<<"$unformatted"
    else
        echo "clang-format failed:"
        echo "$report"
    fi
    exit 1
fi
echo "Every C++ file is formatted."
