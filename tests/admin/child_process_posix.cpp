#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include "platform/settings_path.h"

namespace admintest {

ChildProcess::~ChildProcess() {
    Wait();
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
    std::string folder;
    if (id_ >= 0 || !platform::ModuleFolder(&folder)) return false;
    const std::string path = folder + program;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    id_ = pid;
    return true;
}

int ChildProcess::Wait() {
    if (id_ < 0) return -1;
    int status = 0;
    const pid_t pid = static_cast<pid_t>(id_);
    id_ = -1;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace admintest
