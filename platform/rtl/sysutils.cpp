// Numbers, strings and Format of the runtime.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/rtl/sysutils.h"
#include "platform/rtl/utf_conversion.h"

// ---- Numbers --------------------------------------------------------------

int64_t Round(double X) {
    // Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3 with
    // diff 0.5; -3 % 2 is -1, so the result is -2.
    double f = std::floor(X);
    double diff = X - f;
    if (diff > 0.5) return static_cast<int64_t>(f) + 1;
    if (diff < 0.5) return static_cast<int64_t>(f);
    // exactly half way: to the even neighbour
    auto i = static_cast<int64_t>(f);
    return (i % 2 == 0) ? i : i + 1;
}

// Cuts toward zero, so -2.7 gives -2.
int64_t Trunc(double X) { return static_cast<int64_t>(std::trunc(X)); }

// Shared generator state; setting it to the same value repeats the same sequence.
uint32_t RandSeed = 0;

static uint32_t NextRandom() {
    // Linear congruential step taken modulo 2^32 through unsigned wraparound.
    RandSeed = RandSeed * 0x08088405u + 1u;
    return RandSeed;
}

// Multiplying the 32-bit value by Range and keeping the high 32 bits maps it into 0..Range-1. A
// raw value of 0x80000000 with Range 10 gives 5. Range zero or below returns 0 without advancing
// the seed.
int Random(int Range) {
    if (Range <= 0) return 0;
    return static_cast<int>((static_cast<uint64_t>(NextRandom()) * static_cast<uint64_t>(Range)) >> 32);
}

// Dividing by 2^32 gives a value in [0, 1).
double Random() { return NextRandom() / 4294967296.0; }

void Randomize() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seeds from wall-clock seconds XOR nanoseconds.
    RandSeed = static_cast<uint32_t>(ts.tv_sec) ^ static_cast<uint32_t>(ts.tv_nsec);
}

// ---- Integers as text -----------------------------------------------------

std::string IntToStr(int64_t Value) { return std::to_string(Value); }

std::string SizeText(int64_t Bytes) {
    // Below 1 MiB the exact count is shown, with "byte" for exactly 1. Larger sizes show MiB with
    // two decimals, e.g. 1572864 gives "1.50 MB". The point comes from the C locale, not
    // DecimalSeparator.
    if (Bytes < 1024 * 1024) return std::to_string(Bytes) + (Bytes == 1 ? " byte" : " bytes");
    char Buf[32];
    std::snprintf(Buf, sizeof Buf, "%.2f MB", static_cast<double>(Bytes) / (1024.0 * 1024.0));
    return Buf;
}

// Uppercase hex left-padded with zeros to digits; a longer value is never cut.
static std::string HexDigits(uint64_t v, int digits) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
    std::string s(buf, static_cast<size_t>(n));
    if (digits > n) s.insert(0, static_cast<size_t>(digits - n), '0');
    return s;
}

std::string IntToHex(int64_t Value, int Digits) {
    // A negative int shows as its 32-bit pattern, as callers passing an int expect.
    if (Value < 0 && Value >= INT32_MIN) return HexDigits(static_cast<uint32_t>(Value), Digits);
    return HexDigits(static_cast<uint64_t>(Value), Digits);
}

