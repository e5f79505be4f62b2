// The title bar: its looks, hover and pressed buttons, the buttons' actions,
// the system menu, dragging, caption shortening and the refused settings.
#include <gtest/gtest.h>

#include "controls/golden_png.h"
#include "platform/classlib/formload.h"
#include "platform/classlib/forms.h"
#include "platform/commctl/commctrl.h"
#include "platform/screen/headless.h"
#include "platform/win/winscreen.h"
#include "sc_test_env.h"

namespace {

// Registers the shared ScTestEnv for this test binary; Google Test owns the object.
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new ScTestEnv);

// Each test gets a shown 360x140 form holding a title bar with a caption, its starting buttons and
// one added Help button.
class TitleBar : public ::testing::Test {
protected:
    void SetUp() override {
        F = new TForm(Application);
        F->SetBounds(60, 60, 360, 140);
        F->SetColor(TColor(0xF0F0F0));
        Bar = new TscTitleBar(F);
        Bar->SetParent(F);
        Bar->SetCaption("A skinned title bar");
        Help = Bar->Buttons().Add();
        Help->SetButtonType(scHelp);
        F->Show();
        // ASSERT inside SetUp ends the test if the form has not shown within 2000 ms.
        ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Showing(); }, 2000, "the form to show"));
        TestHooks::PumpPending();
    }
    void TearDown() override {
        // Freeing the form also frees the bar it owns.
        if (F) F->Free();
        TestHooks::PumpPending();
    }
    // Returns the first button of that type, or -1 when there is none.
    int IndexOf(TscTitleBarBtnType T) {
        for (int I = 0; I < Bar->Buttons().Count(); ++I)
            if (Bar->Buttons().Items(I)->ButtonType() == T) return I;
        return -1;
    }
    // Integer midpoint of the button rectangle, in screen coordinates for the synthetic mouse. For
    // example, left 300 and right 318 give x 309.
    POINT Centre(TscTitleBarBtnType T) {
        TRect R = Bar->ButtonRect(IndexOf(T));
        return Bar->ClientToScreen(POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2});
    }
    TForm* F = nullptr;
    TscTitleBar* Bar = nullptr;
    TscTitleBarButton* Help = nullptr;
};

// The theme is loaded before the loop, so the FromThemeFile look has images to draw.
TEST_F(TitleBar, EveryLookDrawn) {
    auto* Theme = new TscFileTheme(F);
    Theme->SetThemeFile(TESSARO_SC_THEME_FILE);
    Bar->SetFileTheme(Theme);
    struct TLook {
        TscUIStyle Style;
        const char* Golden;
        int Height;
    } Looks[] = {{MacOS, "macos", 23},       {WinXP, "winxp", 29},          {DeepBlue, "deepblue", 32},
                 {Protein, "protein", 23},   {BlueGlass, "blueglass", 33}, {FromThemeFile, "themefile", 28}};
    for (const TLook& L : Looks) {
        SCOPED_TRACE(L.Golden);
        Bar->SetUIStyle(L.Style);
        TestHooks::PumpPending();
        // Each look sets its own bar height; for example WinXP gives 29 and BlueGlass 33.
        EXPECT_EQ(Bar->Height(), L.Height);
        EXPECT_TRUE(Bar->HasThreeSectionPictures());
        ExpectWindowMatchesGolden(F->Handle(), std::string("controls/skinned/title_bar_") + L.Golden + ".png");
    }
    // The theme's look also sets the form's minimum width, to 160.
    EXPECT_EQ(F->Constraints.MinWidth, 160);  // the theme's minimum form width
}

