#include <windows.h>

#include "child_process.h"
#include "platform/settings_path.h"

namespace admintest {

ChildProcess::~ChildProcess() {
    Wait();
}

// The tests' arguments hold no quotes and end in no backslash, so plain quoting does.
bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
    std::string folder;
    if (handle_ || !platform::ModuleFolder(&folder)) return false;
    const std::string path = folder + program + ".exe";
    std::string line = "\"" + path + "\"";
    for (const std::string& a : args) line += " \"" + a + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(path.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    CloseHandle(pi.hThread);
    handle_ = pi.hProcess;
    return true;
}

int ChildProcess::Wait() {
    if (!handle_) return -1;
    HANDLE process = static_cast<HANDLE>(handle_);
    handle_ = nullptr;
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    const BOOL ok = GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return ok ? static_cast<int>(code) : -1;
}

}  // namespace admintest
