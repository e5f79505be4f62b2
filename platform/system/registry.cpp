// The registry over one INI-syntax store file per user.
#include "platform/system/registry.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/rtl/sysutils.h"

namespace {

// ---- The store in memory -------------------------------------------------------
struct TValue {
    // The value's name as callers give it; an empty name is the key's default value, written to
    // the file as "@".
    std::string Name;  // "" is the default value
    // One of the REG_ type codes; FormatValue and ParseValue pick the text form from it, and any
    // code without a form of its own is kept as "hex(code):" bytes.
    DWORD Type = REG_NONE;
    // String types are held without the terminating NUL, which CopyData adds back on every read.
    std::string Data;  // bytes; strings without their terminator
};
struct TSection {
    // The full path with its root name first and parts joined by '\'; compared without regard to
    // letter case.
    std::string Key;  // "HKEY_LOCAL_MACHINE\Software\..."
    std::vector<TValue> Values;
};
using TStore = std::vector<TSection>;

// Every key and value name comparison in the store goes through here, so all lookups ignore letter
// case.
bool Same(const std::string& a, const std::string& b) { return SameText(a, b); }

// Escapes what INI syntax would take for structure: control bytes, '\', '=' and
// blanks or comment marks at the ends.
std::string Escape(const std::string& s, bool isName) {
    // Any byte that would be read as structure becomes "\xHH". For example, the name "a=b" is
    // written as "a\x3Db", because ParseValue ends the name at the first '='.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // A leading ';', '#' or '[' would make ParseStore read the line as a comment or header,
        // and a leading '@' would read as the default value, so these are escaped in names only. A
        // blank or tab at either end is escaped in names and in data.
        bool edge = (i == 0 && (b == ' ' || b == '\t' || (isName && std::strchr("@[;#", b)))) ||
                    (i + 1 == s.size() && (b == ' ' || b == '\t'));
        if (b < 0x20 || b == 0x7F || b == '\\' || (isName && b == '=') || edge) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

// Turns each "\xHH" back into its byte; any other backslash is kept as written.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += static_cast<char>(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Lower-case hex pairs joined by commas; for example, the bytes 01 FF give "01,ff".
std::string HexBytes(const std::string& d) {
    std::string out;
    for (size_t i = 0; i < d.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02x", i ? "," : "", static_cast<unsigned char>(d[i]));
        out += hex;
    }
    return out;
}

// Each comma-separated item must be a complete hex number from 0 to 255, or the line is refused.
// Empty items are skipped, so empty text gives empty data.
bool ParseHexBytes(const std::string& s, std::string& out) {
    out.clear();
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        char* end = nullptr;
        long v = std::strtol(item.c_str(), &end, 16);
        if (!end || *end || v < 0 || v > 255) return false;
        out += static_cast<char>(v);
    }
    return true;
}

// Produces one "name=type:data" line; ParseValue reads it back.
std::string FormatValue(const TValue& v) {
    std::string name = v.Name.empty() ? "@" : Escape(v.Name, /*isName=*/true);
    switch (v.Type) {
        case REG_SZ: return name + "=sz:" + Escape(v.Data, /*isName=*/false);
        case REG_EXPAND_SZ: return name + "=expand_sz:" + Escape(v.Data, /*isName=*/false);
        case REG_DWORD: {
            uint32_t d = 0;
            // Copies up to 4 bytes in host byte order, and the rest of d stays zero. The result is
            // printed as 8 hex digits.
            std::memcpy(&d, v.Data.data(), std::min<size_t>(4, v.Data.size()));
            char buf[16];
            std::snprintf(buf, sizeof buf, "%08x", d);
            return name + "=dword:" + buf;
        }
        case REG_BINARY: return name + "=hex:" + HexBytes(v.Data);
        // The type code is printed in decimal inside the parentheses, and ParseValue reads it back
        // with base 10.
        default: return name + "=hex(" + std::to_string(v.Type) + "):" + HexBytes(v.Data);
    }
}

bool ParseValue(const std::string& line, TValue& v) {
    // The name ends at the first '=' (names escape theirs).
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    std::string name = line.substr(0, eq);
    // Only a bare "@" means the default value; a real name "@" was written as "\x40" by Escape.
    v.Name = name == "@" ? std::string() : Unescape(name);
    std::string rest = line.substr(eq + 1);
    // The type ends at the first ':' after the '='. The data may hold further ':' or '='
    // characters, because only the first of each is looked for.
    size_t colon = rest.find(':');
    if (colon == std::string::npos) return false;
    std::string type = rest.substr(0, colon), data = rest.substr(colon + 1);
    if (type == "sz") {
        v.Type = REG_SZ;
        v.Data = Unescape(data);
    } else if (type == "expand_sz") {
        v.Type = REG_EXPAND_SZ;
        v.Data = Unescape(data);
    } else if (type == "dword") {
        char* end = nullptr;
        // The data must be one complete hex number; an empty or partly numeric field rejects the
        // line.
        unsigned long d = std::strtoul(data.c_str(), &end, 16);
        if (data.empty() || !end || *end) return false;
        uint32_t d32 = static_cast<uint32_t>(d);
        v.Type = REG_DWORD;
        v.Data.assign(reinterpret_cast<const char*>(&d32), 4);
    } else if (type == "hex") {
        v.Type = REG_BINARY;
        if (!ParseHexBytes(data, v.Data)) return false;
    } else if (type.size() > 5 && type.compare(0, 4, "hex(") == 0 && type.back() == ')') {
        v.Type = static_cast<DWORD>(std::strtoul(type.substr(4).c_str(), nullptr, 10));
        if (!ParseHexBytes(data, v.Data)) return false;
    } else {
        // A line with an unknown type is refused, so ParseStore drops it.
        return false;
    }
    return true;
}

TStore ParseStore(const std::string& text) {
    TStore store;
    std::stringstream ss(text);
    std::string line;
    TSection* cur = nullptr;
    // Lines before the first header, and lines under a broken header, have no section and are
    // dropped, as are comments and lines that ParseValue refuses.
    while (std::getline(ss, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            // "[]" and a line with no ']' count as broken headers.
            if (close == std::string::npos || close < 2) {
                cur = nullptr;  // a broken header: its lines are dropped
                continue;
            }
            store.push_back({line.substr(1, close - 1), {}});
            // cur is reset after every push_back, so it never points into storage that a later
            // push has moved.
            cur = &store.back();
            continue;
        }
        TValue v;
        if (cur && ParseValue(line, v)) cur->Values.push_back(std::move(v));
    }
    return store;
}

std::string FormatStore(const TStore& store) {
    // ParseStore skips this line as a comment. Any comments edited into the file are lost at the
    // next write, because the file is always rebuilt from the parsed store.
    std::string out = "; Tessaro registry store. Written by the program; edit only while it does not run.\n";
    for (const auto& s : store) {
        out += "\n[" + s.Key + "]\n";
        for (const auto& v : s.Values) out += FormatValue(v) + "\n";
    }
    return out;
}

// Tries HOME, then the user's password entry, then "/" as a last resort.
std::string HomeFolder() {
    const char* h = std::getenv("HOME");
    if (h && *h) return h;
    if (passwd* pw = ::getpwuid(::getuid())) return pw->pw_dir ? pw->pw_dir : "/";
    return "/";
}

std::string ReadWhole(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    // A missing file counts as an empty store and sets ok. Any other open failure clears ok, which
    // makes ModifyStore refuse to overwrite the file.
    ok = static_cast<bool>(in) || errno == ENOENT;
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Readers take no lock and ignore ok, so an unreadable file reads as an empty store. Because
// ModifyStore replaces the file by rename, a reader sees either the old file or the new one, never
// a mix.
TStore LoadStore() {
    bool ok;
    return ParseStore(ReadWhole(RegistryStoreFile(), ok));
}

// Creates each prefix ending at a '/', with mode 0700. For example, "/h/u/.config/tessaro" makes
// "/h", "/h/u", "/h/u/.config", then the full path, and folders that already exist are accepted.
bool MakeStoreFolders(const std::string& dir) {
    size_t pos = 0;
    for (;;) {
        pos = dir.find('/', pos + 1);
        std::string part = dir.substr(0, pos);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) < 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) return true;
    }
}

