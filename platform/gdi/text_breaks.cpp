// Where text may be cut: grapheme clusters and line-break opportunities from
// ICU's break iterators (the Unicode rules for extended grapheme clusters and
// line breaking, with dictionaries for Thai, Lao, Khmer and Burmese). ICU is
// opened on first use, like the shaping libraries: plain text that is never
// cut does not load it.
#define U_SHOW_CPLUSPLUS_API 0
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/gdi/gdi_private.h"
#include "platform/rtl/shared_library.h"

namespace gdi {

namespace {

// ICU's C entries carry its major version as a suffix (ubrk_open_72); the
// declared types are those of the headers the program was built with.
#define TESSARO_BREAK_CALLS(X) \
    X(ubrk_open)               \
    X(ubrk_close)              \
    X(ubrk_setText)            \
    X(ubrk_first)              \
    X(ubrk_next)               \
    X(u_hasBinaryProperty)

struct TBreakCalls {
#define TESSARO_BREAK_FIELD(Name) decltype(&::Name) Name = nullptr;
    TESSARO_BREAK_CALLS(TESSARO_BREAK_FIELD)
#undef TESSARO_BREAK_FIELD
    UBreakIterator* Characters = nullptr;
    UBreakIterator* Lines = nullptr;
};

// The suffix the library's entries carry: its major version, from the
// version at the end of the file name ("libicuuc.so.72" gives "_72").
std::string SuffixOf(const std::string& FileName) {
    size_t At = FileName.rfind(".so.");
    if (At == std::string::npos) return {};
    size_t From = At + 4, To = From;
    while (To < FileName.size() && FileName[To] >= '0' && FileName[To] <= '9') ++To;
    return To > From ? "_" + FileName.substr(From, To - From) : std::string();
}

// Binds every entry with Suffix; false when one is missing.
bool BindAll(TSharedLibrary& Library, const std::string& Suffix, TBreakCalls& Calls) {
    bool Ok = true;
#define TESSARO_BREAK_BIND(Name) Ok = Ok && Library.Bind(Calls.Name, (std::string(#Name) + Suffix).c_str());
    TESSARO_BREAK_CALLS(TESSARO_BREAK_BIND)
#undef TESSARO_BREAK_BIND
    return Ok;
}

// The library's file: the build's, or the one TESSARO_ICU_UC_LIBRARY names
// (another build of ICU; the tests name a missing file or a library without
// ICU's entries to take the path without it).
std::string BreakLibraryFile() {
    const char* Named = std::getenv("TESSARO_ICU_UC_LIBRARY");
    return Named && *Named ? std::string(Named) : std::string(TESSARO_SONAME_ICU_UC);
}

// Null when ICU cannot be used (the reason went to the standard error stream
// once): cuts then fall between code points and lines break after spaces.
const TBreakCalls* LoadBreakCalls() {
    static const std::string File = BreakLibraryFile();
    static auto* Icu = new TSharedLibrary("text segmentation", File);
    static TBreakCalls Calls;
    if (!Icu->Open()) {
        Icu->ReportError();
        return nullptr;
    }
    // The version in the file name first; then a build without suffixes, and
    // the versions around the one built against for a library renamed by hand.
    bool Bound = BindAll(*Icu, SuffixOf(File), Calls) || BindAll(*Icu, "", Calls);
    for (int Version = U_ICU_VERSION_MAJOR_NUM - 20; !Bound && Version <= U_ICU_VERSION_MAJOR_NUM + 40; ++Version)
        Bound = BindAll(*Icu, "_" + std::to_string(Version), Calls);
    if (!Bound) {
        std::fprintf(stderr,
                     "tessaro: text segmentation is unavailable: %s has no entry ubrk_open under any version suffix\n",
                     File.c_str());
        return nullptr;
    }
    UErrorCode Status = U_ZERO_ERROR;
    Calls.Characters = Calls.ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &Status);
    if (U_SUCCESS(Status)) Calls.Lines = Calls.ubrk_open(UBRK_LINE, "", nullptr, 0, &Status);
    if (U_FAILURE(Status) || !Calls.Characters || !Calls.Lines) {
        std::fprintf(stderr,
                     "tessaro: text segmentation is unavailable: ICU's break iterators failed to open (error %d)\n",
                     static_cast<int>(Status));
        return nullptr;
    }
    return &Calls;
}

std::mutex& BreakLock() {
    static std::mutex M;
    return M;
}

const TBreakCalls* BreakCalls() {
    static const TBreakCalls* Calls = LoadBreakCalls();
    return Calls;
}

// The boundaries of the texts cut most recently: a list repainted, a cell
// cut again or an edit's line wrapped again finds them here instead of
// running ICU. Bounded by the code units held; a text longer than a tenth of
// that is not kept. Under BreakLock.
constexpr size_t KeptBoundaryUnits = size_t(1) << 16;

struct TKeptBoundaries {
    using TEntry = std::pair<std::u16string, std::vector<uint8_t>>;
    std::list<TEntry> Order;  // most recently used first
    std::unordered_map<std::u16string_view, std::list<TEntry>::iterator> Index;  // views into Order's texts
    size_t Units = 0;
};

TKeptBoundaries& KeptBoundaries() {
    static auto* Kept = new TKeptBoundaries;
    return *Kept;
}

const std::vector<uint8_t>* FindKeptBoundaries(std::u16string_view Text) {
    TKeptBoundaries& K = KeptBoundaries();
    auto It = K.Index.find(Text);
    if (It == K.Index.end()) return nullptr;
    K.Order.splice(K.Order.begin(), K.Order, It->second);
    return &It->second->second;
}

void KeepBoundaries(std::u16string_view Text, const std::vector<uint8_t>& Cuts) {
    if (Text.size() > KeptBoundaryUnits / 10) return;
    TKeptBoundaries& K = KeptBoundaries();
    while (!K.Order.empty() && K.Units + Text.size() > KeptBoundaryUnits) {
        K.Units -= K.Order.back().first.size();
        K.Index.erase(K.Order.back().first);
        K.Order.pop_back();
    }
    K.Order.emplace_front(std::u16string(Text), Cuts);
    K.Index.emplace(K.Order.front().first, K.Order.begin());
    K.Units += Text.size();
}

bool HighSurrogate(char16_t C) { return C >= 0xD800 && C < 0xDC00; }
bool LowSurrogate(char16_t C) { return C >= 0xDC00 && C < 0xE000; }

// Marks in Out every boundary the iterator finds over Text.
bool Mark(const TBreakCalls& Calls, UBreakIterator* It, std::u16string_view Text, uint8_t Bit,
          std::vector<uint8_t>& Out) {
    UErrorCode Status = U_ZERO_ERROR;
    Calls.ubrk_setText(It, reinterpret_cast<const UChar*>(Text.data()), static_cast<int32_t>(Text.size()), &Status);
    if (U_FAILURE(Status)) return false;
    for (int32_t At = Calls.ubrk_first(It); At != UBRK_DONE; At = Calls.ubrk_next(It))
        if (At >= 0 && static_cast<size_t>(At) <= Text.size()) Out[static_cast<size_t>(At)] |= Bit;
    return true;
}

}  // namespace

