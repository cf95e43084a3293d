#!/usr/bin/env bash
# check-format.sh [file...]: shows how the given C++ files (by default every
# tracked .cpp/.hpp) differ from .clang-format's layout and exits 1 when any
# does; 0 when all match, 2 when clang-format is missing. Changes nothing.
# CLANG_FORMAT names another clang-format binary.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format not found (apt-get install clang-format)" >&2
  exit 2
fi

if (($# > 0)); then
  files=("$@")
else
  cd "$root"
  mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp')
fi

differ=0
for file in "${files[@]}"; do
  if [[ ! -f $file ]]; then
    echo "check-format: $file: no such file" >&2
    differ=1
    continue
  fi
  # The file's own path picks the style, so a file outside the tree is
  # judged by the tree's .clang-format too.
  if ! "$format" --style=file --assume-filename="$(realpath -m -- "$file")" <"$file" |
    diff -u --label "$file" --label "$file (formatted)" "$file" -; then
    differ=1
  fi
done

if ((differ)); then
  echo "check-format: files differ from .clang-format; run: $format -i <file>" >&2
fi
exit "$differ"
