// INI files. Both classes edit the file as a list of lines, so that comments,
// unknown lines and the order of everything survive a write.
#include "platform/rtl/inifiles.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/rtl/scope.h"

namespace {

using Lines = std::vector<std::string>;

enum LineKind { lkOther, lkSection, lkKey };

// A line's parts as views into the line: scanning allocates nothing, so that
// finding a section or a key in a file of a thousand lines stays cheap when a
// whole file of settings is written key by key.
struct LineView {
    LineKind Kind = lkOther;
    std::string_view Name;   // section or key, trimmed
    std::string_view Value;  // key's value, trimmed, still quoted
};

bool IniBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimView(std::string_view t) {
    while (!t.empty() && IniBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IniBlank(t.back())) t.remove_suffix(1);
    return t;
}

bool SameName(std::string_view A, const std::string& B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i) {
        char a = A[i], b = B[i];
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != b) return false;
    }
    return true;
}

LineView ScanLine(std::string_view Line) {
    LineView p;
    std::string_view t = TrimView(Line);
    if (t.empty() || t[0] == ';') return p;
    if (t[0] == '[') {
        size_t close = t.find(']');
        p.Kind = lkSection;
        p.Name = TrimView(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return p;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return p;
    p.Kind = lkKey;
    p.Name = TrimView(t.substr(0, eq));
    p.Value = TrimView(t.substr(eq + 1));
    return p;
}

std::string Unescape(const std::string& V);

// A value loses matching outer quotes; in double quotes its escapes are undone.
std::string ValueOf(std::string_view Raw) {
    std::string v(Raw);
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) {
        const bool Escaped = v[0] == '"';
        v = v.substr(1, v.size() - 2);
        if (Escaped) v = Unescape(v);
    }
    return v;
}

// What EncodeValue writes: a line break goes as \r or \n, a backslash as \\.
std::string Unescape(const std::string& V) {
    if (V.find('\\') == std::string::npos) return V;
    std::string r;
    for (size_t i = 0; i < V.size(); ++i) {
        const char n = i + 1 < V.size() ? V[i + 1] : 0;
        if (V[i] == '\\' && (n == '\\' || n == 'r' || n == 'n')) {
            r += n == 'r' ? '\r' : n == 'n' ? '\n' : '\\';
            ++i;
        } else {
            r += V[i];
        }
    }
    return r;
}

// A value that the reader would change (outer blanks, matching outer quotes)
// or that would split its line (a line break) goes in double quotes with its
// backslashes and line breaks escaped. Any other value is written as it is,
// so that files read and written before read the same.
std::string EncodeValue(const std::string& V) {
    if (V.empty()) return V;
    const bool Outer = static_cast<unsigned char>(V.front()) <= ' ' || static_cast<unsigned char>(V.back()) <= ' ';
    const bool Quoted = V.size() >= 2 && (V[0] == '"' || V[0] == '\'') && V.back() == V[0];
    if (!Outer && !Quoted && V.find_first_of("\r\n") == std::string::npos) return V;
    std::string r = "\"";
    for (char c : V) {
        if (c == '\\')
            r += "\\\\";
        else if (c == '\r')
            r += "\\r";
        else if (c == '\n')
            r += "\\n";
        else
            r += c;
    }
    return r + "\"";
}

// Each block of Section: the header's index and the index past its last line.
struct Block {
    size_t Header, End;
};

std::vector<Block> FindBlocks(const Lines& L, const std::string& Section) {
    std::vector<Block> r;
    bool in = false;
    for (size_t i = 0; i < L.size(); ++i) {
        LineView p = ScanLine(L[i]);
        if (p.Kind != lkSection) continue;
        if (in) r.back().End = i;
        in = SameName(p.Name, Section);
        if (in) r.push_back({i, L.size()});
    }
    return r;
}

bool ReadValue(const Lines& L, const std::string& Section, const std::string& Ident, std::string& Value) {
    for (const Block& b : FindBlocks(L, Section))
        for (size_t i = b.Header + 1; i < b.End; ++i) {
            LineView p = ScanLine(L[i]);
            if (p.Kind == lkKey && SameName(p.Name, Ident)) {
                Value = ValueOf(p.Value);
                return true;
            }
        }
    return false;
}

void WriteValue(Lines& L, const std::string& Section, const std::string& Ident, const std::string& Value) {
    std::string line = Ident + "=" + EncodeValue(Value);
    auto blocks = FindBlocks(L, Section);
    for (const Block& b : blocks)
        for (size_t i = b.Header + 1; i < b.End; ++i) {
            LineView p = ScanLine(L[i]);
            if (p.Kind == lkKey && SameName(p.Name, Ident)) {
                L[i] = line;
                return;
            }
        }
    if (blocks.empty()) {
        if (!L.empty() && !Trim(L.back()).empty()) L.emplace_back();
        L.push_back("[" + Section + "]");
        L.push_back(line);
        return;
    }
    // A new key goes after the last non-blank line of the section's first block.
    const Block& b = blocks.front();
    size_t at = b.End;
    while (at > b.Header + 1 && TrimView(L[at - 1]).empty()) --at;
    L.insert(L.begin() + static_cast<long>(at), line);
}

bool DeleteValue(Lines& L, const std::string& Section, const std::string& Ident) {
    bool changed = false;
    auto blocks = FindBlocks(L, Section);
    // From the last block backwards so that earlier indexes stay valid;
    // every copy goes, or a shadowed duplicate would show up afterwards.
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
        for (size_t i = b->End; i-- > b->Header + 1;) {
            LineView p = ScanLine(L[i]);
            if (p.Kind == lkKey && SameName(p.Name, Ident)) {
                L.erase(L.begin() + static_cast<long>(i));
                changed = true;
            }
        }
    return changed;
}

bool EraseBlocks(Lines& L, const std::string& Section) {
    auto blocks = FindBlocks(L, Section);
    for (auto b = blocks.rbegin(); b != blocks.rend(); ++b)
        L.erase(L.begin() + static_cast<long>(b->Header), L.begin() + static_cast<long>(b->End));
    return !blocks.empty();
}

void SectionKeys(const Lines& L, const std::string& Section, TStrings& Strings, bool WithValues) {
    Strings.BeginUpdate();
    Strings.Clear();
    std::vector<std::string> seen;
    for (const Block& b : FindBlocks(L, Section))
        for (size_t i = b.Header + 1; i < b.End; ++i) {
            LineView p = ScanLine(L[i]);
            if (p.Kind != lkKey) continue;
            bool dup = false;
            for (const auto& s : seen)
                if (SameName(p.Name, s)) dup = true;
            if (dup) continue;  // the first of duplicate keys wins
            seen.emplace_back(p.Name);
            Strings.Add(WithValues ? std::string(p.Name) + "=" + ValueOf(p.Value) : std::string(p.Name));
        }
    Strings.EndUpdate();
}

void SectionNames(const Lines& L, TStrings& Strings) {
    Strings.BeginUpdate();
    Strings.Clear();
    for (const auto& line : L) {
        LineView p = ScanLine(line);
        if (p.Kind != lkSection) continue;
        bool dup = false;
        for (int i = 0; i < Strings.Count(); ++i)
            if (SameName(p.Name, Strings[i])) dup = true;
        if (!dup) Strings.Add(std::string(p.Name));
    }
    Strings.EndUpdate();
}

// A missing or unreadable file reads as empty.
Lines LoadLines(const std::string& FileName) {
    Lines r;
    if (!FileExists(FileName)) return r;
    TStringList l;
    try {
        l.LoadFromFile(FileName);
    } catch (const EStreamError&) {
        return r;
    }
    r.reserve(static_cast<size_t>(l.Count()));
    for (int i = 0; i < l.Count(); ++i) r.push_back(l[i]);
    return r;
}

// True when FileName is a regular file whose bytes are Data.
bool HoldsExactly(const std::string& FileName, const std::string& Data) {
    struct stat St {};
    if (stat(FileName.c_str(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_size != static_cast<off_t>(Data.size()))
        return false;
    try {
        std::ifstream Current(FileName, std::ios::binary);
        const std::string Old((std::istreambuf_iterator<char>(Current)), std::istreambuf_iterator<char>());
        return Current.good() && Old == Data;
    } catch (const std::exception&) {
        return false;
    }
}

[[noreturn]] void WriteFailed(const std::string& FileName, int Error) {
    throw EIniFileException("Unable to write to " + FileName + ": " + std::strerror(Error));
}

// The file a write to FileName changes: FileName, or through a link the file
// it leads to. A link that leads nowhere is refused: writing would put a plain
// file in the link's place.
std::string WriteTarget(const std::string& FileName) {
    struct stat Link {};
    if (lstat(FileName.c_str(), &Link) != 0 || !S_ISLNK(Link.st_mode)) return FileName;
    char Real[PATH_MAX];
    if (realpath(FileName.c_str(), Real)) return Real;
    const int Error = errno;
    char To[PATH_MAX] = {};
    const ssize_t N = readlink(FileName.c_str(), To, sizeof To - 1);
    throw EIniFileException("Unable to write to " + FileName + ": the link leads to " +
                            (N > 0 ? std::string(To, static_cast<size_t>(N)) : std::string("?")) + ": " +
                            std::strerror(Error));
}

// A file the user keeps from being written is not replaced, though its folder
// would allow it: one the user may not write, or one without a write bit for
// anyone (root may write every file, so for root the mode alone tells).
void RefuseKeptFile(const std::string& FileName, const std::string& Target, const struct stat& Old) {
    if ((Old.st_mode & 0222) == 0) WriteFailed(FileName, EACCES);
    if (access(Target.c_str(), W_OK) != 0) WriteFailed(FileName, errno);
}

// Writes all of Data at Offset; 0, or the error that stopped it.
int WriteAllAt(int Fd, std::string_view Data, off_t Offset) {
    for (size_t Done = 0; Done < Data.size();) {
        const ssize_t N = pwrite(Fd, Data.data() + Done, Data.size() - Done, Offset + static_cast<off_t>(Done));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) return N < 0 ? errno : ENOSPC;
        Done += static_cast<size_t>(N);
    }
    return 0;
}

// Writes Data over the file Target itself, for a folder that takes no new
// file (a replace needs one) while the file may be written. The old bytes are
// read first and kept until the new ones are on disk: room for the new ones is
// taken before a byte changes, and a write that fails still puts the old ones
// back. The file keeps its mode, owner and links.
void WriteInPlace(const std::string& FileName, const std::string& Target, const std::string& Data) {
    const int Fd = open(Target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (Fd < 0) WriteFailed(FileName, errno);
    rtl::TScopeExit Close([&] { close(Fd); });
    std::string Old;
    for (char Buf[65536];;) {
        const ssize_t N = pread(Fd, Buf, sizeof Buf, static_cast<off_t>(Old.size()));
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) WriteFailed(FileName, errno);
        if (N == 0) break;
        Old.append(Buf, static_cast<size_t>(N));
    }
    // A full disk refuses the room here, with the old bytes untouched; a file
    // system without the call is written without it.
    if (Data.size() > Old.size()) {
        int Room;
        while ((Room = fallocate(Fd, 0, 0, static_cast<off_t>(Data.size()))) != 0 && errno == EINTR) {}
        if (Room != 0 && errno != EOPNOTSUPP) WriteFailed(FileName, errno);
    }
    int Error = WriteAllAt(Fd, Data, 0);
    if (!Error && ftruncate(Fd, static_cast<off_t>(Data.size())) != 0) Error = errno;
    if (!Error && fsync(Fd) != 0) Error = errno;
    if (!Error) {
        Close.Dismiss();
        if (close(Fd) != 0) WriteFailed(FileName, errno);
        return;
    }
    int Back = WriteAllAt(Fd, Old, 0);
    if (!Back && ftruncate(Fd, static_cast<off_t>(Old.size())) != 0) Back = errno;
    if (!Back && fsync(Fd) != 0) Back = errno;
    throw EIniFileException(
        "Unable to write to " + FileName + ": " + std::strerror(Error) +
        (Back ? std::string("; its old contents could not be put back: ") + std::strerror(Back) : std::string()));
}

// Puts Data in place of FileName whole or not at all: it goes into a new file
// beside the old one, which is renamed over the old only once all of it is on
// disk. A full disk or a refused folder leaves the old file as it was; where
// the folder takes no new file, a file the user may write is written in place.
void ReplaceFile(const std::string& FileName, const std::string& Data) {
    const std::string Target = WriteTarget(FileName);
    struct stat Old {};
    const bool HadOld = stat(Target.c_str(), &Old) == 0;
    if (HadOld && S_ISREG(Old.st_mode)) RefuseKeptFile(FileName, Target, Old);
    static std::atomic<unsigned> Counter{0};
    std::string Temp;
    int Fd = -1;
    for (int Try = 0; Try < 100 && Fd < 0; ++Try) {
        Temp = Target + ".~" + std::to_string(getpid()) + "-" + std::to_string(Counter++);
        Fd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Fd < 0 && errno != EEXIST) break;
    }
    if (Fd < 0) {
        const int Error = errno;
        if (Error != EACCES && Error != EPERM) WriteFailed(FileName, Error);
        if (HadOld && S_ISREG(Old.st_mode)) return WriteInPlace(FileName, Target, Data);
        const size_t Slash = Target.rfind('/');
        throw EIniFileException("Unable to write to " + FileName + ": the folder " +
                                (Slash == std::string::npos ? std::string("./") : Target.substr(0, Slash + 1)) +
                                " does not allow new files: " + std::strerror(Error));
    }
    bool Placed = false;
    rtl::TScopeExit Discard([&] {
        if (Fd >= 0) close(Fd);
        if (!Placed) unlink(Temp.c_str());
    });
    if (HadOld) {
        // The new file keeps the old one's owner and group where this user may
        // give them (the group alone, else neither), then its permissions:
        // a change of owner clears the set-id bits.
        if (fchown(Fd, Old.st_uid, Old.st_gid) != 0) (void)fchown(Fd, static_cast<uid_t>(-1), Old.st_gid);
        if (fchmod(Fd, Old.st_mode & 07777) != 0) WriteFailed(FileName, errno);
    }
    for (size_t Done = 0; Done < Data.size();) {
        const ssize_t N = write(Fd, Data.data() + Done, Data.size() - Done);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) WriteFailed(FileName, N < 0 ? errno : ENOSPC);
        Done += static_cast<size_t>(N);
    }
    if (fsync(Fd) != 0) WriteFailed(FileName, errno);
    const int Closed = close(Fd);
    Fd = -1;
    if (Closed != 0) WriteFailed(FileName, errno);
    if (rename(Temp.c_str(), Target.c_str()) != 0) WriteFailed(FileName, errno);
    Placed = true;
}

