// The open and save dialogs and the folder browser, driven by scripts.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cc_test_util.h"
#include "controls/golden_png.h"
#include "platform/commctl/commdlg.h"
#include "platform/commctl/shlobj_dialogs.h"
#include "platform/commctl/testhooks.h"
#include "platform/rtl/scope.h"
#include "temp_folder.h"

using namespace cctest;

namespace {

class FileDialogs : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        TestHookClearMessageBoxLog();
        Dir = Scratch.Path();
        // The names are picked so the filter "*.avi;*.mpg" keeps a.avi and b.MPG (an upper-case
        // extension still matches, per the expected listing) but drops c.txt and notes.avi.txt,
        // where only the last extension counts.
        for (const char* f : {"b.MPG", "a.avi", "c.txt", "notes.avi.txt"}) std::ofstream(Dir + "/" + f) << "x";
        std::filesystem::create_directory(Dir + "/sub");
        std::filesystem::create_directory(Dir + "/sub/deeper");
        // No expected listing holds ".hidden", so each listing also checks that dot-named entries
        // are left out.
        std::filesystem::create_directory(Dir + "/.hidden");
        std::ofstream(Dir + "/sub/inner.avi") << "x";
    }
    // The modal hook and the queued answers are global test hooks, so they are reset before the
    // base teardown; otherwise one test's script or answer would drive the next test's dialog.
    void TearDown() override {
        TestHookSetModalWindowHook(nullptr);
        TestHookClearMessageBoxAnswers();
        CtlTest::TearDown();
    }
    // The dialog's request on Dir, owned by Host, its names into File.
    OPENFILENAMEA OnDir(char* File, DWORD Size, DWORD Flags) const {
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = Host;
        ofn.lpstrFile = File;
        ofn.nMaxFile = Size;
        // The dialog gets Dir's own buffer, so the returned struct is only valid while the
        // fixture, and Dir unchanged, live.
        ofn.lpstrInitialDir = Dir.c_str();
        ofn.Flags = Flags;
        return ofn;
    }
    // Opens the dialog on Dir, several files allowed; the names it gave back
    // (one file's name alone, else the list after the folder), or false when
    // it gave none.
    bool OpenFiles(std::vector<std::string>& Names) {
        char file[4096] = {};
        OPENFILENAMEA ofn =
            OnDir(file, sizeof file, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER);
        if (!GetOpenFileNameA(&ofn)) return false;
        Names.clear();
        // After the first NUL, a further string means a multi-selection: the first string is the
        // folder and each later string is a name, up to an empty string. An empty string there
        // means one file with its full path first, so only its last part is kept.
        // "/d\0a.avi\0b.MPG\0\0" gives {a.avi, b.MPG}, and "/d/a.avi\0\0" gives {a.avi}; zeroing
        // the buffer makes the byte after a lone path read as empty.
        const char* Next = file + std::strlen(file) + 1;
        if (!*Next) Names.push_back(std::filesystem::path(file).filename().string());
        for (; *Next; Next += std::strlen(Next) + 1) Names.push_back(Next);
        return true;
    }
    // Returns every row's text in display order, which the tests compare with whole expected
    // listings.
    static std::vector<std::u16string> Items(HWND list) {
        std::vector<std::u16string> out;
        int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char16_t buf[256] = {};
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
            out.push_back(buf);
        }
        return out;
    }
    // Aims 20 pixels in from the row's left edge at the middle of its height, from the rectangle
    // LB_GETITEMRECT gives for row i.
    POINT ItemPoint(HWND list, int i) {
        RECT r;
        SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return At(list, 20, (r.top + r.bottom) / 2);
    }
    // Starting at -1 searches the whole list for a whole-text match, so "sub" does not find
    // "sub/"; gives LB_ERR when no row matches.
    static int IndexOf(HWND list, const char16_t* s) {
        return static_cast<int>(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s)));
    }
    // Screen coordinates from GetWindowRect, used to click buttons by their middle.
    POINT Centre(HWND c) {
        RECT r;
        GetWindowRect(c, &r);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Dir keeps the folder's path as a string so the pointers handed to the dialogs stay valid for
    // the whole test.
    TTempFolder Scratch{"commctl_fd"};
    std::string Dir;
};

