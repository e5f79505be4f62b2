/*
 * Converts between UTF-16 wide strings and UTF-7, UTF-8 and system code pages, and supplies
 * zero-terminated wide buffers, '/' path helpers, search-and-replace, command-line splitting,
 * code-point comparison and descriptor-based file opening. The UTF-7 encoder and decoder share
 * character tables that are built lazily on first use. The three process values start as true,
 * true and CP_THREAD_ACP until InitWideStrings overwrites them from the system version, and
 * WideCharFitsCodePage reads DefaultCodePage. The system wrappers raise EOSError through
 * RaiseLastWideError rather than returning failure codes.
 */
#include "unicode/widestrings.h"
#include "unicode/widewrappers.h"

#include <cstring>
#include <cwctype>

#include "platform/system/codepages.h"
#include "platform/system/shell.h"
#include "platform/system/sysdefs.h"
#include "platform/system/widecalls.h"
#include "platform/win/winuser.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>


const char* const SInvalidUtf7 = "Invalid UTF7";
const char* const SBufferOverflow = "Buffer overflow";

namespace {

// The character at index i is the base64 digit for the 6-bit value i; the tables below invert it.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// inverse maps an ASCII code to its base64 value, or -1; the two flag arrays mark which ASCII
// codes must be written inside a shifted (base64) run.
struct Utf7Tables {
    std::int16_t inverse[128];
    bool mustShiftSafe[128];
    bool mustShiftOptional[128];
    Utf7Tables() {
        // Every code starts as needing a shift; the direct set and then the optional punctuation
        // are cleared below.
        for (int i = 0; i < 128; ++i) {
            inverse[i] = -1;
            mustShiftSafe[i] = mustShiftOptional[i] = true;
        }
        for (int i = 0; i < 64; ++i)
            inverse[static_cast<unsigned char>(kBase64[i])] = static_cast<std::int16_t>(i);
        const char* direct = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:? \t\r\n";
        for (const char* p = direct; *p; ++p)
            mustShiftSafe[static_cast<unsigned char>(*p)] = mustShiftOptional[static_cast<unsigned char>(*p)] = false;
        const char* optional = "!\"#$%&*;<=>@[]^_`{|}";
        for (const char* p = optional; *p; ++p)
            mustShiftOptional[static_cast<unsigned char>(*p)] = false;
    }
};

// Built once, thread-safely, on first use.
const Utf7Tables& tables() {
    static const Utf7Tables t;
    return t;
}

// The c < 128 test keeps the table index in range for any wide unit.
bool isBase64(unsigned c) { return c < 128 && tables().inverse[c] >= 0; }

} // namespace

std::string WideToUtf7(const WideString& s) {
    const Utf7Tables& t = tables();
    std::string out;
    bool shifted = false;
    std::uint32_t bits = 0; // filled from the top
    int count = 0;
    std::size_t i = 0;
    for (;;) {
        const bool atEnd = i == s.size();
        const unsigned c = atEnd ? 0 : s[i++];
        // The encoder uses the optional table, so the optional punctuation is shifted as well;
        // only the direct set and the end pass through unencoded.
        const bool needShift = !atEnd && (c > 127 || t.mustShiftOptional[c]);
        if (needShift && !shifted) {
            out += '+';
            // A '+' outside a shift is written as "+-" and does not open a shift; inside a shift
            // it is base64-encoded like any other unit.
            if (c == '+')
                out += '-';
            else
                shifted = true;
        }
        if (shifted) {
            if (needShift) {
                // The unit goes just below the count bits already waiting. With count 4, it is
                // shifted by 12 and fills bits 27..12; after emitting, count is always below 6, so
                // the shift never goes negative.
                bits |= static_cast<std::uint32_t>(c) << (16 - count);
                count += 16;
            } else {
                // Pads with zero bits to the next multiple of 6 so the last partial sextet is
                // flushed. Example: U+00E9 gives 16 bits, emits "AO", leaves 4 bits, pads to 6 and
                // emits "k", making "+AOk".
                count += (6 - count % 6) % 6;
            }
            while (count >= 6) {
                out += kBase64[bits >> 26];
                bits <<= 6;
                count -= 6;
            }
            if (!needShift) {
                // A '-' is needed only when the next direct character could be read as a base64
                // digit or as the terminator itself; other characters end the shift implicitly.
                if (!atEnd && (isBase64(c) || c == '-'))
                    out += '-';
                shifted = false;
                bits = 0;
                count = 0;
            }
        }
        if (!needShift && !atEnd)
            out += static_cast<char>(c);
        if (atEnd)
            break;
    }
    return out;
}

