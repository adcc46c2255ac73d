#!/usr/bin/env python3
"""End-to-end checks of Pellory.dll under Wine, with OpenSSL as the independent peer.

  certsign_e2e.py setup      <wine-run> <prefix> <bin> <data>
  certsign_e2e.py script     <wine-run> <prefix> <bin> <data>
  certsign_e2e.py codepage   <wine-run> <prefix> <bin> <data>
  certsign_e2e.py cleanssl   <wine-run> <prefix> <bin> <data>
  certsign_e2e.py noprovider <wine-run> <prefix> <bin> <data>
  certsign_e2e.py unregister <wine-run> <prefix> <bin> <data>
  certsign_e2e.py ui         <wine-run> <prefix> <bin> <data>   (under xvfb-run)
"""
import base64
import datetime
import hashlib
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "com"))
import wine_script  # noqa: E402
from wine_script import check, failures, winpath  # noqa: E402

TEXT = "Invoice 2026-12-30 \u4e16\u754c"
CLSID = "{0CD63D17-0354-436D-B79F-A43FA5247086}"
NO_CERTIFICATES = "\u8bc1\u4e66\u5e93\u91cc\u6ca1\u6709\u8bc1\u4e66!"
NOT_FOUND = "\u8bc1\u4e66\u5e93\u91cc\u6ca1\u6709\u627e\u5230\u5bf9\u5e94\u8bc1\u4e66!"
END_CERTS = ["alice", "bob", "carol", "dave", "nocn", "twin1", "twin2", "zhang", "eve", "frank",
             "mallory"]
LISTED = ["alice", "bob", "carol", "dave", "nocn", "twin1", "twin2", "zhang"]
# The tests run with TZ=Asia/Shanghai: local time is UTC+8 all year.
LOCAL_OFFSET = datetime.timedelta(hours=8)


class Wine(wine_script.Wine):
    def __init__(self, runner, prefix, locale="zh_CN.UTF-8", overrides=None):
        env = dict(os.environ, LC_ALL=locale, TZ="Asia/Shanghai")
        env.pop("DISPLAY", None)  # message boxes return at once without a display
        if overrides:
            env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;" + overrides
        super().__init__(runner, prefix, env, timeout=50)

    def script(self, data, mode, encoding="gbk"):
        return self.run_script(os.path.join(HERE, "certsign_e2e.js"), winpath(data), mode,
                               encoding=encoding)


def load_info(data):
    with open(os.path.join(data, "certs.json")) as f:
        return json.load(f)


def openssl(*args, stdin=None):
    return subprocess.run(["openssl"] + list(args), input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)


def setup(wine, bin_dir, data):
    args = ["clear", "root", winpath(os.path.join(data, "ca.der")),
            "root", winpath(os.path.join(data, "ca_one_blank.der"))]
    for stem in END_CERTS:
        args += ["import", winpath(os.path.join(data, stem + ".pfx")), "test", "certsign-" + stem]
    rc, out = wine.run(os.path.join(bin_dir, "certsign_store_tool.exe"), *args)
    if rc != 0:
        sys.exit("store tool failed:\n" + out)
    rc, out = wine.run("regsvr32.exe", winpath(os.path.join(bin_dir, "Pellory.dll")))
    check("regsvr32", rc, 0)
    rc, _ = wine.run("reg.exe", "query", "HKCR\\Pellory.CertSign.1\\CLSID")
    check("registered", rc, 0)
    write_files(data)


def write_files(data):
    """The files to hash and the signature OpenSSL makes of the text."""
    block = bytes((i * 7 + 3) % 251 for i in range(10240))
    files = {"f10240": block, "f10241": block + b"\x01", "other": block[:-1] + b"\x02",
             "empty": b"", "zero": find_content(lambda d: d[0] == 0),
             "ascii": find_content(lambda d: 0x20 <= d[0] < 0x7f and 0x20 <= d[1] < 0x7f
                                   and d[2] == 0)}
    for stem, content in files.items():
        with open(os.path.join(data, stem + ".bin"), "wb") as f:
            f.write(content)
    # The peer signs for a valid, an expired (trusted authority) and a self-made certificate.
    peers = {"peer": "alice", "peer_expired": "carol", "peer_selfmade": "mallory"}
    with tempfile.TemporaryDirectory() as tmp:
        content = os.path.join(tmp, "content")
        with open(content, "wb") as f:
            f.write(TEXT.encode("utf-16-le"))
        sig = os.path.join(tmp, "sig.der")
        for out_stem, signer in peers.items():
            r = openssl("cms", "-sign", "-binary", "-in", content, "-signer",
                        os.path.join(data, signer + ".pem"), "-inkey",
                        os.path.join(data, signer + ".key"), "-md", "md5", "-noattr",
                        "-outform", "DER", "-out", sig)
            if r.returncode != 0:
                sys.exit("openssl cms -sign failed:\n" + r.stdout.decode())
            with open(sig, "rb") as f, open(os.path.join(data, out_stem + ".b64"), "w") as out:
                out.write(base64.b64encode(f.read()).decode())


