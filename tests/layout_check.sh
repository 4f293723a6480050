#!/usr/bin/env bash
# Fails when a source file outside gui/ and tests/gui/ includes a wxWidgets
# header: the windows live in gui/, everything below them is display-free.
set -euo pipefail
top="$1"
cd "$top"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.hpp')
else
  files=$(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print | sed 's#^\./##')
fi
bad=$(echo "$files" \
      | grep -v -E '^(gui|tests/gui)/' \
      | xargs -r grep -l -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]wx/' || true)
if [ -n "$bad" ]; then
  echo "wxWidgets headers included outside gui/:"
  echo "$bad"
  exit 1
fi
echo "no wxWidgets header outside gui/"