TEST_F(FileDialogs, OpenTwoFilesOfAFolderThroughTheVideoFilter) {
    static const char kFilter[] = "Video files\0*.avi;*.mpg\0All files\0*.*\0";
    std::vector<std::u16string> shown;
    // The hook runs with the dialog once it is up; the listing is read before any step, so it
    // shows the first filter's view.
    TestHookSetModalWindowHook([&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_FD_FILES);
        shown = Items(list);
        Script({[&, list] { Click(ItemPoint(list, IndexOf(list, u"a.avi"))); },
                [&, list] {
                    // With Shift held, the click extends the selection from a.avi; b.MPG is the
                    // next row, so exactly those two files are chosen.
                    Screen->KeyDown(VK_SHIFT);
                    Click(ItemPoint(list, IndexOf(list, u"b.MPG")));
                    Screen->KeyUp(VK_SHIFT);
                },
                [&, dlg] { Click(Centre(GetDlgItem(dlg, IDOK))); }});
    });
    char file[1024] = {};
    OPENFILENAMEA ofn = OnDir(file, sizeof file,
                              OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER);
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    // Folders first ("../" to go up), then the files the filter lets through; no hidden entries.
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"../", u"sub/", u"a.avi", u"b.MPG"}));
    // A multi-selection starts with the canonical folder, and nFileOffset points just past its NUL
    // at the first name.
    std::string folder = file;
    EXPECT_EQ(folder, std::filesystem::canonical(Dir).string());
    EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
    const char* p = file + folder.size() + 1;
    EXPECT_STREQ(p, "a.avi");
    p += std::strlen(p) + 1;
    EXPECT_STREQ(p, "b.MPG");
    p += std::strlen(p) + 1;
    EXPECT_EQ(*p, 0);  // double NUL
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    // The owner was disabled while the dialog was modal and must be enabled again once it returns.
    EXPECT_TRUE(IsWindowEnabled(Host));
}

TEST_F(FileDialogs, NamesWithQuotesSelectedInTheListComeBackWhole) {
    // The name box shows a quoted list, but the files are taken from the list:
    // names holding quotes, blanks, accents and line breaks come back as they
    // are on disk.
    const std::string Quoted = "$(touch x) it's 50% \"odd\" é.avi", Plain = "plain.avi",
                      Broken = "two\nlines\r.avi";
    // Quoted holds shell syntax; the final check that no file "x" appeared shows the names never
    // went through a shell.
    for (const std::string& f : {Quoted, Plain, Broken}) std::ofstream(Dir + "/" + f) << "x";
    struct Case {
        std::vector<std::string> Select;
    } Cases[] = {{{Quoted}}, {{Quoted, Plain}}, {{Broken}}, {{Quoted, Plain, Broken}}};
    for (const auto& C : Cases) {
        // The hook captures C by reference; it is replaced in each pass and runs inside that same
        // pass's OpenFiles call, so C is still alive.
        TestHookSetModalWindowHook([&](HWND dlg) {
            HWND list = GetDlgItem(dlg, IDC_FD_FILES);
            std::vector<std::function<void()>> Steps;
            for (size_t I = 0; I < C.Select.size(); ++I)
                Steps.push_back([&, list, I] {
                    // The first click selects alone; each later one holds Ctrl so it adds to the
                    // selection instead of replacing it.
                    if (I > 0) Screen->KeyDown(VK_CONTROL);
                    // The narrow message looks rows up by their bytes, so names with quotes,
                    // accents or line breaks are found as written on disk.
                    const int At = static_cast<int>(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                                 reinterpret_cast<LPARAM>(C.Select[I].c_str())));
                    Click(ItemPoint(list, At));
                    if (I > 0) Screen->KeyUp(VK_CONTROL);
                });
            Steps.push_back([&, dlg] { Click(Centre(GetDlgItem(dlg, IDOK))); });
            Script(Steps);
        });
        std::vector<std::string> Got;
        ASSERT_TRUE(OpenFiles(Got)) << C.Select.size();
        EXPECT_EQ(Got, C.Select);
        // An empty log means no name was turned down as missing.
        EXPECT_TRUE(TestHookMessageBoxLog().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(Dir + "/x"));
}