void SaveLines(const std::string& FileName, const Lines& L) {
    std::string data;
    for (const auto& s : L) {
        data += s;
        data += "\r\n";
    }
    // A file that already holds exactly this text is left alone: the program
    // writes a value back at every start, and rewriting an unchanged file
    // cost more than the rest of reading the settings.
    if (HoldsExactly(FileName, data)) return;
    ReplaceFile(FileName, data);
}

}  // namespace

// ---- TCustomIniFile -------------------------------------------------------

int TCustomIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) {
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
    WriteString(Section, Ident, IntToStr(Value));
}

bool TCustomIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const std::string& Section, const std::string& Ident, double Default) {
    return StrToFloatDef(ReadString(Section, Ident, ""), Default);
}

void TCustomIniFile::WriteFloat(const std::string& Section, const std::string& Ident, double Value) {
    WriteString(Section, Ident, FloatToStr(Value));
}

bool TCustomIniFile::SectionExists(const std::string& Section) {
    TStringList keys;
    ReadSection(Section, keys);
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
    TStringList keys;
    ReadSection(Section, keys);
    return keys.IndexOf(Ident) >= 0;
}

// ---- TIniFile -------------------------------------------------------------

TIniFile::TIniFile(const std::string& FileName) : TCustomIniFile(FileName) {}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) {
    std::string v;
    return ReadValue(LoadLines(FFileName), Section, Ident, v) ? v : Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    Lines l = LoadLines(FFileName);
    WriteValue(l, Section, Ident, Value);
    SaveLines(FFileName, l);
}

