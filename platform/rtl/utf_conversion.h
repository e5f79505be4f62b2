// UTF-8 and UTF-16 for the whole program. A file name is whatever bytes the
// disk holds: a byte that starts no well-formed UTF-8 sequence becomes the lone
// surrogate U+DC80..U+DCFF in UTF-16 (drawn as U+FFFD), so that window text
// can carry such a name and give its bytes back where a name goes to the file
// system (Utf16ToNameBytes). Everything else that leaves the program as text
// (X properties, the clipboard, XML, a label) is valid UTF-8 (Utf16ToUtf8).
#pragma once

#include <string>
#include <string_view>

// C's UTF-8 after Out.
void AppendUtf8(std::string& Out, char32_t C);
// The code point of the well-formed UTF-8 sequence at S[At], At moved past it;
// for a byte that starts none, U+DC00 + the byte, At moved past that byte.
// At must be below S.size().
char32_t Utf8CodePointAt(std::string_view S, size_t& At);

// Whether C stands for a byte that was not UTF-8 (U+DC80..U+DCFF).
inline bool IsByteEscape(char32_t C) { return C >= 0xDC80 && C <= 0xDCFF; }

// Bytes to UTF-16, losing nothing: bytes that are not UTF-8 become U+DC80..U+DCFF.
std::u16string Utf8ToUtf16(std::string_view S);
// UTF-16 to valid UTF-8: a lone surrogate (a byte escape included) becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view S);
// UTF-16 to the bytes of a name: a byte escape becomes its byte again, any
// other lone surrogate U+FFFD. Utf16ToNameBytes(Utf8ToUtf16(B)) == B for all B.
std::string Utf16ToNameBytes(std::u16string_view S);
// S with each byte that is not UTF-8 replaced by U+FFFD; valid UTF-8 stays as it is.
std::string ValidUtf8(std::string_view S);
