// Long-running script hosts: "skelwick N" keeps one SKELWICK.SkelwickCtrl.1 and calls EnumDevice
// and, for every token listed, GetDevUID N times; "pellory N" creates and releases
// Pellory.CertSign.1 N times, asking each object for its certificates. Prints the first and the
// last round's results as "key<TAB>escaped value" lines, and in "differs" the first round whose
// results were not the first round's.
function put(key, value) {
    WScript.Echo(key + "\t" + escape(String(value)));
}
function SkelwickRound(o) {
    var r = [o.EnumDevice(), o.nDeviceCount];
    for (var i = 1; i <= o.nDeviceCount; ++i) {
        o.nDevID = o["nDevID" + i];
        r.push(o.nDevID, o.GetDevUID(), o.strUID);
    }
    return r.join(" ");
}
function PelloryRound() {
    var o = new ActiveXObject("Pellory.CertSign.1");
    var r = [o.GetCount(), o.GetIndexByName("nobody")].join(" ");
    o = null;
    CollectGarbage();
    return r;
}
try {
    var mode = WScript.Arguments(0), rounds = parseInt(WScript.Arguments(1), 10);
    var control = mode == "skelwick" ? new ActiveXObject("SKELWICK.SkelwickCtrl.1") : null;
    var first = "", last = "", differs = 0;
    for (var n = 1; n <= rounds; ++n) {
        last = control ? SkelwickRound(control) : PelloryRound();
        if (n == 1) first = last;
        else if (last != first && !differs) differs = n;
    }
    put("first", first);
    put("last", last);
    put("differs", differs);
    put("done", "yes");
} catch (e) {
    WScript.Echo("error\t" + escape(e.message + " 0x" + (e.number >>> 0).toString(16)));
}
