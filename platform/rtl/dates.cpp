// Dates and times: TDateTime is days since 1899-12-30, the fraction the time of day.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cmath>

#include "platform/rtl/sysutils.h"

namespace {

// Milliseconds in a day: the fraction of a TDateTime times this is the time of day, so 0.5 gives
// 43200000 ms, which is 12:00.
constexpr int64_t MSecsPerDay = 86400000;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t UnixDateDelta = 25569;

// Indexed by Month - 1, so January is at 0; "mmm" picks from here and "mmmm" from LongMonthNames.
const char* const ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
// Indexed by Parts::Dow, where 0 is Sunday, which is how FormatDateTime sets it from DayOfWeek -
// 1.
const char* const ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The formats the "c", "t", "tt", "ddddd" and "dddddd" specifiers stand for.
const char* const ShortDateFormat = "dd/mm/yyyy";
// Rendered one level deeper by Render. Its "dddd" and "mmmm" are names, not further standard
// formats, so the nesting stops here.
const char* const LongDateFormat = "dddd, d mmmm yyyy";
const char* const ShortTimeFormat = "hh:nn";
const char* const LongTimeFormat = "hh:nn:ss";

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12. EncodeDate checks Month before it calls this, so the array index stays in
// range.
int DaysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Counts years from March, so that 29 February is the last day of the shifted year; January
    // and February fall into the year before.
    y -= m <= 2;
    // Floor division into 400-year eras of 146097 days, also correct for years below zero.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    // Day of the shifted year: 1 March gives 0, and 1 January gives (153 * 10 + 2) / 5 = 306.
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The offset makes 1970-01-01 day 0: y = 1969, era 4, yoe 369, doe 134685 + 92 - 3 + 306 =
    // 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: z = 0 gives 1970-01-01.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Year of the era, 0 to 399, with the leap days of the era taken out before dividing by 365.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: 0 to 9 are March to December, and 10 and 11 are January and
    // February.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the civil year after the shifted one.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Splits D into whole days and milliseconds of the day. Before 1899-12-30 the
// fraction still counts forward from midnight (-1.25 is 1899-12-29 06:00).
void Split(TDateTime D, int64_t& Days, int64_t& MSec) {
    // Rounds the absolute value to whole milliseconds and negates only the days. For -1.25 that is
    // 108000000 ms, so day -1 and 21600000 ms. Rounding can carry into the next day: 0.9999999999
    // becomes day 1, 00:00.
    bool neg = D < 0;
    auto total = static_cast<int64_t>(std::llround(std::fabs(D) * MSecsPerDay));
    Days = total / MSecsPerDay;
    MSec = total % MSecsPerDay;
    if (neg) Days = -Days;
}

// Converts to local time. A leap second (tm_sec 60) is clamped to 59 because EncodeTime rejects
// 60, and the nanoseconds are cut down to whole milliseconds.
TDateTime FromTimespec(const struct timespec& ts) {
    struct tm lt;
    time_t t = ts.tv_sec;
    localtime_r(&t, &lt);
    return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
           EncodeTime(lt.tm_hour, lt.tm_min, std::min(lt.tm_sec, 59), static_cast<int>(ts.tv_nsec / 1000000));
}

// Only ever adds leading zeros and never cuts digits: Pad(7, 2) is "07" and Pad(123, 1) is "123".
std::string Pad(int v, int digits) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
    return s;
}

// what must be lower case: each char of F is lowered before comparing. It fails when F ends before
// what does.
bool StartsBlind(const std::string& F, size_t i, const char* what) {
    for (size_t k = 0; what[k]; ++k)
        if (i + k >= F.size() || LowCase(F[i + k]) != what[k]) return false;
    return true;
}

// Dow runs from 0 (Sunday) to 6. HasTime is false at exactly midnight, which makes "c" drop its
// time part.
struct Parts {
    int Year, Month, Day, Hour, Min, Sec, MSec, Dow;
    bool HasTime;
};

void Render(const std::string& F, const Parts& P, std::string& Out, int Depth);