// Names that are not UTF-8 (Latin-1, as old media and archives hold them):
// listed with U+FFFD where their bad bytes are, drawn as a name holding
// U+FFFD is, and given back as their own bytes, a folder of such a name
// opened by a double click.
TEST_F(FileDialogs, NamesThatAreNotUtf8AreListedAndGivenBackAsTheirBytes) {
    const std::string Folder = "Caf\xE9", Inner = "\xE9t\xE9.avi", Latin1 = "caf\xE9.avi",
                      Replaced = "caf\xEF\xBF\xBD.avi";
    std::filesystem::create_directory(Dir + "/" + Folder);
    for (const std::string& f : {Folder + "/" + Inner, Latin1, Replaced}) std::ofstream(Dir + "/" + f) << "x";
    // One time for both, so that the rows differ in their names alone.
    const auto Time = std::filesystem::last_write_time(Dir + "/" + Latin1);
    std::filesystem::last_write_time(Dir + "/" + Replaced, Time);
    std::vector<std::u16string> Top, Opened;
    bool DrawnAlike = false;
    TestHookSetModalWindowHook([&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_FD_FILES);
        Script({[&, list] {
                    Top = Items(list);
                    // The two rows' name columns, pixel for pixel.
                    const int A = IndexOf(list, u"caf\xDCE9.avi"), B = IndexOf(list, u"caf\uFFFD.avi");
                    RECT Ra{}, Rb{};
                    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(A), reinterpret_cast<LPARAM>(&Ra));
                    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(B), reinterpret_cast<LPARAM>(&Rb));
                    // One capture serves both rows. DrawnAlike stays false when either row is
                    // missing; the loops skip each row's first and last line and compare x from 2
                    // to 199, using Ra's height for both rows.
                    const TShot Shot(Screen);
                    DrawnAlike = A >= 0 && B >= 0;
                    for (int Y = 1; Y < Ra.bottom - Ra.top - 1; ++Y)
                        for (int X = 2; X < 200; ++X)
                            DrawnAlike =
                                DrawnAlike && Shot.At(At(list, X, Ra.top + Y)) == Shot.At(At(list, X, Rb.top + Y));
                },
                [&, list] { Screen->DoubleClick(ItemPoint(list, IndexOf(list, u"Caf\xDCE9/"))); },
                [&, list] { Opened = Items(list); },
                [&, list] { Click(ItemPoint(list, IndexOf(list, u"\xDCE9t\xDCE9.avi"))); },
                [&, dlg] { Click(Centre(GetDlgItem(dlg, IDOK))); },
                [dlg] {
                    // If an earlier step did not end the dialog, closing it makes GetOpenFileNameA
                    // return instead of waiting; after OK the window is gone and nothing is
                    // posted.
                    if (IsWindow(dlg)) PostMessageW(dlg, WM_CLOSE, 0, 0);
                }});
    });
    char file[1024] = {};
    OPENFILENAMEA ofn = OnDir(file, sizeof file, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    ASSERT_TRUE(GetOpenFileNameA(&ofn)) << "nothing chosen";
    // "../" comes first, then folders, then files; the U+DCE9 row comes before the U+FFFD row.
    EXPECT_EQ(Top, (std::vector<std::u16string>{u"../", u"Caf\xDCE9/", u"sub/", u"a.avi", u"b.MPG", u"c.txt",
                                                u"caf\xDCE9.avi", u"caf\uFFFD.avi", u"notes.avi.txt"}));
    EXPECT_TRUE(DrawnAlike) << "a byte that is not UTF-8 is not drawn as U+FFFD";
    EXPECT_EQ(Opened, (std::vector<std::u16string>{u"../", u"\xDCE9t\xDCE9.avi"}));
    // The path returned holds the raw byte, not a replacement character, so it names the file that
    // exists on disk.
    EXPECT_EQ(std::string(file), std::filesystem::canonical(Dir).string() + "/" + Folder + "/" + Inner);
    EXPECT_TRUE(TestHookMessageBoxLog().empty());
}

