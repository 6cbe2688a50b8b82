#!/usr/bin/env bash
# Every message text has a name of its own. Two inline constants of one name in
# different headers link as one symbol, and an operation then shows another
# operation's text without any compiler noticing.
set -euo pipefail
src="$1"
dups=$(grep -rhoE --include='*.h' --include='*.cpp' 'inline const QString k[A-Za-z0-9_]+' "$src" \
       | awk '{print $4}' | sort | uniq -d)
if [ -n "$dups" ]; then
  echo "Message texts defined more than once under one name:"
  for d in $dups; do grep -rnE --include='*.h' --include='*.cpp' "inline const QString $d\b" "$src"; done
  exit 1
fi
echo "1 passed, 0 failed"
