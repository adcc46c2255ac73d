#!/usr/bin/env python3
"""The COM modules in long-running script hosts, in a Wine prefix of their own: regsvr32 registers
Skelwick.ocx and Pellory.dll, one cscript process keeps one Skelwick control over simulated tokens
and calls EnumDevice and GetDevUID round after round, another creates and releases Pellory's object
round after round; the last round must answer as the first did.

  com_rounds.py skelwick|pellory <rounds> <wine-run> <prefix> <bin> <store> <card-keys.conf>
"""
import os
import re
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "com"))
import wine_script  # noqa: E402
from wine_script import check, failures, winpath  # noqa: E402

MODULES = {"skelwick": "Skelwick.ocx", "pellory": "Pellory.dll"}


def main(mode, rounds, runner, prefix, bin_dir, store, keys):
    shutil.rmtree(store, ignore_errors=True)
    os.makedirs(store)
    env = dict(os.environ, SIMTOKEN_DIR=store, TOKEN_SETTINGS=keys, WINEPATH=winpath(bin_dir))
    env.pop("DISPLAY", None)
    wine = wine_script.Wine(runner, prefix, env, cwd=bin_dir, timeout=600)
    serials = set()
    if mode == "skelwick":
        for name in ("alpha", "beta"):
            rc, out = wine.run(os.path.join(bin_dir, "simtoken.exe"), "create", name)
            check("simtoken create " + name, rc, 0)
        rc, out = wine.run(os.path.join(bin_dir, "simtoken.exe"), "list")
        serials = set(re.findall(r"serial ([0-9A-F]{16})", out))
        check("tokens listed", len(serials), 2)
    module = MODULES[mode]
    rc, out = wine.run("regsvr32.exe", module)
    if rc != 0:
        sys.exit("regsvr32 %s failed (%d):\n%s" % (module, rc, out))
    start = time.time()
    try:
        r = wine.run_script(os.path.join(HERE, "com_rounds.js"), mode, str(rounds))
    finally:
        seconds = time.time() - start
        rc, out = wine.run("regsvr32.exe", "/u", module)
        check("regsvr32 /u", rc, 0)
    print("round 1: %s\nround %d: %s\n(%d rounds in %.0f s)" % (r["first"], rounds, r["last"],
                                                               rounds, seconds))
    check("first round that answered differently", r["differs"], "0")
    check("last round", r["last"], r["first"])
    fields = r["first"].split(" ")
    if mode == "skelwick":
        # EnumDevice rc, count, then per token: number, GetDevUID rc, identifier.
        check("EnumDevice and count", fields[:2], ["0", "2"])
        check("GetDevUID results", fields[3::3], ["0", "0"])
        check("identifiers", set(fields[4::3]), serials)
    else:
        # An empty store: no certificates, no index for an unknown name.
        check("GetCount and GetIndexByName", fields, ["0", "-1"])
    for f in failures:
        print("FAIL " + f)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]), *sys.argv[3:8]))
