// Theme files: the reader over well-formed and broken files, the manager and
// the theme component's search, load and failure rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/skinned/sc_file_theme.h"
#include "controls/skinned/sc_form.h"
#include "platform/classlib/forms.h"
#include "sc_test_env.h"
#include "temp_folder.h"

namespace {

// The pointer is kept only so that the registration runs during static initialisation, before any
// test starts; Google Test takes ownership of the ScTestEnv object.
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new ScTestEnv);
namespace fs = std::filesystem;

// Linear search over the style keys 1..scStyleKeyCount. It returns 0 when no name matches, so 0
// never names a style key.
int KeyOf(const std::string& Name) {
    for (int K = 1; K <= scStyleKeyCount; ++K)
        if (Name == StyleKeyName(K)) return K;
    return 0;
}

// Every key the generator wrote reads back as written.
TEST(ThemeFile, GeneratedFileReadsBackEveryKey) {
    // No owner is given, so the theme lives only as long as this local.
    TscFileTheme T(nullptr);
    T.SetThemeFile(TESSARO_SC_THEME_FILE);
    ASSERT_TRUE(T.CanUse());
    // Companion list beside the generated file, with ".txt" appended. Each line holds a name, a
    // numeric type and the expected value as the rest of the line.
    std::ifstream List(std::string(TESSARO_SC_THEME_FILE) + ".txt");
    std::string Line;
    int Keys = 0;
    while (std::getline(List, Line)) {
        std::istringstream In(Line);
        std::string Name, Note;
        int Type;
        In >> Name >> Type;
        // std::ws skips the blanks after the type, so Note keeps any spaces inside the value.
        std::getline(In >> std::ws, Note);
        SCOPED_TRACE(Line);
        int Key = KeyOf(Name);
        // Type 3 lines are plain texts and are read straight from the reader. They are not style
        // keys, so they stay out of the key count.
        if (Type == 3) {
            EXPECT_EQ(T.Mgr().Reader()->GetText(Name), Note);
            continue;
        }
        // Every other line must name a known style key; ASSERT stops the test at the first unknown
        // name.
        ASSERT_NE(Key, 0);
        ++Keys;
        // The note is parsed by the key's kind. Integers and colours are decimal numbers, booleans
        // are "1" for true, and images are "WxH", so a 56x14 strip reads "56x14".
        switch (StyleKeyKind(Key)) {
            case skInteger: EXPECT_EQ(T.GetInteger(Key), std::stoi(Note)); break;
            case skColor: EXPECT_EQ(T.GetColor(Key), TColor(std::stoi(Note))); break;
            case skBool: EXPECT_EQ(T.GetBool(Key), Note == "1"); break;
            case skImage: {
                TBitmap B;
                T.GetImage(Key, &B);
                EXPECT_EQ(std::to_string(B.Width()) + "x" + std::to_string(B.Height()), Note);
                break;
            }
        }
    }
    // Equality with scStyleKeyCount holds only if the list names every key once.
    EXPECT_EQ(Keys, scStyleKeyCount);
    // Frames of the theme's strips: the check box's 56 columns in four frames of 14.
    TBitmap Frame;
    T.GetImageFrame(skCheckBoxImage, &Frame, 4, 3);
    EXPECT_EQ(Frame.Width(), 14);
}