TEST_F(FileDialogs, TypedNamesWithQuotesAreOneFileWhereOneStandsSoAndAListElse) {
    // Quotes in the name box make a list, unless the text as typed names a file.
    const std::string Quoted = "$(touch x) it's 50% \"odd\" é.avi", Plain = "plain.avi", Other = "b.MPG",
                      Latin1 = "caf\xE9.avi";
    // b.MPG already exists from SetUp; writing it again leaves a one-byte file as before.
    for (const std::string& f : {Quoted, Plain, Other, Latin1}) std::ofstream(Dir + "/" + f) << "x";
    struct Case {
        std::string Typed;
        std::vector<std::string> Want;
    } Cases[] = {
        {Quoted, {Quoted}},
        {"  " + Quoted + " ", {Quoted}},
        {Dir + "/" + Quoted, {Quoted}},
        {"\"" + Plain + "\" \"" + Other + "\"", {Plain, Other}},
        // Bytes that are not UTF-8 in the box, as a name chosen in the list
        // and then edited leaves them.
        {Latin1, {Latin1}},
        {"\"" + Latin1 + "\" \"" + Plain + "\"", {Latin1, Plain}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Typed);
        // One answer is queued per case so that a wrong "not found" cannot hang the dialog; the
        // empty log checked later shows it was never needed.
        TestHookQueueMessageBoxAnswer(IDOK);  // a "File not found" would be answered
        TestHookSetModalWindowHook([&](HWND dlg) {
            Script({[&, dlg] {
                        // Setting the text directly, rather than typing it, puts the bytes into
                        // the box unchanged.
                        SetDlgItemTextA(dlg, IDC_FD_NAME, C.Typed.c_str());
                        Click(Centre(GetDlgItem(dlg, IDOK)));
                    },
                    [dlg] {
                        if (IsWindow(dlg)) PostMessageW(dlg, WM_CLOSE, 0, 0);
                    }});
        });
        std::vector<std::string> Got;
        ASSERT_TRUE(OpenFiles(Got)) << "the dialog did not take the name";
        EXPECT_EQ(Got, C.Want);
        EXPECT_TRUE(TestHookMessageBoxLog().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(Dir + "/x"));
}

TEST_F(FileDialogs, TheNameItOpensWithIsTypedOver) {
    std::ofstream(Dir + "/new.avi") << "x";
    TestHookQueueMessageBoxAnswer(IDOK);  // a "File not found" would be answered
    std::string Shown;
    TestHookSetModalWindowHook([&](HWND dlg) {
        Script({[&] { Type("new.avi"); },
                [&, dlg] {
                    char Text[256] = {};
                    GetDlgItemTextA(dlg, IDC_FD_NAME, Text, sizeof Text);
                    Shown = Text;
                    Click(Centre(GetDlgItem(dlg, IDOK)));
                },
                [dlg] {
                    if (IsWindow(dlg)) PostMessageW(dlg, WM_CLOSE, 0, 0);
                }});
    });
    // The buffer starts with an old name; Shown proves that typing replaced it, since the box must
    // read "new.avi" and nothing more.
    char file[4096] = "old name \"from before\".avi";
    OPENFILENAMEA ofn = OnDir(file, sizeof file, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(Shown, "new.avi");
    EXPECT_EQ(std::filesystem::path(file).filename().string(), "new.avi");
}

TEST_F(FileDialogs, NavigationFilterChangeAndMissingFiles) {
    std::vector<std::u16string> inSub, allFiles;
    TestHookQueueMessageBoxAnswer(IDOK);  // "File not found" is answered
    TestHookSetModalWindowHook([&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_FD_FILES);
        Script({[&, list] { Screen->DoubleClick(ItemPoint(list, IndexOf(list, u"sub/"))); },
                [&, list] { inSub = Items(list); },
                [&, list] { Screen->DoubleClick(ItemPoint(list, 0)); },  // back up
                [&, dlg] {
                    HWND types = GetDlgItem(dlg, IDC_FD_TYPES);
                    // CB_SETCURSEL sends no notification, so CBN_SELCHANGE is sent by hand to make
                    // the dialog refilter; row 1 is the "All" filter.
                    SendMessageW(types, CB_SETCURSEL, 1, 0);
                    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_FD_TYPES, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
                },
                [&, list] { allFiles = Items(list); },
                [&, dlg] {
                    // With OFN_FILEMUSTEXIST a missing name brings up "File not found", which the
                    // queued IDOK answers while the dialog stays open.
                    SetDlgItemTextA(dlg, IDC_FD_NAME, "missing.avi");
                    Click(Centre(GetDlgItem(dlg, IDOK)));
                },
                [&, dlg] {
                    EXPECT_TRUE(IsWindow(dlg));  // still open after the warning
                    // A relative path holding a folder is resolved against the dialog's current
                    // folder, which is Dir again by now.
                    SetDlgItemTextA(dlg, IDC_FD_NAME, "sub/inner.avi");
                    Screen->KeyPress(VK_RETURN);
                },
                [dlg] { if (IsWindow(dlg)) PostMessageW(dlg, WM_CLOSE, 0, 0); }});
    });
    char16_t file[512] = u"";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Host;
    ofn.lpstrFilter = u"Video\0*.avi;*.mpg\0All\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = 512;
    // Each byte is widened to one char16_t, which keeps the path intact only while Dir is ASCII.
    std::u16string dirW(Dir.begin(), Dir.end());
    ofn.lpstrInitialDir = dirW.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(inSub, (std::vector<std::u16string>{u"../", u"deeper/", u"inner.avi"}));
    // Under the "All" filter six rows remain, and ".hidden" is still left out.
    EXPECT_EQ(allFiles.size(), 6u);  // ../ sub/ and all four files
    std::string got(file, file + std::char_traits<char16_t>::length(file));
    EXPECT_EQ(got, std::filesystem::canonical(Dir).string() + "/sub/inner.avi");
    // nFilterIndex counts from 1, so 2 is "All", the filter chosen above.
    EXPECT_EQ(ofn.nFilterIndex, 2u);
    // nFileExtension indexes the first character after the dot, so the character before it must be
    // the dot.
    EXPECT_EQ(file[ofn.nFileExtension - 1], u'.');
    auto log = TestHookMessageBoxLog();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().Text.find("File not found"), std::string::npos);
}

