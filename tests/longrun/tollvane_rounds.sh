#!/usr/bin/env bash
# Tollvane.dll in long-running hosts under Wine: a token is prepared as in the host test, then one
# host calls the exports round after round and another loads and frees the library round after
# round; each must answer the last round as it answered the first.
# Usage: tollvane_rounds.sh calls|loads ROUNDS BIN_DIR SOURCE_DIR WINEPREFIX
set -euo pipefail
mode=$1
rounds=$2
bin=$3
src=$4
prefix=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/store" "$work/backup"
run() { "$src/tools/wine-run" --own "$prefix" "$bin/$1.exe" "${@:2}" | tr -d '\r'; }
win() { echo "Z:$1"; }
export SIMTOKEN_DIR=$(win "$work/store") TOKEN_SETTINGS=$(win "$src/tests/data/card-keys.conf")

. "$src/tests/invoicekey/prepared_token.sh"
prepare_token "$src" >/dev/null

if [ "$mode" = calls ]; then
  out=$(run tollvane_rounds calls "$rounds" "Z:$work/backup/")
  expected="$query_answers
BackUpInv rc=0
SetWriteProtect rc=0"
  opened="OpenDevice rc=0"
  closed="CloseDevice rc=0"
else
  out=$(run tollvane_rounds loads "$rounds")
  expected="OpenDevice rc=0
GetInvCount rc=0 2
CloseDevice rc=0"
  opened=
  closed=
fi
echo "$out"
fail() {
  echo "tollvane rounds ($mode): $*"
  exit 1
}
echo "$out" | grep -qx "1 passed, 0 failed" || fail "a later round answered differently"
[ -z "$opened" ] || [ "$(echo "$out" | head -n 1)" = "$opened" ] || fail "OpenDevice"
[ -z "$closed" ] || echo "$out" | grep -qxF -- "$closed" || fail "CloseDevice"
first=$(echo "$out" | sed -n '/^round 1:$/,/^round [0-9]*:$/p' | sed '1d;$d')
[ "$first" = "$expected" ] || fail "round 1 answered: $first"
echo "tollvane rounds ($mode): passed"