// The pointer over a button shows its hover frame, a press its pressed frame.
TEST_F(TitleBar, HoverAndPressedFrames) {
    Bar->SetUIStyle(WinXP);
    TestHooks::PumpPending();
    TscTitleBarButton* Close = Bar->Buttons().Items(IndexOf(scClose));
    TRect R = Bar->ButtonRect(IndexOf(scClose));
    POINT C = Centre(scClose);
    // Samples one pixel slightly off the button's centre (x - 1, y + 3) in a frame's own
    // coordinates.
    auto PictureAtCentre = [&](TPicture& P) {
        auto* B = static_cast<TBitmap*>(P.Graphic());
        return static_cast<uint32_t>(ColorToRGB(B->Canvas().Pixel(R.Width() / 2 - 1, R.Height() / 2 + 3)));
    };
    // The same point read from the desktop, so the screen can be matched against a frame.
    auto ScreenAtCentre = [&] {
        uint32_t P = WinHeadlessScreen()->DesktopPixel(
            Bar->ClientToScreen(POINT{R.left + R.Width() / 2 - 1, R.top + R.Height() / 2 + 3}));
        // Swaps the low and high bytes to turn the desktop value into a colour value; 0x112233
        // becomes 0x332211.
        return ((P & 0xFF) << 16) | (P & 0xFF00) | (P >> 16);  // as a colour value
    };
    // The three frames must differ at the sampled pixel, or the screen checks below could not tell
    // them apart.
    ASSERT_NE(PictureAtCentre(Close->PicNormal()), PictureAtCentre(Close->PicMouseOn()));
    ASSERT_NE(PictureAtCentre(Close->PicMouseOn()), PictureAtCentre(Close->PicMouseDown()));
    EXPECT_EQ(ScreenAtCentre(), PictureAtCentre(Close->PicNormal()));
    WinHeadlessScreen()->MouseMove(C);
    TestHooks::PumpPending();
    EXPECT_EQ(Bar->HotButton(), IndexOf(scClose));
    EXPECT_EQ(ScreenAtCentre(), PictureAtCentre(Close->PicMouseOn()));
    WinHeadlessScreen()->MouseDown(C);
    TestHooks::PumpPending();
    EXPECT_TRUE(Bar->ButtonPressed());
    EXPECT_EQ(ScreenAtCentre(), PictureAtCentre(Close->PicMouseDown()));
    // Released away from the button: nothing runs.
    WinHeadlessScreen()->MouseUp(Bar->ClientToScreen(POINT{150, 10}));
    TestHooks::PumpPending();
    EXPECT_TRUE(F->Visible());
    EXPECT_FALSE(Bar->ButtonPressed());
}

TEST_F(TitleBar, ButtonsActOnTheForm) {
    Bar->SetUIStyle(WinXP);
    TestHooks::PumpPending();
    TscTitleBarButton* Max = Bar->Buttons().Items(IndexOf(scMax));
    // A copy is kept because the button's normal picture is replaced once the form is maximised.
    auto* NormalPic = static_cast<TBitmap*>(Max->PicNormal().Graphic());
    TBitmap MaxFrame;
    MaxFrame.Assign(*NormalPic);
    TestHooks::Click(Centre(scMax));
    TestHooks::PumpPending();
    EXPECT_EQ(F->WindowState(), wsMaximized);
    TRect W;
    GetWorkAreaRect(W);
    // The maximised form overhangs the work area by 4 pixels on each side, so its width is the
    // work area's width plus 8.
    EXPECT_EQ(F->Left(), W.left - 4);
    EXPECT_EQ(F->Top(), W.top - 4);
    EXPECT_EQ(F->Width(), W.Width() + 8);
    // Now the restore picture (frame 10), then back.
    TBitmap Restore;
    // Frame 10 of the WinXP button strip is the restore picture; pixel (10, 10) tells it apart
    // from the maximise picture.
    GetBuiltInStyleImage(WinXP, skTitleBarButtonImage, &Restore, 18, 10);
    auto* Now = static_cast<TBitmap*>(Max->PicNormal().Graphic());
    EXPECT_EQ(Now->Canvas().Pixel(10, 10), Restore.Canvas().Pixel(10, 10));
    EXPECT_NE(Now->Canvas().Pixel(10, 10), MaxFrame.Canvas().Pixel(10, 10));
    TestHooks::Click(Centre(scMax));
    TestHooks::PumpPending();
    EXPECT_EQ(F->WindowState(), wsNormal);
    TestHooks::Click(Centre(scMin));
    TestHooks::PumpPending();
    EXPECT_EQ(F->WindowState(), wsMinimized);
    // Restores the form so that the later clicks land on a visible bar.
    F->SetWindowState(wsNormal);
    TestHooks::PumpPending();
    int Helped = -1;
    // The handler receives the index of the clicked Help button.
    Bar->OnHelpBtnClick = [&](TObject*, int Index) { Helped = Index; };
    TestHooks::Click(Centre(scHelp));
    TestHooks::PumpPending();
    EXPECT_EQ(Helped, IndexOf(scHelp));
    bool Closed = false;
    F->OnClose = [&](TObject*, TCloseAction&) { Closed = true; };
    TestHooks::Click(Centre(scClose));
    // The close button's effect is awaited for up to 2000 ms, since OnClose need not run during
    // the click itself.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Closed; }, 2000, "the form to close"));
}

