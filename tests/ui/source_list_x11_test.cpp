// The main window's source list driven as a user drives it on a real X server
// (no window manager), keys and clicks sent by xdotool:
// - sound files (.mp3, an .m4a with a cover picture) and a raw MPEG-2 stream
//   (.m2v), made by ffmpeg, typed into the Open dialog under "All Files": the
//   list stays empty and one box names them all;
// - 120 files of types not taken chosen at once on a 1024x768 screen: the
//   box naming them lies within the screen, its OK button too;
// - Del with a row clicked removes that row; Del in the disc label box
//   deletes a character there and leaves the list alone.
// A missing Xvfb, xdotool or ffmpeg fails, naming its package.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/commctl/commctrl.h"
#include "platform/commctl/commdlg.h"
#include "platform/commctl/testhooks.h"
#include "tests/require_tool.h"
#include "tests/ui/timed_steps.h"
#include "tests/ui/x11_program.h"

namespace {

using xvfbtest::CommandOutput;
using xvfbtest::DialogItemText;
using xvfbtest::PumpUntil;
using xvfbtest::XFocusOn;

bool Shell(const std::string& Cmd) { return std::system(Cmd.c_str()) == 0; }

class SourceListX11 : public xvfbtest::TTypingOnX11 {
protected:
    SourceListX11() : TTypingOnX11("tessaro_source_list_x11") {}
    void SetUp() override {
        REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
        TTypingOnX11::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        MediaDir = Root + "media/";
        ForceDirectories(MediaDir);
        TestHookClearMessageBoxLog();
    }
    // Sends the keys and handles messages until the program has taken and
    // routed every release they make and no key message waits.
    bool Keys(const std::vector<std::string>& Args, int KeyUps) {
        const int Before = Seen->KeyUpsArrived();
        if (Run(Args) != 0) return false;
        return PumpUntil([&] { return Seen->KeyUpsRouted(Before, KeyUps); }, 30000);
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> C;
        for (int I = 0; I < frmMain->lsvFiles->Items().Count(); ++I)
            C.push_back(frmMain->lsvFiles->Items().Item(I)->Caption());
        return C;
    }

