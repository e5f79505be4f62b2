// The one UTF-8/UTF-16 conversion: names of any bytes through UTF-16 and back,
// text that leaves the program always valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/utf_conversion.h"

namespace {

std::string Hex(const std::string& S) {
    static const char* Digits = "0123456789ABCDEF";
    std::string Out;
    for (unsigned char C : S) Out += std::string(" ") + Digits[C >> 4] + Digits[C & 15];
    return Out;
}

// Each byte that starts no well-formed sequence is one escape; a lead byte
// never takes the valid bytes after it; the valid text around is kept.
TEST(UtfConversion, BytesGoThroughUtf16AndBackAsTheyAre) {
    const struct {
        const char* What;
        std::string Bytes;
        std::u16string Wide;
        std::string Valid;  // as text that leaves the program
    } Cases[] = {
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9D\x84\x9E \xE2\x82\xAC", u"Gr\u00FC\u00DFe \U0001D11E \u20AC",
         "Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9D\x84\x9E \xE2\x82\xAC"},
        {"Latin-1", "caf\xE9.mp4", u"caf\xDCE9.mp4", "caf\xEF\xBF\xBD.mp4"},
        {"lead before a valid one", "\xE9\xC3\xA9", u"\xDCE9\u00E9", "\xEF\xBF\xBD\xC3\xA9"},
        {"cut at the end", "a\xE2\x82", u"a\xDCE2\xDC82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"stray continuation", "\x80x", u"\xDC80x", "\xEF\xBF\xBDx"},
        // Forms other decoders take for ASCII or a surrogate are bytes here.
        {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"encoded escape", "\xED\xB3\xA9", u"\xDCED\xDCB3\xDCA9", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {"FF", "\xFF", u"\xDCFF", "\xEF\xBF\xBD"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::u16string Wide = Utf8ToUtf16(C.Bytes);
        EXPECT_EQ(Wide, C.Wide);
        EXPECT_EQ(Utf16ToNameBytes(Wide), C.Bytes) << Hex(Utf16ToNameBytes(Wide));
        EXPECT_EQ(Utf16ToUtf8(Wide), C.Valid) << Hex(Utf16ToUtf8(Wide));
        EXPECT_EQ(ValidUtf8(C.Bytes), C.Valid) << Hex(ValidUtf8(C.Bytes));
    }
}

// Every byte string of up to three bytes comes back whole.
TEST(UtfConversion, EveryShortByteStringComesBack) {
    const unsigned char Bytes[] = {0x00, 0x2F, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                   0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    int Failed = 0;
    for (unsigned char A : Bytes)
        for (unsigned char B : Bytes)
            for (unsigned char C : Bytes) {
                const std::string S{static_cast<char>(A), static_cast<char>(B), static_cast<char>(C)};
                const std::u16string Wide = Utf8ToUtf16(S);
                if (Utf16ToNameBytes(Wide) != S && ++Failed < 5) ADD_FAILURE() << Hex(S);
                const std::string Valid = Utf16ToUtf8(Wide);
                if ((ValidUtf8(Valid) != Valid || ValidUtf8(S) != Valid) && ++Failed < 5) ADD_FAILURE() << Hex(S);
            }
}

// Only a byte escape gives a byte back: another lone surrogate can forge no
// ASCII (a '/' or '"' of a path), and none reaches text leaving the program.
TEST(UtfConversion, OnlyEscapesOfBytesTurnIntoBytes) {
    const struct {
        const char* What;
        std::u16string Wide;
        std::string Name, Valid;
    } Cases[] = {
        {"low surrogate below the escapes", u"a\xDC2F/", "a\xEF\xBF\xBD/", "a\xEF\xBF\xBD/"},
        {"lone high surrogate", u"\xD83Cx", "\xEF\xBF\xBDx", "\xEF\xBF\xBDx"},
        {"pair", u"\U0001F3AC", "\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},
        {"escape", u"\xDC80", "\x80", "\xEF\xBF\xBD"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(Utf16ToNameBytes(C.Wide), C.Name);
        EXPECT_EQ(Utf16ToUtf8(C.Wide), C.Valid);
    }
}

}  // namespace
