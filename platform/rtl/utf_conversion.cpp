#include "platform/rtl/utf_conversion.h"

namespace {

bool Trail(std::string_view S, size_t At, unsigned char Low = 0x80, unsigned char High = 0xBF) {
    if (At >= S.size()) return false;
    const auto B = static_cast<unsigned char>(S[At]);
    return B >= Low && B <= High;
}

bool HighSurrogate(char16_t C) { return C >= 0xD800 && C < 0xDC00; }
bool LowSurrogate(char16_t C) { return C >= 0xDC00 && C < 0xE000; }

template <bool Bytes>
std::string FromUtf16(std::u16string_view S) {
    std::string Out;
    Out.reserve(S.size());
    for (size_t I = 0; I < S.size(); ++I) {
        char32_t C = S[I];
        if (HighSurrogate(S[I]) && I + 1 < S.size() && LowSurrogate(S[I + 1])) {
            C = 0x10000 + ((C - 0xD800) << 10) + (S[I + 1] - 0xDC00);
            ++I;
        } else if (Bytes && IsByteEscape(C)) {
            Out += static_cast<char>(C - 0xDC00);
            continue;
        } else if (C >= 0xD800 && C < 0xE000) {
            C = 0xFFFD;
        }
        AppendUtf8(Out, C);
    }
    return Out;
}

}  // namespace

void AppendUtf8(std::string& Out, char32_t C) {
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

char32_t Utf8CodePointAt(std::string_view S, size_t& At) {
    const auto B = static_cast<unsigned char>(S[At]);
    const auto Cont = [&](size_t K) { return static_cast<char32_t>(static_cast<unsigned char>(S[At + K]) & 0x3F); };
    // The well-formed sequences: no overlong form, no surrogate, nothing above U+10FFFF.
    size_t N = 0;
    if (B < 0x80)
        N = 1;
    else if (B >= 0xC2 && B <= 0xDF && Trail(S, At + 1))
        N = 2;
    else if (B >= 0xE0 && B <= 0xEF && Trail(S, At + 1, B == 0xE0 ? 0xA0 : 0x80, B == 0xED ? 0x9F : 0xBF) &&
             Trail(S, At + 2))
        N = 3;
    else if (B >= 0xF0 && B <= 0xF4 && Trail(S, At + 1, B == 0xF0 ? 0x90 : 0x80, B == 0xF4 ? 0x8F : 0xBF) &&
             Trail(S, At + 2) && Trail(S, At + 3))
        N = 4;
    char32_t C;
    switch (N) {
        case 1: C = B; break;
        case 2: C = ((B & 0x1Fu) << 6) | Cont(1); break;
        case 3: C = ((B & 0x0Fu) << 12) | (Cont(1) << 6) | Cont(2); break;
        case 4: C = ((B & 0x07u) << 18) | (Cont(1) << 12) | (Cont(2) << 6) | Cont(3); break;
        default: ++At; return 0xDC00 + B;
    }
    At += N;
    return C;
}

std::u16string Utf8ToUtf16(std::string_view S) {
    std::u16string Out;
    Out.reserve(S.size());
    for (size_t I = 0; I < S.size();) {
        char32_t C = Utf8CodePointAt(S, I);
        if (C >= 0x10000) {
            C -= 0x10000;
            Out += static_cast<char16_t>(0xD800 + (C >> 10));
            Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
        } else {
            Out += static_cast<char16_t>(C);
        }
    }
    return Out;
}

std::string Utf16ToUtf8(std::u16string_view S) { return FromUtf16<false>(S); }

std::string Utf16ToNameBytes(std::u16string_view S) { return FromUtf16<true>(S); }

std::string ValidUtf8(std::string_view S) {
    std::string Out;
    Out.reserve(S.size());
    for (size_t I = 0; I < S.size();) {
        const size_t From = I;
        if (IsByteEscape(Utf8CodePointAt(S, I)))
            Out += "\xEF\xBF\xBD";
        else
            Out.append(S.substr(From, I - From));
    }
    return Out;
}