    std::string MediaDir;
};

TEST_F(SourceListX11, FilesOfTypesNotTakenChosenUnderAllFilesAreNamedInOneBox) {
    const std::string Lavfi = "ffmpeg -nostdin -v error -y -f lavfi -i ";
    ASSERT_TRUE(Shell(Lavfi + "sine=duration=2 -c:a libmp3lame '" + MediaDir + "song.mp3'"));
    ASSERT_TRUE(Shell(Lavfi + "color=c=red:s=64x64 -frames:v 1 '" + MediaDir + "cover.jpg'"));
    ASSERT_TRUE(Shell(Lavfi + "sine=duration=2 -i '" + MediaDir + "cover.jpg' -map 0 -map 1 -c:a aac -c:v copy "
                              "-disposition:v attached_pic '" + MediaDir + "covered.m4a'"));
    ASSERT_TRUE(Shell(Lavfi + "testsrc=size=320x240:rate=25:duration=2 -c:v mpeg2video -f mpeg2video '" + MediaDir +
                      "raw.m2v'"));
    Options.LastOpenDir = MediaDir;

    // The Open dialog: "All Files" chosen, the three names typed into its
    // File name box, then Enter once they are typed. The box that follows is read and closed.
    HWND Dialog = nullptr, Box = nullptr;
    int Boxes = 0;
    std::string BoxText;
    TestHookSetModalWindowHook([&](HWND W) {
        if (!Dialog) {
            Dialog = W;
            return;
        }
        ++Boxes;
        Box = W;
    });
    std::unique_ptr<xvfbtest::TXdotoolOnItsOwn> Typist;
    bool Entered = false;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    TTimedSteps Steps(20, [&] {
        const bool Late = std::chrono::steady_clock::now() > Deadline;
        if (Box && IsWindow(Box)) {
            if (!xvfbtest::OnScreen(Box) && !Late) return;
            char Text[2048] = {};
            GetDlgItemTextA(Box, 0xFFFF, Text, sizeof Text);
            BoxText = Text;
            EndDialog(Box, IDOK);
            return;
        }
        if (!Dialog || !IsWindow(Dialog)) return;
        if (Late) {
            ADD_FAILURE() << "the Open dialog stayed open; typing " << (Typist ? "began" : "never began")
                          << ", the name box " << (GetFocus() == GetDlgItem(Dialog, IDC_FD_NAME) ? "has" : "lacks")
                          << " the focus, X sends keys to " << (XFocusOn(Dialog) ? "it" : "another window")
                          << ", its text: " << DialogItemText(Dialog, IDC_FD_NAME);
            EndDialog(Dialog, IDCANCEL);
            return;
        }
        if (Typist && Typist->Ended() != -2 && !Entered) {
            Entered = true;
            EXPECT_EQ(Run({"key", "Return"}), 0);
            return;
        }
        if (Typist || !xvfbtest::OnScreen(Dialog) || GetFocus() != GetDlgItem(Dialog, IDC_FD_NAME) ||
            !XFocusOn(Dialog))
            return;
        HWND Types = GetDlgItem(Dialog, IDC_FD_TYPES);
        const int Last = static_cast<int>(SendMessageW(Types, CB_GETCOUNT, 0, 0)) - 1;
        char Name[64] = {};
        SendMessageA(Types, CB_GETLBTEXT, Last, reinterpret_cast<LPARAM>(Name));
        EXPECT_STREQ(Name, "All Files");
        SendMessageW(Types, CB_SETCURSEL, Last, 0);
        SendMessageW(Dialog, WM_COMMAND, MAKEWPARAM(IDC_FD_TYPES, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Types));
        Typist = std::make_unique<xvfbtest::TXdotoolOnItsOwn>(
            Xdotool, std::vector<std::string>{"type", "\"song.mp3\" \"covered.m4a\" \"raw.m2v\""});
    });
    ASSERT_EQ(Run({"key", "ctrl+o"}), 0);
    ASSERT_TRUE(PumpUntil([&] { return Dialog && !IsWindow(Dialog) && (!Box || !IsWindow(Box)); }, 120000))
        << (Dialog ? "the Open dialog stayed open" : "Ctrl+O did not open the Open dialog");
    Steps.Stop();
    Typist.reset();

    EXPECT_TRUE(Captions().empty());
    ASSERT_EQ(Boxes, 1) << "no box, or more than one, after the dialog closed";
    const auto Log = TestHookMessageBoxLog();
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].Caption, "Error");
    EXPECT_EQ(BoxText.rfind("An error occurred while adding file:", 0), 0u) << BoxText;
    EXPECT_NE(BoxText.find("not supported"), std::string::npos) << BoxText;
    for (const char* Name : {"song.mp3", "covered.m4a", "raw.m2v"})
        EXPECT_NE(BoxText.find(MediaDir + Name), std::string::npos) << Name << " is not named in: " << BoxText;
}

TEST_F(SourceListX11, DelRemovesTheClickedRowButDeletesACharacterInTheDiscLabelBox) {
    const std::string A = MediaDir + "a.mp4", B = MediaDir + "b.mp4", C = MediaDir + "c.mp4";
    ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v mpeg4 '" +
                      A + "'"));
    ASSERT_TRUE(Shell("cp '" + A + "' '" + B + "' && cp '" + A + "' '" + C + "'"));
    TStringList Files;
    for (const std::string& P : {A, B, C}) Files.Add(P);
    frmMain->AddMediaFiles(Files);
    ASSERT_EQ(Captions(), (std::vector<std::string>{A, B, C}));
    ASSERT_TRUE(TestHookMessageBoxLog().empty());

    // A click on the second row selects it and gives the list the focus.
    TListView* List = frmMain->lsvFiles;
    TListItem* Second = List->Items().Item(1);
    POINT Row{-1, -1};
    for (int Y = 0; Y < List->Height() && Row.x < 0; ++Y)
        if (List->GetItemAt(40, Y) == Second) Row = POINT{40, Y + 3};
    ASSERT_GE(Row.x, 0) << "no point over the second row";
    ASSERT_TRUE(ClickAt(List->ClientToScreen(Row)));
    ASSERT_TRUE(PumpUntil([&] { return List->Focused() && List->SelCount() == 1 && Second->Selected(); }, 30000))
        << "the click did not select the second row";

    ASSERT_TRUE(Keys({"key", "Delete"}, 1)) << "Del did not reach the program";
    EXPECT_EQ(Captions(), (std::vector<std::string>{A, C}));

    // In the disc label box Del is the box's own: a character goes, the list stays.
    frmMain->txtDiscLabel->SetText("My DVD");
    ASSERT_TRUE(ClickOn(frmMain->txtDiscLabel));
    ASSERT_TRUE(PumpUntil([] { return frmMain->txtDiscLabel->Focused(); }, 30000));
    ASSERT_EQ(List->SelCount(), 1);
    ASSERT_TRUE(Keys({"key", "Home", "Delete"}, 2)) << "Home and Del did not reach the program";
    EXPECT_EQ(frmMain->txtDiscLabel->Text(), "y DVD");
    EXPECT_EQ(Captions(), (std::vector<std::string>{A, C}));
    EXPECT_TRUE(TestHookMessageBoxLog().empty());
}

