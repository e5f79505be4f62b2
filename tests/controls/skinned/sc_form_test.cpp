// The skinned form component: the frame it takes off and paints, its looks,
// the border styles it changes, the system menu on Alt+Space, the window
// shape, and giving the form back when it goes.
#include <gtest/gtest.h>

#include "controls/golden_png.h"
#include "platform/classlib/formload.h"
#include "platform/classlib/forms.h"
#include "platform/commctl/commctrl.h"
#include "platform/screen/headless.h"
#include "platform/win/winscreen.h"
#include "sc_test_env.h"

namespace {

// A control of another family that publishes the two properties, and one
// that publishes only the look.
class TThemedGauge : public TCustomControl {
    TESSARO_CLASSINFO
public:
    using TCustomControl::TCustomControl;
    std::string Look;
    TComponent* Theme = nullptr;
};
TClassInfo& TThemedGauge::StaticClassInfo() {
    static TClassInfo CI("TThemedGauge", &TCustomControl::StaticClassInfo(), CreateComponentOf<TThemedGauge>,
                         [](TClassInfo& C) {
                             C.Define<TThemedGauge>("UIStyle", [](TThemedGauge& G, const TFormValue& V, TFormReader& R) {
                                 G.Look = R.Ident(V);
                             });
                             C.Define<TThemedGauge>("FileTheme", [](TThemedGauge& G, const TFormValue& V, TFormReader& R) {
                                 R.Reference(V, [&G](TComponent* T) { G.Theme = T; });
                             });
                         });
    return CI;
}
class TLookOnly : public TCustomControl {
    TESSARO_CLASSINFO
public:
    using TCustomControl::TCustomControl;
    std::string Look;
};
TClassInfo& TLookOnly::StaticClassInfo() {
    static TClassInfo CI("TLookOnly", &TCustomControl::StaticClassInfo(), CreateComponentOf<TLookOnly>, [](TClassInfo& C) {
        C.Define<TLookOnly>("UIStyle", [](TLookOnly& G, const TFormValue& V, TFormReader& R) { G.Look = R.Ident(V); });
    });
    return CI;
}

const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new ScTestEnv);

class SkinnedForm : public ::testing::Test {
protected:
    TForm* MakeForm(TFormBorderStyle Style, int X = 80) {
        auto* F = new TForm(Application);
        F->SetBounds(X, 80, 320, 200);
        F->SetCaption("Skinned form");
        F->SetBorderStyle(Style);
        Forms.push_back(F);
        return F;
    }
    void ShowForm(TForm* F) {
        F->Show();
        ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Showing(); }, 2000, "the form to show"));
        TestHooks::PumpPending();
    }
    // File (Open, Save with Ctrl+S), a disabled Edit and Help, on a skinned main menu.
    TscMainMenu* MakeMenu(TForm* F) {
        auto* M = new TscMainMenu(F);
        auto Add = [&](TMenuItem* To, const char* Caption) {
            auto* I = new TMenuItem(F);
            I->SetCaption(Caption);
            I->OnClick = [this, I](TObject*) { Ran.push_back(I->Caption()); };
            To->Add(I);
            return I;
        };
        TMenuItem* File = Add(M->Items(), "&File");
        Add(File, "&Open");
        Add(File, "Save")->SetShortCut(ShortCut('S', false, true, false));
        Add(M->Items(), "Edit")->SetEnabled(false);
        Add(M->Items(), "Help");
        return M;
    }
    std::vector<std::string> Ran;
    void TearDown() override {
        for (TForm* F : Forms) F->Free();
        TestHooks::PumpPending();
    }
    std::vector<TForm*> Forms;
};

