// Small string helpers of the window layer.
#include <cstring>

#include "platform/win/win_internal.h"

namespace winimpl {

// Counts UTF-16 units up to the terminator; a null pointer gives 0.
std::size_t WideLen(const char16_t* s) {
    std::size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

std::u16string WideOf(const char* s) { return s ? Utf8ToUtf16(s, std::strlen(s)) : std::u16string(); }
std::u16string WideOfW(const char16_t* s) { return s ? std::u16string(s, WideLen(s)) : std::u16string(); }

// Folds only ASCII a-z; every other unit compares as it is.
static char16_t Fold(char16_t c) { return (c >= 'a' && c <= 'z') ? static_cast<char16_t>(c - 32) : c; }

bool SameNameNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Returns the units written, without the terminator. A null buffer or max <= 0 writes nothing and
// gives 0. Example: "hello" with max 4 gives "hel" and 3.
int CopyOut(const std::u16string& s, LPWSTR buf, int max) {
    if (!buf || max <= 0) return 0;
    int n = static_cast<int>(std::min<std::size_t>(s.size(), static_cast<std::size_t>(max - 1)));
    std::memcpy(buf, s.data(), n * sizeof(char16_t));
    buf[n] = 0;
    return n;
}

// Example: 'a' followed by a two-byte character, with max 3. n starts at 2, a continuation byte,
// so it backs off to 1 and only "a" is written.
int CopyOutA(const std::string& s, LPSTR buf, int max) {
    if (!buf || max <= 0) return 0;
    std::size_t n = std::min<std::size_t>(s.size(), static_cast<std::size_t>(max - 1));
    // Back off to the start of a UTF-8 sequence so that no character is cut.
    if (n < s.size())
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

}  // namespace winimpl