// 121 files of types not taken chosen at once on a 1024x768 screen, the
// first of a 250-byte name (legal on Linux), one of 211 characters, one
// holding a line break: the box naming them lies within the screen with its
// OK button, a name wider than the screen shown without its middle; Ctrl+C
// on the box copies its text with the names whole.
class ManyNotTakenX11 : public SourceListX11 {
protected:
    ManyNotTakenX11() { ScreenGeometry = "1024x768x24"; }
};

TEST_F(ManyNotTakenX11, TheBoxNamingThemLiesWithinTheScreen) {
    REQUIRE_PROGRAM("xclip", "xclip");
    TStringList Files;
    const std::string Longest = std::string(246, 'W') + ".srt";
    Files.Add(MediaDir + Longest);
    for (int I = 1; I <= 118; ++I) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "track %03d.mp3", I);
        Files.Add(MediaDir + Name);
    }
    Files.Add(MediaDir + std::string(207, 'n') + ".wav");
    Files.Add(MediaDir + "line\nbreak.mp3");
    for (int I = 0; I < Files.Count(); ++I) ASSERT_TRUE(std::ofstream(Files[I]) << "x") << Files[I];
    RECT Box{}, Ok{};
    bool Read = false;
    std::string Text, Copied;
    HWND Shown = nullptr;
    std::unique_ptr<xvfbtest::TXdotoolOnItsOwn> Typist;
    int KeyUpsBefore = 0;
    TestHookSetModalWindowHook([&](HWND W) { Shown = W; });
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    TTimedSteps Steps(20, [&] {
        if (!Shown || !IsWindow(Shown)) return;
        const bool Late = std::chrono::steady_clock::now() > Deadline;
        if (!Read) {
            // Read once the server shows the box and sends the keys to it.
            if (!(xvfbtest::OnScreen(Shown) && XFocusOn(Shown)) && !Late) return;
            Read = true;
            GetWindowRect(Shown, &Box);
            GetWindowRect(GetDlgItem(Shown, IDOK), &Ok);
            Text = DialogItemText(Shown, 0xFFFF, 65536);
            if (Late) {
                EndDialog(Shown, IDOK);
                return;
            }
            KeyUpsBefore = Seen->KeyUpsArrived();
            Typist = std::make_unique<xvfbtest::TXdotoolOnItsOwn>(Xdotool, std::vector<std::string>{"key", "ctrl+c"});
            return;
        }
        if (!Late && !(Typist && Typist->Ended() != -2 && Seen->KeyUpsRouted(KeyUpsBefore, 2))) return;
        Copied = CommandOutput("xclip -o -selection clipboard 2>/dev/null");
        EndDialog(Shown, IDOK);
    });
    frmMain->AddMediaFiles(Files);
    Steps.Stop();
    Typist.reset();
    ASSERT_TRUE(Read) << "no box came up";
    const auto Place = [](const RECT& R) {
        return std::to_string(R.left) + "," + std::to_string(R.top) + " to " + std::to_string(R.right) + "," +
               std::to_string(R.bottom);
    };
    EXPECT_TRUE(Box.left >= 0 && Box.top >= 0 && Box.right <= 1024 && Box.bottom <= 768) << "the box at " << Place(Box);
    EXPECT_TRUE(Ok.left >= 0 && Ok.top >= 0 && Ok.right <= 1024 && Ok.bottom <= 768 && Ok.bottom > Ok.top)
        << "the OK button at " << Place(Ok);
    EXPECT_TRUE(Captions().empty());
    // The box's text and what Ctrl+C copied hold the longest name whole.
    EXPECT_NE(Text.find("\r\n" + MediaDir + Longest + "\r\n"), std::string::npos) << Text.substr(0, 400);
    const std::string Divider = "---------------------------\r\n";
    EXPECT_EQ(Copied, Divider + "Error\r\n" + Divider + Text + "\r\n" + Divider + "OK   \r\n" +
                          Divider.substr(0, Divider.size() - 2))
        << Copied.substr(0, 400);
}

}  // namespace