// Decimal, or hex after '$' or "0x"; an optional sign; no blanks anywhere.
static bool ParseInt64(const std::string& S, int64_t& out) {
    // For example, "-$10" sets neg, switches to base 16 and parses 16, giving -16. A bare "0x" or
    // "$" fails at the emptiness check, and from_chars into an unsigned type rejects a second
    // sign.
    size_t i = 0;
    bool neg = false;
    if (i < S.size() && (S[i] == '-' || S[i] == '+')) {
        neg = S[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < S.size() && S[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= S.size()) return false;
    uint64_t mag = 0;
    const char* b = S.data() + i;
    const char* e = S.data() + S.size();
    auto r = std::from_chars(b, e, mag, base);
    if (r.ec != std::errc() || r.ptr != e) return false;
    if (neg) {
        // Negative magnitudes may reach 2^63 so that INT64_MIN parses; 0 - mag then wraps to the
        // right bit pattern.
        if (mag > static_cast<uint64_t>(INT64_MAX) + 1) return false;
        out = static_cast<int64_t>(0 - mag);
    } else {
        // hex may spell the full 64-bit pattern ($FFFFFFFFFFFFFFFF is -1)
        if (base == 10 && mag > static_cast<uint64_t>(INT64_MAX)) return false;
        out = static_cast<int64_t>(mag);
    }
    return true;
}

static bool ParseInt32(const std::string& S, int& out) {
    int64_t v;
    if (!ParseInt64(S, v)) return false;
    // ParseInt64 has already succeeded, so '$', 'x' or 'X' can only be the prefix. Positive hex up
    // to $FFFFFFFF is taken as an int bit pattern; other values must fit the signed range.
    bool hex = S.find('$') != std::string::npos || S.find_first_of("xX") != std::string::npos;
    if (hex && S[0] != '-' && v >= 0 && v <= static_cast<int64_t>(UINT32_MAX)) {
        out = static_cast<int>(static_cast<uint32_t>(v));  // $FFFFFFFF is -1
        return true;
    }
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

int StrToInt(const std::string& S) {
    int v;
    // No trimming happens, so " 1" is rejected like any other malformed text.
    if (!ParseInt32(S, v)) throw EConvertError("'" + S + "' is not a valid integer value");
    return v;
}

int StrToIntDef(const std::string& S, int Default) {
    int v;
    return ParseInt32(S, v) ? v : Default;
}

int64_t StrToInt64Def(const std::string& S, int64_t Default) {
    int64_t v;
    return ParseInt64(S, v) ? v : Default;
}

bool TryStrToInt(const std::string& S, int& Value) { return ParseInt32(S, Value); }

// ---- Floats as text -------------------------------------------------------

char DecimalSeparator = '.';

// Float text is made with to_chars, which ignores the C locale; the point
// then becomes DecimalSeparator.
static std::string WithSeparator(std::string s) {
    if (DecimalSeparator != '.') std::replace(s.begin(), s.end(), '.', DecimalSeparator);
    return s;
}

static bool ParseFloat(const std::string& S, double& out) {
    // Blanks at both ends are ignored. With ',' as the separator "1,5" parses as 1.5, but "1.5" is
    // rejected so the two separators cannot be mixed.
    std::string t = Trim(S);
    if (DecimalSeparator != '.') {
        if (t.find('.') != std::string::npos) return false;
        std::replace(t.begin(), t.end(), DecimalSeparator, '.');
    }
    size_t i = 0;
    // from_chars does not accept a leading '+', so it is skipped here.
    if (!t.empty() && t[0] == '+') i = 1;
    if (i >= t.size()) return false;
    const char* b = t.data() + i;
    const char* e = t.data() + t.size();
    // from_chars ignores the locale, so '.' is always the separator
    auto r = std::from_chars(b, e, out, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != e) return false;
    // Text such as "inf" or "nan" parses but is rejected here; out-of-range values already failed
    // through r.ec.
    return std::isfinite(out);
}

double StrToFloat(const std::string& S) {
    double v;
    if (!ParseFloat(S, v)) throw EConvertError("'" + S + "' is not a valid floating point value");
    return v;
}

double StrToFloatDef(const std::string& S, double Default) {
    double v;
    return ParseFloat(S, v) ? v : Default;
}

static bool SpecialFloat(double v, std::string& out) {
    if (std::isnan(v)) {
        out = "NAN";
        return true;
    }
    if (std::isinf(v)) {
        out = v < 0 ? "-INF" : "INF";
        return true;
    }
    return false;
}

// Digits of |v| rounded to Prec significant digits: v = 0.DIGITS x 10^Exp.
static void SigDigits(double v, int Prec, std::string& digits, int& exp) {
    char buf[64];
    // Scientific form with Prec-1 fraction digits holds exactly Prec significant digits, and one
    // byte is kept for the terminator. For 1234.5 with Prec 3 the text is "1.23e+03", giving
    // digits "123" and exp 4, that is 0.123 x 10^4.
    auto r = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, Prec - 1);
    *r.ptr = '\0';
    digits.clear();
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    exp = std::atoi(p + 1) + 1;
    // Zero would otherwise report exp 1.
    if (std::fabs(v) == 0) exp = 0;
}

// Sign, then the absolute value zero-padded to minDigits, e.g. (5, 3, true) gives "+005" and (-5,
// 0, false) gives "-5".
static std::string ExpText(int e, int minDigits, bool plus) {
    std::string s = e < 0 ? "-" : (plus ? "+" : "");
    std::string d = std::to_string(std::abs(e));
    if (static_cast<int>(d.size()) < minDigits) d.insert(0, static_cast<size_t>(minDigits - static_cast<int>(d.size())), '0');
    return s + d;
}

// The general format: shortest of fixed and scientific with Prec significant digits.
static std::string GeneralFloat(double v, int Prec) {
    std::string sp;
    if (SpecialFloat(v, sp)) return sp;
    // Precision is clamped to 1..18.
    if (Prec < 1) Prec = 1;
    if (Prec > 18) Prec = 18;
    if (v == 0) return "0";
    std::string d;
    int e;
    SigDigits(v, Prec, d, e);
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    std::string s = v < 0 ? "-" : "";
    // Scientific is used when the exponent exceeds Prec or is below -3: 1e20 at 15 digits gives
    // "1E20", 0.0001 (e=-3) gives "0.0001", and 0.00001 (e=-4) gives "1E-5".
    if (e > Prec || e < -3) {
        s += d[0];
        if (d.size() > 1) s += "." + d.substr(1);
        s += "E" + ExpText(e - 1, 0, /*plus=*/false);
        return s;
    }
    // With trailing zeros trimmed, 1234.5 has digits "12345" and e=4, so the last branch gives
    // "1234.5".
    int nd = static_cast<int>(d.size());
    if (e <= 0) {
        s += "0." + std::string(static_cast<size_t>(-e), '0') + d;
    } else if (e >= nd) {
        s += d + std::string(static_cast<size_t>(e - nd), '0');
    } else {
        s += d.substr(0, static_cast<size_t>(e)) + "." + d.substr(static_cast<size_t>(e));
    }
    return s;
}

// Fifteen significant digits, with the point replaced by DecimalSeparator.
std::string FloatToStr(double Value) { return WithSeparator(GeneralFloat(Value, 15)); }

static std::string FixedFloat(double v, int Prec, bool thousands) {
    std::string sp;
    if (SpecialFloat(v, sp)) return sp;
    if (Prec < 0) Prec = 0;
    if (Prec > 18) Prec = 18;
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, Prec);
    std::string body(buf, r.ptr);
    // A negative value that rounds to all zeros gets no sign, so -0.001 at two places prints
    // "0.00" rather than "-0.00".
    bool allZero = body.find_first_not_of("0.") == std::string::npos;
    size_t dot = body.find('.');
    size_t intLen = dot == std::string::npos ? body.size() : dot;
    if (dot != std::string::npos) body[dot] = DecimalSeparator;
    // Commas go every three digits leftward from the point; positions left of k are unaffected by
    // earlier inserts. With "1234567.89", intLen 7 inserts at 4, then at 1, giving "1,234,567.89".
    if (thousands)
        for (size_t k = intLen; k > 3; k -= 3) body.insert(k - 3, 1, ',');
    return (v < 0 && !allZero ? "-" : "") + body;
}

static std::string ScientificFloat(double v, int Prec) {
    std::string sp;
    if (SpecialFloat(v, sp)) return sp;
    if (Prec < 1) Prec = 1;
    if (Prec > 18) Prec = 18;
    std::string d;
    int e;
    SigDigits(v, Prec, d, e);
    std::string s = v < 0 ? "-" : "";
    s += d[0];
    if (d.size() > 1) s += "." + d.substr(1);
    // Zero is forced to exponent 0 and shows as "0.00E+000" at three digits.
    s += "E" + ExpText(v == 0 ? 0 : e - 1, 3, /*plus=*/true);
    return WithSeparator(s);
}

// "true" and "false" match in any case. After that, any non-zero integer (hex included) or float
// counts as true, and anything else gives Default.
bool StrToBoolDef(const std::string& S, bool Default) {
    if (SameText(S, "true")) return true;
    if (SameText(S, "false")) return false;
    int64_t i;
    if (ParseInt64(S, i)) return i != 0;
    double d;
    if (ParseFloat(S, d)) return d != 0;
    return Default;
}

std::string BoolToStr(bool Value, bool UseBoolStrs) {
    if (UseBoolStrs) return Value ? "True" : "False";
    // True is written as -1, not 1.
    return Value ? "-1" : "0";
}

// ---- Strings --------------------------------------------------------------

static bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Every byte up to space, NUL included, is stripped from both ends; bytes 0x80 and above are kept.
std::string Trim(const std::string& S) {
    size_t b = 0, e = S.size();
    while (b < e && Blank(S[b])) ++b;
    while (e > b && Blank(S[e - 1])) --e;
    return S.substr(b, e - b);
}

std::string TrimLeft(const std::string& S) {
    size_t b = 0;
    while (b < S.size() && Blank(S[b])) ++b;
    return S.substr(b);
}

std::string TrimRight(const std::string& S) {
    size_t e = S.size();
    while (e > 0 && Blank(S[e - 1])) --e;
    return S.substr(0, e);
}

std::string UpperCase(const std::string& S) {
    std::string r = S;
    for (char& c : r) c = UpCase(c);
    return r;
}

std::string LowerCase(const std::string& S) {
    std::string r = S;
    for (char& c : r) c = LowCase(c);
    return r;
}

// Compares uppercased bytes as unsigned values; when one string is a prefix of the other, the
// shorter sorts first. "abc" against "ABD" gives -1.
int CompareText(const std::string& A, const std::string& B) {
    size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        auto a = static_cast<unsigned char>(UpCase(A[i]));
        auto b = static_cast<unsigned char>(UpCase(B[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

int CompareStr(const std::string& A, const std::string& B) {
    int c = A.compare(B);
    // The std::string result is reduced to -1, 0 or 1.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Checking sizes first skips the byte loop when the lengths differ.
bool SameText(const std::string& A, const std::string& B) { return A.size() == B.size() && CompareText(A, B) == 0; }

bool StartsText(const std::string& Sub, const std::string& S) {
    return Sub.size() <= S.size() && SameText(Sub, S.substr(0, Sub.size()));
}

bool EndsText(const std::string& Sub, const std::string& S) {
    return Sub.size() <= S.size() && SameText(Sub, S.substr(S.size() - Sub.size()));
}

// Returns a 1-based position, or 0 when Sub is empty or absent.
int Pos(const std::string& Sub, const std::string& S) {
    if (Sub.empty()) return 0;
    size_t p = S.find(Sub);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

// Index is 1-based and raised to 1 if lower; a Count past the end is cut by substr. Copy("hello",
// 2, 3) gives "ell" and Copy("hello", 0, 2) gives "he".
std::string Copy(const std::string& S, int Index, int Count) {
    if (Index < 1) Index = 1;
    if (Count <= 0 || Index > static_cast<int>(S.size())) return {};
    return S.substr(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
}

void Delete(std::string& S, int Index, int Count) {
    // An Index out of range or a non-positive Count leaves S unchanged; a Count past the end
    // removes through the end.
    if (Index < 1 || Index > static_cast<int>(S.size()) || Count <= 0) return;
    S.erase(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
}

void Insert(const std::string& Sub, std::string& S, int Index) {
    // Index is clamped to 1..size+1, so out-of-range values prepend or append.
    if (Index < 1) Index = 1;
    if (Index > static_cast<int>(S.size())) Index = static_cast<int>(S.size()) + 1;
    S.insert(static_cast<size_t>(Index - 1), Sub);
}

std::string StringReplace(const std::string& S, const std::string& OldPattern, const std::string& NewPattern,
                          int Flags) {
    if (OldPattern.empty()) return S;
    bool all = (Flags & rfReplaceAll) != 0;
    bool blind = (Flags & rfIgnoreCase) != 0;
    // Matching is done on uppercased copies, but text is copied from S, so the original case
    // survives outside matches. The offsets agree because UpperCase keeps the length.
    std::string hay = blind ? UpperCase(S) : S;
    std::string pat = blind ? UpperCase(OldPattern) : OldPattern;
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t p = hay.find(pat, from);
        if (p == std::string::npos) break;
        out.append(S, from, p - from);
        out += NewPattern;
        // The search resumes after the match, so text inserted from NewPattern is never rescanned.
        // "aXa" with "a" to "b" and rfReplaceAll gives "bXb".
        from = p + pat.size();
        if (!all) break;
    }
    out.append(S, from, std::string::npos);
    return out;
}

std::string ControlsAsPictures(const std::string& S) {
    std::string out;
    out.reserve(S.size());
    for (char c : S) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass through unchanged; a tab (0x09) becomes U+2409.
        if (u >= 0x20 && u != 0x7F) {
            out += c;
            continue;
        }
        // U+2400 + the control's code, U+2421 for DEL.
        AppendUtf8(out, u == 0x7F ? U'\u2421' : static_cast<char32_t>(0x2400 + u));
    }
    return out;
}

std::string AnsiQuotedStr(const std::string& S, char Quote) {
    // Quote characters are doubled inside the quotes: it's with '\'' gives 'it''s' in single
    // quotes.
    std::string r(1, Quote);
    for (char c : S) {
        r += c;
        if (c == Quote) r += c;
    }
    r += Quote;
    return r;
}

std::string QuotedStr(const std::string& S) { return AnsiQuotedStr(S, '\''); }

// Returns the text up to the first lone quote and drops anything after it, so 'a''b'x yields a'b.
// Input that does not start with Quote, or that never closes, comes back unchanged.
std::string AnsiDequotedStr(const std::string& S, char Quote) {
    if (S.empty() || S[0] != Quote) return S;
    std::string r;
    for (size_t i = 1; i < S.size(); ++i) {
        if (S[i] == Quote) {
            if (i + 1 < S.size() && S[i + 1] == Quote) {
                r += Quote;
                ++i;
            } else {
                return r;
            }
        } else {
            r += S[i];
        }
    }
    return S;  // no closing quote: not a quoted string
}

// ---- Format ---------------------------------------------------------------

namespace {

[[noreturn]] void FormatInvalid(const std::string& F) {
    throw EConvertError("Format '" + F + "' invalid or incompatible with argument");
}

[[noreturn]] void FormatMissing(const std::string& F) { throw EConvertError("No argument for format '" + F + "'"); }

// Booleans count as integers and are read through the integer field.
bool IsIntArg(const TVarRec& a) {
    return a.kind == TVarRec::vtInteger || a.kind == TVarRec::vtInt64 || a.kind == TVarRec::vtBoolean;
}

}  // namespace

std::string Format(const std::string& F, const std::vector<TVarRec>& Args) {
    std::string out;
    size_t argIndex = 0;
    size_t i = 0;
    const size_t n = F.size();
    // Arguments are consumed in order; an index prefix only moves the position, and later
    // specifiers continue from it.
    auto nextArg = [&]() -> const TVarRec& {
        if (argIndex >= Args.size()) FormatMissing(F);
        return Args[argIndex++];
    };
    // A number of the specifier, or '*' taking it from the arguments; -1 when absent.
    auto readNumber = [&]() -> int {
        if (i < n && F[i] == '*') {
            ++i;
            const TVarRec& a = nextArg();
            if (!IsIntArg(a)) FormatInvalid(F);
            // A '*' argument is clamped to -1..2^20, so a negative width or precision acts as
            // absent.
            return static_cast<int>(std::clamp<int64_t>(a.i, -1, 1 << 20));
        }
        if (i >= n || F[i] < '0' || F[i] > '9') return -1;
        int v = 0;
        while (i < n && F[i] >= '0' && F[i] <= '9') {
            // Digit runs are capped at 2^20 rather than overflowing.
            v = std::min(v * 10 + (F[i] - '0'), 1 << 20);
            ++i;
        }
        return v;
    };
    while (i < n) {
        char c = F[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= n) FormatInvalid(F);
        if (F[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // [index ':'] ['-'] [width] ['.' precision] type
        int num = readNumber();
        if (i < n && F[i] == ':') {
            ++i;
            argIndex = num < 0 ? 0 : static_cast<size_t>(num);
            num = -1;
        }
        bool left = false;
        // '-' is only taken before any width, so in "%5-d" the '-' is read as the type and the
        // format is rejected.
        if (num < 0 && i < n && F[i] == '-') {
            left = true;
            ++i;
        }
        int width = num >= 0 ? num : readNumber();
        int prec = -1;
        if (i < n && F[i] == '.') {
            ++i;
            prec = readNumber();
            // A '.' with no digits means precision 0.
            if (prec < 0) prec = 0;
        }
        if (i >= n) FormatInvalid(F);
        // Type letters match in any case; only 'X' itself gives uppercase hex.
        char type = LowCase(F[i]);
        bool upper = F[i] == 'X';
        ++i;
        std::string text;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            const TVarRec& a = nextArg();
            if (!IsIntArg(a)) FormatInvalid(F);
            bool neg = false;
            uint64_t mag;
            if (type == 'd') {
                neg = a.i < 0;
                // Negating in unsigned arithmetic keeps INT64_MIN valid.
                mag = neg ? 0 - static_cast<uint64_t>(a.i) : static_cast<uint64_t>(a.i);
            } else if (a.kind == TVarRec::vtInteger) {
                // For u and x, an int argument of -1 shows as 4294967295 or ffffffff; 64-bit
                // arguments show their full pattern.
                mag = static_cast<uint32_t>(a.i);  // an int shows its 32-bit pattern
            } else {
                mag = static_cast<uint64_t>(a.i);
            }
            if (type == 'x') {
                text = HexDigits(mag, 0);
                if (!upper) text = LowerCase(text);
            } else {
                text = std::to_string(mag);
            }
            // Precision zero-pads the digits before the sign is added, so "%.3d" with -5 gives
            // "-005".
            if (prec > static_cast<int>(text.size())) text.insert(0, static_cast<size_t>(prec) - text.size(), '0');
            if (neg) text.insert(0, 1, '-');
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            const TVarRec& a = nextArg();
            if (a.kind != TVarRec::vtExtended) FormatInvalid(F);
            // Default precision is 15 for e and g and 2 for the fixed forms; n and m both add
            // thousands commas, and f does not.
            if (type == 'e') text = ScientificFloat(a.d, prec < 0 ? 15 : prec);
            else if (type == 'g') text = WithSeparator(GeneralFloat(a.d, prec < 0 ? 15 : prec));
            else text = FixedFloat(a.d, prec < 0 ? 2 : prec, type != 'f');
            break;
        }
        case 's': {
            const TVarRec& a = nextArg();
            if (a.kind != TVarRec::vtString && a.kind != TVarRec::vtChar) FormatInvalid(F);
            text = a.s;
            // For strings, precision is a maximum length.
            if (prec >= 0 && static_cast<size_t>(prec) < text.size()) text.resize(static_cast<size_t>(prec));
            break;
        }
        case 'p': {
            const TVarRec& a = nextArg();
            if (a.kind != TVarRec::vtPointer) FormatInvalid(F);
            // Pointers are zero-padded uppercase hex, two digits per byte of pointer width.
            text = HexDigits(reinterpret_cast<uintptr_t>(a.p), static_cast<int>(sizeof(void*) * 2));
            break;
        }
        default:
            FormatInvalid(F);
        }
        // Width only pads with spaces and never cuts.
        if (width > static_cast<int>(text.size())) {
            std::string pad(static_cast<size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

TSysLocale SysLocaleFromName(const std::string& Name) {
    TSysLocale L;
    // The language is the part before the first '_', '.' or '@', lowercased, so "he_IL.UTF-8"
    // gives "he" and sets MiddleEast. A name without those characters is used whole.
    size_t End = Name.find_first_of("_.@");
    L.Language = LowerCase(Name.substr(0, End));
    for (const char* Lang : {"ar", "he", "iw", "fa", "ur", "yi", "ps", "sd", "ug", "ku", "dv", "syr"})
        if (L.Language == Lang) L.MiddleEast = true;
    for (const char* Lang : {"ja", "zh", "ko"})
        if (L.Language == Lang) L.FarEast = true;
    return L;
}

static TSysLocale StartUpLocale() {
    // LC_ALL, LC_MESSAGES and LANG are checked in that order; the first non-empty one decides, and
    // "C" is used when none is set.
    for (const char* Var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* V = std::getenv(Var); V && *V) return SysLocaleFromName(V);
    return SysLocaleFromName("C");
}

// Computed once, during static initialisation.
TSysLocale SysLocale = StartUpLocale();
