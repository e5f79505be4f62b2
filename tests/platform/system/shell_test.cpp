// Shell services: special folders from XDG settings, temporary names, version,
// opening documents through xdg-open, recursive delete, drops, volumes, modules.
#include <gtest/gtest.h>

#include <sched.h>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/module.h"
#include "platform/system/shell.h"
#include "sys_test_util.h"

using namespace systest;

namespace {

// Path of the test tool; when it runs under the name xdg-open it writes each argument as "[arg]"
// to the file named by SYS_OPENER_LOG.
const std::string kTool = SYS_TESTTOOL;

// gtest builds a fresh fixture for every test, so each test gets its own Env and Tmp.
class Shell : public ::testing::Test {
protected:
    // Names every environment variable the tests below set or unset, including PATH and
    // SYS_OPENER_LOG for the fake opener.
    TEnvGuard Env{{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_VIDEOS_DIR",
                   "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR", "XDG_MUSIC_DIR", "XDG_PICTURES_DIR", "TMPDIR", "PATH",
                   "SYS_OPENER_LOG"}};
    // Tmp.Path ends in a slash: names are appended to it directly, and the temporary-folder test
    // strips that last character to get a TMPDIR without it.
    TTempDir Tmp;
};

TEST_F(Shell, SpecialFoldersFollowXdgSettingsAndDefaults) {
    const std::string home = Tmp.Path + "home";
    const std::string cfg = Tmp.Path + "cfg";
    ::mkdir(cfg.c_str(), 0755);
    // Three kinds of entry: a $HOME-relative one that is expanded, an absolute one whose trailing
    // slash is dropped, and a relative one that is ignored, so Music falls back to its default.
    WriteText(cfg + "/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                       "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
                                       "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
                                       "XDG_MUSIC_DIR=\"relative/ignored\"\n");
    // Set is applied in order before each query; an Expected that is empty means the folder has no
    // path.
    struct TCase {
        std::vector<std::pair<const char*, std::string>> Set;  // empty value: unset
        int Csidl;
        std::string Expected;
    };
    // All cases share one process environment, so each case starts from bare: HOME is set and
    // every XDG variable is unset, which undoes whatever the previous case set.
    const std::vector<std::pair<const char*, std::string>> bare = {
        {"HOME", home}, {"XDG_DATA_HOME", ""}, {"XDG_CONFIG_HOME", ""}, {"XDG_CACHE_HOME", ""},
        {"XDG_VIDEOS_DIR", ""}, {"XDG_DOCUMENTS_DIR", ""}, {"XDG_DESKTOP_DIR", ""}, {"XDG_MUSIC_DIR", ""}};
    // Extra settings come after bare's unsets, so they win in the loop; with({{"XDG_DATA_HOME",
    // "/data/share/"}}) first unsets the variable and then sets it.
    auto with = [&](std::vector<std::pair<const char*, std::string>> extra) {
        auto all = bare;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // "/data/share/" comes back as "/data/share"; a relative XDG_DATA_HOME falls back to the
    // default; an XDG_VIDEOS_DIR variable beats the user-dirs file ("/env/wins"); CSIDL_DRIVES and
    // the unknown 0x7F give no path.
    const TCase cases[] = {
        // Defaults.
        {bare, CSIDL_APPDATA, home + "/.local/share"},
        {bare, CSIDL_LOCAL_APPDATA, home + "/.local/share"},
        {bare, CSIDL_PERSONAL, home + "/Documents"},
        {bare, CSIDL_DESKTOPDIRECTORY, home + "/Desktop"},
        {bare, CSIDL_MYVIDEO, home + "/Videos"},
        {bare, CSIDL_MYMUSIC, home + "/Music"},
        {bare, CSIDL_PROFILE, home},
        {bare, CSIDL_INTERNET_CACHE, home + "/.cache"},
        // Variables set.
        {with({{"XDG_DATA_HOME", "/data/share/"}}), CSIDL_APPDATA, "/data/share"},
        {with({{"XDG_DATA_HOME", "not/absolute"}}), CSIDL_APPDATA, home + "/.local/share"},
        {with({{"XDG_CACHE_HOME", "/c"}}), CSIDL_INTERNET_CACHE, "/c"},
        {with({{"XDG_VIDEOS_DIR", "/media/v"}}), CSIDL_MYVIDEO, "/media/v"},
        {with({{"XDG_DESKTOP_DIR", "/d/top"}}), CSIDL_DESKTOP, "/d/top"},
        // The user-dirs file.
        {with({{"XDG_CONFIG_HOME", cfg}}), CSIDL_MYVIDEO, home + "/Filme"},
        {with({{"XDG_CONFIG_HOME", cfg}}), CSIDL_PERSONAL, "/srv/docs"},
        {with({{"XDG_CONFIG_HOME", cfg}}), CSIDL_MYMUSIC, home + "/Music"},
        {with({{"XDG_CONFIG_HOME", cfg}, {"XDG_VIDEOS_DIR", "/env/wins"}}), CSIDL_MYVIDEO, "/env/wins"},
        // No path.
        {bare, CSIDL_DRIVES, ""},
        {bare, 0x7F, ""},
    };
    for (const auto& c : cases) {
        for (const auto& [name, value] : c.Set) {
            if (value.empty())
                ::unsetenv(name);
            else
                ::setenv(name, value.c_str(), 1);
        }
        // The string form and the A call are checked against the same Expected; the folder number
        // tags any failure.
        EXPECT_EQ(SpecialFolderPath(c.Csidl), c.Expected) << c.Csidl;
        char buf[MAX_PATH] = {};
        BOOL ok = SHGetSpecialFolderPathA(nullptr, buf, c.Csidl, FALSE);
        // With fCreate FALSE nothing is made; success must match exactly the cases that have a
        // path.
        EXPECT_EQ(ok != FALSE, !c.Expected.empty()) << c.Csidl;
        if (ok) {
            EXPECT_EQ(std::string(buf), c.Expected);
        }
    }
}

TEST_F(Shell, FoldersAreMadeWhenAsked) {
    ::setenv("HOME", (Tmp.Path + "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Tmp.Path + "data/deep").c_str(), 1);
    char buf[MAX_PATH];
    // S_FALSE means the folder is known but does not exist, and the call does not make it.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, buf), S_FALSE);  // known, not there
    EXPECT_FALSE(IsFolder(Tmp.Path + "data/deep"));
    // CSIDL_FLAG_CREATE makes deep together with its missing parent data, then answers S_OK.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, buf), S_OK);
    EXPECT_EQ(std::string(buf), Tmp.Path + "data/deep");
    EXPECT_TRUE(IsFolder(Tmp.Path + "data/deep"));
    // fCreate TRUE makes the default Videos folder, even though HOME itself did not exist before.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, buf, CSIDL_MYVIDEO, TRUE));
    EXPECT_TRUE(IsFolder(Tmp.Path + "home/Videos"));
    // A folder without a path is E_INVALIDARG, not S_FALSE.
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_DRIVES, nullptr, 0, buf), E_INVALIDARG);
    // A folder that cannot be made.
    WriteText(Tmp.Path + "file", "x");
    ::setenv("XDG_DATA_HOME", (Tmp.Path + "file/sub").c_str(), 1);
    // The path lies under a regular file, so it cannot be made and the call fails.
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, buf, CSIDL_APPDATA, TRUE));
}

