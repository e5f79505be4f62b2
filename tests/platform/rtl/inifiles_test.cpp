#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/rtl/inifiles.h"
#include "rtl_test_util.h"
#include "small_file_system.h"

namespace {

void WriteFile(const std::string& Name, const std::string& Data) {
    std::ofstream f(Name, std::ios::binary);
    f << Data;
}

std::string ReadFile(const std::string& Name) {
    std::ifstream f(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> Items(const TStrings& L) {
    std::vector<std::string> r;
    for (int i = 0; i < L.Count(); ++i) r.push_back(L[i]);
    return r;
}

// The same hand-written file with either line end.
std::string Sample(const std::string& Eol) {
    const char* lines[] = {
        "; options written by hand",
        "[QZOptions]",
        "Quality = 6400",
        "  TempDir=  /tmp/dvd work/  ",
        "DVDLabel=\"  My Disc  \"",
        "Single='it''s'",
        "Mismatched=\"abc'",
        "quality=1",
        ";Commented=1",
        "NoEquals",
        "Empty=",
        "Hex=$10",
        "Bad=abc",
        "Two=2",
        "",
        "[ Other Section ]",
        "Key=other",
        "[qzoptions]",
        "Later=from second block",
    };
    std::string s;
    for (const char* l : lines) s += std::string(l) + Eol;
    return s;
}

class IniFileTest : public testing::TestWithParam<const char*> {
protected:
    TempFolder tmp;
    std::string Name() const { return tmp.Path + "options été.ini"; }
};

TEST_P(IniFileTest, ReadsHandWrittenFiles) {
    WriteFile(Name(), Sample(GetParam()));
    struct Case {
        const char* section;
        const char* key;
        const char* want;
    };
    const Case cases[] = {
        {"QZOptions", "Quality", "6400"},            // blanks around '='; first duplicate wins
        {"qzoptions", "QUALITY", "6400"},            // case-blind
        {"QZOptions", "TempDir", "/tmp/dvd work/"},  // blanks around names and values dropped
        {"QZOptions", "DVDLabel", "  My Disc  "},    // quotes removed, inside kept
        {"QZOptions", "Single", "it''s"},
        {"QZOptions", "Mismatched", "\"abc'"},
        {"QZOptions", "Commented", "dflt"},          // comment line
        {"QZOptions", ";Commented", "dflt"},
        {"QZOptions", "NoEquals", "dflt"},
        {"QZOptions", "Empty", ""},
        {"QZOptions", "Key", "dflt"},                // belongs to another section
        {"Other Section", "key", "other"},
        {"QZOptions", "Later", "from second block"},
        {"Missing", "Quality", "dflt"},
    };
    TIniFile ini(Name());
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.want) << c.section << "/" << c.key;

    EXPECT_EQ(ini.ReadInteger("QZOptions", "Quality", 0), 6400);
    EXPECT_EQ(ini.ReadInteger("QZOptions", "Hex", 0), 16);
    EXPECT_EQ(ini.ReadInteger("QZOptions", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("QZOptions", "Empty", 7), 7);
    EXPECT_TRUE(ini.ReadBool("QZOptions", "Two", false));
    EXPECT_FALSE(ini.ReadBool("QZOptions", "Bad", false));
    EXPECT_TRUE(ini.ReadBool("QZOptions", "Bad", true));
    EXPECT_TRUE(ini.ReadBool("QZOptions", "Missing", true));
    EXPECT_TRUE(ini.SectionExists("other section"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
    EXPECT_TRUE(ini.ValueExists("QZOptions", "empty"));
    EXPECT_FALSE(ini.ValueExists("QZOptions", "NoEquals"));

    TStringList keys;
    ini.ReadSection("QZOPTIONS", keys);
    EXPECT_EQ(Items(keys), (std::vector<std::string>{"Quality", "TempDir", "DVDLabel", "Single", "Mismatched", "Empty",
                                                      "Hex", "Bad", "Two", "Later"}));
    TStringList values;
    ini.ReadSectionValues("Other Section", values);
    EXPECT_EQ(Items(values), (std::vector<std::string>{"Key=other"}));
    ini.ReadSectionValues("QZOptions", values);
    EXPECT_EQ(values.Values("Quality"), "6400");
    EXPECT_EQ(values.Values("TempDir"), "/tmp/dvd work/");
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(Items(sections), (std::vector<std::string>{"QZOptions", "Other Section"}));
}

TEST_P(IniFileTest, AWriteThatChangesNoTextLeavesTheFileAlone) {
    // The program writes a value back at every start: a file that would get
    // the same bytes is not truncated and written again. With LF line ends
    // the bytes do change (lines are written with CR LF), so that file is.
    const std::string original = Sample(GetParam());
    WriteFile(Name(), original);
    const timespec Old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Name().c_str(), Old, 0), 0);
    TIniFile ini(Name());
    ini.WriteString("QZOptions", "Two", "2");  // the line as it stands
    struct stat St {};
    ASSERT_EQ(stat(Name().c_str(), &St), 0);
    const bool Crlf = std::string(GetParam()) == "\r\n";
    EXPECT_EQ(St.st_mtim.tv_sec == 1000000000, Crlf);
    EXPECT_EQ(ReadFile(Name()), Sample("\r\n"));
    // A changed value is written.
    ini.WriteString("QZOptions", "Two", "3");
    EXPECT_EQ(TIniFile(Name()).ReadInteger("QZOptions", "Two", 0), 3);
}

TEST_P(IniFileTest, WritesKeepOtherLinesAndReachTheFileAtOnce) {
    const std::string original = Sample(GetParam());
    WriteFile(Name(), original);
    TIniFile ini(Name());
    ini.WriteString("qzoptions", "QUALITY", "8000");  // replaces the first of the duplicates
    ini.WriteString("QZOptions", "NewKey", "new value");
    ini.WriteInteger("Other Section", "Number", -5);
    ini.WriteBool("Fresh", "Flag", true);
    ini.WriteBool("Fresh", "Off", false);

    // Another reader sees every write without any flush.
    std::string expected = Sample("\r\n");
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t p = expected.find(from);
        ASSERT_NE(p, std::string::npos) << from;
        expected.replace(p, from.size(), to);
    };
    replace("Quality = 6400\r\n", "QUALITY=8000\r\n");
    replace("Two=2\r\n", "Two=2\r\nNewKey=new value\r\n");
    replace("Key=other\r\n", "Key=other\r\nNumber=-5\r\n");
    expected += "\r\n[Fresh]\r\nFlag=1\r\nOff=0\r\n";
    EXPECT_EQ(ReadFile(Name()), expected);

    TIniFile again(Name());
    EXPECT_EQ(again.ReadInteger("QZOptions", "Quality", 0), 8000);
    EXPECT_EQ(again.ReadString("QZOptions", "Newkey", ""), "new value");
    EXPECT_TRUE(again.ReadBool("fresh", "flag", false));

    again.DeleteKey("QZOptions", "quality");  // every copy goes
    EXPECT_EQ(again.ReadString("QZOptions", "Quality", "gone"), "gone");
    again.EraseSection("QZOPTIONS");  // both blocks
    EXPECT_FALSE(again.SectionExists("QZOptions"));
    EXPECT_EQ(again.ReadString("Other Section", "Key", ""), "other");
    EXPECT_NE(ReadFile(Name()).find("; options written by hand\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, IniFileTest, testing::Values("\r\n", "\n"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param) == "\n" ? "LF" : "CRLF";
                         });

TEST(IniFile, MissingFileGivesDefaultsAndIsCreatedOnWrite) {
    TempFolder tmp;
    const std::string name = tmp.Path + "config.ini";
    TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("VideoAPP_Form", "LanguageFile", "English.ini"), "English.ini");
    EXPECT_EQ(ini.ReadInteger("S", "K", 42), 42);
    TStringList l;
    l.Add("stale");
    ini.ReadSection("S", l);
    EXPECT_EQ(l.Count(), 0);
    ini.EraseSection("S");
    ini.DeleteKey("S", "K");
    EXPECT_FALSE(FileExists(name));  // nothing to change, nothing written
    ini.WriteString("VideoAPP_Form", "AppTitle", "Tessaro");
    EXPECT_EQ(ReadFile(name), "[VideoAPP_Form]\r\nAppTitle=Tessaro\r\n");
}

TEST(IniFile, RefusedWriteRaisesWithTheFileName) {
    TempFolder tmp;
    // A regular file standing where a folder should be refuses even root.
    WriteFile(tmp.Path + "notafolder", "x");
    ForceDirectories(tmp.Path + "adir");
    const struct {
        std::string name;
        const char* reason;
    } cases[] = {
        {tmp.Path + "notafolder/options.ini", "Not a directory"},
        {tmp.Path + "missing folder/options.ini", "No such file or directory"},
        {tmp.Path + "adir", "Is a directory"},
    };
    for (const auto& [name, reason] : cases) {
        TIniFile ini(name);
        EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
        try {
            ini.WriteString("S", "K", "v");
            ADD_FAILURE() << "write succeeded: " << name;
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message, "Unable to write to " + name + ": " + reason);
        }
        TMemIniFile mem(name);
        mem.WriteString("S", "K", "v");
        EXPECT_THROW(mem.UpdateFile(), EIniFileException);
    }
    EXPECT_FALSE(DirectoryExists(tmp.Path + "missing folder"));  // the folder is not made
}

TEST(MemIniFile, EditsInMemoryAndWritesOnUpdate) {
    TempFolder tmp;
    const std::string name = tmp.Path + "English.ini";
    WriteFile(name, "[Quillmake]\nLanguageName = English\n; keep me\nIDS_A=Text#13two\n[QZAPP_Filters]\nVideo=*.avi;*.mpg\n");
    TMemIniFile mem(name);
    EXPECT_EQ(mem.ReadString("quillmake", "languagename", ""), "English");
    mem.WriteString("Quillmake", "IDS_A", "changed");
    mem.WriteString("Quillmake", "IDS_B", "added");
    EXPECT_EQ(mem.ReadString("Quillmake", "IDS_B", ""), "added");
    EXPECT_EQ(TIniFile(name).ReadString("Quillmake", "IDS_A", ""), "Text#13two");  // not yet on disk
    TStringList filters;
    mem.ReadSectionValues("QZAPP_Filters", filters);
    EXPECT_EQ(Items(filters), (std::vector<std::string>{"Video=*.avi;*.mpg"}));
    mem.UpdateFile();
    EXPECT_EQ(ReadFile(name),
              "[Quillmake]\r\nLanguageName = English\r\n; keep me\r\nIDS_A=changed\r\nIDS_B=added\r\n"
              "[QZAPP_Filters]\r\nVideo=*.avi;*.mpg\r\n");

    const std::string other = tmp.Path + "German.ini";
    WriteFile(other, "[Quillmake]\r\nLanguageName=Deutsch\r\n");
    mem.Rename(other, true);
    EXPECT_EQ(mem.FileName(), other);
    EXPECT_EQ(mem.ReadString("Quillmake", "LanguageName", ""), "Deutsch");
    mem.Clear();
    EXPECT_EQ(mem.ReadString("Quillmake", "LanguageName", "none"), "none");
}

}  // namespace

