// Watches for a top-level window of a modal call (message box, property frame), notes what it
// shows and closes it with OK, so that the call returns.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

namespace windowtest {

struct Seen {
    bool found = false;
    std::wstring caption;
    std::wstring text;    // the message line (the static control of a message box)
    bool hasOk = false;   // an OK button
    bool hasTab = false;  // a tab named "General"
};

class CWindowCloser {
public:
    // Starts watching for a visible window whose caption holds the text (for up to 5 s).
    explicit CWindowCloser(const wchar_t* caption);
    ~CWindowCloser();
    CWindowCloser(const CWindowCloser&) = delete;
    CWindowCloser& operator=(const CWindowCloser&) = delete;

    // Stops watching (after the modal call has returned) and tells what was seen.
    const Seen& Finish();

private:
    void Watch(const wchar_t* caption);

    std::atomic<bool> stop_{false};
    Seen seen_;
    std::thread watcher_;
};

}  // namespace windowtest