TEST_F(SkinnedForm, EveryLookDrawn) {
    TForm* F = MakeForm(bsSingle);
    auto* Skin = new TscForm(F);
    Skin->SetParent(F);
    auto* Box = new TscCheckBox(F);
    Box->SetParent(Skin);
    Box->SetBounds(20, 60, 100, 19);
    Box->SetCaption("A box");
    Skin->UIStyleAutoUpdateSub = true;
    MakeMenu(F);
    auto* Theme = new TscFileTheme(F);
    Theme->SetThemeFile(TESSARO_SC_THEME_FILE);
    ShowForm(F);
    struct TLook {
        TscUIStyle Style;
        const char* Golden;
    } Looks[] = {{MacOS, "macos"}, {WinXP, "winxp"}, {DeepBlue, "deepblue"}, {Protein, "protein"},
                 {BlueGlass, "blueglass"}, {FromThemeFile, "themefile"}};
    for (const TLook& L : Looks) {
        SCOPED_TRACE(L.Golden);
        Skin->SetFileTheme(Theme);
        Skin->SetUIStyle(L.Style);
        TestHooks::PumpPending();
        EXPECT_EQ(Box->UIStyle(), L.Style);  // the children follow
        ExpectWindowMatchesGolden(F->Handle(), std::string("controls/skinned/form_") + L.Golden + ".png");
    }
}

// A style change reaches every direct child publishing "FileTheme" and
// "UIStyle", by those properties: the theme first, then the style.
TEST_F(SkinnedForm, ChildrenFollowByTheirPublishedProperties) {
    TForm* F = MakeForm(bsSizeable);
    auto* Skin = new TscForm(F);
    Skin->SetParent(F);
    Skin->UIStyleAutoUpdateSub = true;
    auto* Gauge = new TThemedGauge(F);
    Gauge->SetParent(Skin);
    auto* LookOnly = new TLookOnly(F);
    LookOnly->SetParent(Skin);
    auto* Theme = new TscFileTheme(nullptr);  // unnamed and owned by no form
    Theme->SetThemeFile(TESSARO_SC_THEME_FILE);
    Skin->SetFileTheme(Theme);
    Skin->SetUIStyle(Protein);
    EXPECT_EQ(Gauge->Look, "Protein");
    EXPECT_EQ(Gauge->Theme, Theme);
    EXPECT_EQ(LookOnly->Look, "");
    Theme->Free();  // the form drops it and gives its children none
    EXPECT_EQ(Gauge->Theme, nullptr);
    EXPECT_EQ(Gauge->Look, "DeepBlue");
}

// The frame is taken off the client once, whatever frame the style would have had.
TEST_F(SkinnedForm, BorderStylesAndTheClientArea) {
    const struct {
        TFormBorderStyle Given, Becomes;
    } Cases[] = {{bsSingle, bsDialog},
                 {bsToolWindow, bsDialog},
                 {bsNone, bsDialog},
                 {bsSizeable, bsSizeable},
                 {bsDialog, bsDialog}};
    int X = 20;
    for (const auto& C : Cases) {
        SCOPED_TRACE(int(C.Given));
        TForm* F = MakeForm(C.Given, X += 30);
        auto* Skin = new TscForm(F);
        Skin->SetParent(F);
        ShowForm(F);
        EXPECT_EQ(F->BorderStyle(), C.Becomes);
        EXPECT_EQ(GetWindowLongPtrA(F->Handle(), GWL_STYLE) & WS_CAPTION, 0);
        EXPECT_EQ(F->ClientWidth(), F->Width() - 2 * TscForm::FrameSize);
        EXPECT_EQ(F->ClientHeight(), F->Height() - 2 * TscForm::FrameSize);
        EXPECT_EQ(Skin->Width(), F->ClientWidth());
        EXPECT_EQ(Skin->TitleBar()->Top(), 0);
    }
}