TEST_F(Shell, TemporaryFolderAndNames) {
    char buf[MAX_PATH];
    ::setenv("TMPDIR", Tmp.Path.substr(0, Tmp.Path.size() - 1).c_str(), 1);
    DWORD n = GetTempPathA(sizeof buf, buf);
    EXPECT_EQ(std::string(buf), Tmp.Path);
    // The count leaves out the terminating null.
    EXPECT_EQ(n, Tmp.Path.size());
    // A buffer that is too small gets the size needed, including the null: for "/tmp/x/" (7
    // characters) that is 8.
    EXPECT_EQ(GetTempPathA(3, buf), Tmp.Path.size() + 1);  // the size needed
    ::unsetenv("TMPDIR");
    GetTempPathA(sizeof buf, buf);
    // With TMPDIR unset the answer is "/tmp/".
    EXPECT_EQ(std::string(buf), "/tmp/");

    char a[MAX_PATH], b[MAX_PATH];
    // uUnique 0 lets the call pick the number and create the file, so two calls give two different
    // files that both exist.
    UINT ua = GetTempFileNameA(Tmp.Path.c_str(), "IMGxx", 0, a);
    UINT ub = GetTempFileNameA(Tmp.Path.c_str(), "IMGxx", 0, b);
    ASSERT_NE(ua, 0u);
    ASSERT_NE(ub, 0u);
    EXPECT_NE(std::string(a), std::string(b));
    EXPECT_TRUE(Exists(a));
    EXPECT_TRUE(Exists(b));
    // Only the first three prefix letters are expected at the start of the file name.
    EXPECT_EQ(std::string(a).rfind(Tmp.Path + "IMG", 0), 0u);
    // Only the low 16 bits of 0x51234 are used: 0x1234, written in hex as "ab1234.tmp". A number
    // given by the caller creates no file.
    EXPECT_EQ(GetTempFileNameA(Tmp.Path.c_str(), "ab", 0x51234, a), 0x1234u);
    EXPECT_EQ(std::string(a), Tmp.Path + "ab1234.tmp");
    EXPECT_FALSE(Exists(a));
    // A folder that does not exist yields 0.
    EXPECT_EQ(GetTempFileNameA((Tmp.Path + "missing").c_str(), "x", 0, a), 0u);
}