bool BoundariesFromLibrary() { return BreakCalls() != nullptr; }

std::vector<uint8_t> TextBoundaries(std::u16string_view Text) {
    std::vector<uint8_t> Out(Text.size() + 1, 0);
    Out[0] = Out[Text.size()] = CutCluster | CutLine;
    if (Text.empty()) return Out;
    if (const TBreakCalls* Calls = BreakCalls()) {
        std::lock_guard<std::mutex> G(BreakLock());
        if (const std::vector<uint8_t>* Kept = FindKeptBoundaries(Text)) return *Kept;
        std::fill(Out.begin(), Out.end(), 0);
        if (Mark(*Calls, Calls->Characters, Text, CutCluster, Out) && Mark(*Calls, Calls->Lines, Text, CutLine, Out)) {
            // A line break is a cluster boundary too (ICU's rules agree; this
            // keeps cuts whole should a tailoring differ).
            for (size_t I = 0; I <= Text.size(); ++I)
                if (!(Out[I] & CutCluster)) Out[I] &= static_cast<uint8_t>(~CutLine);
            KeepBoundaries(Text, Out);
            return Out;
        }
        Out[0] = Out[Text.size()] = CutCluster | CutLine;
    }
    // Without the library: between code points, and lines after spaces.
    for (size_t I = 1; I < Text.size(); ++I) {
        bool Pair = HighSurrogate(Text[I - 1]) && LowSurrogate(Text[I]);
        if (!Pair) Out[I] = CutCluster | (Text[I - 1] == u' ' && Text[I] != u' ' ? CutLine : 0);
    }
    return Out;
}

bool EmojiPresentation(uint32_t Code) {
    const TBreakCalls* Calls = BreakCalls();
    return Calls && Calls->u_hasBinaryProperty(static_cast<UChar32>(Code), UCHAR_EMOJI_PRESENTATION);
}

}  // namespace gdi
