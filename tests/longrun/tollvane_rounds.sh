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
run() { "$src/tools/wine-run" "$prefix" "$bin/$1.exe" "${@:2}" | tr -d '\r'; }
export SIMTOKEN_DIR="Z:$work/store" TOKEN_SETTINGS="Z:$src/tests/data/card-keys.conf"

run simtoken create t1 >/dev/null
run simtoken prepare t1 --max-inv-count 3 --version 4 --pubkey-flag Y --auth-count 2 \
  --last-upload-date 20251231235959 >/dev/null
run tollvane_keytool provision "Z:$src/tests/data/app-cert.pem" >/dev/null
run tollvane_keytool store INV-0001 20260105093000 "apples 3 x 1.20" \
  INV-0002 20260106101500 "pears 2 x 0.80" >/dev/null
run tollvane_keytool mark INV-0001 20260107080000 >/dev/null

if [ "$mode" = calls ]; then
  out=$(run tollvane_rounds calls "$rounds" "Z:$work/backup/")
  expected="GetKeyVersion rc=0 len=1 4
IsPubKeyExist rc=0
IsKeyContainerValid rc=0
GetInvCount rc=0 2
GetMaxInvCount rc=0 3
GetUpLoadInvCount rc=0 1
GetAuthFileCount rc=0 2
GetFirstInvDate rc=0 len=14 '20260106101500'
GetLastInvDate rc=0 len=14 '20260106101500'
GetLastUpLoadDate rc=0 len=14 '20260107080000'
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