WideString Utf7ToWide(const std::string& s) {
    const Utf7Tables& t = tables();
    WideString out;
    bool shifted = false, first = false, wroteOne = false;
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t i = 0;
    for (;;) {
        bool atEnd = i == s.size();
        unsigned c = atEnd ? 0 : static_cast<unsigned char>(s[i++]);
        if (shifted) {
            bool ended = false;
            // Any non-base64 byte, or the end of input, ends a shifted run.
            if (atEnd || c > 127 || t.inverse[c] < 0) {
                shifted = false;
                ended = true;
                // The '-' that ends a run is consumed and the following byte is read, so that byte
                // is handled as direct text below. "+-" (first still set) decodes to a single '+'.
                if (!atEnd && c == '-') {
                    atEnd = i == s.size();
                    c = atEnd ? 0 : static_cast<unsigned char>(s[i++]);
                    if (first)
                        out += u'+';
                    else if (!wroteOne)
                        throw EUniGeneralError(SInvalidUtf7);
                } else if (!wroteOne) {
                    // A '+' followed by no complete unit, such as "+" at the end or "+!", is
                    // rejected.
                    throw EUniGeneralError(SInvalidUtf7);
                }
            } else {
                // Each sextet is placed below the bits already gathered, starting at bit 26,
                // mirroring the encoder. "+AOk" gathers 18 bits, and the top 16 give U+00E9.
                bits |= static_cast<std::uint32_t>(t.inverse[c]) << (26 - count);
                count += 6;
                first = false;
            }
            while (count >= 16) {
                out += static_cast<WideChar>(bits >> 16);
                bits <<= 16;
                count -= 16;
                wroteOne = true;
            }
            if (ended) {
                // Leftover padding bits must be zero; nonzero padding means the run was not
                // produced by a conforming encoder.
                if (bits != 0)
                    throw EUniGeneralError(SInvalidUtf7);
                count = 0;
            }
        }
        if (!shifted && !atEnd) {
            if (c == '+') {
                shifted = true;
                first = true;
                wroteOne = false;
                bits = 0;
                count = 0;
            } else {
                // Raw bytes above 127 are never legal outside a shifted run.
                if (c > 127)
                    throw EUniGeneralError(SInvalidUtf7);
                out += static_cast<WideChar>(c);
            }
        }
        if (atEnd)
            break;
    }
    return out;
}

std::string WideToUtf8(const WideString& s) {
    std::string out;
    // At most three bytes are produced per unit, because a surrogate pair takes four bytes for two
    // units.
    out.reserve(s.size() * 3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        // Only a high surrogate directly followed by a low one is joined. Example: D83D DE00 gives
        // c = 0x1F600, written as F0 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // A lone surrogate keeps its three-byte form so that no unit is lost.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

WideString Utf8ToWide(const std::string& s) {
    WideString out;
    // The output never has more units than the input has bytes, so the byte count is a sufficient
    // reservation.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    auto cont = [&](std::size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
    while (i < n) {
        const unsigned b = p[i];
        if (b < 0x80) {
            out += static_cast<WideChar>(b);
            ++i;
            continue;
        }
        int len = 0;
        std::uint32_t c = 0, min = 0;
        // Leads C0, C1 and F5 to FF, and stray continuation bytes, keep len 0 and fall into the
        // malformed branch below.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            c = b & 0x1F;
            min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            c = b & 0x0F;
            min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            c = b & 0x07;
            min = 0x10000;
        }
        int got = len ? 1 : 0;
        // got counts the lead plus each continuation byte seen, stopping at the first byte that is
        // not 10xxxxxx.
        while (got > 0 && got < len && cont(i + got)) {
            c = (c << 6) | (p[i + got] & 0x3F);
            ++got;
        }
        // c < min rejects overlong forms (E0 80 80 gives 0, below 0x800) and c > 0x10FFFF rejects
        // F4 90 80 80. Surrogate values such as ED A0 80 are accepted, which lets a pair written
        // as two three-byte sequences rejoin.
        if (len == 0 || got < len || c < min || c > 0x10FFFF) {
            // Malformed: one replacement character for the lead and the
            // continuation bytes that followed it, then go on.
            out += u'\uFFFD';
            i += got > 0 ? got : 1;
            continue;
        }
        i += len;
        // Code points above U+FFFF are split back into a surrogate pair: 0x1F600 gives D83D DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<WideChar>(0xD800 + (c >> 10));
            out += static_cast<WideChar>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<WideChar>(c);
        }
    }
    return out;
}

