// The character type of a locale (LC_CTYPE, what the C library's case
// folding follows) for a test while the object lives; the one before comes
// back with its end.
#pragma once

#include <clocale>
#include <string>

class TCharacterTypeLocale {
public:
    explicit TCharacterTypeLocale(const char* Name) : Before(std::setlocale(LC_CTYPE, nullptr)) {
        Set = std::setlocale(LC_CTYPE, Name) != nullptr;
    }
    ~TCharacterTypeLocale() { std::setlocale(LC_CTYPE, Before.c_str()); }
    TCharacterTypeLocale(const TCharacterTypeLocale&) = delete;
    TCharacterTypeLocale& operator=(const TCharacterTypeLocale&) = delete;

    // False when the system lacks the locale (locales-all has them all).
    bool Set = false;

private:
    std::string Before;
};
