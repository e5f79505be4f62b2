#pragma once
// UTF-8 of a UTF-16 text, for test traces and for the files handed to outside
// tools; a lone surrogate is written as it stands.
#include <cstdint>
#include <string>

#include "platform/rtl/utf_conversion.h"

inline std::string Utf8(const std::u16string& S) {
    std::string Out;
    for (size_t I = 0; I < S.size(); ++I) {
        uint32_t C = S[I];
        if (C >= 0xD800 && C < 0xDC00 && I + 1 < S.size()) C = 0x10000 + ((C - 0xD800) << 10) + (S[++I] - 0xDC00);
        AppendUtf8(Out, C);
    }
    return Out;
}