TEST_F(Shell, VersionIsAnNtSystemNewerThanXp) {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
    // Newer than 5.1: either a major above 5, or 5 with a minor above 1.
    EXPECT_TRUE(v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion > 1));
    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    // The extended structure's size is accepted through the plain pointer type.
    EXPECT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
    v.dwOSVersionInfoSize = 12;
    // Size 12 matches neither structure, so the call refuses it.
    EXPECT_FALSE(GetVersionExA(&v));
    // The low byte of GetVersion() is compared with the major version from the first call.
    EXPECT_EQ(GetVersion() & 0xFF, v.dwMajorVersion);
}

TEST_F(Shell, ShellExecuteOpensThroughXdgOpenWithoutAShell) {
    std::string bin = Tmp.Path + "bin/";
    ::mkdir(bin.c_str(), 0755);
    // PATH holds only bin, so the only xdg-open that can be found is the test tool placed there.
    MakeFakeOpener(bin, kTool);
    ::setenv("PATH", bin.c_str(), 1);
    std::string log = Tmp.Path + "opener.log";
    ::setenv("SYS_OPENER_LOG", log.c_str(), 1);
    // The name holds $(...), backquotes, % and non-ASCII letters. It must arrive as a single
    // argument, and no "pwned" file may appear, which shows that no shell parsed it.
    std::string doc = Tmp.Path + "my $(touch pwned) `x` 100% Grüße.mpg";
    WriteText(doc, "video");
    struct TCase {
        std::string File;
        const char* Dir;
        std::string Logged;
    };
    // The cases are an absolute path, a relative name resolved against Dir to the same full path,
    // a URL passed on unchanged, and a folder.
    const TCase cases[] = {
        {doc, nullptr, "[" + doc + "]\n"},
        {"my $(touch pwned) `x` 100% Grüße.mpg", Tmp.Path.c_str(), "[" + doc + "]\n"},
        {"https://example.org/a?b=c&d=$(x)", nullptr, "[https://example.org/a?b=c&d=$(x)]\n"},
        {Tmp.Path, nullptr, "[" + Tmp.Path + "]\n"},  // a folder
    };
    for (const auto& c : cases) {
        ::unlink(log.c_str());
        HINSTANCE r = ShellExecuteA(nullptr, "open", c.File.c_str(), nullptr, c.Dir, 1);
        // Results above 32 mean success.
        EXPECT_GT(reinterpret_cast<intptr_t>(r), 32) << c.File;
        EXPECT_EQ(WaitForText(log), c.Logged) << c.File;
    }
    EXPECT_FALSE(Exists(Tmp.Path + "pwned"));
    // Missing file, unknown verb, no opener installed.
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, nullptr, (Tmp.Path + "none").c_str(), nullptr,
                                                       nullptr, 1)),
              SE_ERR_FNF);
    // The opener is used only for "open"; any other verb is SE_ERR_NOASSOC.
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "print", doc.c_str(), nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);
    ::setenv("PATH", (Tmp.Path + "empty").c_str(), 1);
    // PATH now holds no xdg-open, so even "open" finds no association.
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", doc.c_str(), nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));
}

TEST_F(Shell, ShellExecuteStartsAProgramWithItsParameters) {
    std::string log = Tmp.Path + "run.log";
    // The test tool named xdg-open writes its arguments, whatever folder it is in.
    std::string prog = Tmp.Path + "xdg-open";
    MakeFakeOpener(Tmp.Path, kTool);
    ::setenv("SYS_OPENER_LOG", log.c_str(), 1);
    // The parameters are split by their quotes into "a b" and "$HOME;x", and both $HOME and ; stay
    // literal.
    HINSTANCE r = ShellExecuteA(nullptr, "open", prog.c_str(), "\"a b\" $HOME;x", nullptr, 1);
    EXPECT_GT(reinterpret_cast<intptr_t>(r), 32);
    EXPECT_EQ(WaitForText(log), "[a b]\n[$HOME;x]\n");
}

