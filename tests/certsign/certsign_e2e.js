// Drives Pellory.CertSign.1 as a web page would and prints every result as "key<TAB>escaped
// value"; the test driver checks them. Arguments: the folder of the test files, and what to run
// ("all", "texts", "ssl" or "noprovider").
function put(key, value) {
    WScript.Echo(key + "\t" + escape(value === null ? "<null>" : String(value)));
}
function readText(path) {
    var fso = new ActiveXObject("Scripting.FileSystemObject");
    var f = fso.OpenTextFile(path, 1);
    var text = f.ReadAll();
    f.Close();
    return text;
}
try {
    var dir = WScript.Arguments(0);
    var mode = WScript.Arguments(1);
    var o = new ActiveXObject("Pellory.CertSign.1");
    var count = o.GetCount();
    put("count", count);
    put("subject.bad", o.GetSubjectName(count));
    put("subject.zhang", o.GetIndexByName("\u5f20\u4e09"));
    if (mode == "all") {
        for (var i = 0; i < count; ++i) {
            put("subject." + i, o.GetSubjectName(i));
            put("issuer." + i, o.GetIssuerName(i));
            put("serial." + i, o.GetSerialNumber(i));
            put("date." + i, o.GetValidDate(i));
            put("valid." + i, o.TimeValidity(i));
        }
        put("serial.-1", o.GetSerialNumber(-1));
        var names = ["Alice Valid", "Bob Future", "Carol Expired", "Dave Serial", "Twin", "",
                     "Nobody", "Eve OneBlank"];
        for (var n = 0; n < names.length; ++n) {
            var name = names[n];
            put("index." + name, o.GetIndexByName(name));
            put("serialbyname." + name, o.GetSerialNumberByName(name));
            put("datebyname." + name, o.GetValidDateByName(name));
            put("validbyname." + name, o.TimeValidByName(name));
            put("issuerbyname." + name, o.GetIssuerNameByName(name));
        }
        var text = "Invoice 2026-12-30 \u4e16\u754c";
        var changed = "Invoice 2026-12-31 \u4e16\u754c";
        var sig = o.SignData(text, 0, "Alice Valid");
        put("sign.alice", sig);
        put("sign.alice.flag1", o.SignData(text, 1, "Alice Valid"));
        put("verify.alice", o.VerifySign(text, sig, 0));
        put("verify.alice.flag7", o.VerifySign(text, sig, 7));
        put("verify.changed", o.VerifySign(changed, sig, 0));
        put("verify.spaced", o.VerifySign(text, sig.replace(/(.{60})/g, "$1\r\n "), 0));
        put("verify.empty", o.VerifySign(text, "", 0));
        put("verify.garbage", o.VerifySign(text, "not a signature at all", 0));
        put("sign.substring", o.SignData(text, 0, "alice val"));
        put("verify.substring", o.VerifySign(text, o.SignData(text, 0, "alice val"), 0));
        put("sign.nobody", o.SignData(text, 0, "Nobody Here"));
        put("sign.expired", o.SignData(text, 0, "Carol Expired"));
        put("sign.future", o.SignData(text, 0, "Bob Future"));
        var others = ["Eve OneBlank", "Frank Case", "Mallory Selfmade"];
        for (var k = 0; k < others.length; ++k) {
            var s = o.SignData(text, 0, others[k]);
            put("sign." + others[k], s);
            put("verify." + others[k], o.VerifySign(text, s, 0));
        }
        var hashSig = o.SignHash(text, 0, "Dave Serial");
        put("signhash.dave", hashSig);
        put("verify.signhash", o.VerifySign(text, hashSig, 0));
        put("signhash.nobody", o.SignHash(text, 0, "Nobody Here"));
        put("verify.peer", o.VerifySign(text, readText(dir + "\\peer.b64"), 0));
        put("verify.peer.changed", o.VerifySign(changed, readText(dir + "\\peer.b64"), 0));
        put("verify.peer.expired", o.VerifySign(text, readText(dir + "\\peer_expired.b64"), 0));
        put("verify.peer.selfmade", o.VerifySign(text, readText(dir + "\\peer_selfmade.b64"), 0));
        var files = ["f10240", "f10241", "other", "empty", "zero", "ascii", "missing"];
        for (var f = 0; f < files.length; ++f)
            put("hash." + files[f], o.FileHash(dir + "\\" + files[f] + ".bin"));
        var fileSig = o.SignFile(dir + "\\f10241.bin", 0, "Alice Valid");
        put("signfile", fileSig);
        put("verifyfile.same", o.VerifyFile(dir + "\\f10240.bin", fileSig, 0));
        put("verifyfile.other", o.VerifyFile(dir + "\\other.bin", fileSig, 0));
        put("verifysign.digest", o.VerifySign(o.FileHash(dir + "\\f10240.bin"), fileSig, 0));
        put("signfile.missing", o.SignFile(dir + "\\missing.bin", 0, "Alice Valid"));
        put("verifyfile.missing", o.VerifyFile(dir + "\\missing.bin", fileSig, 0));
        o.Destroy();
        put("destroyed.count", o.GetCount());
        put("destroyed.subject", o.GetSubjectName(0));
        put("destroyed.index", o.GetIndexByName("Alice Valid"));
        put("destroyed.sign", o.SignData(text, 0, "Alice Valid") == sig ? "same" : "made");
    }
    if (mode == "ssl") put("cleanssl", o.CleanSSL());
    if (mode == "noprovider") {
        var digest = dir + "\\f10240.bin";
        put("noprovider.sign", o.SignData("x", 0, "Alice Valid"));
        put("noprovider.hash", o.FileHash(digest));
        put("noprovider.verify", o.VerifySign("x", readText(dir + "\\peer.b64"), 0));
        put("noprovider.verifyfile", o.VerifyFile(digest, readText(dir + "\\peer.b64"), 0));
    }
    put("done", "yes");
} catch (e) {
    WScript.Echo("exception\t" + escape(e.message + " 0x" + (e.number >>> 0).toString(16)));
    WScript.Quit(1);
}