namespace {

// Every value reads back as it was written, through either class, and a value
// the reader takes as it stands is written as it stands.
TEST(IniFile, ValuesReadBackAsWritten) {
    TempFolder tmp;
    const struct {
        std::string Value;
        std::string Line;  // as it stands in the file
    } cases[] = {
        {"/home/me/Videos/", "K=/home/me/Videos/"},
        {"a \"quoted\" word", "K=a \"quoted\" word"},
        {"C:\\path\\new", "K=C:\\path\\new"},
        {"", "K="},
        {"/tmp/two\nlines/", "K=\"/tmp/two\\nlines/\""},
        {"/tmp/a\r\nTempDir=/etc/", "K=\"/tmp/a\\r\\nTempDir=/etc/\""},
        {"  My Disc  ", "K=\"  My Disc  \""},
        {"\tTab", "K=\"\tTab\""},
        {"\"in quotes\"", "K=\"\"in quotes\"\""},
        {"'single'", "K=\"'single'\""},
        {"\"back\\slash\\n\"", "K=\"\"back\\\\slash\\\\n\"\""},
        {"x\n", "K=\"x\\n\""},
        {"caf\xE9 \xFF\xFE", "K=caf\xE9 \xFF\xFE"},
        {" caf\xE9\n", "K=\" caf\xE9\\n\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        const std::string name = tmp.Path + "options.ini";
        DeleteFile(name);
        {
            TIniFile ini(name);
            ini.WriteString("S", "K", c.Value);
            ini.WriteString("S", "After", "next");
            EXPECT_EQ(ini.ReadString("S", "K", "<none>"), c.Value);
            EXPECT_EQ(ini.ReadString("S", "After", "<none>"), "next");  // no line of its own was split off
        }
        EXPECT_EQ(ReadFile(name), "[S]\r\n" + c.Line + "\r\nAfter=next\r\n");
        TMemIniFile mem(name);
        EXPECT_EQ(mem.ReadString("S", "K", "<none>"), c.Value);
        mem.WriteString("S", "K2", c.Value);
        mem.UpdateFile();
        EXPECT_EQ(TIniFile(name).ReadString("S", "K2", "<none>"), c.Value);
        TStringList keys;
        mem.ReadSection("S", keys);
        EXPECT_EQ(Items(keys), (std::vector<std::string>{"K", "After", "K2"}));
    }
}

// A write goes whole into place: the file keeps its permissions, a link keeps
// leading to it, and no other file is left beside it.
TEST(IniFile, AWriteReplacesTheFileWhole) {
    TempFolder tmp;
    const std::string name = tmp.Path + "real.ini", link = tmp.Path + "link.ini";
    WriteFile(name, "[S]\r\nK=old\r\n");
    ASSERT_EQ(::chmod(name.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(name.c_str(), link.c_str()), 0);
    TIniFile(link).WriteString("S", "K", "new");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(name), "[S]\r\nK=new\r\n");
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

}  // namespace

namespace {

// How a settings file stands before a write, and what the write must do to it.
struct KeptFileCase {
    const char* Name;
    mode_t Mode;       // of the file the name leads to
    bool Link;         // the name is a link to it
    bool Absent;       // the file the name leads to is not there
    uid_t Owner;       // 0: the file is this user's own
    bool FolderShut;   // the user may not write the folder: it takes no new file
    const char* Refused;  // the reason a refusal gives after the name ({folder}: the folder's path); null: written
};

// What Act gives, run in a child process that cannot override file and
// folder modes (root without CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and
// CAP_FOWNER): a folder of mode 0555 then takes no new file from root either.
std::string WithoutModeOverride(const std::function<std::string()>& Act) {
    int Fds[2];
    if (pipe(Fds) != 0) return "<no pipe>";
    const pid_t Pid = fork();
    if (Pid < 0) return "<no child>";
    if (Pid == 0) {
        close(Fds[0]);
        __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct Caps[2]{};
        std::string Out;
        if (syscall(SYS_capget, &Header, Caps) != 0) {
            Out = "<capget failed>";
        } else {
            for (const unsigned Cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
                Caps[0].effective &= ~(1u << Cap);
                Caps[0].permitted &= ~(1u << Cap);
                Caps[0].inheritable &= ~(1u << Cap);
            }
            Out = syscall(SYS_capset, &Header, Caps) != 0 ? "<capset failed>" : Act();
        }
        const bool Written = write(Fds[1], Out.data(), Out.size()) == static_cast<ssize_t>(Out.size());
        _exit(Written ? 0 : 1);
    }
    close(Fds[1]);
    std::string Got;
    char Buf[512];
    for (ssize_t N; (N = read(Fds[0], Buf, sizeof Buf)) != 0;) {
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) break;
        Got.append(Buf, static_cast<size_t>(N));
    }
    close(Fds[0]);
    int Status = 0;
    while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? Got : "<the child failed>";
}

// The refusal a write of the value gives ("" when written).
std::string WriteRefusal(const std::string& Name, const std::string& Value) {
    try {
        TIniFile(Name).WriteString("S", "K", Value);
    } catch (const EIniFileException& E) {
        return E.Message;
    }
    return "";
}

}  // namespace

// A file the user keeps is kept: read-only means read-only even where the
// folder would allow a replace, a write through a link changes the file it
// leads to, a link that leads nowhere stays as it is, and another user's file
// stays theirs. In a folder that takes no new file, a file the user may write
// is written in place; one that is not there cannot be, and the refusal says
// the folder is why.
TEST(IniFile, AWriteKeepsWhatTheUserKeeps) {
    const uid_t Other = 4321;
    const KeptFileCase Cases[] = {
        {"read-only", 0444, false, false, 0, false, "Permission denied"},
        {"read-only for the owner only", 0400, false, false, 0, false, "Permission denied"},
        {"read-only through a link", 0444, true, false, 0, false, "Permission denied"},
        {"through a link", 0640, true, false, 0, false, nullptr},
        {"dangling link", 0644, true, true, 0, false, "the link leads to real.ini: No such file or directory"},
        {"another user's", 0644, false, false, Other, false, nullptr},
        {"another user's through a link", 0604, true, false, Other, false, nullptr},
        {"in a folder the user may not write", 0640, false, false, 0, true, nullptr},
        {"through a link, in a folder the user may not write", 0644, true, false, 0, true, nullptr},
        {"read-only, in a folder the user may not write", 0444, false, false, 0, true, "Permission denied"},
        {"not there, in a folder the user may not write", 0644, false, true, 0, true,
         "the folder {folder} does not allow new files: Permission denied"},
    };
    for (const KeptFileCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.Owner && geteuid() != 0) {
            std::printf("skipped \"%s\": only root can give a file to another user\n", C.Name);
            continue;
        }
        TempFolder tmp;
        const std::string Real = tmp.Path + "real.ini", Name = C.Link ? tmp.Path + "link.ini" : Real;
        const std::string Old = "[S]\r\nK=old\r\n";
        if (!C.Absent) {
            WriteFile(Real, Old);
            if (C.Owner) {
                ASSERT_EQ(::chown(Real.c_str(), C.Owner, C.Owner), 0);
            }
            ASSERT_EQ(::chmod(Real.c_str(), C.Mode), 0);
        }
        if (C.Link) {
            ASSERT_EQ(::symlink("real.ini", Name.c_str()), 0);
        }
        std::string Error;
        if (C.FolderShut) {
            ASSERT_EQ(::chmod(tmp.Path.c_str(), 0555), 0);
            Error = WithoutModeOverride([&] { return WriteRefusal(Name, "new"); });
            ASSERT_EQ(::chmod(tmp.Path.c_str(), 0755), 0);
        } else {
            Error = WriteRefusal(Name, "new");
        }
        std::string Refused = C.Refused ? C.Refused : "";
        if (const size_t At = Refused.find("{folder}"); At != std::string::npos) Refused.replace(At, 8, tmp.Path);
        EXPECT_EQ(Error, C.Refused ? "Unable to write to " + Name + ": " + Refused : "");
        struct stat St {};
        if (C.Link) {
            ASSERT_EQ(::lstat(Name.c_str(), &St), 0);
            EXPECT_TRUE(S_ISLNK(St.st_mode)) << "the link was replaced by a file";
        }
        if (C.Absent) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Real))) << "a file was made for the link";
        } else {
            EXPECT_EQ(ReadFile(Real), C.Refused ? Old : "[S]\r\nK=new\r\n");
            ASSERT_EQ(::stat(Real.c_str(), &St), 0);
            EXPECT_EQ(St.st_mode & 07777, C.Mode);
            EXPECT_EQ(St.st_uid, C.Owner ? C.Owner : geteuid());
            EXPECT_EQ(St.st_gid, C.Owner ? C.Owner : getegid());
        }
        int Entries = 0;
        for (const auto& E : std::filesystem::directory_iterator(tmp.Path)) {
            (void)E;
            ++Entries;
        }
        EXPECT_EQ(Entries, (C.Link ? 1 : 0) + (C.Absent ? 0 : 1)) << "a file was left beside it";
    }
}