TEST_F(Shell, RecursiveDeleteRemovesTreesButNeverFollowsLinks) {
    std::string outside = Tmp.Path + "outside/";
    ::mkdir(outside.c_str(), 0755);
    WriteText(outside + "keep.txt", "keep");
    std::string tree = Tmp.Path + "VIDEO_TS";
    ::mkdir(tree.c_str(), 0755);
    ::mkdir((tree + "/sub").c_str(), 0755);
    ::mkdir((tree + "/sub/deeper").c_str(), 0755);
    WriteText(tree + "/VTS_01_1.VOB", "v");
    WriteText(tree + "/sub/deeper/x", "x");
    // A read-only file must still be removed with its tree.
    WriteText(tree + "/ro", "r");
    ::chmod((tree + "/ro").c_str(), 0444);
    // The link points outside the tree; removing the tree removes the link, and keep.txt must
    // survive.
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/link").c_str()), 0);
    WriteText(Tmp.Path + "a.tmp", "");
    WriteText(Tmp.Path + "b.tmp", "");
    WriteText(Tmp.Path + "c.keep", "");

    // pFrom is a list of names, each ending in a null, with one more null ending the list; the
    // std::string keeps those embedded nulls. The *.tmp pattern removes a.tmp and b.tmp but not
    // c.keep.
    std::string from = tree + '\0' + Tmp.Path + "*.tmp" + '\0' + '\0';
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // These flags turn off every confirmation and progress dialog.
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    EXPECT_EQ(SHFileOperationA(&op), 0);
    EXPECT_FALSE(Exists(tree));
    EXPECT_FALSE(Exists(Tmp.Path + "a.tmp"));
    EXPECT_FALSE(Exists(Tmp.Path + "b.tmp"));
    EXPECT_TRUE(Exists(Tmp.Path + "c.keep"));
    EXPECT_EQ(ReadText(outside + "keep.txt"), "keep");

    std::string missing = Tmp.Path + "nothing" + '\0' + '\0';
    op.pFrom = missing.c_str();
    // A name that matches nothing is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(SHFileOperationA(&op), ERROR_FILE_NOT_FOUND);
    op.wFunc = FO_COPY;
    // A copy with the same list is refused as ERROR_NOT_SUPPORTED.
    EXPECT_EQ(SHFileOperationA(&op), ERROR_NOT_SUPPORTED);
}

TEST_F(Shell, DroppedFileNamesAreReadBack) {
    // The last not UTF-8 (Latin-1): its bytes come back from a wide list too.
    const std::vector<std::string> names = {"/v/a b.mpg", "/v/Grüße.avi", "/v/$(x).mkv", "/v/caf\xE9.avi"};
    const UINT count = static_cast<UINT>(names.size());
    // Each list is built once narrow and once wide; both must give back the same bytes.
    for (bool wide : {false, true}) {
        HDROP d = CreateDropFiles(names, POINT{10, 20}, wide);
        ASSERT_NE(d, nullptr);
        // Index 0xFFFFFFFF asks for the number of files.
        EXPECT_EQ(DragQueryFileA(d, 0xFFFFFFFFu, nullptr, 0), count);
        for (UINT i = 0; i < count; ++i) {
            // A null buffer returns the name's length without its null.
            EXPECT_EQ(DragQueryFileA(d, i, nullptr, 0), names[i].size());
            char buf[256];
            EXPECT_EQ(DragQueryFileA(d, i, buf, sizeof buf), names[i].size());
            EXPECT_EQ(std::string(buf), names[i]);
        }
        char small[5];
        // A buffer of 5 takes 4 characters plus the null, so the answer is 4 and the text "/v/a".
        EXPECT_EQ(DragQueryFileA(d, 0, small, sizeof small), 4u);
        EXPECT_EQ(std::string(small), "/v/a");
        // An index equal to count is out of range and gives 0.
        EXPECT_EQ(DragQueryFileA(d, count, small, sizeof small), 0u);
        POINT pt{};
        EXPECT_TRUE(DragQueryPoint(d, &pt));
        EXPECT_EQ(pt.x, 10);
        EXPECT_EQ(pt.y, 20);
        // The drop is freed in every round, once for each list built.
        DragFinish(d);
    }
}