// The frame's width comes from the look: a theme's border pictures (with a
// one-pixel strip inside them, in the menu bar's colour beside the bar) or
// the look's border width; the title bar is told the picture's width.
TEST_F(SkinnedForm, FrameTakenFromTheLook) {
    TForm* F = MakeForm(bsSizeable);
    auto* Skin = new TscForm(F);
    Skin->SetParent(F);
    MakeMenu(F);
    auto* Theme = new TscFileTheme(F);
    Theme->SetThemeFile(TESSARO_SC_THEME_FILE);
    ShowForm(F);
    auto Pixel = [&](int X, int Y) {
        HDC DC = GetWindowDC(F->Handle());
        COLORREF C = GetPixel(DC, X, Y);
        ReleaseDC(F->Handle(), DC);
        return TColor(C);
    };
    Skin->SetFileTheme(Theme);
    Skin->SetUIStyle(FromThemeFile);
    TestHooks::PumpPending();
    TBitmap Left, Bottom;
    Theme->GetImage(skFormLeftBorderImage, &Left);
    Theme->GetImage(skFormBottomBorderImage, &Bottom);
    const int B = Left.Width(), D = Bottom.Height(), W = F->Width(), H = F->Height();
    ASSERT_GT(B, 0);
    ASSERT_GT(D, 0);
    EXPECT_EQ(Skin->TitleBar()->FormBorderPictureWidth(), B);
    EXPECT_EQ(F->ClientWidth(), W - 2 * (B + 1));
    EXPECT_EQ(F->ClientHeight(), H - TscForm::FrameSize - (D + 1));
    int BarY = TscForm::FrameSize + Skin->MenuBar()->Top() + Skin->MenuBar()->Height() / 2;
    int Below = TscForm::FrameSize + Skin->MenuBar()->Top() + Skin->MenuBar()->Height() + 10;
    EXPECT_EQ(Pixel(B, BarY), Skin->MenuBarColor());
    EXPECT_EQ(Pixel(W - B - 1, BarY), Skin->MenuBarColor());
    EXPECT_EQ(Pixel(B, Below), Skin->Color());
    EXPECT_EQ(Pixel(W - B - 1, Below), Skin->Color());
    EXPECT_EQ(Pixel(W / 2, H - D - 1), Skin->Color());
    EXPECT_EQ(Pixel(0, Below), Left.Canvas().Pixel(0, Left.Height() / 2));
    // Without pictures: a border 6 pixels wide takes 6 pixels off each side.
    Skin->SetUIStyle(DeepBlue);
    EXPECT_EQ(Skin->TitleBar()->FormBorderPictureWidth(), 0);
    Skin->SetFrameWidth(6);
    TestHooks::PumpPending();
    EXPECT_EQ(F->ClientWidth(), W - 12);
    EXPECT_EQ(F->ClientHeight(), H - TscForm::FrameSize - 6);
    EXPECT_EQ(Pixel(5, Below), Skin->FrameColor());
    EXPECT_EQ(Pixel(W - 6, Below), Skin->FrameColor());
    EXPECT_EQ(Pixel(W / 2, H - 6), Skin->FrameColor());
    EXPECT_EQ(Skin->Width(), F->ClientWidth());
}

// The skinned form's stored values, as a form file holds them: the caption
// goes to the title bar and the form, the panel named to fill the client is
// made plain and aligned, the menu bar's height reaches each button.
TEST_F(SkinnedForm, StoredValuesAndTheFormPanel) {
    TForm* F = MakeForm(bsSizeable);
    ReadFormText(F,
                 "object frmSkin: TForm\n"
                 "  object Skin: TscForm\n"
                 "    Caption = 'Stored caption'\n"
                 "    BorderColor = clRed\n"
                 "    BorderWidth = 2\n"
                 "    MenuBarColor = clYellow\n"
                 "    MenuBarHeight = 26\n"
                 "    RoundCorner = 9\n"
                 "    FormPanel = pnlClient\n"
                 "    Version = '1.0'\n"
                 "    object pnlClient: TPanel\n"
                 "      Caption = 'Client'\n"
                 "      BevelOuter = bvRaised\n"
                 "    end\n"
                 "  end\n"
                 "end\n",
                 "skin.frm");
    auto* Skin = dynamic_cast<TscForm*>(F->FindComponent("Skin"));
    ASSERT_NE(Skin, nullptr);
    auto* Panel = dynamic_cast<TPanel*>(F->FindComponent("pnlClient"));
    EXPECT_EQ(Skin->TitleBar()->Caption(), "Stored caption");
    EXPECT_EQ(F->Caption(), "Stored caption");
    EXPECT_EQ(Skin->FrameColor(), clRed);
    EXPECT_EQ(Skin->FrameWidth(), 2);
    EXPECT_EQ(Skin->MenuBarColor(), clYellow);
    EXPECT_EQ(Skin->RoundCorner(), 9);
    EXPECT_EQ(std::string(TscForm::Version), "5.8");
    ASSERT_EQ(Skin->FormPanel(), Panel);
    EXPECT_EQ(Panel->BevelOuter, bvNone);
    EXPECT_EQ(Panel->Caption(), "");
    EXPECT_EQ(Panel->Align(), alClient);
    // Its own panel is refused with a message and changes nothing.
    TestHooks::ScriptMessageBoxes({IDOK});
    size_t Boxes = TestHooks::MessageBoxesShown().size();
    Skin->SetFormPanel(Skin);
    ASSERT_EQ(TestHooks::MessageBoxesShown().size(), Boxes + 1);
    EXPECT_EQ(TestHooks::MessageBoxesShown().back().Text, "Sorry, you can't select the Form assign to FormPanel property");
    EXPECT_EQ(Skin->FormPanel(), Panel);
    Panel->Free();
    EXPECT_EQ(Skin->FormPanel(), nullptr);
    MakeMenu(F);
    ShowForm(F);
    ASSERT_NE(Skin->MenuBar(), nullptr);
    EXPECT_EQ(Skin->MenuBar()->Height(), 26);
    EXPECT_EQ(Skin->MenuBar()->Buttons(0)->Height(), 26);
}

