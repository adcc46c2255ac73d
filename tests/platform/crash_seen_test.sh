#!/usr/bin/env bash
# The test runner fails a program that crashed, whatever exit code Wine gives it.
# Usage: crash_seen_test.sh WINE_RUN PREFIX PROGRAM
set -uo pipefail
out=$("$1" --own "$2" "$3" 2>&1 | tr -d '\r')
rc=$?  # the runner's, through pipefail
echo "$out" | grep -qx 'crashing' || { echo "crash test: the program did not run"; exit 1; }
[ $rc -ne 0 ] || { echo "crash test: a crash passed as success"; exit 1; }
echo "crash test: rc $rc"
