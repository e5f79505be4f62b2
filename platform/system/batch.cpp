// The command processor: reads a batch file and runs its lines without a shell.
#include "platform/system/batch.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/sysutils.h"
#include "platform/system/process.h"
#include "platform/system/timeline.h"
#include "platform/system/wait_status.h"

// Spawned commands get this process's whole environment through this pointer, passed straight to
// posix_spawn.
extern char** environ;

namespace batch {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Commands the old interpreter ran itself; we do not pretend to.
bool IsInternalCommand(const std::string& word) {
    // Matched after lowering the word, so "COPY" and "Copy" are caught too; ParseBatchLine checks
    // only an unquoted first word against this list.
    static const char* const kNames[] = {
        "assoc", "break", "call",  "cd",     "chdir",    "cls",   "color",  "copy",   "date",  "del",
        "dir",   "echo",  "endlocal", "erase", "exit",   "for",   "ftype",  "goto",   "if",    "md",
        "mkdir", "mklink", "move", "path",   "pause",    "popd",  "prompt", "pushd",  "rd",    "rem",
        "ren",   "rename", "rmdir", "set",   "setlocal", "shift", "start",  "time",   "title", "type",
        "ver",   "verify", "vol"};
    std::string w = LowerCase(word);
    for (const char* n : kNames)
        if (w == n) return true;
    return false;
}

// R is meaningful only for Redir tokens; Quoted records that the word had any double quote, so an
// empty "" still stands as a real, empty word.
struct TToken {
    enum Kind { Word, Pipe, Redir };
    Kind TokKind = Word;
    std::string Text;
    bool Quoted = false;
    TRedirect R;
};

// Splits the command part of a line into words, pipes and redirections.
bool Tokenize(const std::string& s, size_t i, std::vector<TToken>& out, std::string& error) {
    size_t n = s.size();
    while (i < n) {
        if (IsBlank(s[i])) {
            ++i;
            continue;
        }
        char c = s[i];
        if (c == '|') {
            if (i + 1 < n && s[i + 1] == '|') {
                error = "'||' is not supported";
                return false;
            }
            TToken t;
            t.TokKind = TToken::Pipe;
            out.push_back(t);
            ++i;
            continue;
        }
        if (c == '&') {
            error = "'&' is not supported";
            return false;
        }
        // A 1 or 2 is a descriptor only at a token's start and directly before '>': "2>f"
        // redirects fd 2, while "2 >f" gives the word "2" and then a stdout redirection.
        bool fdDigit = (c == '1' || c == '2') && i + 1 < n && s[i + 1] == '>';
        if (c == '<' || c == '>' || fdDigit) {
            TToken t;
            t.TokKind = TToken::Redir;
            if (c == '<') {
                t.R.Fd = 0;
                ++i;
                if (i < n && (s[i] == '<' || s[i] == '&')) {
                    error = "this input redirection is not supported";
                    return false;
                }
            } else {
                t.R.Fd = fdDigit ? c - '0' : 1;
                i += fdDigit ? 2 : 1;
                if (i < n && s[i] == '>') {
                    t.R.Append = true;
                    ++i;
                }
                // '&' after '>' makes a duplication: "2>&1" sets Fd 2 and DupFd 1 and takes no
                // file word; ">>&1" or ">&3" are refused.
                if (i < n && s[i] == '&') {
                    if (t.R.Append || i + 1 >= n || (s[i + 1] != '1' && s[i + 1] != '2')) {
                        error = "this redirection is not supported";
                        return false;
                    }
                    t.R.Dup = true;
                    t.R.DupFd = s[i + 1] - '0';
                    i += 2;
                }
            }
            out.push_back(t);
            continue;
        }
        // A word: quoted parts literal, quotes removed.
        TToken t;
        // Quotes toggle anywhere in a word and are dropped, so a" b"c becomes the single word "a
        // bc".
        bool inQuotes = false;
        while (i < n) {
            char d = s[i];
            if (d == '"') {
                inQuotes = !inQuotes;
                t.Quoted = true;
                ++i;
                continue;
            }
            if (!inQuotes) {
                if (IsBlank(d) || d == '|' || d == '<' || d == '>') break;
                if (d == '&') {
                    error = "'&' is not supported";
                    return false;
                }
            }
            t.Text += d;
            ++i;
        }
        if (inQuotes) {
            error = "a double quote is not closed";
            return false;
        }
        out.push_back(std::move(t));
    }
    return true;
}

// Attaches each redirection to the word after it.
bool TakeRedirects(std::vector<TToken>& toks, size_t& k, std::vector<TRedirect>& redirects, std::string& error) {
    TRedirect r = toks[k].R;
    ++k;
    if (!r.Dup) {
        if (k >= toks.size() || toks[k].TokKind != TToken::Word || (toks[k].Text.empty() && !toks[k].Quoted)) {
            error = "a redirection names no file";
            return false;
        }
        r.Path = toks[k].Text;
        ++k;
    }
    redirects.push_back(std::move(r));
    return true;
}

// The character at i is the delimiter, a blank or '.', and is not part of the text. With '.', the
// rest is always printed as text, so "echo." prints an empty line and "echo. on" prints " on".
bool ParseEcho(const std::string& line, size_t i, TLine& out, std::string& error) {
    // i is just past "echo"
    size_t n = line.size();
    char delim = i < n ? line[i] : '\0';
    std::string rest = i < n ? line.substr(i + 1) : std::string();
    // Find an unquoted redirection.
    bool inQuotes = false;
    size_t cut = std::string::npos;
    for (size_t k = 0; k < rest.size(); ++k) {
        char c = rest[k];
        if (c == '"') inQuotes = !inQuotes;
        if (inQuotes) continue;
        if (c == '|' || c == '<' || c == '&') {
            error = "echo with '|', '<' or '&' is not supported";
            return false;
        }
        if (c == '>') {
            cut = k;
            // The cut backs over a 1 or 2 only when that digit stands alone, so "echo a 2>f"
            // prints "a " to f while "echo a2>f" prints "a2". Blanks before the redirection stay
            // in the text.
            if (k > 0 && (rest[k - 1] == '1' || rest[k - 1] == '2') && (k == 1 || IsBlank(rest[k - 2]))) cut = k - 1;
            break;
        }
    }
    std::string text = rest.substr(0, cut);
    if (cut != std::string::npos) {
        std::vector<TToken> toks;
        // Everything from the cut on must be output redirections: "echo a >f b" fails on the word
        // b.
        if (!Tokenize(rest, cut, toks, error)) return false;
        size_t k = 0;
        while (k < toks.size()) {
            if (toks[k].TokKind != TToken::Redir || toks[k].R.Fd == 0) {
                error = "echo takes only output redirections";
                return false;
            }
            if (!TakeRedirects(toks, k, out.EchoRedirects, error)) return false;
        }
    }
    // Blank text asks for the state. "on" or "off" switch it only without redirections; "echo off
    // >f" writes "off " into f and keeps the state.
    if (delim != '.') {
        std::string t = text;
        while (!t.empty() && IsBlank(t.back())) t.pop_back();
        size_t b = 0;
        while (b < t.size() && IsBlank(t[b])) ++b;
        t = LowerCase(t.substr(b));
        if (t.empty()) {
            out.LineKind = TLine::EchoText;
            out.AskState = true;
            return true;
        }
        if ((t == "on" || t == "off") && out.EchoRedirects.empty()) {
            out.LineKind = TLine::EchoState;
            out.EchoOn = t == "on";
            return true;
        }
    }
    out.LineKind = TLine::EchoText;
    out.Text = text;
    return true;
}

// Gives an empty string when getcwd fails, for instance when the path does not fit PATH_MAX.
std::string Cwd() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// Retries after EINTR and continues after short writes; on any other error the rest is dropped
// without a report.
void WriteAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// Input is read-only; output files are created with 0666 (the umask applies) and truncated unless
// appended to.
int OpenRedirect(const TRedirect& r) {
    int flags = r.Fd == 0 ? O_RDONLY : (O_WRONLY | O_CREAT | (r.Append ? O_APPEND : O_TRUNC));
    return ::open(r.Path.c_str(), flags | O_CLOEXEC, 0666);
}

// Exit 3 gives 3, death by signal 15 gives 143, any other status gives 1.
int StatusToCode(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return 1;
}

struct TReport {
    std::string File;
    int Line;
};

// Messages read "file:line: what", on standard error.
void Complain(const TReport& where, const std::string& what) {
    WriteAll(2, where.File + ":" + std::to_string(where.Line) + ": " + what + "\n");
}

// A command's start or end on the run's timeline, when there is one.
void NoteCommand(const TReport& where, const char* event, pid_t pid, const std::string& program,
                 const int* status = nullptr) {
    if (!timeline::Enabled()) return;
    std::string text = std::string("tool-") + event + " " + std::to_string(pid) + " " +
                       timeline::ProgramName(where.File) + ":" + std::to_string(where.Line) + " ";
    if (status) text += timeline::EndText(/*Known=*/true, *status) + " ";
    timeline::Note(text + timeline::ProgramName(program));
}

// The table starts as our own 0, 1 and 2 and takes the redirections in order; only the final
// fds[1] receives the text. If a file cannot be opened, the ones already opened are closed and the
// answer is 1.
int RunEcho(const TLine& line, bool echoOn, const TReport& where) {
    std::string text = line.AskState ? (echoOn ? "ECHO is on." : "ECHO is off.") : line.Text;
    int fds[3] = {0, 1, 2};
    std::vector<int> opened;
    for (const auto& r : line.EchoRedirects) {
        if (r.Dup) {
            // This copies the entry as it stands now: with "2>&1 >f" descriptor 2 keeps the
            // original stdout, with ">f 2>&1" both go to f.
            fds[r.Fd] = fds[r.DupFd];
            continue;
        }
        int fd = OpenRedirect(r);
        if (fd < 0) {
            Complain(where, "cannot open \"" + r.Path + "\": " + std::strerror(errno));
            for (int o : opened) ::close(o);
            return 1;
        }
        opened.push_back(fd);
        fds[r.Fd] = fd;
    }
    WriteAll(fds[1], text + "\n");
    for (int o : opened) ::close(o);
    return 0;
}

// Runs one pipeline; the answer is 0 when every command of it ended with 0,
// else the exit code of the one that failed (a command ended by a signal
// counts 128 + the signal), which is said on standard error. Of several, the
// first that did not die of a broken pipe (a signal, or the code 128 + 13 a
// launcher answers for its tool's): that one only followed another's end.
int RunPipeline(const TLine& line, const std::string& self, const TReport& where) {
    // Every command is started before any is waited for, so they run at once; command c writes
    // into a pipe that command c+1 reads.
    size_t count = line.Commands.size();
    std::vector<pid_t> pids(count, 0);
    std::vector<int> toClose;
    int prevRead = -1;
    int lastCode = 0;
    bool told = false;  // a command that could not start has been reported
    for (size_t c = 0; c < count; ++c) {
        const TCommand& cmd = line.Commands[c];
        int pipeFds[2] = {-1, -1};
        // Only commands with a successor get a pipe. If one cannot be made, no further command
        // starts, and those already started are still waited for.
        if (c + 1 < count && ::pipe2(pipeFds, O_CLOEXEC) < 0) {
            Complain(where, std::string("cannot make a pipe: ") + std::strerror(errno));
            lastCode = 1;
            told = true;
            break;
        }
        // Where the child's 0, 1 and 2 come from, following the redirections in order.
        int fds[3] = {prevRead >= 0 ? prevRead : 0, pipeFds[1] >= 0 ? pipeFds[1] : 1, 2};
        std::vector<int> opened;
        bool ok = true;
        for (const auto& r : cmd.Redirects) {
            if (r.Dup) {
                fds[r.Fd] = fds[r.DupFd];
                continue;
            }
            int fd = OpenRedirect(r);
            if (fd < 0) {
                Complain(where, "cannot open \"" + r.Path + "\": " + std::strerror(errno));
                ok = false;
                break;
            }
            opened.push_back(fd);
            fds[r.Fd] = fd;
        }
        pid_t pid = 0;
        int code = 1;
        if (ok) {
            std::vector<std::string> argv = cmd.Args;
            // A batch file runs as [self, file, args...]. A name without '/' is looked up on PATH;
            // when that finds nothing, the bare name goes to posix_spawn, which does not search
            // PATH, and a missing file answers ENOENT.
            std::string program = argv[0];
            if (IsBatchFileName(program)) {
                // Another batch file runs in its own command processor and comes back.
                argv.insert(argv.begin(), self);
                program = self;
            } else if (program.find('/') == std::string::npos) {
                std::string found = FindProgramOnPath(program);
                if (!found.empty()) program = found;
            }
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            // Through spare descriptors first, so that one dup2 cannot clobber another's source.
            int spare[3];
            // Example: with fds {1, 0, 2}, dup2(1,0) then dup2(0,1) would give 1 the new 0; copies
            // above 9 keep each source intact. A slot whose copy failed is not redirected and the
            // child keeps our descriptor there.
            for (int k = 0; k < 3; ++k) spare[k] = ::fcntl(fds[k], F_DUPFD_CLOEXEC, 10);
            for (int k = 0; k < 3; ++k)
                if (spare[k] >= 0) posix_spawn_file_actions_adddup2(&fa, spare[k], k);
            // Nothing else of ours: a stream's descriptor has no close-on-exec.
            posix_spawn_file_actions_addclosefrom_np(&fa, 3);
            std::vector<char*> cargv;
            for (auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
            cargv.push_back(nullptr);
            int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, cargv.data(), environ);
            posix_spawn_file_actions_destroy(&fa);
            // The child holds its own copies after the spawn, so the parent drops the spares
            // whether the spawn worked or not.
            for (int k = 0; k < 3; ++k)
                if (spare[k] >= 0) ::close(spare[k]);
            if (rc == 0) NoteCommand(where, "start", pid, cmd.Args[0]);
            if (rc != 0) {
                Complain(where, "cannot run \"" + cmd.Args[0] + "\": " + std::strerror(rc));
                pid = 0;
                code = rc == ENOENT ? 127 : 1;  // exit codes have 8 bits here
            }
        }
        // The parent must let go of the write end, or the next command would never see end of
        // input; the read end is kept for that next command.
        for (int o : opened) ::close(o);
        if (prevRead >= 0) ::close(prevRead);
        if (pipeFds[1] >= 0) ::close(pipeFds[1]);
        prevRead = pipeFds[0];
        pids[c] = pid;
        // Only the first command that did not start (bad redirection or failed spawn) sets the
        // answer; a failed pipe already set told.
        if (!pid && !told) {
            lastCode = code;  // said above, with its reason
            told = true;
        }
    }
    // Normally -1 here; it is left over only when a pipe failed, and is then the read end meant
    // for a command that never started.
    if (prevRead >= 0) ::close(prevRead);
    std::vector<int> statuses(count, 0);
    for (size_t c = 0; c < count; ++c) {
        if (!pids[c]) continue;
        // Waited for in order, retrying on EINTR; commands that never started keep status 0 and
        // are skipped below.
        while (::waitpid(pids[c], &statuses[c], 0) < 0 && errno == EINTR) {}
        NoteCommand(where, "end", pids[c], line.Commands[c].Args[0], &statuses[c]);
    }
    // A start failure decides the answer even when started commands failed too, since it has
    // already been reported.
    if (told) return lastCode ? lastCode : 1;
    // Example: in `gen | head`, with gen killed by SIGPIPE and head ending 0, gen is still chosen
    // and the answer is 141. With `a | b`, where a exits 141 and b exits 2, b is chosen and the
    // answer is 2. Exit 141 counts as a broken pipe only before the last command.
    size_t failed = count;
    for (size_t c = 0; c < count; ++c) {
        const int st = statuses[c];
        if (!pids[c] || (WIFEXITED(st) && WEXITSTATUS(st) == 0)) continue;
        if (failed == count) failed = c;
        // A launcher answers its tool's broken pipe as 128 + the signal.
        const bool brokenPipe = (WIFSIGNALED(st) && WTERMSIG(st) == SIGPIPE) ||
                                (WIFEXITED(st) && WEXITSTATUS(st) == 128 + SIGPIPE && c + 1 < count);
        if (!brokenPipe) {
            failed = c;
            break;
        }
    }
    if (failed == count) return 0;
    Complain(where, "\"" + line.Commands[failed].Args[0] + "\" " + DescribeWaitStatus(statuses[failed]));
    return StatusToCode(statuses[failed]);
}

}  // namespace

