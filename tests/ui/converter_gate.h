// Holds every conversion at its start until the test opens the gate: the
// converter the options name is replaced by a stand-in of the same file name
// that waits on a named pipe the test holds, then runs the real one with the
// same arguments. What a started file's conversion put in the temporary folder
// (its batch, its script) is still there when the test reads it, however fast
// the converter or slow the test's thread is. The gate opens at the latest when
// the object goes, so that a failed test never leaves a conversion waiting.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

class TConverterGate {
public:
    // Puts the stand-in into Folder (which ends with '/') and points Converter
    // at it. A line holding the argument PassWith (when given) is not held:
    // "image2" lets the thumbnails through and holds the titles; when HoldWith
    // is given, only a line holding that argument is held ("showinfo,idet":
    // the fields' reading). Any tool can be held so (a menu page's still encoder, say).
    bool Install(const std::string& Folder, std::string& Converter, const std::string& PassWith = "",
                 const std::string& HoldWith = "") {
        Pipe = Folder + "gate";
        Arrived = Folder + "gate-arrivals";
        if (mkfifo(Pipe.c_str(), 0600) != 0) return false;
        // Read and write, so that neither this open nor a stand-in's waits for the other side.
        Fd = open(Pipe.c_str(), O_RDWR | O_CLOEXEC);
        if (Fd < 0) return false;
        const size_t Slash = Converter.rfind('/');
        const std::string StandIn = Folder + Converter.substr(Slash == std::string::npos ? 0 : Slash + 1);
        {
            // A stand-in that comes after the gate has gone does not wait. One
            // that waits says so first, with its process id, as a line of Arrived.
            std::ofstream Out(StandIn, std::ios::binary);
            Out << "#!/bin/sh\n";
            if (!PassWith.empty())
                Out << "for a; do [ \"$a\" = '" << PassWith << "' ] && exec '" << Converter << "' \"$@\"; done\n";
            if (!HoldWith.empty())
                Out << "hold=; for a; do [ \"$a\" = '" << HoldWith << "' ] && hold=1; done\n[ -n \"$hold\" ] || exec '"
                    << Converter << "' \"$@\"\n";
            Out << "if [ -p '" << Pipe << "' ]; then echo $$ >> '" << Arrived << "'; read _ < '" << Pipe
                << "'; fi\nexec '" << Converter << "' \"$@\"\n";
            if (!Out.good()) return false;
        }
        if (chmod(StandIn.c_str(), 0755) != 0) return false;
        Converter = StandIn;
        return true;
    }
    // Every conversion waiting goes on (end of file on the pipe), and none later waits.
    void Open() {
        if (!Pipe.empty()) unlink(Pipe.c_str());
        if (Fd >= 0) close(Fd);
        Fd = -1;
    }
    // The process ids of the stand-ins that came to the gate while it was shut, in order.
    std::vector<pid_t> Arrivals() const {
        std::vector<pid_t> Out;
        std::ifstream In(Arrived);
        for (long Pid; In >> Pid;) Out.push_back(static_cast<pid_t>(Pid));
        return Out;
    }
    ~TConverterGate() { Open(); }

private:
    std::string Pipe, Arrived;
    int Fd = -1;
};

// Hands a clip to its title's converter through a named pipe put in the
// clip's place (once the list has probed it): the converter reads the first
// part and then waits for more, mid-title, until the test ends it or closes the
// feed. How fast the converter or the test runs changes nothing. The clip must
// be one a converter reads front to back without seeking (an MPEG transport
// stream). The thumbnail's converter reads the same name beside the title's;
// a pipe would share the bytes between the two, so a stand-in converter hands
// the thumbnail's line a whole copy of the clip instead.
class TSourceFeed {
public:
    // Puts the first Part (0 to 1) of Clip's bytes into a pipe named Clip, and
    // points Converter at the stand-in.
    bool Install(const std::string& Clip, double Part, std::string& Converter) {
        std::string Bytes;
        {
            std::ifstream In(Clip, std::ios::binary);
            Bytes.assign(std::istreambuf_iterator<char>(In), {});
        }
        const size_t Slash = Clip.rfind('/');
        const std::string Folder = Clip.substr(0, Slash + 1);
        const std::string Whole = Folder + "whole-feed.ts";
        {
            std::ofstream Out(Whole, std::ios::binary);
            Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
            if (!Out.good()) return false;
        }
        const size_t ConverterSlash = Converter.rfind('/');
        const std::string StandIn =
            Folder + Converter.substr(ConverterSlash == std::string::npos ? 0 : ConverterSlash + 1);
        {
            // The thumbnail's line is the one that writes an image.
            std::ofstream Out(StandIn, std::ios::binary);
            Out << "#!/bin/sh\nfor a; do [ \"$a\" = image2 ] && thumbnail=1; done\n"
                << "if [ -n \"$thumbnail\" ]; then\n"
                << "  for a; do shift; [ \"$a\" = '" << Clip << "' ] && a='" << Whole << "'; set -- \"$@\" \"$a\"; done\n"
                << "fi\nexec '" << Converter << "' \"$@\"\n";
            if (!Out.good()) return false;
        }
        if (chmod(StandIn.c_str(), 0755) != 0) return false;
        Converter = StandIn;
        const size_t Size = static_cast<size_t>(static_cast<double>(Bytes.size()) * Part);
        if (Bytes.empty() || unlink(Clip.c_str()) != 0 || mkfifo(Clip.c_str(), 0600) != 0) return false;
        // Held for reading and writing: opening it never waits, and the
        // converter sees no end of file while it is held.
        Fd = open(Clip.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0 || fcntl(Fd, F_SETPIPE_SZ, static_cast<int>(Size)) < static_cast<int>(Size)) return false;
        Rest = Bytes.substr(Size);
        return write(Fd, Bytes.data(), Size) == static_cast<ssize_t>(Size);
    }
    // The converter gets the rest of the clip, then its end: the title is
    // whole. The bytes go in as the converter takes them, Pump (the test's
    // message loop) running between, so that its runner's reads go on.
    bool Finish(const std::function<void()>& Pump) {
        size_t Done = 0;
        while (Fd >= 0 && Done < Rest.size()) {
            const ssize_t Wrote = write(Fd, Rest.data() + Done, Rest.size() - Done);
            if (Wrote > 0) {
                Done += static_cast<size_t>(Wrote);
                continue;
            }
            if (Wrote < 0 && errno != EAGAIN && errno != EINTR) break;
            pollfd Room{Fd, POLLOUT, 0};
            ::poll(&Room, 1, 10);
            Pump();
        }
        Close();
        return Done == Rest.size();
    }
    // The converter, if it still reads, comes to the end of its input.
    void Close() {
        if (Fd >= 0) close(Fd);
        Fd = -1;
    }
    ~TSourceFeed() { Close(); }

private:
    int Fd = -1;
    std::string Rest;
};