TEST_F(FileDialogs, PlacesFoldersAboveSizeAndDateColumnsAndBackspace) {
    // A fixed folder and clock, so the screenshot is the same on every machine.
    const std::string Root = "/tmp/tessaro-open-dialog";
    // The folder's name is in the picture, so runs from two build trees take turns.
    const int Lock = open("/tmp/tessaro-open-dialog.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    ASSERT_GE(Lock, 0);
    ASSERT_EQ(flock(Lock, LOCK_EX), 0);
    rtl::TScopeExit Unlock([&] { close(Lock); });
    // Clearing Root first keeps leftovers from an earlier run out of the listings and the picture.
    std::filesystem::remove_all(Root);
    const std::string Home = Root + "/home", Clips = Home + "/Videos/clips";
    std::filesystem::create_directories(Clips);
    std::filesystem::create_directories(Home + "/Downloads");
    std::ofstream(Clips + "/a.mp4") << std::string(1500, 'x');
    std::ofstream(Clips + "/big.mpg").close();
    // Resizing makes a 3 MiB file without writing its data, giving the size column a large value.
    std::filesystem::resize_file(Clips + "/big.mpg", 3 * 1024 * 1024);
    std::ofstream(Clips + "/\xc3\xa9 holiday.avi") << "0123456789";
    const std::string Mounts = Root + "/mounts";
    // The table holds a proc entry, a disc whose mount point has an escaped blank, a USB mount and
    // the root; Places shows only the disc and usb, each under the last part of its mount point.
    std::ofstream(Mounts) << "proc /proc proc rw 0 0\n/dev/sr0 /media/user/MY\\040DISC iso9660 ro 0 0\n"
                             "/dev/sdb1 /mnt/usb vfat rw 0 0\n/dev/sda1 / ext4 rw 0 0\n";
    // 2026-03-01 12:00 UTC
    const auto Stamp = std::filesystem::file_time_type::clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1772366400}});
    // Every entry under Root gets the same time, so the date column does not depend on when the
    // test runs.
    for (const auto& E : std::filesystem::recursive_directory_iterator(Root)) std::filesystem::last_write_time(E.path(), Stamp);
    const std::string OldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string OldTz = std::getenv("TZ") ? std::getenv("TZ") : "";
    // HOME moves Home and its folders under Root, and TZ=UTC fixes how dates print; tzset makes
    // the new TZ take effect.
    setenv("HOME", Home.c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    TestHookSetMountTable(Mounts);

    std::vector<std::u16string> places, above, inClips, afterBack, downloads, atRoot;
    TestHookSetModalWindowHook([&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_FD_FILES), placeList = GetDlgItem(dlg, IDC_FD_PLACES);
        HWND lookIn = GetDlgItem(dlg, IDC_FD_LOOKIN);
        Script({[&, dlg, list, placeList, lookIn] {
                    places = Items(placeList);
                    inClips = Items(list);
                    // The look-in box lists each folder from "/" down to the current one.
                    for (int I = 0, N = static_cast<int>(SendMessageW(lookIn, CB_GETCOUNT, 0, 0)); I < N; ++I) {
                        char16_t Buf[256] = {};
                        SendMessageW(lookIn, CB_GETLBTEXT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(Buf));
                        above.push_back(Buf);
                    }
                    // The picture is taken in the first step, before any navigation, while the
                    // dialog still shows clips.
                    ExpectWindowMatchesGolden(dlg, "commctl/open_dialog.png");
                },
                [&, list] {
                    // Backspace with the list focused goes up one level, from clips to Videos,
                    // which holds only clips/.
                    SetFocus(list);
                    Screen->KeyPress(VK_BACK);
                },
                [&, list] { afterBack = Items(list); },
                [&, placeList] { Click(ItemPoint(placeList, 2)); },  // Downloads
                [&, list] { downloads = Items(list); },
                [&, dlg, lookIn] {
                    // Row 0 of the look-in box is "/"; the notification is sent by hand because
                    // CB_SETCURSEL sends none.
                    SendMessageW(lookIn, CB_SETCURSEL, 0, 0);
                    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDC_FD_LOOKIN, CBN_SELCHANGE), reinterpret_cast<LPARAM>(lookIn));
                },
                [&, list] { atRoot = Items(list); },
                [&, dlg] {
                    // A full path typed into the name box opens that file from anywhere.
                    std::string Typed = Clips + "/big.mpg";
                    SetDlgItemTextA(dlg, IDC_FD_NAME, Typed.c_str());
                    Screen->KeyPress(VK_RETURN);
                },
                // A step that went wrong leaves the dialog open: close it, so the test fails instead of waiting.
                [dlg] { if (IsWindow(dlg)) PostMessageW(dlg, WM_CLOSE, 0, 0); }});
    });
    char file[1024] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Host;
    ofn.lpstrFilter = "Video files\0*.avi;*.mpg;*.mp4\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = Clips.c_str();
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    // The result is kept while the mount table, HOME and TZ are restored, so a failed ASSERT below
    // cannot leave them changed for later tests.
    const BOOL Opened = GetOpenFileNameA(&ofn);
    TestHookSetMountTable("");
    setenv("HOME", OldHome.c_str(), 1);
    // An empty saved TZ is taken to mean it was not set, so it is removed rather than set empty.
    if (OldTz.empty()) unsetenv("TZ"); else setenv("TZ", OldTz.c_str(), 1);
    tzset();
    ASSERT_TRUE(Opened);
    // Home and its usual folders that exist, the whole file system, then the volumes (blanks unescaped).
    EXPECT_EQ(places, (std::vector<std::u16string>{u"Home", u"Videos", u"Downloads", u"File system", u"MY DISC", u"usb"}));
    EXPECT_EQ(above, (std::vector<std::u16string>{u"/", u"/tmp", u"/tmp/tessaro-open-dialog", u"/tmp/tessaro-open-dialog/home",
                                                  u"/tmp/tessaro-open-dialog/home/Videos", u"/tmp/tessaro-open-dialog/home/Videos/clips"}));
    EXPECT_EQ(inClips, (std::vector<std::u16string>{u"../", u"a.mp4", u"big.mpg", u"\u00e9 holiday.avi"}));
    EXPECT_EQ(afterBack, (std::vector<std::u16string>{u"../", u"clips/"}));
    EXPECT_EQ(downloads, (std::vector<std::u16string>{u"../"}));
    ASSERT_FALSE(atRoot.empty());
    EXPECT_NE(atRoot.front(), u"../");  // nothing above the root
    EXPECT_STREQ(file, (Clips + "/big.mpg").c_str());
    // Runs only when every ASSERT above passed; the next run's remove_all clears anything left
    // behind.
    std::filesystem::remove_all(Root);
}

