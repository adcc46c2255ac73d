#!/usr/bin/env python3
"""End to end as a web page would use Skelwick.ocx: regsvr32 registers it in a Wine prefix of its
own, JScript run by cscript drives it against simulated tokens (the simtoken tool's store), the
token images are read back through the tool, and regsvr32 /u removes it again.

  skelwick_e2e.py <wine-run> <prefix> <bin> <store> <card-keys.conf>
"""
import os
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "com"))
import wine_script  # noqa: E402
from wine_script import check, failures, winpath  # noqa: E402

CLSID = "{9D14FDBC-B240-494A-B747-D9878178FDF3}"
PLACEHOLDER_SERIAL = "1122334455667788"


class Wine(wine_script.Wine):
    def __init__(self, runner, prefix, bin_dir, store, keys):
        env = dict(os.environ, LC_ALL="zh_CN.UTF-8", SIMTOKEN_DIR=store, TOKEN_SETTINGS=keys,
                   WINEPATH=winpath(bin_dir))
        env.pop("DISPLAY", None)  # the about box returns at once without a display
        super().__init__(runner, prefix, env, cwd=bin_dir)
        self.bin = bin_dir

    def simtoken(self, *args):
        rc, out = self.run(os.path.join(self.bin, "simtoken.exe"), *args)
        if rc != 0:
            sys.exit("simtoken %s failed (%d):\n%s" % (" ".join(args), rc, out))
        return out

    def script(self, *args):
        return self.run_script(os.path.join(HERE, "skelwick_e2e.js"), *args)


def serials(listing):
    return {m.group(1): m.group(2) for m in
            re.finditer(r"^(\S+)\s+plugged.*serial ([0-9A-F]{16})", listing, re.M)}


def pin_tries(show, key):
    m = re.search(r"^\s+%02X PIN .* tries (\d+)/(\d+)" % key, show, re.M)
    return (int(m.group(1)), int(m.group(2))) if m else None


def main(runner, prefix, bin_dir, store, keys):
    shutil.rmtree(store, ignore_errors=True)
    os.makedirs(store)
    wine = Wine(runner, prefix, bin_dir, store, keys)
    wine.simtoken("create", "alpha")
    wine.simtoken("create", "beta", "--placeholder", "--serial", PLACEHOLDER_SERIAL)
    wine.simtoken("create", "gamma")
    wine.simtoken("create", "delta", "--unplugged")
    listed = serials(wine.simtoken("list"))
    check("placeholder token's serial", listed.get("beta"), PLACEHOLDER_SERIAL)
    beta_before = wine.simtoken("show", "beta")

    rc, out = wine.run("regsvr32.exe", "Skelwick.ocx")
    if rc != 0:
        sys.exit("regsvr32 failed (%d):\n%s" % (rc, out))
    try:
        r = wine.script("all", listed["alpha"], listed["beta"])
    finally:
        rc, out = wine.run("regsvr32.exe", "/u", "Skelwick.ocx")
        check("regsvr32 /u", rc, 0)

    for key, value in r.items():
        if key.startswith("init."):
            check(key, value, "" if key.startswith("init.str") else "0")
    check("EnumDevice", r["enum.rc"], "0")
    check("nDeviceCount", r["enum.count"], "3")
    ids = [int(r["enum.id%d" % i]) for i in range(1, 11)]
    check("device numbers increase within 1 to 10",
          ids[:3] == sorted(ids[:3]) and len(set(ids[:3])) == 3 and all(1 <= n <= 10 for n in ids[:3]),
          True)
    check("nDevID4 to nDevID10", ids[3:], [0] * 7)
    uids = set()
    for n in ids[:3]:
        check("GetDevUID %d" % n, r["uid.rc.%d" % n], "0")
        uids.add(r["uid.%d" % n])
    check("identifiers", uids, {listed["alpha"], listed["beta"], listed["gamma"]})
    check("GetDevUID of device 11", r["uid.bad.rc"], "52500")
    check("strUID after a failing GetDevUID", r["uid.bad"], "")

    check("FormatCard with retry limit 8", r["format.retry8.rc"], "52000")
    check("FormatCard with a 128-byte label", r["format.label128.rc"], "52000")
    check("FormatCard with a 21-byte user PIN", r["format.pin21.rc"], "52000")
    # The error is the control's DISP_E_TYPEMISMATCH, or the engine's own "Type mismatch" for it.
    other = [n for n in ids[:3] if r["uid.%d" % n] == listed["beta"]]
    for i, what, kept in ((0, "strKVXName = null", "Spare"), (1, 'nDevID = "abc"', other[0]),
                          (2, "nDevID = null", other[0])):
        error, value = r["refused.%d" % i].split(" ", 1)
        check(what, (error in ("80020005", "800a000d"), value), (True, str(kept)))
    beta_after = wine.simtoken("show", "beta")
    for line in ("files:", "keys:", "chip model"):
        check("untouched token: " + line, [l for l in beta_after.splitlines() if l.startswith(line)],
              [l for l in beta_before.splitlines() if l.startswith(line)])

    check("FormatCard", r["format.rc"], "0")
    check("label read back", r["format.label"], "\u6d4b\u8bd5 Token")
    check("admin PIN read back", r["format.adminpin"], "\u7ba1\u7406\u5458")
    check("UnlockPin with a 5-byte admin PIN", (r["unlock.short.rc"], r["unlock.short.retries"]),
          ("52000", "255"))
    check("UnlockPin with a wrong admin PIN refused", r["unlock.wrong.rc"] != "0", True)
    check("tries left after a wrong admin PIN", r["unlock.wrong.retries"], "5")
    check("UnlockPin", (r["unlock.rc"], r["unlock.retries"]), ("0", "255"))
    check("second object", (r["second.nDevID"], r["second.strAdminPin"]), ("0", ""))

    # The formatted token as the simulator holds it: the user PIN (1) with the retry limit 3
    # unblocked, the administrator PIN (3) with the limit 6 back at full count.
    alpha = wine.simtoken("show", "alpha")
    check("user PIN tries", pin_tries(alpha, 1), (3, 3))
    check("admin PIN tries", pin_tries(alpha, 3), (6, 6))

    rc, out = wine.run("reg.exe", "query", "HKCR\\CLSID\\" + CLSID)
    check("class key after regsvr32 /u", rc != 0, True)
    check("object after regsvr32 /u", wine.script("create")["created"], "no")

    for f in failures:
        print("FAIL " + f)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:6]))