// Lock, read again, change, write a temporary file and rename it over the store.
// Change answers a result; the store is written only when it says ERROR_SUCCESS
// and set Changed.
template <typename F>
LONG ModifyStore(F&& change) {
    // The lock is a separate ".lock" file beside the store, because the store itself is replaced
    // by rename and a lock held on it would stay with the old file.
    std::string file = RegistryStoreFile();
    std::string dir = file.substr(0, file.rfind('/'));
    if (!MakeStoreFolders(dir)) return ERROR_CANTWRITE;
    int lock = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return ERROR_CANTWRITE;
    // The exclusive lock is retried when a signal interrupts it, and it is held until the new file
    // is in place.
    while (::flock(lock, LOCK_EX) < 0 && errno == EINTR) {
    }
    bool ok;
    // The store is read again under the lock, so a change made by another process or thread since
    // the caller's own read is kept rather than overwritten.
    std::string text = ReadWhole(file, ok);
    LONG rc = ERROR_CANTREAD;
    if (ok) {
        TStore store = ParseStore(text);
        bool changed = false;
        rc = change(store, changed);
        if (rc == ERROR_SUCCESS && changed) {
            // The temporary name carries the process id and thread id, so no two writers share a
            // temporary file.
            std::string tmp = file + ".tmp." + std::to_string(::getpid()) + "." +
                              std::to_string(static_cast<long>(::syscall(SYS_gettid)));
            std::string out = FormatStore(store);
            int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            bool written = fd >= 0;
            size_t done = 0;
            while (written && done < out.size()) {
                ssize_t n = ::write(fd, out.data() + done, out.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) written = false;
                else done += static_cast<size_t>(n);
            }
            if (fd >= 0) {
                // fsync runs before rename, so the name never points at a file whose contents are
                // not yet on disk.
                if (written && ::fsync(fd) < 0) written = false;
                ::close(fd);
            }
            // On any write failure the temporary file is removed and the old store stays as it
            // was.
            if (!written || ::rename(tmp.c_str(), file.c_str()) < 0) {
                ::unlink(tmp.c_str());
                rc = ERROR_CANTWRITE;
            }
        }
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return rc;
}

// ---- Key handles -----------------------------------------------------------------
struct TKey {
    // The full key path at the time of opening. It is not checked again, so a handle outlives
    // deletion of its key.
    std::string Path;
    // The rights asked for at open time. Only KEY_SET_VALUE is checked, by RegSetValueExA and
    // RegDeleteValueA.
    REGSAM Access = 0;
};
std::mutex gKeysLock;
std::unordered_map<uintptr_t, TKey> gKeys;
// Handles are handed out in steps of 4 from this value and are never reused within a run.
uintptr_t gNextKey = 0x100000;

// Only these four predefined handles are roots. They are never entered in gKeys.
const char* RootName(HKEY h) {
    switch (reinterpret_cast<uintptr_t>(h)) {
        case 0x80000000u: return "HKEY_CLASSES_ROOT";
        case 0x80000001u: return "HKEY_CURRENT_USER";
        case 0x80000002u: return "HKEY_LOCAL_MACHINE";
        case 0x80000003u: return "HKEY_USERS";
        default: return nullptr;
    }
}

bool KeyOf(HKEY h, TKey& out) {
    if (const char* root = RootName(h)) {
        out.Path = root;
        // A root handle always has full access, and RegCloseKey treats it as always valid.
        out.Access = KEY_ALL_ACCESS;
        return true;
    }
    std::lock_guard<std::mutex> g(gKeysLock);
    auto it = gKeys.find(reinterpret_cast<uintptr_t>(h));
    if (it == gKeys.end()) return false;
    out = it->second;
    return true;
}

// base + "\" + sub, with '/' taken as '\' and empty parts dropped; false for a bad name.
bool JoinPath(const std::string& base, LPCSTR sub, std::string& out) {
    // For example, base "HKEY_CURRENT_USER" with sub "Software//A/" gives
    // "HKEY_CURRENT_USER\Software\A", and a null or empty sub gives base itself.
    out = base;
    if (!sub) return true;
    std::string part;
    auto flush = [&]() {
        if (!part.empty()) out += "\\" + part;
        part.clear();
    };
    for (const char* p = sub; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\' || c == '/') {
            flush();
        } else if (c < 0x20 || c == ']') {
            return false;
        } else {
            part += static_cast<char>(c);
        }
    }
    flush();
    return true;
}

