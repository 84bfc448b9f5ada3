#!/usr/bin/env bash
# check_msvc_abi.sh READOBJ DLL BRIDGE SLOTS CLASS SOURCE COMPILER FLAGS...
# Fails, naming each offending entry, unless the module DLL, built for the
# simulator's Microsoft C++ ABI:
# - imports from Orbiter.exe only names the Microsoft ABI decorates ("?...")
#   and that the stand-in Orbiter.exe BRIDGE exports: the names the compiler
#   gives the host interface's declarations (host/), which the bridge defines;
# - lays out the vtable of CLASS (compiled from SOURCE with COMPILER FLAGS)
#   the Microsoft way: one slot for the destructor, then VESSEL2's callbacks
#   in the order SLOTS lists, one per line.
set -euo pipefail
readobj=$1 dll=$2 bridge=$3 slots=$4 class=$5 source=$6
shift 6
status=0

# "dll<TAB>symbol" for each import of the DLL.
imports=$("$readobj" --coff-imports "$dll" | awk '
  /^ *Name: / {dll=$2}
  /^ *Symbol: / {print dll "\t" $2}')
exported=$("$readobj" --coff-exports "$bridge" | sed -n 's/^ *Name: //p' | sort -u)
host_names=0
while IFS=$'\t' read -r from symbol; do
  [ "${from,,}" = "orbiter.exe" ] || continue
  host_names=$((host_names + 1))
  if [[ "$symbol" != \?* ]]; then
    echo "FAIL: $symbol is imported from Orbiter.exe undecorated"
    status=1
  elif ! grep -qxF -- "$symbol" <<<"$exported"; then
    echo "FAIL: $symbol is imported from Orbiter.exe, but the host interface has no such declaration"
    status=1
  fi
done <<<"$imports"
if [ $host_names -eq 0 ]; then
  echo "FAIL: $dll imports nothing from Orbiter.exe"
  status=1
fi

# The vtable as the compiler lays it out.
layout=$("$@" -c -o /dev/null -Xclang -fdump-vtable-layouts "$source" 2>&1 |
  awk -v class="$class" '
    $0 ~ "^VFTable for .VESSEL. in .VESSEL2. in ." class "." {on=1; next}
    on && /^ *$/ {exit}
    on {print}')
if [ -z "$layout" ]; then
  echo "FAIL: the compiler gave no vtable of $class as derived from VESSEL2"
  exit 1
fi
first=$(sed -n 1p <<<"$layout")
if [[ "$first" != *"0 | $class::~$class() [scalar deleting]"* ]]; then
  echo "FAIL: slot 0 is not the one slot of the destructor: $first"
  status=1
fi
# Each later slot's callback name, in slot order.
actual=$(sed -n '2,$p' <<<"$layout" | sed -E 's/^ *[0-9]+ \| .*::(clbk[A-Za-z]+)\(.*/\1/')
if ! diff -u <(cat "$slots") <(echo "$actual") >/dev/null; then
  echo "FAIL: the callbacks of $class do not sit in VESSEL2's slot order:"
  diff -u <(cat "$slots") <(echo "$actual") | sed -n '3,$p'
  status=1
fi
own=$(sed -n '2,$p' <<<"$layout" | grep -c " $class::" || true)
[ $status -eq 0 ] &&
  echo "ok: $dll imports $host_names Microsoft-decorated names from Orbiter.exe, all the host interface's; $class has the destructor in slot 0 and $(wc -l <"$slots") callbacks in slots 1 to $(wc -l <"$slots"), $own of them its own"
exit $status
