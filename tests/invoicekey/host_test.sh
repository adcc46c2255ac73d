#!/usr/bin/env bash
# The query library as a host program calls it: a token is created and prepared, the chip is
# personalised and invoices are stored through the key store, then the C host loads the library
# by name and calls every export. Natively or under Wine.
# Usage: host_test.sh native|wine BIN_DIR SOURCE_DIR [WINEPREFIX]
# Under Wine each program runs in a copy of WINEPREFIX of its own.
set -euo pipefail
mode=$1
bin=$2
src=$3
prefix=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/store" "$work/backup"

if [ "$mode" = wine ]; then
  ext=.exe
  win() { echo "Z:$1"; }
  run() { "$src/tools/wine-run" --own "$prefix" "$bin/$1$ext" "${@:2}" | tr -d '\r'; }
else
  ext=
  win() { echo "$1"; }
  run() { "$bin/$1" "${@:2}"; }
fi
export SIMTOKEN_DIR=$(win "$work/store") TOKEN_SETTINGS=$(win "$src/tests/data/card-keys.conf")

fail() {
  echo "host test: $*"
  exit 1
}

. "$src/tests/invoicekey/prepared_token.sh"
prepare_token "$src"

out=$(run tollvane_host --backup "$(win "$work/backup")/" --write-protect 0x101)
echo "$out"
expected="GetInvCount rc=11020
OpenDevice rc=0
$query_answers
BackUpInv rc=0
SetWriteProtect rc=0
CloseDevice rc=0"
[ "$out" = "$expected" ] || fail "answers differ from: $expected"
grep -qx 'write_protect = 1' "$work/store/t1/token.conf" || fail "write protection is not 1"

# The backup holds the payloads of slots 0 and 1, byte for byte.
run simtoken read t1 1000 8 --file "$(win "$work/slots.bin")"
python3 - "$work/slots.bin" "$work/backup/invInfo.txt" <<'PY' || fail "backup content"
import struct, sys
slots = open(sys.argv[1], "rb").read()
backup = open(sys.argv[2], "rb").read()
want = b""
for s in range(2):
    rec = slots[2048 * s:2048 * (s + 1)]
    n = struct.unpack("<i", rec[4:8])[0]
    want += rec[8:8 + n]
assert backup == want, "backup differs from the slots"
assert backup[0:1] == b"Y" and b"NINV-0002" in backup and b"apples 3 x 1.20" in backup
print("backup: %d bytes, the payloads of slots 0 and 1" % len(backup))
PY

# The provisioning tool tells an invoice stored and counted on a token it could not close from
# one it did not store. Copies of t1, selected one at a time; a clean run counts the SDK calls of
# one store, of which the last four are the slot, the record, and the close's record and close.
for t in t2 t3 t4; do cp -r "$work/store/t1" "$work/store/$t"; done
keytool_store() {
  SIMTOKEN_SELECT=$1 run tollvane_keytool store INV-0003 20260108090000 "plums 1 x 2.00" 2>&1
}
run simtoken knob t2 fail-call=count
keytool_store t2 >/dev/null
calls=$(run simtoken show t2 | sed -n 's/.*(\([0-9]*\) calls counted).*/\1/p')
[ -n "$calls" ] || fail "no call count"
invoices() { run simtoken show "$1" | sed -n 's/.* invoices \([0-9]*\), uploaded.*/\1/p'; }
[ "$(invoices t2)" = 3 ] || fail "the clean store did not count its invoice"
# Token, failing call, exit code, message, invoices counted afterwards.
store_fails() {
  run simtoken knob "$1" fail-call="$2":refuse
  local rc=0 out
  out=$(keytool_store "$1") || rc=$?
  echo "$out"
  [ $rc = "$3" ] || fail "store on $1 exits $rc, not $3"
  echo "$out" | grep -q "$4" || fail "store on $1 does not say: $4"
  [ "$(invoices "$1")" = "$5" ] || fail "store on $1 leaves $(invoices "$1") invoices, not $5"
}
# The close's save of the record refused, then the slot's write.
store_fails t3 $((calls - 1)) 3 "the invoices are stored and counted, but CloseDevice failed: 90013" 3
store_fails t4 $((calls - 4)) 1 "INV-0003 not stored: 90013" 2
for t in t2 t3 t4; do run simtoken delete $t >/dev/null; done

# A pulled token: OpenDevice finds none, and every other export answers 11010.
run simtoken unplug t1
out=$(run tollvane_host --backup "$(win "$work/backup")/" --write-protect 1)
echo "$out"
[ "$(echo "$out" | sed -n 2p)" = "OpenDevice rc=2020" ] || fail "OpenDevice of a pulled token"
[ "$(echo "$out" | tail -n +3 | grep -vc 'rc=11010$')" = 0 ] || fail "a pulled token must give 11010"
echo "host test ($mode): passed"
