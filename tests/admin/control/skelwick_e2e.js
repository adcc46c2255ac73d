// Drives SKELWICK.SkelwickCtrl.1 as a web page would and prints every result as
// "key<TAB>escaped value"; the test driver checks them.
// Arguments: mode ("all" or "create"), then for "all" the serial of the token to format and the
// serial of a token to leave alone.
function put(key, value) {
    WScript.Echo(key + "\t" + escape(String(value)));
}
var LONGS = ["nDeviceCount", "nDevID1", "nDevID2", "nDevID3", "nDevID4", "nDevID5", "nDevID6",
             "nDevID7", "nDevID8", "nDevID9", "nDevID10", "nDevID", "nAdminPinRetryTimes",
             "nUserPinRetryTimes", "nRetryTimes"];
var TEXTS = ["strUID", "strKVXName", "strAdminPin", "strUserPin", "strNewPin"];
var ADMIN_PIN = "\u7ba1\u7406\u5458";  // three characters, six bytes in code page 936
try {
    var mode = WScript.Arguments(0);
    if (mode == "create") {
        var created = "yes";
        try { new ActiveXObject("SKELWICK.SkelwickCtrl.1"); } catch (e) { created = "no"; }
        put("created", created);
        put("done", "yes");
        WScript.Quit(0);
    }
    var target = WScript.Arguments(1), other = WScript.Arguments(2);
    var o = new ActiveXObject("SKELWICK.SkelwickCtrl.1");
    var i, name;
    for (i = 0; i < LONGS.length; ++i) put("init." + LONGS[i], o[LONGS[i]]);
    for (i = 0; i < TEXTS.length; ++i) put("init." + TEXTS[i], o[TEXTS[i]]);

    put("enum.rc", o.EnumDevice());
    put("enum.count", o.nDeviceCount);
    for (i = 1; i <= 10; ++i) put("enum.id" + i, o["nDevID" + i]);

    var targetId = 0, otherId = 0;
    for (i = 1; i <= o.nDeviceCount; ++i) {
        o.nDevID = o["nDevID" + i];
        put("uid.rc." + o.nDevID, o.GetDevUID());
        put("uid." + o.nDevID, o.strUID);
        if (o.strUID == target) targetId = o.nDevID;
        if (o.strUID == other) otherId = o.nDevID;
    }
    // An identifier read before does not survive a failing read.
    o.nDevID = 11;
    put("uid.bad.rc", o.GetDevUID());
    put("uid.bad", o.strUID);

    o.nDevID = otherId;
    o.strKVXName = "Spare";
    o.strAdminPin = ADMIN_PIN;
    o.strUserPin = "1234\u5bc6";
    o.nAdminPinRetryTimes = 8;
    o.nUserPinRetryTimes = 3;
    put("format.retry8.rc", o.FormatCard());
    // Over-long texts are refused by the core before the device is touched; values that are no
    // text or number give a script error and leave the property as it was.
    o.nAdminPinRetryTimes = 3;  // passes; the label decides
    o.strKVXName = new Array(129).join("x");
    put("format.label128.rc", o.FormatCard());
    o.strKVXName = "Spare";
    var userPin = o.strUserPin;
    o.strUserPin = new Array(22).join("1");
    put("format.pin21.rc", o.FormatCard());
    o.strUserPin = userPin;
    var refused = [["strKVXName", null], ["nDevID", "abc"], ["nDevID", null]];
    for (i = 0; i < refused.length; ++i) {
        name = refused[i][0];
        var threw = "no";
        try { o[name] = refused[i][1]; } catch (e) { threw = (e.number >>> 0).toString(16); }
        put("refused." + i, threw + " " + o[name]);
    }

    o.nDevID = targetId;
    o.strKVXName = "\u6d4b\u8bd5 Token";
    o.nAdminPinRetryTimes = 6;
    put("format.rc", o.FormatCard());
    put("format.label", o.strKVXName);
    put("format.adminpin", o.strAdminPin);

    o.strAdminPin = "12345";
    o.strNewPin = "87654321";
    o.nRetryTimes = 77;
    put("unlock.short.rc", o.UnlockPin());
    put("unlock.short.retries", o.nRetryTimes);
    o.strAdminPin = "wrong-admin";
    put("unlock.wrong.rc", o.UnlockPin());
    put("unlock.wrong.retries", o.nRetryTimes);
    o.strAdminPin = ADMIN_PIN;
    put("unlock.rc", o.UnlockPin());
    put("unlock.retries", o.nRetryTimes);

    // Each object keeps its own values.
    var second = new ActiveXObject("SKELWICK.SkelwickCtrl.1");
    put("second.nDevID", second.nDevID);
    put("second.strAdminPin", second.strAdminPin);
    o.AboutBox();
    put("done", "yes");
} catch (e) {
    WScript.Echo("error\t" + escape(e.message + " 0x" + (e.number >>> 0).toString(16)));
    WScript.Quit(1);
}
