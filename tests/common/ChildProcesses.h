// Counting the processes this test process started, from /proc, so that a test can tell whether a
// reader process was started, kept, or ended and waited for. A child that ended but was not yet
// waited for (a zombie) still counts unless `withUnwaited` is false: a test that checks the
// waiting counts it, one that checks only what still runs does not.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace testprocs {

inline int childProcesses(bool withUnwaited = true) {
    int count = 0;
    const std::string self = std::to_string(::getpid());
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* e = ::readdir(proc)) {
            std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            const auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            std::string state, ppid;
            rest >> state >> ppid;
            if (ppid == self && (withUnwaited || state != "Z")) ++count;
        }
        ::closedir(proc);
    }
    return count;
}

}  // namespace testprocs
