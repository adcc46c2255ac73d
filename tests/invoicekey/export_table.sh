#!/usr/bin/env bash
# Checks that the query library exports exactly its 14 functions (natively: the dynamic symbol
# table; Windows: the export table with its ordinals). Usage: export_table.sh native|windows LIB
set -euo pipefail
mode=$1
lib=$2
expected="BackUpInv 1
CloseDevice 2
GetAuthFileCount 3
GetFirstInvDate 4
GetInvCount 5
GetKeyVersion 6
GetLastInvDate 7
GetLastUpLoadDate 8
GetMaxInvCount 9
GetUpLoadInvCount 10
IsKeyContainerValid 11
IsPubKeyExist 12
OpenDevice 13
SetWriteProtect 14"
if [ "$mode" = native ]; then
  actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
  want=$(echo "$expected" | awk '{print $1}' | sort)
else
  # The name table's index plus the ordinal base is the ordinal.
  actual=$(i686-w64-mingw32-objdump -p "$lib" | awk '
    /Ordinal Base/ { base = $NF }
    /\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^\t\[/ { gsub(/[\[\]]/, ""); print $2, $1 + base; next }
    names { names = 0 }' | sort)
  want=$(echo "$expected" | sort)
fi
if [ "$actual" != "$want" ]; then
  echo "export table differs:"
  diff <(echo "$want") <(echo "$actual") || true
  exit 1
fi
echo "export table: $(echo "$actual" | wc -l) entries as expected"
