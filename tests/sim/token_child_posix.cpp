#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/settings_path.h"
#include "token_fixture.h"

namespace simtest {

int RunTool(const std::vector<std::string>& args, const std::string& outputFile) {
    std::string folder;
    if (!platform::ModuleFolder(&folder)) return -1;
    const std::string tool = folder + "simtoken";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!outputFile.empty()) {
            const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
            close(fd);
        }
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace simtest