// "a\r\n\nb\n" gives "a", "" and "b": one trailing '\r' is dropped per line, and a final newline
// adds no empty line; empty content gives no lines.
std::vector<std::string> SplitBatchLines(const std::string& Content) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < Content.size()) {
        size_t end = Content.find('\n', start);
        std::string l = Content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(std::move(l));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Out is reset first, so nothing of an earlier line survives. One '@' after leading blanks
// silences the line; a line that starts with ':' is a label and is treated as a comment.
bool ParseBatchLine(const std::string& Line, TLine& Out, std::string& Error) {
    Out = TLine();
    size_t i = 0, n = Line.size();
    while (i < n && IsBlank(Line[i])) ++i;
    if (i < n && Line[i] == '@') {
        Out.Silent = true;
        ++i;
        while (i < n && IsBlank(Line[i])) ++i;
    }
    if (i >= n) {
        Out.LineKind = TLine::Empty;
        return true;
    }
    if (Line[i] == ':') {
        Out.LineKind = TLine::Comment;
        Out.Silent = true;  // labels are never echoed
        return true;
    }
    // Case-insensitive match at i that must end at the line's end, a blank or '.': "ECHO hi" and
    // "echo." match, "echoes" does not.
    auto startsWord = [&](const char* w) {
        size_t len = std::strlen(w);
        if (n - i < len || LowerCase(Line.substr(i, len)) != w) return false;
        return i + len == n || IsBlank(Line[i + len]) || Line[i + len] == '.';
    };
    // Unlike echo, "rem" needs a blank or the end after it, so "rem.txt" is tokenized as a program
    // name.
    if (startsWord("rem") && (i + 3 == n || IsBlank(Line[i + 3]))) {
        Out.LineKind = TLine::Comment;
        return true;
    }
    // Echo is handled before tokenizing because its text is printed literally, quotes included.
    if (startsWord("echo")) return ParseEcho(Line, i + 4, Out, Error);

    std::vector<TToken> toks;
    if (!Tokenize(Line, i, toks, Error)) return false;
    TCommand cur;
    size_t k = 0;
    // Fails for a pipe with nothing before it, a trailing pipe, or a command made only of
    // redirections such as ">f".
    auto finish = [&]() -> bool {
        if (cur.Args.empty()) {
            Error = "a command is missing";
            return false;
        }
        Out.Commands.push_back(std::move(cur));
        cur = TCommand();
        return true;
    };
    while (k < toks.size()) {
        TToken& t = toks[k];
        if (t.TokKind == TToken::Pipe) {
            if (!finish()) return false;
            ++k;
        } else if (t.TokKind == TToken::Redir) {
            if (!TakeRedirects(toks, k, cur.Redirects, Error)) return false;
        } else {
            // Quoting the first word bypasses this, so "copy" in quotes runs a program found on
            // PATH.
            if (cur.Args.empty() && !t.Quoted && IsInternalCommand(t.Text)) {
                Error = "the command \"" + t.Text + "\" is not supported";
                return false;
            }
            if (cur.Args.empty() && t.Text.empty()) {
                Error = "a command is missing";
                return false;
            }
            cur.Args.push_back(t.Text);
            ++k;
        }
    }
    if (!finish()) return false;
    Out.LineKind = TLine::Pipeline;
    return true;
}

int RunBatchFile(const std::string& FileName, const std::vector<std::string>& Args) {
    (void)Args;  // %1 and friends are not expanded (see batch.h)
    std::ifstream in(FileName, std::ios::binary);
    if (!in) {
        WriteAll(2, FileName + ": cannot read the batch file: " + std::strerror(errno) + "\n");
        return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> raw = SplitBatchLines(ss.str());
    std::vector<TLine> lines(raw.size());
    for (size_t k = 0; k < raw.size(); ++k) {
        std::string error;
        if (!ParseBatchLine(raw[k], lines[k], error)) {
            Complain({FileName, static_cast<int>(k + 1)}, error + ": " + raw[k]);
            return 1;
        }
    }
    char selfBuf[PATH_MAX];
    // readlink writes no terminator, so its length is used; the path is cut to PATH_MAX - 1 bytes,
    // and a fixed name is used if the call fails.
    ssize_t sn = ::readlink("/proc/self/exe", selfBuf, sizeof selfBuf - 1);
    std::string self = sn > 0 ? std::string(selfBuf, static_cast<size_t>(sn)) : std::string("tessaro-cmd");

    bool echoOn = true;
    int code = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const TLine& line = lines[k];
        TReport where{FileName, static_cast<int>(k + 1)};
        if (line.LineKind == TLine::Empty) continue;
        // Shown before the line runs as an empty line, the directory, '>' and the raw text. echoOn
        // is checked before the switch, so an "echo off" without '@' is itself still shown.
        if (echoOn && !line.Silent) WriteAll(1, "\n" + Cwd() + ">" + raw[k] + "\n");
        switch (line.LineKind) {
            case TLine::Empty:
            case TLine::Comment: break;
            case TLine::EchoState: echoOn = line.EchoOn; break;
            case TLine::EchoText: code = RunEcho(line, echoOn, where); break;
            case TLine::Pipeline: code = RunPipeline(line, self, where); break;
        }
        // What a failed line was to make is missing: the lines after it would
        // only work on a part, and their success would hide the failure.
        if (code != 0) return code;
    }
    // Always 0 here, since any nonzero code returned inside the loop.
    return code;
}

}  // namespace batch