// A form whose skinned form names its handlers for the title bar's help and
// custom buttons.
class TfrmSkinEvents : public TForm {
public:
    explicit TfrmSkinEvents(TComponent* Owner) : TForm(Owner) {
        DefineMethod("SkinCustomClick", &TfrmSkinEvents::SkinCustomClick);
        DefineMethod("SkinHelpClick", &TfrmSkinEvents::SkinHelpClick);
    }
    void SkinCustomClick(TObject* Sender, int Index) { Custom.emplace_back(Sender, Index); }
    void SkinHelpClick(TObject* Sender, int Index) { Help.emplace_back(Sender, Index); }
    std::vector<std::pair<TObject*, int>> Custom, Help;
};

TEST_F(SkinnedForm, StoredTitleBarEventsRunTheirHandlers) {
    auto* F = new TfrmSkinEvents(Application);
    Forms.push_back(F);
    F->SetBounds(80, 80, 320, 200);
    ReadFormText(F,
                 "object frmSkinEvents: TForm\n"
                 "  object Skin: TscForm\n"
                 "    OnTitleBarCustomBtnsClick = SkinCustomClick\n"
                 "    OnTitleBarHelpBtnClick = SkinHelpClick\n"
                 "  end\n"
                 "  object Plain: TscTitleBar\n"
                 "    Visible = False\n"
                 "    OnCustomBtnsClick = SkinCustomClick\n"
                 "    OnHelpBtnClick = SkinHelpClick\n"
                 "  end\n"
                 "end\n",
                 "skin_events.frm");
    auto* Skin = dynamic_cast<TscForm*>(F->FindComponent("Skin"));
    ASSERT_NE(Skin, nullptr);
    TscTitleBar* Bar = Skin->TitleBar();
    TscTitleBarButton* Help = Bar->Buttons().Add();
    Help->SetButtonType(scHelp);
    TscTitleBarButton* Custom = Bar->Buttons().Add();  // custom: its own picture
    TBitmap Face(16, 16);
    Face.Canvas().Brush().SetColor(clRed);
    Face.Canvas().FillRect(TRect(0, 0, 16, 16));
    Custom->PicNormal().Assign(&Face);
    ShowForm(F);
    auto ClickButton = [&](TscTitleBarButton* B) {
        TRect R = Bar->ButtonRect(B->Index());
        ASSERT_GT(R.Width(), 0);
        TestHooks::Click(Bar->ClientToScreen(POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2}));
        TestHooks::PumpPending();
    };
    ClickButton(Help);
    ClickButton(Custom);
    using Calls = std::vector<std::pair<TObject*, int>>;
    EXPECT_EQ(F->Help, (Calls{{Bar, Help->Index()}}));
    EXPECT_EQ(F->Custom, (Calls{{Bar, Custom->Index()}}));
    // A title bar of its own stores the same two events.
    auto* Plain = dynamic_cast<TscTitleBar*>(F->FindComponent("Plain"));
    ASSERT_NE(Plain, nullptr);
    ASSERT_TRUE(Plain->OnHelpBtnClick && Plain->OnCustomBtnsClick);
    Plain->OnHelpBtnClick(Plain, 4);
    Plain->OnCustomBtnsClick(Plain, 5);
    EXPECT_EQ(F->Help.back(), std::make_pair(static_cast<TObject*>(Plain), 4));
    EXPECT_EQ(F->Custom.back(), std::make_pair(static_cast<TObject*>(Plain), 5));
}