// A path with no '\' is a bare root name.
bool IsRootPath(const std::string& path) { return path.find('\\') == std::string::npos; }

TSection* FindSection(TStore& store, const std::string& path) {
    for (auto& s : store)
        if (Same(s.Key, path)) return &s;
    return nullptr;
}

// The match is made on a lower-cased prefix that ends in '\', so "...\Ab" is not taken as a subkey
// of "...\A".
bool HasSubkeys(const TStore& store, const std::string& path) {
    std::string prefix = LowerCase(path) + "\\";
    for (const auto& s : store)
        if (LowerCase(s.Key).compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

bool KeyExists(TStore& store, const std::string& path) {
    // A key exists if it is a root, has its own section, or has any section below it. Keys in
    // between therefore never need a section of their own.
    return IsRootPath(path) || FindSection(store, path) || HasSubkeys(store, path);
}

TValue* FindValue(TSection* s, LPCSTR name) {
    if (!s) return nullptr;
    // A null name looks up the default value.
    std::string n = name ? name : "";
    for (auto& v : s->Values)
        if (Same(v.Name, n)) return &v;
    return nullptr;
}

HKEY NewKey(const std::string& path, REGSAM access) {
    std::lock_guard<std::mutex> g(gKeysLock);
    uintptr_t v = gNextKey;
    gNextKey += 4;
    gKeys[v] = TKey{path, access};
    return reinterpret_cast<HKEY>(v);
}

bool IsStringType(DWORD t) { return t == REG_SZ || t == REG_EXPAND_SZ; }

// For a string, the size includes the added NUL. For example, REG_SZ "abc" needs 4 bytes. A null
// lpData asks only for the size, and a buffer of 3 gets ERROR_MORE_DATA with *lpcbData set to 4.
LONG CopyData(const TValue& v, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
    if (lpType) *lpType = v.Type;
    std::string bytes = v.Data;
    if (IsStringType(v.Type)) bytes += '\0';
    // Without lpcbData, data can be asked for only when lpData is also null, in which case just
    // the type is reported.
    if (!lpcbData) return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD need = static_cast<DWORD>(bytes.size());
    if (!lpData) {
        *lpcbData = need;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < need) {
        *lpcbData = need;
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, bytes.data(), need);
    *lpcbData = need;
    return ERROR_SUCCESS;
}

}  // namespace

std::string RegistryStoreFile() {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used only when it is an absolute path; otherwise HOME/.config is used.
    // Trailing slashes are trimmed, so "/x/" gives "/x/tessaro/registry.ini".
    std::string base = (x && x[0] == '/') ? std::string(x) : HomeFolder() + "/.config";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/tessaro/registry.ini";
}

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, HKEY* phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    TKey base;
    if (!KeyOf(hKey, base)) return ERROR_INVALID_HANDLE;
    std::string path;
    if (!JoinPath(base.Path, lpSubKey, path)) return ERROR_INVALID_PARAMETER;
    TStore store = LoadStore();
    // Only existing keys open. The new handle records samDesired, which later decides whether
    // values may be set.
    if (!KeyExists(store, path)) return ERROR_FILE_NOT_FOUND;
    *phkResult = NewKey(path, samDesired);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
                        HKEY* phkResult, DWORD* lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    TKey base;
    if (!KeyOf(hKey, base)) return ERROR_INVALID_HANDLE;
    std::string path;
    if (!JoinPath(base.Path, lpSubKey, path)) return ERROR_INVALID_PARAMETER;
    bool created = false;
    // This first check runs on an unlocked read, so opening a key that already exists never takes
    // the lock or writes.
    TStore snapshot = LoadStore();
    if (!KeyExists(snapshot, path)) {
        LONG rc = ModifyStore([&](TStore& store, bool& changed) -> LONG {
            // The check is repeated under the lock; if another writer added the key meanwhile,
            // created stays false and the disposition reports an existing key.
            if (KeyExists(store, path)) return ERROR_SUCCESS;  // another writer made it meanwhile
            store.push_back({path, {}});
            changed = created = true;
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS) return rc;
    }
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *phkResult = NewKey(path, samDesired);
    return ERROR_SUCCESS;
}

// Reading needs no access right. The path is looked up again in a fresh read of the file, so a key
// deleted since it was opened reads as ERROR_FILE_NOT_FOUND.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
    TKey key;
    if (!KeyOf(hKey, key)) return ERROR_INVALID_HANDLE;
    TStore store = LoadStore();
    TValue* v = FindValue(FindSection(store, key.Path), lpValueName);
    if (!v) return ERROR_FILE_NOT_FOUND;
    return CopyData(*v, lpType, lpData, lpcbData);
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    TKey key;
    if (!KeyOf(hKey, key)) return ERROR_INVALID_HANDLE;
    if (!(key.Access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    TValue nv;
    nv.Name = lpValueName ? lpValueName : "";
    nv.Type = dwType;
    nv.Data.assign(reinterpret_cast<const char*>(lpData ? lpData : reinterpret_cast<const BYTE*>("")), cbData);
    // A string is cut at its first NUL, so the terminator a caller counts in cbData is not stored.
    if (IsStringType(dwType)) {
        size_t nul = nv.Data.find('\0');
        if (nul != std::string::npos) nv.Data.resize(nul);
    } else if (dwType == REG_DWORD && cbData != 4) {
        return ERROR_INVALID_PARAMETER;
    } else if (dwType == REG_QWORD && cbData != 8) {
        return ERROR_INVALID_PARAMETER;
    }
    return ModifyStore([&](TStore& store, bool& changed) -> LONG {
        TSection* s = FindSection(store, key.Path);
        // A key that exists only through its subkeys, or a root, gets its own section when its
        // first value is set.
        if (!s) {
            store.push_back({key.Path, {}});
            s = &store.back();
        }
        if (TValue* v = FindValue(s, nv.Name.c_str())) {
            v->Type = nv.Type;
            v->Data = nv.Data;
        } else {
            s->Values.push_back(nv);
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    TKey key;
    if (!KeyOf(hKey, key)) return ERROR_INVALID_HANDLE;
    if (!(key.Access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    std::string name = lpValueName ? lpValueName : "";
    return ModifyStore([&](TStore& store, bool& changed) -> LONG {
        TSection* s = FindSection(store, key.Path);
        if (!s) return ERROR_FILE_NOT_FOUND;
        // Names match without regard to letter case; the first match is removed.
        for (auto it = s->Values.begin(); it != s->Values.end(); ++it)
            if (Same(it->Name, name)) {
                s->Values.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        return ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    TKey base;
    if (!KeyOf(hKey, base)) return ERROR_INVALID_HANDLE;
    if (!lpSubKey || !*lpSubKey) return ERROR_INVALID_PARAMETER;
    std::string path;
    if (!JoinPath(base.Path, lpSubKey, path) || IsRootPath(path)) return ERROR_INVALID_PARAMETER;
    return ModifyStore([&](TStore& store, bool& changed) -> LONG {
        // A key with subkeys cannot be deleted (ERROR_ACCESS_DENIED). This includes a key that
        // exists only through its subkeys.
        if (HasSubkeys(store, path)) return ERROR_ACCESS_DENIED;
        for (auto it = store.begin(); it != store.end(); ++it)
            if (Same(it->Key, path)) {
                store.erase(it);
                changed = true;
                return ERROR_SUCCESS;
            }
        return ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD* lpcchName, DWORD*, LPSTR, DWORD*, void*) {
    TKey key;
    if (!KeyOf(hKey, key)) return ERROR_INVALID_HANDLE;
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    TStore store = LoadStore();
    // The file is read again on every call, so an index can refer to a different subkey if another
    // writer changes the store between calls.
    std::string prefix = LowerCase(key.Path) + "\\";
    std::vector<std::string> names;
    for (const auto& s : store) {
        if (LowerCase(s.Key).compare(0, prefix.size(), prefix) != 0) continue;
        std::string child = s.Key.substr(prefix.size());
        // Only the first part after the prefix is kept. For example, sections "...\A\B\C" and
        // "...\A\b" under key "...\A" give the one name "B", in the spelling seen first.
        child = child.substr(0, child.find('\\'));
        bool seen = false;
        for (const auto& n : names) seen = seen || Same(n, child);
        if (!seen && !child.empty()) names.push_back(child);
    }
    if (dwIndex >= names.size()) return ERROR_NO_MORE_ITEMS;
    const std::string& n = names[dwIndex];
    // On input *lpcchName counts the terminator; on output it does not. When the buffer is too
    // short, the size is not reported back.
    if (n.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
    std::memcpy(lpName, n.c_str(), n.size() + 1);
    *lpcchName = static_cast<DWORD>(n.size());
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData) {
    TKey key;
    if (!KeyOf(hKey, key)) return ERROR_INVALID_HANDLE;
    if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
    TStore store = LoadStore();
    TSection* s = FindSection(store, key.Path);
    // Values are listed in the order they stand in the file, which is the order in which they were
    // first set.
    if (!s || dwIndex >= s->Values.size()) return ERROR_NO_MORE_ITEMS;
    const TValue& v = s->Values[dwIndex];
    if (v.Name.size() + 1 > *lpcchValueName) return ERROR_MORE_DATA;
    std::memcpy(lpValueName, v.Name.c_str(), v.Name.size() + 1);
    *lpcchValueName = static_cast<DWORD>(v.Name.size());
    return CopyData(v, lpType, lpData, lpcbData);
}

// Every change is already written and synced by ModifyStore, so flushing only checks that the
// handle is valid.
LSTATUS RegFlushKey(HKEY hKey) {
    TKey key;
    return KeyOf(hKey, key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegCloseKey(HKEY hKey) {
    // Closing a root handle does nothing and always succeeds; closing any other handle twice fails
    // the second time.
    if (RootName(hKey)) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> g(gKeysLock);
    return gKeys.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
