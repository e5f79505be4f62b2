#include "core/ui_texts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/globals.h"
#include "core/qem_utils.h"
#include "platform/rtl/inifiles.h"
#include "platform/rtl/sysutils.h"

// Empty until InitUITexts: start-up order is explicit, not left to static constructors.
#define UITEXT(Key, Default) std::string Key;
#include "core/ui_text_table.inc"
#undef UITEXT

namespace {

const TUIText Table[] = {
#define UITEXT(Key, Default) {#Key, &Key, Default},
#include "core/ui_text_table.inc"
#undef UITEXT
};

const char* const TextSection = "Quillmake";
const char* const AvsExtSection = "QZAPP_AVSExt";
const char* const FiltersSection = "QZAPP_Filters";
const char* const NoValue = "<None>";

// The video types the converter reads, as the open dialog offers them.
const char* const BuiltInFilters[] = {
    "All Video Files=*.avi;*.mpg;*.mpeg;*.vob;*.mp4;*.m4v;*.mkv;*.mov;*.wmv;*.asf;*.flv;*.webm;*.ts;*.m2ts;*.3gp;*.dv",
    "AVI Files=*.avi",
    "MPEG Files=*.mpg;*.mpeg;*.vob;*.ts;*.m2ts",
    "MP4 and QuickTime Files=*.mp4;*.m4v;*.mov;*.3gp",
    "Matroska and WebM Files=*.mkv;*.webm",
    "Windows Media Files=*.wmv;*.asf",
    "Flash Video Files=*.flv",
    "DV Files=*.dv",
};

// The file the texts in memory were read from, as it was then.
struct TLoadedStamp {
    std::string FileName;
    struct timespec Modified {};
    off_t Size = -1;
};
TLoadedStamp Loaded;

// The keys of the loaded file whose texts the program could not use: their
// lines in the file are the translator's, and a save leaves them as they are.
struct TFellBack {
    std::string FileName;
    std::unordered_set<std::string> Keys;
};
TFellBack FellBack;

// Tells on standard error which texts of FileName gave way to English, and
// why; a line already told in this run is not told again.
void TellFellBack(const std::string& FileName, const std::vector<std::pair<const TUIText*, std::string>>& Texts) {
    static std::set<std::string> Told;
    std::string Message;
    for (const auto& [T, Read] : Texts)
        if (Told.insert(FileName + '\n' + T->Key + '=' + Read).second)
            Message += std::string("  ") + T->Key + "=" + Read + "\n    does not take the values of \"" +
                       ConvertLineBreaks(T->Default, /*Decode=*/false) + "\"\n";
    if (Message.empty()) return;
    std::fprintf(stderr,
                 "tessaro: %s: texts the program cannot fill in are shown in English, and kept in the file as they "
                 "are:\n%s",
                 FileName.c_str(), Message.c_str());
}

bool StampOf(const std::string& FileName, TLoadedStamp& Out) {
    struct stat St {};
    if (stat(FileName.c_str(), &St) != 0) return false;
    Out.FileName = FileName;
    Out.Modified = St.st_mtim;
    Out.Size = St.st_size;
    return true;
}

// Arguments of the kinds a format text takes, in order (an empty string, a
// zero): what the program hands it. False when Fmt is no format at all.
bool SampleArguments(const std::string& Fmt, std::vector<TVarRec>& Args) {
    Args.clear();
    std::vector<char> Kinds;  // 'i' integer, 'f' float, 's' string, 'p' pointer
    size_t Next = 0, I = 0;
    auto Need = [&](size_t At, char Kind) {
        if (Kinds.size() <= At) Kinds.resize(At + 1, 0);
        if (Kinds[At] && Kinds[At] != Kind) return false;
        Kinds[At] = Kind;
        return true;
    };
    auto Number = [&]() {
        if (I < Fmt.size() && Fmt[I] == '*') {
            ++I;
            return Need(Next++, 'i');
        }
        while (I < Fmt.size() && Fmt[I] >= '0' && Fmt[I] <= '9') ++I;
        return true;
    };
    while ((I = Fmt.find('%', I)) != std::string::npos) {
        if (++I >= Fmt.size()) return false;
        if (Fmt[I] == '%') {
            ++I;
            continue;
        }
        const size_t Start = I;
        while (I < Fmt.size() && Fmt[I] >= '0' && Fmt[I] <= '9') ++I;
        if (I < Fmt.size() && Fmt[I] == ':') {
            Next = static_cast<size_t>(StrToIntDef(Fmt.substr(Start, I - Start), 0));
            ++I;
        } else {
            I = Start;
        }
        if (I < Fmt.size() && Fmt[I] == '-') ++I;
        if (!Number()) return false;
        if (I < Fmt.size() && Fmt[I] == '.') {
            ++I;
            if (!Number()) return false;
        }
        if (I >= Fmt.size()) return false;
        const char Type = LowCase(Fmt[I++]);
        const char Kind = std::strchr("dux", Type)     ? 'i'
                          : std::strchr("efgnm", Type) ? 'f'
                          : Type == 's'                ? 's'
                          : Type == 'p'                ? 'p'
                                                       : 0;
        if (!Kind || !Need(Next++, Kind)) return false;
    }
    for (char K : Kinds) {
        if (K == 'f')
            Args.emplace_back(0.0);
        else if (K == 's')
            Args.emplace_back(std::string());
        else if (K == 'p')
            Args.emplace_back(static_cast<const void*>(nullptr));
        else
            Args.emplace_back(0);  // also an index the text skips
    }
    return true;
}

// A full disk met by a file write, in the current language's words.
std::string FullDiskNoteText(const TFullDiskNote& Note) {
    return Format(IDS_Cause_SpaceNeeded, {SizeText(Note.Needed), SizeText(Note.Free), Note.Folder});
}

}  // namespace

