// Whether a process still runs, as /proc tells it: an ended one not yet
// collected (a zombie) or gone counts as ended.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

inline bool ProcessAlive(pid_t Pid) {
    std::ifstream In("/proc/" + std::to_string(Pid) + "/stat");
    std::string Stat;
    if (!std::getline(In, Stat)) return false;
    const size_t Close = Stat.rfind(')');
    return Close != std::string::npos && Close + 2 < Stat.size() && Stat[Close + 2] != 'Z' && Stat[Close + 2] != 'X';
}