// Whether an am/pm marker follows position i before the next hour specifier.
bool TwelveHour(const std::string& F, size_t i) {
    // Looks ahead from just past an hour specifier and skips quoted text. It answers true when an
    // am/pm marker comes before any further 'h'. For "hh:nn am/pm" it is true; for "hh h am/pm" it
    // stops at the second 'h' and answers false.
    char quote = 0;
    for (; i < F.size(); ++i) {
        char c = F[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (LowCase(c) == 'a' &&
                   (StartsBlind(F, i, "am/pm") || StartsBlind(F, i, "a/p") || StartsBlind(F, i, "ampm"))) {
            return true;
        } else if (LowCase(c) == 'h') {
            return false;
        }
    }
    return false;
}

void Render(const std::string& F, const Parts& P, std::string& Out, int Depth) {
    if (Depth > 2) return;  // nested standard formats never go deeper
    bool afterHour = false;  // an 'm' right after an hour means minutes
    bool twelve = false;
    size_t i = 0;
    const size_t n = F.size();
    // Consumes the run of c, in either case, starting at i, moves i past it and answers the run's
    // length: "MMmm" gives 4.
    auto run = [&](char c) {
        size_t k = i;
        while (k < n && LowCase(F[k]) == c) ++k;
        size_t len = k - i;
        i = k;
        return static_cast<int>(len);
    };
    while (i < n) {
        char c = F[i];
        char lc = LowCase(c);
        // Quoted text is copied without its quotes; an unclosed quote takes the rest of the format
        // as literal text.
        if (c == '"' || c == '\'') {
            size_t close = F.find(c, i + 1);
            if (close == std::string::npos) close = n;
            Out.append(F, i + 1, close - i - 1);
            i = close < n ? close + 1 : n;
            continue;
        }
        switch (lc) {
        case 'y': {
            int len = run('y');
            // Two or fewer 'y' give the year mod 100 (2024 becomes "24"), and three or more give
            // four digits.
            Out += len <= 2 ? Pad(P.Year % 100, 2) : Pad(P.Year, 4);
            afterHour = false;
            break;
        }
        case 'm': {
            int len = run('m');
            // An 'm' run after an hour means minutes. The ':' between them goes through default,
            // which keeps afterHour, so "hh:mm" shows minutes; "m" is unpadded.
            if (afterHour && len <= 2) {
                Out += Pad(P.Min, len);
            } else if (len == 1 || len == 2) {
                Out += Pad(P.Month, len);
            } else if (len == 3) {
                Out += ShortMonthNames[P.Month - 1];
            } else {
                Out += LongMonthNames[P.Month - 1];
            }
            afterHour = false;
            break;
        }
        case 'd': {
            int len = run('d');
            // "d"/"dd" give the day number, "ddd"/"dddd" the day name, "ddddd" the short date and
            // six or more the long date.
            if (len <= 2) Out += Pad(P.Day, len);
            else if (len == 3) Out += ShortDayNames[P.Dow];
            else if (len == 4) Out += LongDayNames[P.Dow];
            else if (len == 5) Render(ShortDateFormat, P, Out, Depth + 1);
            else Render(LongDateFormat, P, Out, Depth + 1);
            afterHour = false;
            break;
        }
        case 'h': {
            int len = run('h');
            // Decided separately for each hour run, from the text that follows it.
            twelve = TwelveHour(F, i);
            int h = P.Hour;
            if (twelve) {
                // In 12-hour form, midnight and noon both show as 12: 00:30 gives 12 and 13:00
                // gives 1.
                h %= 12;
                if (h == 0) h = 12;
            }
            Out += Pad(h, len >= 2 ? 2 : 1);
            afterHour = true;
            break;
        }
        case 'n': {
            int len = run('n');
            Out += Pad(P.Min, len >= 2 ? 2 : 1);
            afterHour = false;
            break;
        }
        case 's': {
            int len = run('s');
            Out += Pad(P.Sec, len >= 2 ? 2 : 1);
            afterHour = false;
            break;
        }
        case 'z': {
            int len = run('z');
            // Only a run of 3 or more pads to three digits: 5 ms with "zz" gives "5", and with
            // "zzz" gives "005".
            Out += Pad(P.MSec, len >= 3 ? 3 : 1);
            afterHour = false;
            break;
        }
        case 't': {
            int len = run('t');
            // A single 't' gives the short time; "tt" or longer gives the long time.
            Render(len == 1 ? ShortTimeFormat : LongTimeFormat, P, Out, Depth + 1);
            afterHour = false;
            break;
        }
        case 'c': {
            // Each 'c' is taken alone, so "cc" renders the date twice.
            ++i;
            Render(ShortDateFormat, P, Out, Depth + 1);
            // The time is left out when the value is exactly midnight.
            if (P.HasTime) {
                Out += ' ';
                Render(LongTimeFormat, P, Out, Depth + 1);
            }
            afterHour = false;
            break;
        }
        case 'a': {
            // PM from 12:00:00 onward.
            bool pm = P.Hour >= 12;
            if (StartsBlind(F, i, "am/pm")) {
                // the marker keeps the case it was written in
                std::string w = F.substr(pm ? i + 3 : i, 2);
                Out += w;
                i += 5;
            } else if (StartsBlind(F, i, "a/p")) {
                // Picks the letter at i or i + 2, keeping the case it was written in.
                Out += F[pm ? i + 2 : i];
                i += 3;
            } else if (StartsBlind(F, i, "ampm")) {
                // Always upper case, whatever case the marker is written in.
                Out += pm ? "PM" : "AM";
                i += 4;
            } else {
                // An 'a' that starts no marker is copied as it is.
                Out += c;
                ++i;
            }
            break;
        }
        default:
            // '/' and ':' are the date and time separators, which are themselves here
            Out += c;
            ++i;
            break;
        }
    }
}

}  // namespace

