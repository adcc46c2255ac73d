// Child programs that sit beside the test program: started, then waited for.
#pragma once

#include <string>
#include <vector>

namespace admintest {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // waits for a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // program is the name without ".exe".
    bool Start(const std::string& program, const std::vector<std::string>& args);
    // The exit code; -1 when nothing was started or it did not end normally.
    int Wait();

private:
    long long id_ = -1;
    void* handle_ = nullptr;
};

inline int RunChild(const std::string& program, const std::vector<std::string>& args) {
    ChildProcess child;
    return child.Start(program, args) ? child.Wait() : -1;
}

}  // namespace admintest