// The control box opens the system menu at the bar's bottom-left corner,
// its items enabled by the visible buttons.
TEST_F(TitleBar, ControlBoxMenu) {
    Bar->SetUIStyle(DeepBlue);
    // With the minimise button hidden, the menu's first item should be disabled.
    Bar->Buttons().Items(IndexOf(scMin))->SetVisible(false);
    TestHooks::PumpPending();
    RECT MenuRect{};
    // The menu is modal; this callback records its rectangle and presses Escape, so the click
    // returns.
    TestHooks::OnNextModalWindow([&](HWND W) {
        GetWindowRect(W, &MenuRect);
        WinHeadlessScreen()->KeyPress(VK_ESCAPE);
    });
    TestHooks::Click(Centre(scControlBox));
    TestHooks::PumpPending();
    // The bar's bottom-left corner, in screen coordinates.
    POINT Expected = Bar->ClientToScreen(POINT{0, Bar->Height()});
    EXPECT_EQ(MenuRect.left, Expected.x);
    EXPECT_EQ(MenuRect.top, Expected.y);
    TMenuItem* Items = Bar->TitleBarMenu()->Items();
    EXPECT_FALSE(Items->Items(0)->Enabled());  // no minimise button
    EXPECT_TRUE(Items->Items(1)->Enabled());
    EXPECT_TRUE(Items->Items(3)->Enabled());
    EXPECT_EQ(Items->Items(1)->Caption(), "Ma&ximize/Restore");
    // Its maximise item acts as the button.
    Items->Items(1)->Click();
    EXPECT_EQ(F->WindowState(), wsMaximized);
}

// A press on the bar away from the buttons asks the window layer to move the form.
TEST_F(TitleBar, DragOnTheBarMovesTheWindow) {
    Bar->SetUIStyle(WinXP);
    TestHooks::PumpPending();
    int Moves = 0;
    auto Old = F->WindowProc;
    // Wraps the form's window procedure to count requests that the window layer move the form by
    // its caption.
    F->WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_NCLBUTTONDOWN && M.WParam == HTCAPTION) ++Moves;
        Old(M);
    };
    // A three-step drag from the caption area must produce exactly one such request.
    WinHeadlessScreen()->Drag(Bar->ClientToScreen(POINT{200, 12}), Bar->ClientToScreen(POINT{260, 40}), 3);
    TestHooks::PumpPending();
    EXPECT_EQ(Moves, 1);
    // Not on a button.
    TestHooks::Click(Centre(scHelp));
    TestHooks::PumpPending();
    EXPECT_EQ(Moves, 1);
    // Restores the original procedure before the wrapper's captured locals go out of scope.
    F->WindowProc = Old;
}

TEST_F(TitleBar, CaptionShortensToFit) {
    Bar->SetUIStyle(DeepBlue);
    // At a width of 220 this caption cannot fit between the buttons.
    Bar->SetCaption("A caption much too long to fit between the buttons of this narrow bar");
    F->SetWidth(220);
    TestHooks::PumpPending();
    const std::string& D = Bar->DrawnCaption();
    ASSERT_GT(D.size(), 3u);
    EXPECT_EQ(D.substr(D.size() - 3), "...");
    // The drawn text without its "..." must be a prefix of the full caption.
    EXPECT_EQ(Bar->Caption().compare(0, D.size() - 3, D, 0, D.size() - 3), 0);
    // Not even "..." fits: "..." alone, and painting ends.
    F->SetWidth(60);
    TestHooks::PumpPending();
    EXPECT_EQ(Bar->DrawnCaption(), "...");
}