TEST_F(Shell, VolumeInformationOfAFolder) {
    char name[256], fs[64];
    DWORD serial = 0, maxLen = 0, flags = 0;
    ASSERT_TRUE(GetVolumeInformationA(Tmp.Path.c_str(), name, sizeof name, &serial, &maxLen, &flags, fs, sizeof fs));
    EXPECT_GT(std::string(fs).size(), 0u);
    EXPECT_GE(maxLen, 14u);
    EXPECT_TRUE(flags & FILE_CASE_SENSITIVE_SEARCH);
    EXPECT_FALSE(GetVolumeInformationA((Tmp.Path + "none").c_str(), name, sizeof name, nullptr, nullptr, nullptr,
                                       nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// In a changed root no mount outside it is listed (here not even /proc): the
// file system's type is still known, the same as the mount table names it.
TEST_F(Shell, VolumeInformationInAChangedRoot) {
    char fs[64];
    // The type seen from outside, which the child's answer is compared with.
    ASSERT_TRUE(GetVolumeInformationA(Tmp.Path.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof fs));
    // The pipe carries the type the child finds back to the parent.
    int Pipe[2];
    ASSERT_EQ(::pipe(Pipe), 0);
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        ::close(Pipe[0]);
        // Root may change its root; another user in a namespace of its own.
        if (::chroot(Tmp.Path.c_str()) != 0 && (::unshare(CLONE_NEWUSER) != 0 || ::chroot(Tmp.Path.c_str()) != 0))
            ::_exit(3);
        char inRoot[64] = "";
        // Inside the changed root, "/" is the folder Tmp.Path named from outside.
        if (!GetVolumeInformationA("/", nullptr, 0, nullptr, nullptr, nullptr, inRoot, sizeof inRoot)) ::_exit(4);
        const ssize_t Wrote = ::write(Pipe[1], inRoot, std::strlen(inRoot));
        ::_exit(Wrote == static_cast<ssize_t>(std::strlen(inRoot)) ? 0 : 5);
    }
    ::close(Pipe[1]);
    std::string InRoot;
    char Buf[64];
    // The parent closed its own write end first, so the read ends once the child exits.
    for (ssize_t N; (N = ::read(Pipe[0], Buf, sizeof Buf)) > 0;) InRoot.append(Buf, static_cast<size_t>(N));
    ::close(Pipe[0]);
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    // Exit code 3 means that neither a plain chroot nor a chroot in a new user namespace worked.
    if (WEXITSTATUS(Status) == 3) GTEST_SKIP() << "this system lets this test change no process's root";
    ASSERT_EQ(WEXITSTATUS(Status), 0) << "in the changed root the call failed (4) or its answer was lost (5)";
    // The type found inside the root must equal the one found outside.
    EXPECT_EQ(InRoot, fs) << "the file system's type in a changed root";
}

// An empty function registered as the export "Answer", so the test can check that GetProcAddress
// returns this exact address.
void Answer() {}

TEST(Modules, BuiltinModulesAndTheProgramFile) {
    EXPECT_EQ(LoadLibraryA("/x/NOSUCH.OCX"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    bool available = false;
    // The availability callback reads available by reference and is consulted at each load, so
    // setting it to true later makes the next load succeed.
    RegisterBuiltinModule("TESTMOD.DLL", {{"Answer", &Answer}}, [&] { return available; });
    EXPECT_EQ(LoadLibraryA("TESTMOD.DLL"), nullptr);  // not available on this system
    available = true;
    HMODULE m = LoadLibraryA("/some/folder\\testmod.dll");  // folder and letter case do not matter
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetProcAddress(m, "Answer"), &Answer);
    EXPECT_EQ(GetProcAddress(m, "Other"), nullptr);
    // A name the module does not export gives null and ERROR_PROC_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(m));

    char self[4096];
    // readlink writes no null, so n alone gives the length.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string path(self, static_cast<size_t>(n));
    char buf[4096];
    // The answer is the length without the null.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), path.size());
    EXPECT_EQ(std::string(buf), path);
    char small[4] = {'x', 'x', 'x', 'x'};
    // With a buffer of 3 the answer is 3 plus ERROR_INSUFFICIENT_BUFFER; small[3] keeps its 'x',
    // so nothing is written past the given size.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, 3), 3u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[3], 'x');
    // The system folder is the program's own folder: for "/opt/t/run" the answer is 6 and the text
    // "/opt/t".
    EXPECT_EQ(GetSystemDirectoryA(buf, sizeof buf), path.rfind('/'));
    EXPECT_EQ(std::string(buf), path.substr(0, path.rfind('/')));
}

}  // namespace