TEST_F(FileDialogs, CancelSmallBufferAndSaveWithDefaultExtension) {
    // Closing without a choice makes the call return FALSE with extended error 0, which marks a
    // cancel rather than a failure.
    TestHookSetModalWindowHook([&](HWND dlg) { Script({[dlg] { PostMessageW(dlg, WM_CLOSE, 0, 0); }}); });
    // Sixteen bytes cannot hold the canonical Dir plus "/notes.avi.txt", so accepting that name
    // must fail.
    char file[16] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = Dir.c_str();
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // A result longer than the buffer fails with FNERR_BUFFERTOOSMALL.
    TestHookSetModalWindowHook([&](HWND dlg) {
        Script({[dlg] {
            SetDlgItemTextA(dlg, IDC_FD_NAME, "notes.avi.txt");
            // OK is sent as a command instead of a click, so this step does not depend on where
            // the button sits.
            SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }});
    });
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // Save: the default extension is added; an existing file asks first.
    TestHookQueueMessageBoxAnswer(IDNO);
    TestHookSetModalWindowHook([&](HWND dlg) {
        Script({[dlg] {
                    // "c" gets the default extension and becomes c.txt, which exists, so
                    // OFN_OVERWRITEPROMPT asks first.
                    SetDlgItemTextA(dlg, IDC_FD_NAME, "c");
                    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                },
                [dlg] {
                    // "log" becomes log.txt, which does not exist, so it is taken without asking.
                    SetDlgItemTextA(dlg, IDC_FD_NAME, "log");
                    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                }});
    });
    char save[512] = {};
    OPENFILENAMEA so{};
    so.lStructSize = sizeof so;
    so.lpstrFile = save;
    so.nMaxFile = sizeof save;
    so.lpstrInitialDir = Dir.c_str();
    so.lpstrDefExt = "txt";
    so.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    ASSERT_TRUE(GetSaveFileNameA(&so));
    EXPECT_EQ(std::string(save), std::filesystem::canonical(Dir).string() + "/log.txt");
    EXPECT_EQ(TestHookPendingMessageBoxAnswers(), 0);  // "c.txt already exists" was asked and refused
}

