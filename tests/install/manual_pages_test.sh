#!/usr/bin/env bash
# Renders every manual page of the package the way man(1) does, with groff's warnings on, and
# fails on any warning or error: a page that renders with warnings shows broken text to users.
set -euo pipefail
man_dir=$1
status=0
for page in "$man_dir"/*.[1-8]; do
  messages=$( { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" >/dev/null; } 2>&1 ) ||
    messages+=" (man ended with an error)"
  messages+=$(groff -ww -z -t -man "$page" 2>&1 || echo "groff ended with an error")
  if [ -n "$messages" ]; then
    echo "$page:" >&2
    echo "$messages" >&2
    status=1
  else
    echo "renders cleanly: $(basename "$page")"
  fi
done
exit $status
