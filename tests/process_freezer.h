// Holds a process as a hung mount holds a reader: frozen by the control
// group freezer (version 1), a process does not end on SIGKILL until it is
// thawed. The group is made by the object and goes with it, thawed first, so
// that a failed test leaves nothing held.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

class TProcessFreezer {
public:
    TProcessFreezer() {
        const std::string Root = "/sys/fs/cgroup/freezer/";
        if (::access((Root + "cgroup.procs").c_str(), W_OK) != 0) return;
        Group = Root + "tessaro-test-" + std::to_string(::getpid()) + "-" + std::to_string(++Made()) + "/";
        if (::mkdir(Group.c_str(), 0755) != 0) Group.clear();
    }
    ~TProcessFreezer() {
        if (Group.empty()) return;
        Thaw();
        // A frozen process killed meanwhile ends once thawed; the group goes after it.
        for (int I = 0; I < 500 && ::rmdir(Group.c_str()) != 0; ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    TProcessFreezer(const TProcessFreezer&) = delete;
    TProcessFreezer& operator=(const TProcessFreezer&) = delete;

    // The freezer can be used here (it needs the version 1 hierarchy and the right to write it).
    bool Available() const { return !Group.empty(); }
    // Moves Pid into the group and freezes it; true once the group is frozen.
    bool Freeze(pid_t Pid) {
        if (!Write("cgroup.procs", std::to_string(Pid)) || !Write("freezer.state", "FROZEN")) return false;
        for (int I = 0; I < 500; ++I) {
            if (State() == "FROZEN") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Thaw() { Write("freezer.state", "THAWED"); }

private:
    bool Write(const std::string& File, const std::string& Text) const {
        if (Group.empty()) return false;
        std::ofstream Out(Group + File);
        Out << Text << "\n";
        Out.flush();
        return Out.good();
    }
    std::string State() const {
        std::ifstream In(Group + "freezer.state");
        std::string S;
        In >> S;
        return S;
    }
    static int& Made() {
        static int N = 0;
        return N;
    }
    std::string Group;
};