TEST_F(SkinnedForm, RemovingItGivesTheFormBack) {
    TForm* F = MakeForm(bsSizeable);
    auto* Skin = new TscForm(F);
    Skin->SetParent(F);
    ShowForm(F);
    int SkinnedClient = F->ClientHeight();
    Skin->Free();
    TestHooks::PumpPending();
    EXPECT_NE(GetWindowLongPtrA(F->Handle(), GWL_STYLE) & WS_CAPTION, 0);
    EXPECT_LT(F->ClientHeight(), SkinnedClient);  // the caption is back
    // The window procedure is the form's own again: its frame is the system's.
    RECT R{0, 0, 100, 100};
    F->Perform(WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&R));
    EXPECT_GT(R.top, TscForm::FrameSize);
}

TEST_F(SkinnedForm, SecondOneIsInert) {
    TForm* F = MakeForm(bsSizeable);
    auto* First = new TscForm(F);
    First->SetParent(F);
    auto* Second = new TscForm(F);
    Second->SetParent(F);
    EXPECT_NE(First->SkinnedForm(), nullptr);
    EXPECT_EQ(Second->SkinnedForm(), nullptr);
    EXPECT_EQ(Second->TitleBar(), nullptr);
    Second->SetUIStyle(WinXP);
    ShowForm(F);
    EXPECT_EQ(F->ClientWidth(), F->Width() - 2 * TscForm::FrameSize);
}

// Alt+Space opens the title bar's system menu instead of the system's.
TEST_F(SkinnedForm, AltSpaceOpensTheSkinnedSystemMenu) {
    TForm* F = MakeForm(bsSizeable);
    auto* Skin = new TscForm(F);
    Skin->SetParent(F);
    ShowForm(F);
    F->SetFocus();
    HWND Opened = nullptr;
    HMENU Shown = nullptr;
    TestHooks::OnNextModalWindow([&](HWND W) {
        Opened = W;
        RECT R;
        Shown = GetMenuItemRect(W, Skin->TitleBar()->TitleBarMenu()->Handle(), 0, &R) ? Skin->TitleBar()->TitleBarMenu()->Handle() : nullptr;
        WinHeadlessScreen()->KeyPress(VK_ESCAPE);
    });
    TestHooks::PressKey(VK_SPACE, false, false, true);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Opened != nullptr; }, 2000, "the system menu"));
    EXPECT_NE(Shown, nullptr);
}

TEST_F(SkinnedForm, WindowShape) {
    TForm* F = MakeForm(bsSizeable);
    auto* Skin = new TscForm(F);
    Skin->SetParent(F);
    ShowForm(F);
    Skin->SetUIStyle(DeepBlue);  // corners 0 and 0
    RECT Box{};
    ASSERT_NE(GetWindowRgnBox(F->Handle(), &Box), 0);
    EXPECT_EQ(Box.right, F->Width() + 1);
    EXPECT_EQ(Box.bottom, F->Height() + 1);
    Skin->SetUIStyle(WinXP);  // round top corners of 13
    EXPECT_EQ(Skin->RoundCorner(), 13);
    HRGN R = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(F->Handle(), R), 0);
    EXPECT_FALSE(PtInRegion(R, 0, 0));
    EXPECT_TRUE(PtInRegion(R, 10, 10));
    EXPECT_TRUE(PtInRegion(R, 0, F->Height() - 1));  // the bottom stays square
    DeleteObject(R);
    Skin->SetTitleBarVisible(false);
    EXPECT_EQ(Skin->RoundCorner(), 0);
}

