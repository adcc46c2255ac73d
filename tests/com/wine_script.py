"""What the end-to-end scripts of the COM servers share: the checks they collect, Windows paths
of this machine's files, and a runner of Windows programs in a Wine prefix that reads the
"key<TAB>escaped value" lines a JScript prints."""
import os
import re
import subprocess
import sys

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append("%s: got %r, expected %r" % (what, got, expected))


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def unescape(text):
    """JScript's escape(): %XX and %uXXXX."""
    return re.sub(r"%u([0-9A-F]{4})|%([0-9A-F]{2})",
                  lambda m: chr(int(m.group(1) or m.group(2), 16)), text)


class Wine:
    """Programs run through the wine-run tool in one prefix, with env as their environment."""

    def __init__(self, runner, prefix, env, cwd=None, timeout=60):
        self.runner, self.prefix, self.env, self.cwd, self.timeout = runner, prefix, env, cwd, timeout

    def run(self, *args, encoding="gbk"):
        r = subprocess.run([self.runner, self.prefix] + list(args), env=self.env, cwd=self.cwd,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=self.timeout)
        return r.returncode, r.stdout.decode(encoding, errors="replace")

    def run_script(self, js, *args, encoding="gbk"):
        """The results of a JScript run by cscript; one that did not print "done" ends the test."""
        rc, out = self.run("cscript.exe", "//nologo", winpath(js), *args, encoding=encoding)
        results = {}
        for line in out.splitlines():
            if "\t" in line:
                key, value = line.split("\t", 1)
                results[key] = unescape(value.strip())
        if results.get("done") != "yes":
            sys.exit("script did not finish (rc %d):\n%s" % (rc, out))
        return results