// A title bar as a form file stores it: its values, and its buttons and
// sections replacing the ones it starts with; a stored second control box is
// refused as when set by hand.
TEST(TitleBarStored, ValuesButtonsAndSections) {
    auto* F = new TForm(Application);
    // Scripts the OK answer for the refusal message that the stored second control box raises;
    // Boxes is the count before loading.
    TestHooks::ScriptMessageBoxes({IDOK});
    size_t Boxes = TestHooks::MessageBoxesShown().size();
    // Stored buttons and sections replace the bar's starting ones, so exactly the three stored
    // buttons and two stored sections remain.
    ReadFormText(F, R"(object frmBar: TForm
  object mnuBox: TscPopupMenu
  end
  object Bar: TscTitleBar
    Custom = True
    ButtonInterval = 4
    LeftBtnXOffset = 7
    RightBtnXOffset = -5
    RoundCorner = 6
    RoundCornerBottom = 2
    FormActive = False
    Buttons = <
      item
        ButtonType = scControlBox
        ControlBoxMenu = mnuBox
      end
      item
        ButtonType = scCustom
        Top = 5
        Visible = False
        Transparent = True
      end
      item
        ButtonType = scControlBox
      end>
    Sections = <
      item
        Width = 30
        Align = scRight
        Stretch = True
      end
      item
        Align = scClient
      end>
  end
end
)",
                 "bar.frm");
    auto* Bar = dynamic_cast<TscTitleBar*>(F->FindComponent("Bar"));
    ASSERT_NE(Bar, nullptr);
    EXPECT_EQ(Bar->ButtonInterval(), 4);
    EXPECT_EQ(Bar->LeftBtnXOffset(), 7);
    EXPECT_EQ(Bar->RightBtnXOffset(), -5);
    EXPECT_EQ(Bar->RoundCorner, 6);
    EXPECT_EQ(Bar->RoundCornerBottom, 2);
    EXPECT_FALSE(Bar->FormActive());
    ASSERT_EQ(Bar->Buttons().Count(), 3);
    EXPECT_EQ(Bar->Buttons().Items(0)->ButtonType(), scControlBox);
    EXPECT_EQ(Bar->Buttons().Items(0)->ControlBoxMenu, F->FindComponent("mnuBox"));
    TscTitleBarButton* Own = Bar->Buttons().Items(1);
    EXPECT_EQ(Own->ButtonType(), scCustom);
    EXPECT_EQ(Own->Top(), 5);
    EXPECT_FALSE(Own->Visible());
    EXPECT_TRUE(Own->Transparent());
    // The refused control box becomes scCustom and shows one message box.
    EXPECT_EQ(Bar->Buttons().Items(2)->ButtonType(), scCustom);  // the second control box refused
    ASSERT_EQ(TestHooks::MessageBoxesShown().size(), Boxes + 1);
    ASSERT_EQ(Bar->Sections().Count(), 2);
    EXPECT_EQ(Bar->Sections().Items(0)->Width(), 30);
    EXPECT_EQ(Bar->Sections().Items(0)->Align(), scRight);
    EXPECT_TRUE(Bar->Sections().Items(0)->Stretch());
    EXPECT_EQ(Bar->Sections().Items(1)->Align(), scClient);
    EXPECT_TRUE(Bar->Sections().Items(1)->Stretch());  // a client section always stretches
    F->Free();
}