WideChar* WideStrEnd(const WideChar* s) {
    while (*s)
        ++s;
    return const_cast<WideChar*>(s);
}

std::size_t WideStrLen(const WideChar* s) { return static_cast<std::size_t>(WideStrEnd(s) - s); }

WideChar* WideStrLCopy(WideChar* dest, const WideChar* src, std::size_t n) {
    std::size_t k = 0;
    // Copies at most n units and always writes a terminator after them, so dest must hold n + 1
    // units.
    while (k < n && src[k]) {
        dest[k] = src[k];
        ++k;
    }
    dest[k] = 0;
    return dest;
}

WideChar* WideStrScan(const WideChar* s, WideChar c) {
    for (;; ++s) {
        // The test comes before the terminator check, so scanning for 0 returns a pointer to the
        // terminator.
        if (*s == c)
            return const_cast<WideChar*>(s);
        if (!*s)
            return nullptr;
    }
}

WideChar* WideStrMove(WideChar* dest, const WideChar* src, std::size_t n) {
    // memmove allows overlapping ranges; n counts units, not bytes.
    std::memmove(dest, src, n * sizeof(WideChar));
    return dest;
}

WideChar* WideStrAlloc(std::size_t n) {
    // The size word holds the whole block's byte count, including the word itself: n = 10 stores 4
    // + 20 = 24.
    const std::size_t size = sizeof(std::uint32_t) + n * sizeof(WideChar);
    auto* block = new char[size];
    const auto word = static_cast<std::uint32_t>(size);
    std::memcpy(block, &word, sizeof word);
    return reinterpret_cast<WideChar*>(block + sizeof word);
}

std::uint32_t WideStrBufSize(const WideChar* s) {
    std::uint32_t word;
    // Valid only for pointers returned by WideStrAlloc, because the word sits just before them.
    std::memcpy(&word, reinterpret_cast<const char*>(s) - sizeof word, sizeof word);
    return word;
}

void WideStrDispose(WideChar* s) {
    // The pointer is moved back over the size word to reach the start of the block that new[]
    // returned.
    if (s)
        delete[] (reinterpret_cast<char*>(s) - sizeof(std::uint32_t));
}

WideChar* WideStrNew(const WideChar* s) {
    if (!s)
        return nullptr;
    // len counts the terminator, so the copy is terminated.
    const std::size_t len = WideStrLen(s) + 1;
    return WideStrMove(WideStrAlloc(len), s, len);
}