void TIniFile::ReadSection(const std::string& Section, TStrings& Strings) {
    SectionKeys(LoadLines(FFileName), Section, Strings, /*WithValues=*/false);
}

void TIniFile::ReadSections(TStrings& Strings) { SectionNames(LoadLines(FFileName), Strings); }

void TIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings) {
    SectionKeys(LoadLines(FFileName), Section, Strings, /*WithValues=*/true);
}

void TIniFile::EraseSection(const std::string& Section) {
    Lines l = LoadLines(FFileName);
    if (EraseBlocks(l, Section)) SaveLines(FFileName, l);
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    Lines l = LoadLines(FFileName);
    if (DeleteValue(l, Section, Ident)) SaveLines(FFileName, l);
}

// ---- TMemIniFile ----------------------------------------------------------

TMemIniFile::TMemIniFile(const std::string& FileName) : TCustomIniFile(FileName), FLines(LoadLines(FileName)) {}

std::string TMemIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) {
    std::string v;
    return ReadValue(FLines, Section, Ident, v) ? v : Default;
}

void TMemIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    WriteValue(FLines, Section, Ident, Value);
}

void TMemIniFile::ReadSection(const std::string& Section, TStrings& Strings) {
    SectionKeys(FLines, Section, Strings, /*WithValues=*/false);
}

void TMemIniFile::ReadSections(TStrings& Strings) { SectionNames(FLines, Strings); }

void TMemIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings) {
    SectionKeys(FLines, Section, Strings, /*WithValues=*/true);
}

void TMemIniFile::EraseSection(const std::string& Section) { EraseBlocks(FLines, Section); }

void TMemIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    DeleteValue(FLines, Section, Ident);
}

void TMemIniFile::UpdateFile() { SaveLines(FFileName, FLines); }

void TMemIniFile::Clear() { FLines.clear(); }

void TMemIniFile::Rename(const std::string& FileName, bool Reload) {
    FFileName = FileName;
    if (Reload) FLines = LoadLines(FileName);
}
