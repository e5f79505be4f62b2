/*
 * Implements the Windows code page calls and a few locale queries on top of UTF-8 and iconv. The
 * system-chosen pages and CP_UTF8 go through the UTF-8 helpers. Any other page number is opened in
 * iconv as "CP<n>", or as "UTF-7", and converted through a 4096-byte scratch buffer. Both
 * conversion calls share the sizing rule: an output size of 0 asks for the needed count, and a
 * buffer that is too small writes nothing, sets ERROR_INSUFFICIENT_BUFFER and answers 0. Every
 * failure is reported through SetLastError.
 */
#include "platform/system/codepages.h"

#include "platform/rtl/userlocale.h"
#include "platform/system/sysdefs.h"
#include "platform/rtl/utf_conversion.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The ANSI, OEM and thread pages are all answered as UTF-8, in line with GetACP, so they never
// reach iconv.
bool IsUtf8Page(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8; }

// For example, page 1252 becomes "CP1252"; whether such a page exists is decided only by
// iconv_open.
std::string IconvName(UINT cp) { return cp == CP_UTF7 ? "UTF-7" : "CP" + std::to_string(cp); }

iconv_t Open(const std::string& to, const std::string& from) { return iconv_open(to.c_str(), from.c_str()); }

// The value iconv_open returns when it fails.
const iconv_t kBad = reinterpret_cast<iconv_t>(-1);

// Bytes of a code page to UTF-16; false when the code page is unknown.
bool DecodePage(UINT cp, const std::string& in, std::u16string& out) {
    // The output is little-endian UTF-16 bytes gathered in buf and read back as char16_t units
    // once all input is consumed.
    iconv_t cd = Open("UTF-16LE", IconvName(cp));
    if (cd == kBad)
        return false;
    // iconv's signature wants a non-const pointer, but it only reads the input through it.
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    std::string buf;
    char tmp[4096];
    while (left > 0) {
        char* dst = tmp;
        size_t room = sizeof tmp;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        buf.append(tmp, dst);
        // E2BIG only means the scratch buffer filled; src and left have already advanced, so the
        // loop simply continues.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte that does not decode (or a sequence cut off at the end).
            buf.append("\xFD\xFF", 2);
            // Each failing position costs exactly one input byte and adds exactly one UTF-16 unit,
            // so the loop always moves forward.
            ++src;
            --left;
            // Resets the converter's shift state so that the next byte is decoded from a clean
            // start.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    out.assign(reinterpret_cast<const char16_t*>(buf.data()), buf.size() / 2);
    return true;
}

// Appends to out and only ever sets usedDefault to true, so the caller must clear it first.
bool EncodePage(UINT cp, const std::u16string& in, const std::string& defaultChar, std::string& out, bool& usedDefault) {
    iconv_t cd = Open(IconvName(cp), "UTF-16LE");
    if (cd == kBad)
        return false;
    char* src = reinterpret_cast<char*>(const_cast<char16_t*>(in.data()));
    size_t left = in.size() * 2;
    char tmp[4096];
    for (;;) {
        char* dst = tmp;
        size_t room = sizeof tmp;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(tmp, dst);
        if (r != static_cast<size_t>(-1)) {
            if (left == 0)
                break;
            continue;
        }
        // The scratch buffer is full; what it held was already appended, so go round again.
        if (errno == E2BIG)
            continue;
        // A character the page lacks: one default character for it (a pair counts once).
        const char16_t c = *reinterpret_cast<const char16_t*>(src);
        // A high surrogate that has another unit behind it is skipped together with that unit. An
        // emoji written as two units therefore yields one default character, not two. A lone
        // surrogate at the end skips 2 bytes.
        const size_t skip = (c >= 0xD800 && c < 0xDC00 && left >= 4) ? 4 : 2;
        src += skip;
        left -= skip;
        out += defaultChar;
        usedDefault = true;
        if (left == 0)
            break;
    }
    // Close a pending shift state (a UTF-7 run).
    char* dst = tmp;
    size_t room = sizeof tmp;
    // Null input asks iconv to write any closing shift sequence into tmp.
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(tmp, dst);
    iconv_close(cd);
    return true;
}

}  // namespace

UINT GetACP() { return CP_UTF8; }

int MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
    // A null output buffer is allowed only together with a size of 0, which is the size query.
    if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 || cbMultiByte < -1 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A length of -1 counts the terminating NUL, so "ab" gives 3 bytes and a result of 3 units,
    // the last one zero.
    const size_t len = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    const std::string in(lpMultiByteStr, len);
    std::u16string out;
    if (IsUtf8Page(CodePage)) {
        // As the system's call does: a byte that is not UTF-8 gives U+FFFD.
        out = Utf8ToUtf16(ValidUtf8(in));
    } else if (!DecodePage(CodePage, in, out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cchWideChar == 0)
        return static_cast<int>(out.size());
    // It is all or nothing: a buffer too small receives no partial result.
    if (out.size() > static_cast<size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(char16_t));
    return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 || cchWideChar < -1 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t len = 0;
    if (cchWideChar == -1) {
        while (lpWideCharStr[len])
            ++len;
        // As on the narrow side, -1 includes the terminator in the count.
        ++len;
    } else {
        len = static_cast<size_t>(cchWideChar);
    }
    const std::u16string in(lpWideCharStr, len);
    std::string out;
    bool usedDefault = false;
    if (IsUtf8Page(CodePage)) {
        out = Utf16ToUtf8(in);
    } else if (!EncodePage(CodePage, in, lpDefaultChar ? std::string(lpDefaultChar, 1) : std::string("?"), out,
                           usedDefault)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // UTF-8 pages never substitute, so they always report FALSE here.
    if (lpUsedDefaultChar)
        *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (cbMultiByte == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return static_cast<int>(out.size());
}

int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
    std::string Value;
    // Only the low 16 bits select the value; any flag bits above them are ignored.
    switch (LCType & 0xFFFFu) {
        case LOCALE_IDEFAULTANSICODEPAGE: Value = "65001"; break;
        case LOCALE_SISO639LANGNAME:
        case LOCALE_SISO3166CTRYNAME: {
            // Language and country are answered only for the default locales; any other LCID is
            // rejected.
            if (Locale != 0 && Locale != LOCALE_USER_DEFAULT && Locale != LOCALE_SYSTEM_DEFAULT) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            const TUserLocale L = ReadUserLocale();
            if ((LCType & 0xFFFFu) == LOCALE_SISO639LANGNAME) Value = L.Language.empty() ? "en" : L.Language;
            else Value = L.Language.empty() ? "US" : L.Territory;
            break;
        }
        default: SetLastError(ERROR_INVALID_FLAGS); return 0;
    }
    // The count includes the terminator: "en" needs 3.
    const int need = static_cast<int>(Value.size() + 1);
    if (cchData == 0)
        return need;
    if (cchData < need || !lpLCData) {
        // A negative size or a missing buffer is an invalid parameter; a positive size below need
        // is insufficient buffer.
        SetLastError(cchData < 0 || !lpLCData ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpLCData, Value.c_str(), Value.size() + 1);
    return need;
}