// Each form that started maximised counts its own size messages (up to 2),
// and is kept on the work area widened by 4 pixels.
TEST_F(SkinnedForm, MaximisedStartIsCountedPerForm) {
    TForm* First = MakeForm(bsSizeable, 40);
    First->SetWindowState(wsMaximized);
    auto* A = new TscForm(First);
    A->SetParent(First);
    ShowForm(First);
    for (int I = 0; I < 3; ++I) First->Perform(WM_SIZE, SIZE_MAXIMIZED, 0);
    ASSERT_EQ(A->MaximizedSizeCount(), 2);
    // A second form starts from nothing, whatever the first has counted.
    TForm* Second = MakeForm(bsSizeable, 60);
    Second->SetWindowState(wsMaximized);
    auto* B = new TscForm(Second);
    B->SetParent(Second);
    EXPECT_EQ(B->MaximizedSizeCount(), 0);
    Second->Perform(WM_SIZE, SIZE_MAXIMIZED, 0);
    EXPECT_EQ(B->MaximizedSizeCount(), 1);
    EXPECT_EQ(A->MaximizedSizeCount(), 2);
    ShowForm(Second);
    TRect W;
    GetWorkAreaRect(W);
    for (TForm* F : {First, Second}) {
        EXPECT_EQ(F->WindowState(), wsMaximized);
        EXPECT_EQ(F->Left(), W.left - 4);
        EXPECT_EQ(F->Top(), W.top - 4);
        EXPECT_EQ(F->Width(), W.Width() + 8);
    }
}

// The main menu's top items on the bar: a click opens the item's sub-menu
// below its button and the chosen item runs; shortcuts run too.
TEST_F(SkinnedForm, MenuBarOpensTheMenus) {
    TForm* F = MakeForm(bsSizeable);
    auto* Skin = new TscForm(F);
    Skin->SetParent(F);
    Skin->SetUIStyle(WinXP);
    TscMainMenu* M = MakeMenu(F);
    F->SetMenu(M);  // given to the form as well: showing takes it off again
    ShowForm(F);
    ASSERT_NE(Skin->MenuBar(), nullptr);
    EXPECT_EQ(Skin->Menu(), M);
    EXPECT_EQ(F->Menu(), nullptr);
    TscMenuBar* Bar = Skin->MenuBar();
    ASSERT_EQ(Bar->ButtonCount(), 3);
    EXPECT_EQ(Bar->Buttons(1)->Caption(), "Edit");
    EXPECT_FALSE(Bar->Buttons(1)->Enabled());
    EXPECT_EQ(Bar->Top(), Skin->TitleBar()->Height());
    EXPECT_EQ(Bar->Height(), 22);
    RECT Opened{};
    TestHooks::OnNextModalWindow([&](HWND W) {
        GetWindowRect(W, &Opened);
        RECT R;
        GetMenuItemRect(W, M->Items()->Items(0)->Handle(), 0, &R);
        WinHeadlessScreen()->Click(POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2});
    });
    TestHooks::Click(Bar->Buttons(0));
    TestHooks::PumpPending();
    POINT Below = Bar->Buttons(0)->ClientToScreen(POINT{0, Bar->Buttons(0)->Height()});
    EXPECT_EQ(Opened.left, Below.x);
    EXPECT_EQ(Opened.top, Below.y);
    EXPECT_EQ(Ran, std::vector<std::string>{"&Open"});
    F->SetFocus();
    TestHooks::PumpPending();
    TestHooks::PressKey('S', false, true);
    TestHooks::PumpPending();
    EXPECT_EQ(Ran, (std::vector<std::string>{"&Open", "Save"}));
    // Alt with a top item's hot key opens its sub-menu below its button, and
    // a hot key there runs that item; a key no button has opens nothing.
    RECT ByKey{};
    TestHooks::OnNextModalWindow([&](HWND W) {
        GetWindowRect(W, &ByKey);
        WinHeadlessScreen()->TypeText("o");
    });
    TestHooks::PressKey('F', false, false, true);
    TestHooks::PumpPending();
    EXPECT_EQ(ByKey.left, Below.x);
    EXPECT_EQ(ByKey.top, Below.y);
    EXPECT_EQ(Ran, (std::vector<std::string>{"&Open", "Save", "&Open"}));
    bool Opened2 = false;
    TestHooks::OnNextModalWindow([&](HWND) {
        Opened2 = true;
        WinHeadlessScreen()->KeyPress(VK_ESCAPE);
    });
    TestHooks::PressKey('X', false, false, true);
    TestHooks::PumpPending();
    EXPECT_FALSE(Opened2);
    TestHooks::OnNextModalWindow(nullptr);
    // A changed caption shows on its button.
    M->Items()->Items(2)->SetCaption("About");
    EXPECT_EQ(Skin->MenuBar()->Buttons(2)->Caption(), "About");
    // Without the menu the bar goes.
    Skin->SetMenu(nullptr);
    EXPECT_EQ(Skin->MenuBar(), nullptr);
}