def find_content(accept):
    n = 0
    while not accept(hashlib.sha1(b"content %d" % n).digest()):
        n += 1
    return b"content %d" % n


def openssl_verifies(signature_b64, text, signer_pem):
    """OpenSSL's view of a signature: verified over text, MD5, no attributes, detached, the
    signer's certificate the only one carried."""
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        sig = os.path.join(tmp, "sig.der")
        content = os.path.join(tmp, "content")
        with open(sig, "wb") as f:
            f.write(base64.b64decode(signature_b64))
        with open(content, "wb") as f:
            f.write(text.encode("utf-16-le"))
        r = openssl("cms", "-verify", "-binary", "-inform", "DER", "-in", sig, "-content", content,
                    "-noverify", "-out", os.devnull)
        if r.returncode != 0 or b"Verification successful" not in r.stdout:
            problems.append("openssl cms -verify: " + r.stdout.decode(errors="replace"))
        printed = openssl("cms", "-cmsout", "-print", "-inform", "DER", "-in", sig).stdout.decode()
        for needle in ["algorithm: md5", "signedAttrs:\n          <ABSENT>",
                       "eContent: <ABSENT>", "unsignedAttrs:\n          <ABSENT>"]:
            if needle not in printed:
                problems.append("missing in the message: " + needle.replace("\n", " "))
        certs = openssl("pkcs7", "-inform", "DER", "-in", sig, "-print_certs").stdout.decode()
        with open(signer_pem) as f:
            signer = f.read().strip()
        if certs.count("BEGIN CERTIFICATE") != 1 or signer not in certs:
            problems.append("the signer certificate is not the one certificate carried")
    return problems


def script(wine, bin_dir, data):
    info = load_info(data)
    r = wine.script(data, "all")
    check("count", r["count"], str(len(LISTED)))
    by_name = {info[s]["cn"] or "": s for s in LISTED if s not in ("twin1", "twin2")}
    seen = []
    for i in range(len(LISTED)):
        subject = r["subject.%d" % i]
        stem = "twin" if subject == "Twin" else by_name.get(subject)
        check("subject %d known" % i, stem is not None, True)
        seen.append(subject)
        check("issuer %d" % i, r["issuer.%d" % i], "Sarnholme  CA")
        check("valid %d" % i, r["valid.%d" % i], "false" if stem == "bob" else "true")
        if stem and stem != "twin":
            check("serial %s" % stem, r["serial.%d" % i], info[stem]["serial"])
            utc = datetime.datetime.strptime(info[stem]["not_after"], "%Y-%m-%d %H:%M:%S")
            check("date %s" % stem, r["date.%d" % i], (utc + LOCAL_OFFSET).strftime("%Y-%m-%d %H:%M:%S"))
    check("twins", seen.count("Twin"), 2)
    check("unnamed", seen.count(""), 1)
    check("subject.bad", r["subject.bad"], NOT_FOUND)
    check("serial.-1", r["serial.-1"], NOT_FOUND)
    check("dave serial", r["serialbyname.Dave Serial"], "100f0e0d0c0b0a090807060504030201")
    check("alice date", r["datebyname.Alice Valid"], "2030-06-15 20:34:56")
    check("twin index", r["index.Twin"], str(seen.index("Twin")))
    check("empty index", r["index."], str(seen.index("")))
    check("zhang index", r["subject.zhang"], str(seen.index("\u5f20\u4e09")))
    for name in ["Nobody", "Eve OneBlank"]:
        check("index " + name, r["index." + name], "-1")
        for query in ["serialbyname", "datebyname", "issuerbyname"]:
            check(query + " " + name, r[query + "." + name], NOT_FOUND)
        check("validbyname " + name, r["validbyname." + name], "false")
    check("validbyname bob", r["validbyname.Bob Future"], "false")
    check("validbyname carol", r["validbyname.Carol Expired"], "true")

    signature = r["sign.alice"]
    check("signature is base64", len(signature) > 100 and signature != "signature false", True)
    failures.extend(openssl_verifies(signature, TEXT, os.path.join(data, "alice.pem")))
    failures.extend(openssl_verifies(r["signhash.dave"], TEXT, os.path.join(data, "dave.pem")))
    for key, expected in [
            ("sign.alice.flag1", ""),  # dwFlag other than 0: no text
            ("verify.alice", "Alice Valid"),
            ("verify.alice.flag7", "Alice Valid"),
            ("verify.changed", "invalid signature"),
            ("verify.spaced", "Alice Valid"),
            ("verify.empty", "invalid signature"),
            ("verify.garbage", "invalid signature"),
            ("sign.substring", signature),
            ("verify.substring", "Alice Valid"),
            ("sign.nobody", "signature false"),
            ("sign.expired", "signature false"),
            ("sign.future", "signature false"),
            ("verify.Eve OneBlank", "Eve OneBlank"),  # outside the list's filter, trusted root
            ("verify.signhash", "Dave Serial"),
            ("signhash.nobody", "signature false"),
            ("verify.peer", "Alice Valid"),
            ("verify.peer.changed", "invalid signature"),
            ("verify.peer.expired", "Carol Expired"),  # made while valid: expiry not held against it
            ("verify.peer.selfmade", "invalid signature"),  # no trusted root vouches for it
            ("hash.f10241", r["hash.f10240"]),
            ("hash.zero", ""),
            ("hash.missing", "false"),
            ("verifyfile.same", "Alice Valid"),
            ("verifyfile.other", "invalid signature"),
            ("verifysign.digest", "Alice Valid"),  # the digest text is the signed content
            ("signfile.missing", ""),
            ("verifyfile.missing", ""),
            ("destroyed.count", "0"),
            ("destroyed.subject", NO_CERTIFICATES),
            ("destroyed.index", "-1"),
            ("destroyed.sign", "same")]:
        check(key, r[key], expected)
    failures.extend(openssl_verifies(r["sign.Eve OneBlank"], TEXT, os.path.join(data, "eve.pem")))
    for untrusted in ["Frank Case", "Mallory Selfmade"]:
        check("signs " + untrusted, len(r["sign." + untrusted]) > 100, True)
        check("untrusted " + untrusted, r["verify." + untrusted], "invalid signature")

    check("hash differs", r["hash.f10240"] != r["hash.other"], True)
    check("hash empty", r["hash.empty"] not in ("", "false"), True)
    with open(os.path.join(data, "ascii.bin"), "rb") as f:
        check("hash ascii", r["hash.ascii"], digest_text(f.read()))
    check("signfile", len(r["signfile"]) > 100, True)


