#!/usr/bin/env bash
# The query library as a host program calls it: a token is created and prepared, the chip is
# personalised and invoices are stored through the key store, then the C host loads the library
# by name and calls every export. Natively or under Wine.
# Usage: host_test.sh native|wine BIN_DIR SOURCE_DIR [WINEPREFIX]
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
  run() { "$src/tools/wine-run" "$prefix" "$bin/$1$ext" "${@:2}" | tr -d '\r'; }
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

# A pulled token: OpenDevice finds none, and every other export answers 11010.
run simtoken unplug t1
out=$(run tollvane_host --backup "$(win "$work/backup")/" --write-protect 1)
echo "$out"
[ "$(echo "$out" | sed -n 2p)" = "OpenDevice rc=2020" ] || fail "OpenDevice of a pulled token"
[ "$(echo "$out" | tail -n +3 | grep -vc 'rc=11010$')" = 0 ] || fail "a pulled token must give 11010"
echo "host test ($mode): passed"
