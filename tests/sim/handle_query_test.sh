#!/usr/bin/env bash
# Under Wine the simulated token asks for no system handle list (NtQuerySystemInformation with
# SystemHandleInformation, class 16): Wine 8.0's server can crash on that query while another
# process starts. The program runs with ntdll's trace on; its child processes trace too.
# Usage: handle_query_test.sh WINE_RUN PREFIX PROGRAM [ARGS...]
set -uo pipefail
wine_run=$1
prefix=$2
shift 2
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
WINEDEBUG=trace+ntdll "$wine_run" --own "$prefix" "$@" >"$trace" 2>&1
rc=$?
if [ $rc -ne 0 ]; then
  grep -v ':trace:' "$trace" | tail -n 40
  echo "handle query test: $(basename "$1") failed ($rc)"
  exit 1
fi
queries=$(grep -c ':trace:ntdll:NtQuerySystemInformation (' "$trace")
handles=$(grep -c ':trace:ntdll:NtQuerySystemInformation (0x00000010,' "$trace")
echo "$(basename "$1"): $queries system information queries, $handles of them for the handle list"
[ "$queries" -gt 0 ] && [ "$handles" -eq 0 ]