// Written in place, a file keeps its old bytes when the disk has no room for
// the new ones, and the refusal says why.
TEST(IniFile, AFileWrittenInPlaceKeepsItsOldBytesWhenTheDiskIsFull) {
    TempFolder tmp;
    ForceDirectories(tmp.Path + "small");
    TSmallFileSystem Small(tmp.Path + "small", 64);
    if (!Small.Mounted()) GTEST_SKIP() << "this system lets no user mount a file system in a namespace of its own";
    const std::string Folder = Small.Path() + "/", Name = Folder + "options.ini", Old = "[S]\r\nK=old\r\n";
    WriteFile(Name, Old);
    {
        std::ofstream Filler(Folder + "filler", std::ios::binary);
        const std::string Block(4096, 'x');
        while (Filler.write(Block.data(), static_cast<std::streamsize>(Block.size())) && Filler.flush()) {}
    }
    ASSERT_EQ(::chmod(Folder.c_str(), 0555), 0);
    const std::string Error = WithoutModeOverride([&] { return WriteRefusal(Name, std::string(16 * 1024, 'v')); });
    ASSERT_EQ(::chmod(Folder.c_str(), 0755), 0);
    EXPECT_EQ(Error, "Unable to write to " + Name + ": " + std::strerror(ENOSPC));
    EXPECT_EQ(ReadFile(Name), Old);
}