// ---- Encoding -------------------------------------------------------------

TDateTime EncodeDate(int Year, int Month, int Day) {
    // Only years 1 to 9999 are accepted, and days are checked against the month, so 29 February
    // 2023 throws.
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
        throw EConvertError("Invalid argument to date encode");
    // Days since 1970 shifted to the 1899-12-30 epoch: 1970-01-01 gives 25569.0.
    return static_cast<double>(DaysFromCivil(Year, Month, Day) + UnixDateDelta);
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        throw EConvertError("Invalid argument to time encode");
    // The integer product stays below 86400000, so it fits an int. For example, 12:00:00.000 gives
    // 43200000 / 86400000 = 0.5.
    return static_cast<double>(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / MSecsPerDay;
}

void DecodeDate(TDateTime D, int& Year, int& Month, int& Day) {
    int64_t days, ms;
    // Rounding in Split can move a time just before midnight to the next day's date.
    Split(D, days, ms);
    CivilFromDays(days - UnixDateDelta, Year, Month, Day);
}

void DecodeTime(TDateTime D, int& Hour, int& Min, int& Sec, int& MSec) {
    int64_t days, ms;
    Split(D, days, ms);
    // Splits the milliseconds of the day: 45296789 gives 12:34:56.789.
    MSec = static_cast<int>(ms % 1000);
    Sec = static_cast<int>(ms / 1000 % 60);
    Min = static_cast<int>(ms / 60000 % 60);
    Hour = static_cast<int>(ms / 3600000);
}

// Answers 1 for Sunday through 7 for Saturday. Day 0 gives (0 + 6) % 7 + 1 = 7. Day -1
// (1899-12-29) gives ((−1 % 7 + 7) % 7 + 6) % 7 + 1 = 6, a Friday; the inner + 7 keeps negative
// days in range.
int DayOfWeek(TDateTime D) {
    int64_t days, ms;
    Split(D, days, ms);
    // day 0 was a Saturday
    return static_cast<int>(((days % 7 + 7) % 7 + 6) % 7) + 1;
}

TDateTime UnixToDateTime(int64_t Seconds) {
    // One day is 86400 seconds, so 86400 gives 25570.0.
    return static_cast<double>(UnixDateDelta) + static_cast<double>(Seconds) / 86400.0;
}

// Inverse of UnixToDateTime: days past the 1970 epoch, turned into seconds and handed to Round.
int64_t DateTimeToUnix(TDateTime D) { return Round((D - static_cast<double>(UnixDateDelta)) * 86400.0); }

TDateTime Now() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return FromTimespec(ts);
}

// Drops the fraction, leaving today at midnight local time.
TDateTime Date() { return std::floor(Now()); }

TDateTime Time() {
    TDateTime n = Now();
    return n - std::floor(n);
}

// ---- Text -----------------------------------------------------------------

std::string FormatDateTime(const std::string& Format, TDateTime D) {
    // Decodes once into Parts so that every specifier reads the same, already rounded, fields.
    Parts p{};
    DecodeDate(D, p.Year, p.Month, p.Day);
    DecodeTime(D, p.Hour, p.Min, p.Sec, p.MSec);
    // DayOfWeek counts from 1, and the day-name arrays count from 0.
    p.Dow = DayOfWeek(D) - 1;
    p.HasTime = p.Hour || p.Min || p.Sec || p.MSec;
    std::string out;
    // An empty format renders as "c".
    Render(Format.empty() ? std::string("c") : Format, p, out, 0);
    return out;
}

std::string DateTimeToStr(TDateTime D) { return FormatDateTime("c", D); }

std::string FileDateToStr(TDateTime D) { return FormatDateTime("c", D); }

TDateTime FileAge(const std::string& FileName) {
    struct stat st;
    // -1 stands for a missing file or a folder; otherwise the answer is the time of last change,
    // in local time.
    if (::stat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return FromTimespec(st.st_mtim);
}