// Hears which of the components it watches go away.
class TFreeWatch : public TComponent {
public:
    using TComponent::TComponent;
    void Watch(TComponent* C) { C->FreeNotification(this); }
    std::vector<TComponent*> Gone;
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove) Gone.push_back(AComponent);
    }
};

// An item's click that changes texts and states leaves every button of the
// bar in place (the clicked one is still running); adding and removing items
// keeps the buttons of the items that stay.
TEST_F(SkinnedForm, MenuChangesKeepTheBarsButtons) {
    TForm* F = MakeForm(bsSizeable);
    auto* Skin = new TscForm(F);
    Skin->SetParent(F);
    TscMainMenu* M = MakeMenu(F);
    ShowForm(F);
    TscMenuBar* Bar = Skin->MenuBar();
    ASSERT_EQ(Bar->ButtonCount(), 3);
    TMenuItem *Edit = M->Items()->Items(1), *Help = M->Items()->Items(2);
    Help->OnClick = [&](TObject*) {
        Help->SetChecked(!Help->Checked());
        Help->SetCaption(Help->Checked() ? "Help on" : "Help");
        Edit->SetEnabled(Help->Checked());
    };
    auto* Watch = new TFreeWatch(F);
    std::vector<TToolButton*> Before;
    for (int I = 0; I < 3; ++I) {
        Before.push_back(Bar->Buttons(I));
        Watch->Watch(Before.back());
    }
    for (bool On : {true, false}) {
        TestHooks::Click(Bar->Buttons(2));
        TestHooks::PumpPending();
        EXPECT_EQ(Help->Checked(), On);
        EXPECT_EQ(Bar->Buttons(2)->Caption(), On ? "Help on" : "Help");
        EXPECT_EQ(Bar->Buttons(1)->Enabled(), On);
        EXPECT_TRUE(Watch->Gone.empty());
        for (int I = 0; I < 3; ++I) EXPECT_EQ(Bar->Buttons(I), Before[I]) << I;
    }
    // A new item gets a button of its own in its place; a removed one loses its button.
    auto* Tools = new TMenuItem(F);
    Tools->SetCaption("Tools");
    M->Items()->Insert(2, Tools);
    ASSERT_EQ(Bar->ButtonCount(), 4);
    EXPECT_EQ(Bar->Buttons(2)->MenuItem(), Tools);
    EXPECT_EQ(Bar->Buttons(3), Before[2]);
    EXPECT_TRUE(Watch->Gone.empty());
    M->Items()->Remove(Edit);
    ASSERT_EQ(Bar->ButtonCount(), 3);
    TestHooks::PumpPending();  // a removed item's button is freed once the queue is handled
    EXPECT_EQ(Watch->Gone, std::vector<TComponent*>{Before[1]});
    EXPECT_EQ(Bar->Buttons(0), Before[0]);
    EXPECT_EQ(Bar->Buttons(2), Before[2]);
    Edit->Free();
}

// A bar item whose click removes that very item from the menu: the button
// the click runs in leaves the bar at once and is freed only after the click.
TEST_F(SkinnedForm, AnItemWhoseClickRemovesItKeepsItsButtonUntilTheClickEnds) {
    TForm* F = MakeForm(bsSizeable);
    auto* Skin = new TscForm(F);
    Skin->SetParent(F);
    TscMainMenu* M = MakeMenu(F);
    ShowForm(F);
    TscMenuBar* Bar = Skin->MenuBar();
    ASSERT_EQ(Bar->ButtonCount(), 3);
    TMenuItem* Help = M->Items()->Items(2);
    TToolButton* Button = Bar->Buttons(2);
    auto* Watch = new TFreeWatch(F);
    Watch->Watch(Button);
    bool FreedInClick = true;
    int CountInClick = -1;
    Help->OnClick = [&](TObject*) {
        M->Items()->Remove(Help);
        FreedInClick = !Watch->Gone.empty();
        CountInClick = Bar->ButtonCount();
    };
    TestHooks::Click(Button);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return CountInClick >= 0; }, 3000, "the click"));
    EXPECT_FALSE(FreedInClick);
    EXPECT_EQ(CountInClick, 2);
    TestHooks::PumpPending();
    EXPECT_EQ(Watch->Gone, std::vector<TComponent*>{Button});
    EXPECT_EQ(Bar->ButtonCount(), 2);
    Help->Free();
}

