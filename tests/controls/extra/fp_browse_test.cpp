// The folder picker scripted over the namespace's test tree.
#include <gtest/gtest.h>

#include "controls/extra/fp_browse.h"
#include "controls/extra/fp_testtree.h"
#include "controls/golden_png.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/testhooks.h"
#include "platform/commctl/shlobj_dialogs.h"

namespace {

class Env : public ::testing::Environment {
public:
    void SetUp() override { TestHooks::Start(); }
    void TearDown() override { TestHooks::Stop(); }
};
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

// Copies the window's caption into a zero-filled 512-unit buffer; GetWindowTextW stops at the
// buffer's end, so a longer caption comes back cut short.
std::u16string Text(HWND W) {
    char16_t Buf[512] = {0};
    GetWindowTextW(W, Buf, 512);
    return Buf;
}

// Reads the folder list box's rows top to bottom, in the order the dialog shows them, so tests can
// compare whole listings at once.
std::vector<std::u16string> Rows(HWND Dlg) {
    HWND L = GetDlgItem(Dlg, IDC_BFF_FOLDERS);
    std::vector<std::u16string> Out;
    const LRESULT N = SendMessageW(L, LB_GETCOUNT, 0, 0);
    for (LRESULT I = 0; I < N; ++I) {
        char16_t Buf[512] = {0};
        SendMessageW(L, LB_GETTEXT, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(Buf));
        Out.push_back(Buf);
    }
    return Out;
}

// Selects (or opens, with a double click) the row showing Name.
bool Pick(HWND Dlg, const std::u16string& Name, bool Open) {
    // Only the first row whose text equals Name is used, and false is returned when no row
    // matches, so callers can wrap Pick in EXPECT_TRUE.
    const auto R = Rows(Dlg);
    for (size_t I = 0; I < R.size(); ++I)
        if (R[I] == Name) {
            HWND L = GetDlgItem(Dlg, IDC_BFF_FOLDERS);
            // LB_SETCURSEL moves the selection without telling the parent, so the WM_COMMAND below
            // stands in for the notification a real click would send: LBN_DBLCLK to open the
            // folder, LBN_SELCHANGE only to select it.
            SendMessageW(L, LB_SETCURSEL, I, 0);
            SendMessageW(Dlg, WM_COMMAND, MAKEWPARAM(IDC_BFF_FOLDERS, Open ? LBN_DBLCLK : LBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(L));
            return true;
        }
    return false;
}

// Expects the top-left corner at half the screen minus half the window, in integer division; for
// example a 1024-pixel-wide screen and a 401-pixel-wide dialog give 512 - 200 = 312.
bool Centred(HWND Dlg) {
    RECT R;
    GetWindowRect(Dlg, &R);
    const int CX = GetSystemMetrics(SM_CXSCREEN) / 2 - (R.right - R.left) / 2;
    const int CY = GetSystemMetrics(SM_CYSCREEN) / 2 - (R.bottom - R.top) / 2;
    return R.left == CX && R.top == CY;
}

TEST_F(FpTestTree, PickerWalksFromTheDesktopToAFolderNamedInJapanese) {
    TFpBrowseForFolder B(nullptr);
    // A fresh picker starts with just bfNewDialogStyle, and setting bfEditBox alone still keeps
    // that flag, as the next check shows; the later SetOptions call puts the flags back to the
    // default.
    EXPECT_EQ(B.Options(), TFpBrowseFlags{bfNewDialogStyle});
    B.SetOptions(TFpBrowseFlags{bfEditBox});
    EXPECT_EQ(B.Options(), (TFpBrowseFlags{bfNewDialogStyle, bfEditBox}));
    B.SetOptions(TFpBrowseFlags{bfNewDialogStyle});
    B.SetTitle(u"Select DVD VIDEO_TS Folder Path");
    B.SetWindowTitle(u"Pick a folder");
    B.SetDialogButtonCaption(u"Burn");
    std::vector<std::string> Events;
    B.OnShow = [&](TObject*) { Events.push_back("show"); };
    B.OnClose = [&](TObject*) { Events.push_back("close"); };
    int Changes = 0;
    B.OnChange = [&](TObject*) { ++Changes; };
    std::vector<std::u16string> Desktop, Computer, Disc;
    bool WasCentred = false, OkEnabled = false;
    std::u16string Caption, Button, Following;
    // The callback runs once the modal dialog is up, inside Execute; the IDOK click is posted, not
    // sent, so the dialog handles it from its queue after the callback returns.
    TestHooks::OnNextModalWindow([&](HWND Dlg) {
        WasCentred = Centred(Dlg);
        Caption = Text(Dlg);
        Button = Text(GetDlgItem(Dlg, IDOK));
        OkEnabled = IsWindowEnabled(GetDlgItem(Dlg, IDOK));
        Desktop = Rows(Dlg);
        // Each Pick replaces the list: Computer is opened from the desktop, My Disc from Computer,
        // and the last name is only selected, so OK takes the selection rather than an opened
        // folder.
        EXPECT_TRUE(Pick(Dlg, u"Computer", true));
        Computer = Rows(Dlg);
        EXPECT_TRUE(Pick(Dlg, u"My Disc", true));
        Disc = Rows(Dlg);
        EXPECT_TRUE(Pick(Dlg, u"ビデオ", false));
        // Taken while the dialog is still open, showing that GetPath already follows the selection
        // before OK is pressed.
        Following = B.GetPath();
        PostMessageW(Dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ASSERT_TRUE(B.Execute());
    const WideString Chosen = Utf8ToUtf16((Root / "mnt/disc/ビデオ").string());
    EXPECT_EQ(B.GetPath(), Chosen);
    EXPECT_EQ(Following, Chosen);
    // At least one change is expected for each of the three picks; more are allowed.
    EXPECT_GE(Changes, 3);
    EXPECT_TRUE(WasCentred);
    EXPECT_TRUE(OkEnabled);
    EXPECT_EQ(Caption, u"Pick a folder");
    EXPECT_EQ(Button, u"Burn");
    // An empty Path opens on Computer, on the desktop's list.
    ASSERT_GE(Desktop.size(), 4u);
    EXPECT_EQ(Desktop[0], u"Computer");
    EXPECT_EQ(Desktop[1], u"Home");
    const std::u16string Mnt = Utf8ToUtf16((Root / "mnt").string());
    // Computer lists ".." and then the volumes; those without a label show their full mount point,
    // while the disc shows its label.
    EXPECT_EQ(Computer, (std::vector<std::u16string>{u"..", u"/", Mnt + u"/usb", u"My Disc", Mnt + u"/with blank"}));
    EXPECT_EQ(Disc, (std::vector<std::u16string>{u"..", u"VIDEO_TS", u"ビデオ"}));
    EXPECT_EQ(Events, (std::vector<std::string>{"show", "close"}));
    // Once Execute has returned, the picker no longer holds a dialog window.
    EXPECT_EQ(B.DialogWindow(), nullptr);
}

TEST_F(FpTestTree, PickerPlacesItselfAndFollowsFileSystemOnly) {
    TFpBrowseForFolder B(nullptr);
    B.SetPath(Utf8ToUtf16((Root / "mnt/disc/VIDEO_TS").string()));
    struct Case {
        int Left, Top;
        bool Centred;
    } Cases[] = {{-1, -1, true}, {100, 0, true}, {100, 50, false}};
    for (const auto& C : Cases) {
        B.SetDialogLeft(C.Left);
        B.SetDialogTop(C.Top);
        bool WasCentred = false;
        RECT R{};
        std::u16string Shown;
        TestHooks::OnNextModalWindow([&](HWND Dlg) {
            WasCentred = Centred(Dlg);
            GetWindowRect(Dlg, &R);
            Shown = Text(GetDlgItem(Dlg, IDC_BFF_PATH));
            PostMessageW(Dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        EXPECT_FALSE(B.Execute());
        EXPECT_EQ(WasCentred, C.Centred) << C.Left << "," << C.Top;
        if (!C.Centred) {
            EXPECT_EQ(R.left, 100);
            EXPECT_EQ(R.top, 50);
        }
        EXPECT_EQ(Shown, Utf8ToUtf16((Root / "mnt/disc/VIDEO_TS").string()));
        // A cancelled Execute returns false and leaves the path as it was set.
        EXPECT_EQ(B.GetPath(), Utf8ToUtf16((Root / "mnt/disc/VIDEO_TS").string()));  // kept when cancelled
    }
    // File system only: Computer disables OK and empties Path; a folder enables it again.
    B.SetOptions(TFpBrowseFlags{bfNewDialogStyle, bfFileSystemOnly});
    B.SetDialogLeft(-1);
    bool OkOnComputer = true, OkOnFolder = false;
    WideString PathOnComputer = u"x";
    int Closes = 0;
    B.OnClose = [&](TObject*) { ++Closes; };
    TestHooks::OnNextModalWindow([&](HWND Dlg) {
        LPITEMIDLIST Drives = nullptr;
        SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &Drives);
        // With wParam 0 the selection message takes an item ID list, here Computer's, and not a
        // path string.
        SendMessageW(Dlg, BFFM_SETSELECTIONA, 0, reinterpret_cast<LPARAM>(Drives));
        CoTaskMemFree(Drives);
        OkOnComputer = IsWindowEnabled(GetDlgItem(Dlg, IDOK));
        PathOnComputer = B.GetPath();
        EXPECT_TRUE(Pick(Dlg, u"Home", false));
        OkOnFolder = IsWindowEnabled(GetDlgItem(Dlg, IDOK));
        PostMessageW(Dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_FALSE(B.Execute());
    EXPECT_FALSE(OkOnComputer);
    EXPECT_EQ(PathOnComputer, u"");
    EXPECT_TRUE(OkOnFolder);
    EXPECT_EQ(Closes, 1);
    // Without it, choosing Computer gives its name.
    B.SetOptions(TFpBrowseFlags{bfNewDialogStyle});
    B.SetPath(u"");
    // An empty path opens on Computer; pressing OK straight away without bfFileSystemOnly gives
    // its display name as the path.
    TestHooks::OnNextModalWindow([&](HWND Dlg) { PostMessageW(Dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
    EXPECT_TRUE(B.Execute());
    EXPECT_EQ(B.GetPath(), u"Computer");
}

TEST_F(FpTestTree, PickerListsTheDesktopWithOurIcons) {
    TFpBrowseForFolder B(nullptr);
    B.SetTitle(u"Select DVD VIDEO_TS Folder Path");
    TestHooks::OnNextModalWindow([&](HWND Dlg) {
        ExpectWindowMatchesGolden(Dlg, "controls/fp_browse_desktop.png");
        PostMessageW(Dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_FALSE(B.Execute());
}

TEST_F(FpTestTree, PickerRootedAtAFolderStaysWithinIt) {
    TFpBrowseForFolder B(nullptr);
    EXPECT_EQ(B.RootedAt, SF_DESKTOP);
    // Setting a file-system root switches RootedAt to SF_FILESYSTEMFOLDER.
    B.SetRootedAtFileSystemFolder(Utf8ToUtf16((Root / "mnt/disc").string()));
    EXPECT_EQ(B.RootedAt, SF_FILESYSTEMFOLDER);
    std::vector<std::u16string> Top, AfterUp;
    TestHooks::OnNextModalWindow([&](HWND Dlg) {
        Top = Rows(Dlg);
        EXPECT_TRUE(Pick(Dlg, u"VIDEO_TS", true));
        // Opening ".." from inside VIDEO_TS goes back to the root's listing; the root itself
        // offers no ".." row.
        EXPECT_TRUE(Pick(Dlg, u"..", true));
        AfterUp = Rows(Dlg);
        EXPECT_TRUE(Pick(Dlg, u"VIDEO_TS", false));
        PostMessageW(Dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ASSERT_TRUE(B.Execute());
    // No ".." above the root.
    EXPECT_EQ(Top, (std::vector<std::u16string>{u"VIDEO_TS", u"ビデオ"}));
    EXPECT_EQ(AfterUp, Top);
    EXPECT_EQ(B.GetPath(), Utf8ToUtf16((Root / "mnt/disc/VIDEO_TS").string()));
    // A root that is not there falls back to RootedAt.
    B.SetRootedAtFileSystemFolder(Utf8ToUtf16((Root / "gone").string()));
    // With the root folder gone, the dialog opens on RootedAt, here Computer, whose first volume
    // row is "/".
    B.RootedAt = SF_DRIVES;
    B.SetPath(u"");
    TestHooks::OnNextModalWindow([&](HWND Dlg) {
        Top = Rows(Dlg);
        PostMessageW(Dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_FALSE(B.Execute());
    ASSERT_FALSE(Top.empty());
    EXPECT_EQ(Top[0], u"/");
}

}  // namespace