bool FormatFitsDefault(const std::string& Text, const std::string& Default) {
    std::vector<TVarRec> Args;
    if (Default.find('%') == std::string::npos || !SampleArguments(Default, Args)) return true;
    try {
        Format(Text, Args);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

std::string UITextOrDefault(const std::string& Text) {
    if (!Text.empty()) return Text;
    for (const TUIText& T : Table)
        if (T.Text == &Text) return T.Default;
    return Text;
}

const TUIText* UITextTable() { return Table; }
int UITextCount() { return static_cast<int>(std::size(Table)); }

void InitUITexts() {
    for (const TUIText& T : Table) *T.Text = T.Default;
    Loaded = TLoadedStamp{};
    FellBack = TFellBack{};
    SetFullDiskWording(FullDiskNoteText);
}

void LoadLanguageTexts(const std::string& FileName) {
    if (!FileExists(FileName)) SaveLanguageTexts(FileName);
    // Read once into memory: the same values the file class gives key by key.
    TMemIniFile Ini(FileName);
    // The section is read once; a key is then found by its upper-case name, the
    // first of duplicate keys winning as with ReadString.
    std::unordered_map<std::string, std::string> Values;
    {
        TStringList Section;
        Ini.ReadSectionValues(TextSection, Section);
        Values.reserve(static_cast<size_t>(Section.Count()));
        for (int I = 0; I < Section.Count(); ++I) {
            const std::string& Line = Section[I];
            const size_t Eq = Line.find('=');
            Values.emplace(UpperCase(Line.substr(0, Eq)), Eq == std::string::npos ? "" : Line.substr(Eq + 1));
        }
    }
    FellBack = TFellBack{FileName, {}};
    std::vector<std::pair<const TUIText*, std::string>> Unusable;
    for (const TUIText& T : Table) {
        const auto It = Values.find(UpperCase(T.Key));
        if (It == Values.end()) continue;
        *T.Text = ConvertLineBreaks(It->second, /*Decode=*/true);
        // A translation the program cannot format would stop the step that
        // shows it: the English text stands in for it, in memory only.
        if (!FormatFitsDefault(*T.Text, T.Default)) {
            *T.Text = T.Default;
            FellBack.Keys.insert(T.Key);
            Unusable.emplace_back(&T, It->second);
        }
    }
    TellFellBack(FileName, Unusable);

    AvsExtList->Clear();
    for (int N = 1;; ++N) {
        const std::string Ext = Ini.ReadString(AvsExtSection, IntToStr(N), NoValue);
        if (Ext == NoValue) break;  // a gap in the numbering ends the list
        AvsExtList->Add(Ext);
    }

    FilterList->Clear();
    Ini.ReadSectionValues(FiltersSection, *FilterList);
    // A file without filters (unreadable, cut short, written by hand) would
    // refuse every video: the English filters stand in.
    if (FilterList->Count() == 0)
        for (const char* Filter : BuiltInFilters) FilterList->Add(Filter);
    if (!StampOf(FileName, Loaded)) Loaded = TLoadedStamp{};
}

bool LanguageTextsLoadedFrom(const std::string& FileName) {
    TLoadedStamp Now;
    return !Loaded.FileName.empty() && Loaded.FileName == FileName && StampOf(FileName, Now) &&
           Now.Size == Loaded.Size && Now.Modified.tv_sec == Loaded.Modified.tv_sec &&
           Now.Modified.tv_nsec == Loaded.Modified.tv_nsec;
}

void SaveLanguageTexts(const std::string& FileName) {
    // A file there that cannot be read would be replaced by what little the
    // program knows of it: it stays as it is.
    if (FileExists(FileName) && access(FileName.c_str(), R_OK) != 0) return;
    // One write at the end instead of one per key; a refused write raises the
    // INI class's "Unable to write to %s" all the same.
    TMemIniFile Ini(FileName);
    Ini.WriteString(TextSection, "LanguageName", ConvertLineBreaks(ExtractFileBaseName(FileName), /*Decode=*/false));
    const bool SameFile = FellBack.FileName == FileName;
    for (const TUIText& T : Table)
        if (!SameFile || !FellBack.Keys.count(T.Key))
            Ini.WriteString(TextSection, T.Key, ConvertLineBreaks(*T.Text, /*Decode=*/false));
    // A file without filters gets the English ones, so that it takes videos
    // when it is read again.
    TStringList Filters;
    Ini.ReadSection(FiltersSection, Filters);
    if (Filters.Count() == 0)
        for (const char* Filter : BuiltInFilters) {
            const std::string Line = Filter;
            const size_t Eq = Line.find('=');
            Ini.WriteString(FiltersSection, Line.substr(0, Eq), Line.substr(Eq + 1));
        }
    Ini.UpdateFile();
}
