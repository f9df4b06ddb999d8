#!/usr/bin/env bash
# Fails when a C++ file of ours is not formatted by .clang-format (clang-format 14, Debian 12).
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format > /dev/null || { echo "clang-format is not installed (scripts/install-deps.sh)" >&2; exit 1; }

mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files clean"