// data points to the test's log, whose first entry is the start folder. On BFFM_INITIALIZED the
// callback selects that folder by path (wParam TRUE); on each BFFM_SELCHANGED it adds the chosen
// path to the log and shows it as status text, or disables OK when the item has no file-system
// path.
int CALLBACK BrowseCallback(HWND h, UINT msg, LPARAM lp, LPARAM data) {
    auto* log = reinterpret_cast<std::vector<std::string>*>(data);
    if (msg == BFFM_INITIALIZED) {
        SendMessageW(h, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(log->front().c_str()));
    } else if (msg == BFFM_SELCHANGED) {
        char path[260] = {};
        if (SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lp), path)) {
            log->push_back(path);
            SendMessageW(h, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
        } else {
            SendMessageW(h, BFFM_ENABLEOK, 0, 0);
        }
    }
    return 0;
}

TEST_F(FileDialogs, BrowseForFolderStartsAtTheCallbacksFolderAndReturnsTheChoice) {
    std::string canon = std::filesystem::canonical(Dir).string();
    // log[0] is the start folder the callback selects; each selection change adds an entry after
    // it.
    std::vector<std::string> log{canon + "/sub"};
    std::u16string status;
    TestHookSetModalWindowHook([&](HWND dlg) {
        HWND list = GetDlgItem(dlg, IDC_BFF_FOLDERS);
        // Read before any click, the status shows the path set by the first selection change, the
        // start folder.
        Script({[&, dlg] {
                    char16_t buf[260] = {};
                    GetDlgItemTextW(dlg, IDC_BFF_STATUS, buf, 260);
                    status = buf;
                },
                [&, list] { Screen->DoubleClick(ItemPoint(list, IndexOf(list, u"sub"))); },  // open sub
                [&, list] { Click(ItemPoint(list, IndexOf(list, u"deeper"))); },
                [&] { Screen->KeyPress(VK_RETURN); }});
    });
    BROWSEINFOA bi{};
    char name[260] = {};
    bi.hwndOwner = Host;
    bi.pszDisplayName = name;
    bi.lpszTitle = "Choose the output folder";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    bi.lpfn = BrowseCallback;
    bi.lParam = reinterpret_cast<LPARAM>(&log);
    LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
    ASSERT_NE(pidl, nullptr);
    char path[260] = {};
    ASSERT_TRUE(SHGetPathFromIDListA(pidl, path));
    EXPECT_EQ(std::string(path), canon + "/sub/deeper");
    // pszDisplayName gets only the chosen folder's own name, not its path.
    EXPECT_STREQ(name, "deeper");
    ILFree(pidl);
    ASSERT_GE(log.size(), 2u);
    // The first selection change comes from the callback's own start selection, before any click.
    EXPECT_EQ(log[1], canon + "/sub");  // the callback's start folder was selected first
    EXPECT_EQ(std::string(status.begin(), status.end()), canon + "/sub");
    // Cancel gives nothing; the allocator frees item lists.
    TestHookSetModalWindowHook([](HWND) { Script({[] { PostMessageW(GetActiveWindow(), WM_CLOSE, 0, 0); }}); });
    EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
    LPMALLOC m = nullptr;
    // SHGetMalloc returns 0 on success; the list ILCreateFromPathA made is then freed through that
    // allocator, and the allocator is released.
    ASSERT_EQ(SHGetMalloc(&m), 0);
    LPITEMIDLIST made = ILCreateFromPathA("/tmp");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(SHGetPathFromIDListA(made, path));
    EXPECT_STREQ(path, "/tmp");
    m->Free(made);
    m->Release();
}

}  // namespace