// With DrawAppIcon the control box shows the application's icon, and the
// program's own when the application has none.
TEST_F(TitleBar, AppIconFallsBackToTheProgramsIcon) {
    // Requires an embedded MAINICON resource; the test stops here without it.
    HICON Program = LoadIconA(/*hInstance=*/nullptr, "MAINICON");
    ASSERT_NE(Program, nullptr) << "no MAINICON among the embedded icons";
    Application->Icon().SetHandle(Program);
    Bar->SetUIStyle(WinXP);
    Bar->SetDrawAppIcon(true);
    TestHooks::PumpPending();
    // Repaints and reads a 16x16 block at 3 pixels into the control box.
    auto IconPixels = [&] {
        Bar->Invalidate();
        TestHooks::PumpPending();
        TRect R = Bar->ButtonRect(IndexOf(scControlBox));
        std::vector<uint32_t> P;
        for (int Y = 0; Y < 16; ++Y)
            for (int X = 0; X < 16; ++X)
                P.push_back(WinHeadlessScreen()->DesktopPixel(Bar->ClientToScreen(POINT{R.left + 3 + X, R.top + Y})));
        return P;
    };
    const std::vector<uint32_t> WithApplicationIcon = IconPixels();
    Bar->SetDrawAppIcon(false);
    // The pixels must change when the icon is turned off, which proves that the icon is drawn at
    // all.
    ASSERT_NE(IconPixels(), WithApplicationIcon);  // the icon shows at all
    Bar->SetDrawAppIcon(true);
    Application->Icon().SetHandle(nullptr);
    // With no application icon, the program's own icon is drawn; it is the same MAINICON, so the
    // pixels match.
    EXPECT_EQ(IconPixels(), WithApplicationIcon);
    // Gives the application its icon back for the tests that follow.
    Application->Icon().SetHandle(LoadIconA(/*hInstance=*/nullptr, "MAINICON"));
}

TEST_F(TitleBar, RefusedSettingsAndKeptValues) {
    // Two OK answers are scripted, one for each refusal below.
    TestHooks::ScriptMessageBoxes({IDOK, IDOK});
    // A second control box is refused, and the Help button keeps its type.
    Help->SetButtonType(scControlBox);
    EXPECT_EQ(Help->ButtonType(), scHelp);
    // A second client section is refused too; section 0 stays scLeft.
    Bar->Sections().Items(0)->SetAlign(scClient);
    EXPECT_EQ(Bar->Sections().Items(0)->Align(), scLeft);
    ASSERT_EQ(TestHooks::MessageBoxesShown().size(), 2u);
    EXPECT_EQ(TestHooks::MessageBoxesShown()[0].Text, "Sorry, only one button's ButtonType property can be \"scControlBox\"");
    EXPECT_EQ(TestHooks::MessageBoxesShown()[1].Text, "Sorry, only one section's Align property can be \"scClient\"");
    // A theme does not change the caption colour; a look does.
    Bar->SetUIStyle(MacOS);
    EXPECT_EQ(Bar->Font().Color(), clBlack);
    auto* Theme = new TscFileTheme(F);
    Theme->SetThemeFile(TESSARO_SC_THEME_FILE);
    Bar->SetFileTheme(Theme);
    // Attaching a theme alone leaves the caption colour as MacOS set it.
    EXPECT_EQ(Bar->Font().Color(), clBlack);
    Bar->SetUIStyle(FromThemeFile);
    EXPECT_EQ(Bar->Font().Color(), Theme->GetColor(skTitleBarFontColor));
    Bar->Font().SetColor(clRed);
    // Setting the same theme again does not overwrite a colour set by hand.
    Bar->SetFileTheme(Theme);
    EXPECT_EQ(Bar->Font().Color(), clRed);
    // Custom: the look keeps its sections and metrics.
    Bar->Custom = true;
    int Top = Bar->ButtonTop();
    // Custom keeps the metrics of the previous look, so the bar stays at FromThemeFile's 28
    // instead of BlueGlass's 33.
    Bar->SetUIStyle(BlueGlass);
    EXPECT_EQ(Bar->ButtonTop(), Top);
    EXPECT_EQ(Bar->Height(), 28);
    Bar->Custom = false;
    // AutoSize off still takes the first section's height.
    Bar->SetUIStyle(WinXP);
    Bar->SetHeight(50);
    Bar->SetAutoSize(false);
    // The WinXP look still sets the height to 29, even with AutoSize off after a height of 50.
    EXPECT_EQ(Bar->Height(), 29);
    // Removing the theme falls back to DeepBlue.
    Theme->Free();
    EXPECT_EQ(Bar->UIStyle(), DeepBlue);
    EXPECT_EQ(Bar->Height(), 32);
}

}  // namespace