// Builds theme files entry by entry.
struct TFileBuilder {
    // Header layout: the nine magic bytes at offset 0, the header length as an int32 at 12 and the
    // first entry's offset at 20. All integers are little-endian.
    std::vector<uint8_t> Bytes;
    explicit TFileBuilder(int32_t HeaderLength = 24, int32_t First = 24) {
        const char* Magic = "SCPack_TB";
        Bytes.assign(24, 0);
        std::copy(Magic, Magic + 9, Bytes.begin());
        Put(12, HeaderLength);
        Put(20, First);
    }
    // Grows the buffer with zeros when the write runs past its end, so callers may patch offsets
    // beyond the current size.
    void Put(size_t At, int32_t V) {
        if (Bytes.size() < At + 4) Bytes.resize(At + 4, 0);
        for (int I = 0; I < 4; ++I) Bytes[At + I] = uint8_t(uint32_t(V) >> (8 * I));
    }
    // An entry at the end; its next offset points right after it unless given.
    size_t Entry(const std::string& Name, uint8_t Type, int32_t DataAt, int32_t Size, int32_t Next = -1) {
        // Each entry is 77 bytes: a zero-padded 64-byte name, the type byte at 64, the data offset
        // at 65, the size at 69 and the next entry's offset at 73.
        size_t At = Bytes.size();
        Bytes.resize(At + 77, 0);
        std::copy(Name.begin(), Name.end(), Bytes.begin() + ptrdiff_t(At));
        Bytes[At + 64] = Type;
        Put(At + 65, DataAt);
        Put(At + 69, Size);
        Put(At + 73, Next < 0 ? int32_t(At + 77) : Next);
        return At;
    }
    // Appends raw bytes and returns their offset, for use as an entry's DataAt.
    int32_t Data(std::vector<uint8_t> D) {
        size_t At = Bytes.size();
        Bytes.insert(Bytes.end(), D.begin(), D.end());
        return int32_t(At);
    }
    // All-zero entry whose next offset is 0.
    void End() { Entry("", 0, 0, 0, 0); }
    std::string Save(const std::string& Name) const {
        // The files go with the program's own scratch folder.
        static const TTempFolder Scratch{"tessaro-theme-file"};
        std::string P = Scratch / Name;
        std::ofstream(P, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
        return P;
    }
};

// Little-endian bytes of V; for example Le(11) gives {11, 0, 0, 0}.
std::vector<uint8_t> Le(int32_t V) { return {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(uint32_t(V) >> 24)}; }

TEST(ThemeFile, ReaderEdgeCases) {
    // Data first, then the entries pointing back at it.
    {
        SCOPED_TRACE("one entry: nothing read");
        TFileBuilder F;
        // The entry's next offset is 0 and its data lies inside the header at offset 0.
        F.Entry("MenuFontColor", 1, 0, 4, 0);
        TscThemeFileReader R(F.Bytes.data(), F.Bytes.size());
        EXPECT_TRUE(R.Integers.empty());
        // Absent values read back as -1 for integers, false for booleans and nullptr for streams.
        EXPECT_EQ(R.GetInteger("MenuFontColor"), -1);
        EXPECT_FALSE(R.GetBool("ButtonTransparentBool"));
        EXPECT_EQ(R.GetStream("CheckBoxImage"), nullptr);
    }
    {
        SCOPED_TRACE("type 7 skipped, names case-blind, the first wins");
        // The first-entry offset starts at 0 and is patched at the next line, once the data has
        // been placed before the entries.
        TFileBuilder F(24, 0);
        int32_t A = F.Data(Le(11)), B = F.Data(Le(22)), Flag = F.Data({1});
        F.Put(20, int32_t(F.Bytes.size()));
        // The type 7 entry is dropped. Both type 1 entries are stored, hence a size of 2, but the
        // case-blind lookup returns the earlier one, 11, not 22.
        F.Entry("FormMinWidthInt", 7, A, 4);
        F.Entry("formminwidthint", 1, A, 4);
        F.Entry("FORMMINWIDTHINT", 1, B, 4);
        F.Entry("ButtonTransparentBool", 2, Flag, 1);
        F.End();
        TscThemeFileReader R(F.Bytes.data(), F.Bytes.size());
        EXPECT_EQ(R.Integers.size(), 2u);
        EXPECT_EQ(R.GetInteger("FormMinWidthInt"), 11);
        EXPECT_TRUE(R.GetBool("buttontransparentbool"));
    }
    {
        SCOPED_TRACE("offsets and sizes outside the file are skipped; the chain goes on");
        // Only F and G pass the bounds checks. G is still read even though its next offset lies
        // outside the file; only the walk stops there.
        TFileBuilder F(24, 0);
        int32_t Good = F.Data(Le(5));
        F.Put(20, int32_t(F.Bytes.size()));
        F.Entry("A", 0, -10, 4);
        F.Entry("B", 0, Good, 0x7FFFFFFF);
        F.Entry("C", 3, Good, -1);
        F.Entry("D", 1, 0x7FFFFFF0, 4);
        F.Entry("E", 2, -1, 1);
        F.Entry("F", 1, Good, 4);
        F.Entry("G", 1, Good, 4, 0x7FFFFF00);  // next entry beyond the end: the chain stops
        TscThemeFileReader R(F.Bytes.data(), F.Bytes.size());
        EXPECT_TRUE(R.Streams.empty());
        EXPECT_TRUE(R.Texts.empty());
        EXPECT_TRUE(R.Booleans.empty());
        ASSERT_EQ(R.Integers.size(), 2u);
        EXPECT_EQ(R.GetInteger("F"), 5);
    }
    {
        SCOPED_TRACE("a chain returning to an earlier entry ends");
        TFileBuilder F(24, 0);
        int32_t V = F.Data(Le(3));
        size_t A = F.Bytes.size();
        F.Put(20, int32_t(A));
        F.Entry("A", 1, V, 4);
        // B's next offset leads back to A; the reader ends the walk instead of looping, leaving
        // two integers.
        F.Entry("B", 1, V, 4, int32_t(A));
        TscThemeFileReader R(F.Bytes.data(), F.Bytes.size());
        EXPECT_EQ(R.Integers.size(), 2u);
    }
    {
        SCOPED_TRACE("header lengths");
        // A header length of 4000, far beyond the file, is accepted, and the entry at 24 is still
        // read.
        TFileBuilder Long(4000);
        Long.Entry("X", 2, 0, 1);
        Long.End();
        TscThemeFileReader R(Long.Bytes.data(), Long.Bytes.size());
        EXPECT_EQ(R.Booleans.size(), 1u);
        // A header length of 16, below the 24-byte header, throws, as do a null buffer and a zero
        // length.
        TFileBuilder Short(16);
        EXPECT_THROW(TscThemeFileReader(Short.Bytes.data(), Short.Bytes.size()), EscInvalidThemeFile);
        EXPECT_THROW(TscThemeFileReader(nullptr, 0), EscInvalidThemeFile);
    }
    {
        SCOPED_TRACE("a truncated file reads as far as it goes");
        std::ifstream In(TESSARO_SC_THEME_FILE, std::ios::binary);
        std::vector<uint8_t> All((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        // Every cut must load without throwing, and no stream it yields may claim more bytes than
        // the cut holds.
        for (size_t Cut : {size_t(30), All.size() / 3, All.size() / 2, All.size() - 40}) {
            TscThemeFileReader R(All.data(), Cut);
            for (auto& [N, S] : R.Streams) EXPECT_LE(S->Size(), int64_t(Cut));
        }
    }
}

TEST(ThemeFile, MagicCheck) {
    TFileBuilder Good;
    Good.End();
    TFileBuilder Bad = Good;
    Bad.Bytes[9] = 'X';  // the text runs on past the magic
    TFileBuilder Other = Good;
    // A lowercase first letter fails the check, so the magic is compared case by case.
    Other.Bytes[0] = 's';
    EXPECT_TRUE(IsValidThemeFile(Good.Save("sc_magic_good.sctheme")));
    EXPECT_FALSE(IsValidThemeFile(Bad.Save("sc_magic_bad.sctheme")));
    EXPECT_FALSE(IsValidThemeFile(Other.Save("sc_magic_other.sctheme")));
    EXPECT_FALSE(IsValidThemeFile((fs::temp_directory_path() / "sc_no_such.sctheme").string()));
}

TEST(ThemeFile, SettingTheThemeFile) {
    // The copy sits in the folder that GetWindowsFolder returns. With the working directory moved
    // to the temp folder, only a search of that folder can find the bare name, and ThemeFile then
    // holds the full path.
    std::string Program = GetWindowsFolder();
    std::string Copy = Program + "sc_bare_theme.sctheme";
    fs::copy_file(TESSARO_SC_THEME_FILE, Copy, fs::copy_options::overwrite_existing);
    fs::path OldDir = fs::current_path();
    fs::current_path(fs::temp_directory_path());  // the bare name is not found as it is
    TscFileTheme T(nullptr);
    T.SetThemeFile("sc_bare_theme.sctheme");
    fs::current_path(OldDir);
    EXPECT_EQ(T.ThemeFile(), Copy);
    ASSERT_TRUE(T.CanUse());
    // Reader identity shows whether a later SetThemeFile reloaded the file.
    TscThemeFileReader* First = T.Mgr().Reader();
    // The same text again: nothing; another file: loaded.
    T.SetThemeFile(Copy);
    EXPECT_EQ(T.Mgr().Reader(), First);
    T.SetThemeFile(TESSARO_SC_THEME_FILE);
    EXPECT_NE(T.Mgr().Reader(), First);
    EXPECT_EQ(T.ThemeFile(), TESSARO_SC_THEME_FILE);
    TscThemeFileReader* Second = T.Mgr().Reader();
    // Nowhere to be found: nothing changes.
    T.SetThemeFile("/no/such/folder/sc_missing.sctheme");
    EXPECT_EQ(T.ThemeFile(), TESSARO_SC_THEME_FILE);
    // Not a theme file: the message, nothing changes.
    TFileBuilder Bad;
    // Breaking one byte of the magic makes SetThemeFile throw a generic Exception carrying this
    // message.
    Bad.Bytes[3] = 'x';
    try {
        T.SetThemeFile(Bad.Save("sc_wrong_magic.sctheme"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message, "Invalid skin file for SCPack!");
    }
    // A file with the magic whose header is too short does not load: the
    // previous file stays in force under its name.
    TFileBuilder Short(8);
    // This file passes the magic check but its reader throws. The earlier name, reader and
    // usability all remain.
    EXPECT_THROW(T.SetThemeFile(Short.Save("sc_short_header.sctheme")), EscInvalidThemeFile);
    EXPECT_EQ(T.ThemeFile(), TESSARO_SC_THEME_FILE);
    EXPECT_EQ(T.Mgr().Reader(), Second);
    EXPECT_TRUE(T.CanUse());
    // Removes the copy left in the program folder.
    fs::remove(Copy);
}

TEST(ThemeFile, ManagerWithoutFile) {
    TscFileThemeMgr M;
    // A failed load leaves the manager empty; its getters return 0, black, false and an empty
    // bitmap.
    EXPECT_FALSE(M.LoadThemeFile("/no/such/file.sctheme"));
    EXPECT_EQ(M.GetInteger(7), 0);
    EXPECT_EQ(M.GetColor(15), TColor(0));
    EXPECT_FALSE(M.GetBool(2));
    TBitmap B;
    M.GetImage(3, &B);
    EXPECT_TRUE(B.Empty());
    ASSERT_TRUE(M.LoadThemeFile(TESSARO_SC_THEME_FILE));
    // Once a file is loaded, an unknown key reads -1, unlike the 0 returned before any load.
    EXPECT_EQ(M.GetInteger(0), -1);  // no such key: no entry
}

// A theme removed from its form: the skinned controls pointing at it fall back.
TEST(ThemeFile, RemovingTheThemeRevertsItsControls) {
    TForm* F = new TForm(Application);
    auto* Theme = new TscFileTheme(F);
    Theme->SetName("Theme");
    auto* Skin = new TscForm(F);
    Skin->SetParent(F);
    // The theme is attached before the style is switched to FromThemeFile, so the skin has a
    // source for the new look.
    Skin->SetFileTheme(Theme);
    Skin->SetUIStyle(FromThemeFile);
    Theme->SetThemeFile(TESSARO_SC_THEME_FILE);
    EXPECT_EQ(Skin->FileTheme(), Theme);
    // Freeing the theme clears the skin's reference and drops its style back to DeepBlue.
    Theme->Free();
    EXPECT_EQ(Skin->FileTheme(), nullptr);
    EXPECT_EQ(Skin->UIStyle(), DeepBlue);
    F->Free();
}

}  // namespace
