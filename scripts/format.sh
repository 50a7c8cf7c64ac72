#!/usr/bin/env bash
# Applies .clang-format to the C++ sources of src/ and tests/, or with --check changes nothing
# and names each file it would change (exit status 1 if there is one).
#
#   scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: no clang-format (scripts/install-deps.sh --format)" >&2; exit 1; }
mapfile -d '' sources < <(find src tests -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
case ${1:-} in
  --check)
    changed=0
    for source in "${sources[@]}"; do
      if ! clang-format --style=file "$source" | cmp -s -- - "$source"; then
        echo "format: $source"
        changed=1
      fi
    done
    exit "$changed"
    ;;
  "") clang-format --style=file -i -- "${sources[@]}" ;;
  *) echo "format: unknown option $1" >&2; exit 2 ;;
esac