// The bar shows the menu's font: the one a form file stores, the system's
// menu font while UseSystemFont is set, and the stored one again when it is
// cleared; each button is as wide as its caption in it.
TEST_F(SkinnedForm, MenuBarTakesTheMainMenusFont) {
    TForm* F = MakeForm(bsSizeable);
    ReadFormText(F,
                 "object frmMenuFont: TForm\n"
                 "  object Skin: TscForm\n"
                 "  end\n"
                 "  object mnuMain: TscMainMenu\n"
                 "    UseSystemFont = False\n"
                 "    FontName = 'DejaVu Serif'\n"
                 "    FontSize = 20\n"
                 "    FontCharset = 0\n"
                 "    object mniFile: TMenuItem\n"
                 "      Caption = '&File'\n"
                 "    end\n"
                 "    object mniHelp: TMenuItem\n"
                 "      Caption = 'Help'\n"
                 "    end\n"
                 "  end\n"
                 "end\n",
                 "menu_font.frm");
    auto* Skin = dynamic_cast<TscForm*>(F->FindComponent("Skin"));
    auto* M = dynamic_cast<TscMainMenu*>(F->FindComponent("mnuMain"));
    ASSERT_TRUE(Skin && M);
    ASSERT_EQ(Skin->Menu(), M);
    ShowForm(F);
    TscMenuBar* Bar = Skin->MenuBar();
    ASSERT_NE(Bar, nullptr);
    // The font each button is drawn with.
    std::vector<std::pair<std::string, int>> Drawn;
    auto Draw = Bar->OnCustomDrawButton;
    Bar->OnCustomDrawButton = [&](TToolBar* S, TToolButton* B, TCanvas& C, TCustomDrawState St, bool& D) {
        Draw(S, B, C, St, D);
        Drawn.emplace_back(C.Font().Name(), C.Font().Height());
    };
    auto Redraw = [&] {
        Drawn.clear();
        Bar->Invalidate();
        TestHooks::PumpPending();
        return Drawn.empty() ? std::pair<std::string, int>() : Drawn.back();
    };
    // The widths as the captions measure in the given font.
    auto Widths = [](const TFont& Font) {
        TBitmap Scratch(10, 10);
        Scratch.Canvas().Font().Assign(Font);
        return std::vector<int>{Scratch.Canvas().TextWidth("&File") + 14, Scratch.Canvas().TextWidth("Help") + 14};
    };
    auto BarWidths = [&] { return std::vector<int>{Bar->Buttons(0)->Width(), Bar->Buttons(1)->Width()}; };
    TFont Stored;
    Stored.SetName("DejaVu Serif");
    Stored.SetSize(20);
    TFont System;
    NONCLIENTMETRICSA NM{};
    NM.cbSize = sizeof NM;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof NM, &NM, 0));
    System.SetName(NM.lfMenuFont.lfFaceName);
    System.SetHeight(NM.lfMenuFont.lfHeight);
    ASSERT_NE(Stored.Height(), System.Height());

    EXPECT_EQ(Bar->Font().Name(), "DejaVu Serif");
    EXPECT_EQ(Bar->Font().Size(), 20);
    EXPECT_EQ(Bar->Font().Charset(), 0);
    EXPECT_EQ(BarWidths(), Widths(Stored));
    EXPECT_EQ(Redraw(), std::make_pair(std::string("DejaVu Serif"), Stored.Height()));
    M->SetUseSystemFont(true);
    EXPECT_EQ(Bar->Font().Name(), System.Name());
    EXPECT_EQ(Bar->Font().Height(), System.Height());
    EXPECT_EQ(BarWidths(), Widths(System));
    EXPECT_EQ(Redraw(), std::make_pair(System.Name(), System.Height()));
    M->SetUseSystemFont(false);
    EXPECT_EQ(Bar->Font().Name(), "DejaVu Serif");
    EXPECT_EQ(BarWidths(), Widths(Stored));
    EXPECT_EQ(Redraw(), std::make_pair(std::string("DejaVu Serif"), Stored.Height()));
}

}  // namespace