WideString WideUpperCase(const WideString& s) {
    WideString out(s);
    if (!out.empty()) CharUpperBuffWide(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

WideChar WideLastChar(const WideString& s) { return s.empty() ? 0 : s.back(); }

bool WideIsPathDelimiter(const WideString& s, int i) {
    // Positions are 1-based: i = 1 tests s[0], and 0 or a position past the end gives false.
    return i >= 1 && static_cast<std::size_t>(i) <= s.size() && s[i - 1] == u'/';
}

WideString WideIncludeTrailingBackslash(const WideString& s) {
    return WideLastChar(s) == u'/' ? s : s + u'/';
}

int WideLastDelimiter(const WideString& delimiters, const WideString& s) {
    // Returns the 1-based position of the last delimiter, or 0. Zero units are skipped, so a NUL
    // never matches. For "a/b/c" the result is 4, so the path is "a/b/" and the name is "c".
    for (std::size_t i = s.size(); i > 0; --i)
        if (s[i - 1] != 0 && delimiters.find(s[i - 1]) != WideString::npos)
            return static_cast<int>(i);
    return 0;
}

WideString WideExtractFilePath(const WideString& s) { return s.substr(0, WideLastDelimiter(u"/", s)); }

WideString WideExtractFileName(const WideString& s) { return s.substr(WideLastDelimiter(u"/", s)); }

WideString WideExtractFileDrive(const WideString&) { return {}; }

bool IsWideCharSpace(WideChar c) { return GetWideCharType(c, CT_CTYPE1) & C1_SPACE; }

bool IsWideCharPunct(WideChar c) { return GetWideCharType(c, CT_CTYPE1) & C1_PUNCT; }

bool IsWideWordDelimiter(WideChar c) { return c == 0 || IsWideCharSpace(c) || IsWideCharPunct(c); }

WideString ReplaceWideText(const WideString& s, const WideString& oldPattern, const WideString& newPattern,
                           unsigned flags, bool wholeWord) {
    if (oldPattern.empty())
        return s;
    const bool ignoreCase = flags & rfIgnoreCase;
    // The match is found in the upper-cased copy, but text is copied from s. This assumes
    // upper-casing keeps each unit's position, as the in-place buffer call does.
    const WideString search = ignoreCase ? WideUpperCase(s) : s;
    const WideString pattern = ignoreCase ? WideUpperCase(oldPattern) : oldPattern;
    WideString result;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t m = search.find(pattern, pos);
        if (m == WideString::npos)
            break;
        const std::size_t end = m + pattern.size();
        if (wholeWord) {
            // When the match starts at pos, the character before it in the output is the last one
            // appended to result (which may be replacement text); at the very start result is
            // empty, and the resulting 0 counts as a delimiter.
            const WideChar before = m == pos ? WideLastChar(result) : s[m - 1];
            const WideChar after = end < s.size() ? s[end] : 0;
            // A match that is not a whole word is copied unchanged and skipped entirely, so no
            // match inside it is tried. For "cat catalog", replacing "cat" changes only the first
            // word.
            if (!IsWideWordDelimiter(before) || !IsWideWordDelimiter(after)) {
                result.append(s, pos, end - pos);
                pos = end;
                continue;
            }
        }
        result.append(s, pos, m - pos);
        result += newPattern;
        pos = end;
        // Without rfReplaceAll the loop stops after the first replacement, and the rest of s is
        // appended below.
        if (!(flags & rfReplaceAll))
            break;
    }
    result.append(s, pos, WideString::npos);
    return result;
}

WideString WideParamStrOf(const WideString& cmd, int n) {
    std::size_t pos = 0;
    const std::size_t len = cmd.size();
    for (int k = 0;; ++k) {
        for (;;) {
            // Skips control characters and spaces (units 1 to 32) and empty "" pairs between
            // parameters.
            if (pos < len && cmd[pos] >= 1 && cmd[pos] <= 32)
                ++pos;
            else if (pos + 1 < len && cmd[pos] == u'"' && cmd[pos + 1] == u'"')
                pos += 2;
            else
                break;
        }
        WideString param;
        while (pos < len && cmd[pos] > 32) {
            // Quotes are removed, and spaces between them stay in the parameter. For  prog "a b" c
            // parameter 1 is "a b".
            if (cmd[pos] == u'"') {
                ++pos;
                while (pos < len && cmd[pos] != u'"')
                    param += cmd[pos++];
                if (pos < len)
                    ++pos;
            } else {
                param += cmd[pos++];
            }
        }
        // Parameter 0 is the first token. Running out of tokens before n yields an empty string.
        if (k == n || param.empty())
            return k == n ? param : WideString();
    }
}


namespace {

std::uint32_t NextCodePoint(const WideString& s, std::size_t& i) {
    std::uint32_t c = s[i++];
    // A lone surrogate is compared by its own unit value.
    if (c >= 0xD800 && c < 0xDC00 && i < s.size() && s[i] >= 0xDC00 && s[i] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    return c;
}

int CompareCodePoints(const WideString& a, const WideString& b, bool fold) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        std::uint32_t x = NextCodePoint(a, i), y = NextCodePoint(b, j);
        if (fold) {
            x = static_cast<std::uint32_t>(std::towupper(static_cast<wint_t>(x)));
            y = static_cast<std::uint32_t>(std::towupper(static_cast<wint_t>(y)));
        }
        // Comparing code points rather than units puts a surrogate pair (U+1F600) after U+FF21,
        // although its first unit D83D is smaller. When fold is set, case folding uses towupper of
        // the current C locale.
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one string is a prefix of the other, the shorter one sorts first.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace

int WideCompareStr(const WideString& a, const WideString& b) { return CompareCodePoints(a, b, /*fold=*/false); }

int WideCompareText(const WideString& a, const WideString& b) { return CompareCodePoints(a, b, /*fold=*/true); }

int WideFileCreate(const WideString& name) {
    // O_TRUNC empties an existing file; 0666 is reduced by the process umask.
    return ::open(WideToUtf8(name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

int WideFileOpen(const WideString& name, unsigned mode) {
    static const int kAccess[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // Example: mode 0x12 gives access 2 (O_RDWR) and sharing 1.
    const unsigned access = mode & 3u, sharing = (mode >> 4) & 15u;
    if (access > 2 || sharing > 4)
        return kInvalidWideHandle;
    // open returns -1 on failure, which equals kInvalidWideHandle.
    return ::open(WideToUtf8(name).c_str(), kAccess[access] | O_CLOEXEC);
}

void SwapWideCharBytes(WideChar* s) {
    // The loop stops at the first zero unit, before any swap; 0x4100 becomes 0x0041.
    for (; *s; ++s)
        *s = static_cast<WideChar>((*s >> 8) | (*s << 8));
}

// ---- Process values and code pages --------------------------------------------

bool IsUnicodePlatform = true;
bool IsXPPlatform = true;
std::uint32_t DefaultCodePage = CP_THREAD_ACP;

void InitWideStrings() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    // If the version cannot be read, the start-up defaults stay.
    if (!GetVersionExA(&info))
        return;
    const TWideStartUpValues v = WideStartUpValuesOf(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
    IsUnicodePlatform = v.UnicodePlatform;
    IsXPPlatform = v.XPPlatform;
    DefaultCodePage = v.DefaultCodePage;
}

TWideStartUpValues WideStartUpValuesOf(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor) {
    TWideStartUpValues v;
    const bool nt = platformId == VER_PLATFORM_WIN32_NT;
    v.UnicodePlatform = nt;
    // Version 5.1 or later counts as XP: 5.0 gives false, 6.0 gives true.
    v.XPPlatform = major > 5 || (major == 5 && minor >= 1);
    v.DefaultCodePage = nt && major >= 5 ? CP_THREAD_ACP : CodePageOfLocale(LOCALE_USER_DEFAULT);
    return v;
}

std::string WideToAnsiCodePage(const WideString& s, std::uint32_t codePage) {
    if (codePage == CP_UTF7)
        return WideToUtf7(s);
    if (codePage == CP_UTF8)
        return WideToUtf8(s);
    if (s.empty())
        return {};
    const int n = WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), /*lpMultiByteStr=*/nullptr, 0,
                                      /*lpDefaultChar=*/nullptr, /*lpUsedDefaultChar=*/nullptr);
    // The first call only asks for the length. A failed conversion (n <= 0) yields an empty
    // string.
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n, /*lpDefaultChar=*/nullptr,
                            /*lpUsedDefaultChar=*/nullptr);
    return out;
}

WideString AnsiToWideCodePage(const std::string& s, std::uint32_t codePage) {
    if (codePage == CP_UTF7)
        return Utf7ToWide(s);
    if (codePage == CP_UTF8)
        return Utf8ToWide(s);
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), /*lpWideCharStr=*/nullptr, 0);
    WideString out(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::uint32_t CodePageOfLocale(std::uint32_t locale) {
    char buf[6] = {};
    // Six bytes hold up to five digits and a terminator.
    if (GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, buf, 6) > 0) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(buf, &end, 10);
        // Only a fully numeric answer is used; otherwise the system ANSI code page is returned.
        if (end != buf && *end == '\0')
            return static_cast<std::uint32_t>(v);
    }
    return GetACP();
}

std::uint32_t KeyboardCodePage() {
    // The low 16 bits of the keyboard layout handle are its language identifier, used here as the
    // locale.
    return CodePageOfLocale(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(GetKeyboardLayout(0)) & 0xFFFF));
}

WideChar CharCodeToWideChar(std::uint16_t code) {
    if (code >= 256)
        return code;
    const std::uint32_t cp = KeyboardCodePage();
    // A lone byte above 127 is no character in UTF-8: such a code is the character itself.
    if (code >= 128 && (cp == CP_UTF8 || cp == CP_ACP || cp == CP_THREAD_ACP))
        return code;
    const char byte = static_cast<char>(code);
    // w starts as the code itself, so if the conversion fails the code is returned unchanged.
    WideChar w = code;
    MultiByteToWideChar(cp, MB_USEGLYPHCHARS, &byte, 1, &w, 1);
    return w;
}

bool WideCharFitsCodePage(WideChar c) {
    char buf[8];
    BOOL usedDefault = FALSE;
    const int n =
        WideCharToMultiByte(DefaultCodePage, 0, &c, 1, buf, sizeof buf, /*lpDefaultChar=*/nullptr, &usedDefault);
    // usedDefault is set when the character has no mapping in the code page, so a replaced
    // character counts as not fitting.
    return n > 0 && !usedDefault;
}

// ---- System services ---------------------------------------------------------

WideString LoadResStringWide(const TResStringRec* rec) {
    // The program has no string tables: identifiers below 65536 name nothing.
    if (!rec || rec->Identifier < 65536)
        return {};
    const std::string text(reinterpret_cast<const char*>(rec->Identifier));
    // The UTF-8 text begins after the three-byte signature.
    if (text.size() > 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return Utf8ToWide(text.substr(3));
    return AnsiToWideCodePage(text, CP_ACP);
}

void RaiseLastWideError() {
    // The error code is read first, before any other call can overwrite it.
    const DWORD code = GetLastError();
    char buf[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, /*lpSource=*/nullptr, code, 0, buf, sizeof buf, /*Arguments=*/nullptr);
    std::string text(buf);
    // Trailing line breaks in the system text are removed, so the message ends cleanly.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    throw EOSError("System Error.  Code: " + std::to_string(code) + ".\n" + text, static_cast<int>(code));
}

std::uint32_t RaiseLastErrorIfZero(std::uint32_t value) {
    if (value == 0)
        RaiseLastWideError();
    return value;
}

void* RaiseLastErrorIfNil(void* p) {
    if (!p)
        RaiseLastWideError();
    return p;
}

WideString WideModuleFileName(void* module) {
    // Longer than the old 260 units: paths here may be up to 4096 bytes.
    WideChar buf[4097];
    const DWORD n = RaiseLastErrorIfZero(GetModuleFileNameWide(static_cast<HMODULE>(module), buf, 4097));
    // n is the number of units written, not counting the terminator.
    return WideString(buf, n);
}

WideString WideParamStr(int n) {
    if (n == 0)
        return WideModuleFileName(nullptr);
    return WideParamStrOf(GetCommandLineW(), n);
}

WideChar* WideStrPLCopy(WideChar* dest, const std::string& source, std::size_t n) {
    const WideString w = AnsiToWideCodePage(source, CP_ACP);
    // dest must hold n + 1 units, as in WideStrLCopy.
    return WideStrLCopy(dest, w.c_str(), n);
}

// The maximum int length leaves the copy effectively unbounded, so dest must hold the whole
// converted text plus its terminator.
WideChar* WideStrPCopy(WideChar* dest, const std::string& source) { return WideStrPLCopy(dest, source, 2147483647); }

std::uint32_t WideFileGetAttr(const WideString& name) { return GetFileAttributesWide(name.c_str()); }

bool WideDirExists(const WideString& name) {
    const std::uint32_t a = WideFileGetAttr(name);
    // The invalid value has every bit set, including the directory bit, so it must be excluded
    // first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::uint16_t GetWideCharType(WideChar c, std::uint32_t infoType) {
    WORD t = 0;
    // A failed query raises rather than returning a zero type.
    if (!GetStringTypeExWide(LOCALE_USER_DEFAULT, infoType, &c, 1, &t)) RaiseLastWideError();
    return t;
}