def digest_text(content):
    """The digest text under code page 936 for digests whose text is plain ASCII or empty."""
    digest = hashlib.sha1(content[:10240]).digest()
    return digest.split(b"\0")[0].decode("gbk")


def codepage(wine, bin_dir, data):
    w = Wine(wine.runner, wine.prefix, locale="en_US.UTF-8")
    r = w.script(data, "texts", encoding="cp1252")
    check("count", r["count"], str(len(LISTED)))
    # The GBK message read through code page 1252, byte for byte.
    check("message", r["subject.bad"], NOT_FOUND.encode("gbk").decode("cp1252"))
    check("zhang", r["subject.zhang"], "-1")


def cleanssl(wine, bin_dir, data):
    cases = [(None, "success"), ("schannel=d", "success"), ("wininet=d", "error")]
    for overrides, expected in cases:
        w = Wine(wine.runner, wine.prefix, overrides=overrides)
        check("cleanssl %s" % overrides, w.script(data, "ssl").get("cleanssl"), expected)


def noprovider(wine, bin_dir, data):
    """Without the providers' library no context can be acquired: each method's own text."""
    r = Wine(wine.runner, wine.prefix, overrides="rsaenh=d").script(data, "noprovider")
    for key, expected in [("sign", "signature false"), ("hash", "false"),
                          ("verify", "AcquireContext error"),
                          ("verifyfile", "CryptAcquireContext false")]:
        check("noprovider " + key, r.get("noprovider." + key), expected)


def unregister(wine, bin_dir, data):
    rc, out = wine.run("regsvr32.exe", "/u", winpath(os.path.join(bin_dir, "Pellory.dll")))
    check("regsvr32 /u", rc, 0)
    for key in ["HKCR\\Pellory.CertSign.1", "HKCR\\Pellory.CertSign", "HKCR\\CLSID\\" + CLSID,
                "HKCR\\TypeLib\\{1D9E435B-A232-440A-8C1B-A5E35793F152}"]:
        rc, _ = wine.run("reg.exe", "query", key)
        check("removed " + key, rc != 0, True)
    rc, _ = wine.run("reg.exe", "query", "HKCR\\CLSID")
    check("CLSID kept", rc, 0)
    rc, out = wine.run("cscript.exe", "//nologo", winpath(os.path.join(HERE, "certsign_e2e.js")),
                       winpath(data), "texts")
    check("no creation after unregistration", "done" in out, False)


def ui(wine, bin_dir, data):
    """Under Xvfb, in a prefix of its own whose wineserver has this display."""
    env = dict(wine.env, DISPLAY=os.environ.get("DISPLAY", ""))
    wine.env = env
    subprocess.run(["wineserver", "-k"], env=dict(env, WINEPREFIX=wine.prefix),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    setup(wine, bin_dir, data)
    shot = os.path.join(os.path.dirname(wine.prefix), "certsign-chooser.bmp")
    rc, out = wine.run(os.path.join(bin_dir, "certsign_ui_test.exe"), winpath(shot),
                       encoding="utf-8")
    print(out)
    check("ui test", rc, 0)
    subprocess.run(["wineserver", "-k"], env=dict(env, WINEPREFIX=wine.prefix),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    command, runner, prefix, bin_dir, data = sys.argv[1:6]
    wine = Wine(runner, prefix)
    {"setup": setup, "script": script, "codepage": codepage, "cleanssl": cleanssl,
     "noprovider": noprovider, "unregister": unregister, "ui": ui}[command](wine, bin_dir, data)
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("%s: all checks passed" % command)


if __name__ == "__main__":
    main()
