// The skin manager and skinned frames on real headless windows: which windows
// are taken, the commands, the non-client geometry, the style readings, the
// client size across skinning, skin changes and unskinning, the caption
// buttons and the mouse on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/classlib/forms.h"
#include "platform/classlib/comctrls.h"
#include "platform/classlib/menus.h"
#include "platform/classlib/testhooks.h"
#include "platform/commctl/commctrl.h"
#include "platform/screen/headless.h"
#include "platform/win/winscreen.h"
#include "platform/win/winuser.h"
#include "skin/skin_data.h"
#include "skin/skin_manager.h"
#include "skin/skin_menubar.h"
#include "skin/skin_popup.h"
#include "skin/skin_frames.h"
#include "skin/skin_window.h"
#include "tests/character_type_locale.h"
#include "tools/skingen/skin_art.h"
#include "tools/skingen/skin_container_writer.h"

namespace {

// What the test windows answer to the skin's questions.
LRESULT gQueryAnswer = 0;
// Answers SKIN_BUTTONVISIBLE on the test windows; when empty, the answer is 0.
std::function<LRESULT(WPARAM, LPARAM)> gButtonVisible;
// Every WM_CLOSE and SKIN_CUSTOMBUTTON a test window receives, in order.
std::vector<UINT> gSeen;

// One procedure for every test class: a nonzero gQueryAnswer makes a window claim it is already
// skinned, SKIN_BUTTONVISIBLE is answered by gButtonVisible, close and custom-button messages are
// logged, and an MDI child's maximise and restore go through its client; everything else goes to
// the default procedure.
LRESULT CALLBACK TestWndProc(HWND H, UINT M, WPARAM W, LPARAM L) {
    if (M == SKIN_QUERY && gQueryAnswer) return gQueryAnswer;
    if (M == SKIN_BUTTONVISIBLE) return gButtonVisible ? gButtonVisible(W, L) : 0;
    if (M == WM_CLOSE || M == SKIN_CUSTOMBUTTON) gSeen.push_back(M);
    // The low four bits of a system command are masked off with 0xFFF0 before comparing, as the
    // platform's system commands require.
    if (M == WM_SYSCOMMAND && (GetWindowLongPtrW(H, GWL_EXSTYLE) & WS_EX_MDICHILD)) {
        // An MDI child is maximised and restored by its client.
        if ((W & 0xFFF0) == SC_MAXIMIZE)
            return SendMessageW(GetParent(H), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(H), 0);
        if ((W & 0xFFF0) == SC_RESTORE)
            return SendMessageW(GetParent(H), WM_MDIRESTORE, reinterpret_cast<WPARAM>(H), 0);
    }
    return DefWindowProcW(H, M, W, L);
}

// Registers the classes the tests make windows of, all with TestWndProc; CS_DBLCLKS lets the
// double-click tests reach the windows, and the other names are the ones the skinning rules are
// tried against.
void RegisterClasses() {
    for (const char16_t* Name :
         {u"SkinTestWnd", u"TApplication", u"TqsRenderSurface", u"ThePreviewPane", u"TqsDropTree", u"TqsImageTree"}) {
        WNDCLASSW C{};
        C.lpfnWndProc = TestWndProc;
        C.lpszClassName = Name;
        C.style = CS_DBLCLKS;
        // A system colour index plus one is the platform's way to name that colour as a class
        // background brush.
        C.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
        RegisterClassW(&C);
    }
}

// Looks the variant up among SkinVariants by name; an unknown name records a failure and returns a
// default variant instead of ending the test.
TSkinVariant Variant(const std::string& Name) {
    for (const auto& V : SkinVariants())
        if (V.Name == Name) return V;
    ADD_FAILURE() << "no variant " << Name;
    return {};
}

// Draws the variant's art, writes it as a skin file and loads it: the stream is cleared first so
// no earlier skin is left behind, and rewound to 0 so LoadSkin reads from the start; a failed load
// returns from this helper only.
void LoadVariant(TSkinData& S, const std::string& Name) {
    const std::vector<uint8_t> File = WriteSkinFile(DrawSkin(Variant(Name)));
    S.SkinStream().Clear();
    S.SkinStream().WriteBuffer(File.data(), static_cast<int64_t>(File.size()));
    S.SkinStream().SetPosition(0);
    ASSERT_TRUE(S.LoadSkin());
}

class SkinManagerTest : public ::testing::Test {
protected:
    // Runs once for the suite: the hooks, the skin manager and the window classes outlive every
    // test in it.
    static void SetUpTestSuite() {
        TestHooks::Start();
        SkinManagerStartup();
        RegisterClasses();
    }
    static void TearDownTestSuite() {
        SkinManagerShutdown();
        TestHooks::Stop();
    }
    // Each test starts with the globals cleared, a fresh skin data loaded with the "main" variant
    // and registered with the manager, the hook installed and skinning on.
    void SetUp() override {
        gQueryAnswer = 0;
        gButtonVisible = nullptr;
        gSeen.clear();
        Data = std::make_unique<TSkinData>(nullptr);
        LoadVariant(*Data, "main");
        Manager = EnsureSkinManager();
        Manager->InstallHook();
        Manager->AddSkinData(Data.get());
        Manager->SkinningOn = true;
    }
    // Windows first, then forms, then the skin data; skinning is switched off and State set back
    // to 1, which the commands test changes, and pending messages run so nothing of this test
    // reaches the next.
    void TearDown() override {
        for (HWND H : Made)
            if (IsWindow(H)) DestroyWindow(H);
        for (TForm* F : Forms) F->Free();
        Data.reset();  // lets go of every window it dressed
        Manager->SkinningOn = false;
        Manager->State = 1;
        TestHooks::PumpPending();
    }
    // Makes a window at (100, 100) and records it, so TearDown destroys it whatever the test does.
    HWND Make(DWORD Style, const char16_t* Class = u"SkinTestWnd", int W = 300, int H = 200, DWORD Ex = 0,
              HINSTANCE Instance = nullptr, HWND Parent = nullptr, const char16_t* Text = u"Window") {
        HWND Hw = CreateWindowExW(Ex, Class, Text, Style, 100, 100, W, H, Parent, nullptr, Instance, nullptr);
        Made.push_back(Hw);
        return Hw;
    }
    // Skins the window and runs its start.
    TSkinnedWindow* Skin(HWND H) {
        // A window shown active was taken by the hook already.
        TSkinnedWindow* S = Manager->FindSkinForm(H);
        // TrySkinWindow is tried only when the hook has not taken the window already; nullptr
        // means neither did.
        if (!S && Manager->TrySkinWindow(H)) S = Manager->FindSkinForm(H);
        if (!S) return nullptr;
        // State 1 marks the end of the start of skinning; the wait is bounded at three seconds.
        EXPECT_TRUE(TestHooks::PumpUntil([S] { return S->State == 1; }, 3000, "the start of skinning"));
        TestHooks::PumpPending();
        return S;
    }
    // The client rectangle starts at (0, 0), so its right and bottom are the client's width and
    // height.
    static SIZE ClientSize(HWND H) {
        RECT R;
        GetClientRect(H, &R);
        return SIZE{R.right, R.bottom};
    }
    // Turns a point relative to the window's frame into screen coordinates by adding the window's
    // top-left corner.
    static POINT FrameToScreen(HWND H, POINT P) {
        RECT R;
        GetWindowRect(H, &R);
        return POINT{R.left + P.x, R.top + P.y};
    }
    std::unique_ptr<TSkinData> Data;
    TSkinManage* Manager = nullptr;
    std::vector<HWND> Made;
    std::vector<TForm*> Forms;
};

// ---- Which windows are skinned -------------------------------------------------------------
TEST_F(SkinManagerTest, TrySkinWindowFollowsItsRulesInOrder) {
    // A form whose Tag is 99, tried as one of the cases.
    auto* Tagged = new TForm(Application);
    Tagged->Tag = 99;
    Forms.push_back(Tagged);
    // An instance handle that is not this program's module, for windows of another module.
    const HINSTANCE Foreign = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x5000));
    HWND Parent = Make(WS_OVERLAPPEDWINDOW);
    // The MDIClient class is registered here with TestWndProc and unregistered at the end, because
    // SkinMDITest registers it with its own procedure.
    WNDCLASSW MdiClass{};
    MdiClass.lpfnWndProc = TestWndProc;
    MdiClass.lpszClassName = u"MDIClient";
    RegisterClassW(&MdiClass);
    HWND MdiClient = Make(WS_CHILD | WS_VISIBLE, u"MDIClient", 280, 180, 0, nullptr, Parent);
    // Before runs after the window is made and before TrySkinWindow; Taken is the expected answer
    // of every check; InTurkish runs the case under a Turkish character-type locale.
    struct Case {
        std::string What;
        std::function<HWND()> Window;
        std::function<void()> Before;
        bool Taken;
        // Class names fold as ASCII there too, where the C library keeps 'I'
        // and 'i' as they are.
        bool InTurkish = false;
    } Cases[] = {
        {"a window of this program", [&] { return Make(WS_OVERLAPPEDWINDOW); }, nullptr, true},
        {"class TApplication", [&] { return Make(WS_POPUP | WS_CAPTION, u"TApplication"); }, nullptr, false},
        {"a class registered to be passed over", [&] { return Make(WS_POPUP | WS_CAPTION, u"TqsRenderSurface"); },
         [] { RegisterPassOverWindowClass("RenderSurface"); }, false},
        {"a class registered as refused, in another case", [&] { return Make(WS_POPUP | WS_CAPTION, u"TqsDropTree"); },
         [] { RegisterRefusedWindowClass("tqsdroptree"); }, false},
        {"a class registered as refused, in another case, in a Turkish locale",
         [&] { return Make(WS_POPUP | WS_CAPTION, u"TqsImageTree"); },
         [] { RegisterRefusedWindowClass("tqsimagetree"); }, false, true},
        {"a plain child", [&] { return Make(WS_CHILD | WS_CAPTION, u"SkinTestWnd", 100, 50, 0, nullptr, Parent); },
         nullptr, false},
        {"a child of an MDI client, in a Turkish locale",
         [&] { return Make(WS_CHILD | WS_CAPTION, u"SkinTestWnd", 100, 50, 0, nullptr, MdiClient); }, nullptr, true,
         true},
        {"another module", [&] { return Make(WS_OVERLAPPEDWINDOW, u"SkinTestWnd", 300, 200, 0, Foreign); }, nullptr,
         false},
        {"a standard dialog of another module",
         [&] { return Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, u"#32770", 300, 200, 0, Foreign); }, nullptr, true},
        {"a dialog with DS_SETFOREGROUND",
         [&] { return Make(WS_POPUP | WS_CAPTION | 0x200, u"#32770", 300, 200, 0, Foreign); }, nullptr, false},
        {"zero size", [&] { return Make(WS_OVERLAPPEDWINDOW, u"SkinTestWnd", 0, 0); }, nullptr, false},
        {"a form with Tag 99", [&] { return Tagged->Handle(); }, nullptr, false},
        {"a preview class with xoPreview", [&] { return Make(WS_OVERLAPPEDWINDOW, u"ThePreviewPane"); }, nullptr, true},
        {"a preview class without xoPreview", [&] { return Make(WS_OVERLAPPEDWINDOW, u"ThePreviewPane"); },
         [&] { Data->Options.Exclude(xoPreview); }, false},
        {"a window answering the skin query", [&] { return Make(WS_OVERLAPPEDWINDOW); }, [] { gQueryAnswer = 1; },
         false},
        {"no skin loaded", [&] { return Make(WS_OVERLAPPEDWINDOW); }, [&] { Data->SkinEmpty = true; }, false},
        {"skinning off", [&] { return Make(WS_OVERLAPPEDWINDOW); }, [&] { Manager->SkinningOn = false; }, false},
    };
    // Each case starts from the same settings (no query answer, xoPreview on, a skin loaded,
    // skinning on), so one case's Before does not leak into the next.
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        // The locale lasts only for this case's iteration.
        std::optional<TCharacterTypeLocale> Turkish;
        if (C.InTurkish) {
            Turkish.emplace("tr_TR.UTF-8");
            ASSERT_TRUE(Turkish->Set) << "the Turkish locale is missing: install locales-all";
        }
        gQueryAnswer = 0;
        Data->Options.Include(xoPreview);
        Data->SkinEmpty = false;
        Manager->SkinningOn = true;
        HWND H = C.Window();
        ASSERT_TRUE(IsWindow(H));
        // The procedure before the attempt; a different one afterwards shows the window was
        // subclassed.
        const auto Proc = GetWindowLongPtrW(H, GWLP_WNDPROC);
        if (C.Before) C.Before();
        // TrySkinWindow's result, the manager's list and the window's procedure must all agree
        // with Taken.
        EXPECT_EQ(Manager->TrySkinWindow(H), C.Taken);
        EXPECT_EQ(Manager->FindSkinForm(H) != nullptr, C.Taken);
        EXPECT_EQ(GetWindowLongPtrW(H, GWLP_WNDPROC) != Proc, C.Taken);
        // Cleared so that a 1 from SKIN_QUERY below comes from the skin's subclass, not from
        // TestWndProc.
        gQueryAnswer = 0;
        if (C.Taken) {
            EXPECT_EQ(SendMessageW(H, SKIN_QUERY, 0, 0), 1);  // now it answers for itself
            EXPECT_FALSE(Manager->TrySkinWindow(H));          // and is not taken twice
        }
    }
    Data->SkinEmpty = false;
    // The MDI frames below register the class with a procedure of their own.
    DestroyWindow(MdiClient);
    UnregisterClassW(u"MDIClient", nullptr);
}

// A size grip made under a window already skinned is dressed as it is made,
// before it handles a message; another scroll bar there, and a grip under a
// window that is not skinned, are not.
TEST_F(SkinManagerTest, ASizeGripMadeUnderASkinnedWindowIsSkinnedAtOnce) {
    HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    TSkinnedWindow* S = Skin(H);
    ASSERT_NE(S, nullptr);
    // Skinning is off while Plain is made, so the hook leaves it alone.
    Manager->SkinningOn = false;
    HWND Plain = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    Manager->SkinningOn = true;
    ASSERT_EQ(Manager->FindSkinForm(Plain), nullptr);
    const struct {
        const char* What;
        HWND Parent;
        DWORD Style;
        bool Skinned;
    } Cases[] = {
        {"a size grip under the skinned window", H, SBS_SIZEGRIP, true},
        {"a vertical bar under the skinned window", H, SBS_VERT, false},
        {"a size grip under a window not skinned", Plain, SBS_SIZEGRIP, false},
    };
    // Each bar is checked straight after CreateWindowExW with no pump, so a skinned grip must be
    // dressed during its creation.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        HWND Bar = CreateWindowExW(0, u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | C.Style, 10, 10, 16, 16, C.Parent,
                                   /*hMenu=*/nullptr, /*hInstance=*/nullptr, /*lpParam=*/nullptr);
        ASSERT_TRUE(IsWindow(Bar));
        // The skinned window's control dispatch finds a skin for the bar only when it is a grip
        // under the skinned window.
        EXPECT_EQ(S->ControlDispatch().FindControlSkinByWindow(Bar) != nullptr, C.Skinned);
        EXPECT_EQ(SendMessageW(Bar, SKIN_QUERY, 0, 0) == 1, C.Skinned);
        DestroyWindow(Bar);
    }
}

// A form class that scrolls its controls, as other libraries' forms do.
class TScrollingForm : public TForm {
    TESSARO_CLASSINFO
public:
    explicit TScrollingForm(TComponent* AOwner) : TForm(AOwner) {}
    // On by default, so turning it off is visible.
    bool AutoScroll = true;
};
// Publishes AutoScroll as a boolean with a getter and a setter, so the property can be read and
// written by its name through the class info.
TClassInfo& TScrollingForm::StaticClassInfo() {
    static TClassInfo CI("TScrollingForm", &TForm::StaticClassInfo(), CreateComponentOf<TScrollingForm>,
                         [](TClassInfo& C) {
                             C.PublishBool<TScrollingForm>(
                                 "AutoScroll", [](TScrollingForm& O) { return O.AutoScroll; },
                                 [](TScrollingForm& O, bool V) { O.AutoScroll = V; });
                         });
    return CI;
}

// A form skinned while the skin draws menu items stops scrolling by itself.
TEST_F(SkinManagerTest, SkinnedMenuItemsTurnTheFormsAutoScrollOff) {
    for (bool Items : {false, true}) {
        SCOPED_TRACE(Items ? "menu items skinned" : "menu items not skinned");
        // xcMenuItem is switched per pass before the form is skinned.
        if (Items)
            Data->SkinControls.Include(xcMenuItem);
        else
            Data->SkinControls.Exclude(xcMenuItem);
        // Skinning is off while the form is made and shown, so only the explicit TrySkinWindow
        // below takes it.
        Manager->SkinningOn = false;
        auto* F = new TScrollingForm(Application);
        Forms.push_back(F);
        F->SetBounds(60, 60, 300, 200);
        F->Show();
        TestHooks::PumpPending();
        Manager->SkinningOn = true;
        ASSERT_TRUE(Manager->TrySkinWindow(F->Handle()));
        // AutoScroll is turned off only when menu items are skinned.
        EXPECT_EQ(F->AutoScroll, !Items);
    }
    Data->SkinControls.Exclude(xcMenuItem);
}

TEST_F(SkinManagerTest, CommandsWaitForTheFirstWindowThenRunFromTheTimer) {
    Manager->SkinningOn = false;
    auto* F = new TForm(Application);
    Forms.push_back(F);
    F->SetBounds(50, 60, 320, 240);
    F->Show();
    TestHooks::PumpPending();
    // Nothing skinned yet: commands only switch skinning, no timer runs.
    Manager->State = 0;
    Manager->SkinningOn = false;
    Manager->CommandSkinData = Data.get();
    struct Step {
        int Command;
        bool SkinningOn;
    } Idle[] = {{1, true}, {3, true}, {2, false}, {3, false}};
    // Command 1 turns skinning on, command 3 leaves the switch as it is and command 2 turns it
    // off; in no step does the command timer start.
    for (const Step& S : Idle) {
        Manager->QueueCommand(S.Command, 250);
        EXPECT_EQ(Manager->SkinningOn, S.SkinningOn) << S.Command;
        EXPECT_FALSE(Manager->CommandTimer->Enabled()) << S.Command;
    }
    // No window is skinned by the idle commands.
    EXPECT_TRUE(Manager->SkinForms.empty());

    // Running: command 1 skins every visible form from the timer.
    Manager->State = 1;
    // The classic client size, which every later step must keep.
    const SIZE Before = ClientSize(F->Handle());
    Manager->CommandSkinData = Data.get();
    Manager->QueueCommand(1, 10);
    EXPECT_TRUE(Manager->CommandTimer->Enabled());
    // Command 1 runs from the timer; the wait ends once the form is in the manager's list.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Manager->FindSkinForm(F->Handle()) != nullptr; }, 3000, "command 1"));
    TSkinnedWindow* S = Manager->FindSkinForm(F->Handle());
    ASSERT_TRUE(TestHooks::PumpUntil([S] { return S->State == 1; }, 3000, "the start"));
    EXPECT_TRUE(Manager->SkinningOn);
    // The command's skin data is cleared once the command has run.
    EXPECT_EQ(Manager->CommandSkinData, nullptr);
    EXPECT_EQ(ClientSize(F->Handle()).cx, Before.cx);
    EXPECT_EQ(ClientSize(F->Handle()).cy, Before.cy);
    RECT W;
    GetWindowRect(F->Handle(), &W);
    // The window grows by the skin's borders around the unchanged client: width is client width +
    // BorderLeft + BorderRight, and likewise for the height.
    EXPECT_EQ(W.right - W.left, Before.cx + S->BorderLeft + S->BorderRight);
    EXPECT_EQ(W.bottom - W.top, Before.cy + S->BorderTop + S->BorderBottom);

    // Command 3: another skin, the frame rebuilt from it, the client kept.
    LoadVariant(*Data, "colours");
    Manager->CommandSkinData = Data.get();
    // The caption buttons made from the old skin are dropped before the switch; the test expects
    // new ones afterwards.
    Manager->FreeSysButtonsOfSkin();
    const int OldTop = S->BorderTop;
    Manager->QueueCommand(3, 10);
    // Command 3 is done when the timer has switched itself off.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return !Manager->CommandTimer->Enabled(); }, 3000, "command 3"));
    TestHooks::PumpPending();
    // The new top border is one frame of the top band's bitmap, its height divided by its frame
    // count with at least 1 as divisor: a 60-pixel bitmap with 2 frames gives 30.
    const int NewTop = Data->Borders[TSkinData::bsTop]->Bitmap->Height() /
                       std::max(1, static_cast<int>(Data->Borders[TSkinData::bsTop]->FrameCount));
    EXPECT_EQ(S->BorderTop, NewTop);
    // The two variants' top bands differ, so an unchanged BorderTop would show the frame was not
    // rebuilt.
    EXPECT_NE(NewTop, OldTop);
    EXPECT_FALSE(S->CaptionButtons.empty());
    EXPECT_EQ(ClientSize(F->Handle()).cx, Before.cx);
    EXPECT_EQ(ClientSize(F->Handle()).cy, Before.cy);

    // Command 2: every window back as it was, the list empty.
    Manager->CommandSkinData = Data.get();
    // Command 2 unskins every window; it is done when the list is empty.
    Manager->QueueCommand(2, 10);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Manager->SkinForms.empty(); }, 3000, "command 2"));
    EXPECT_FALSE(Manager->SkinningOn);
    // The window no longer answers SKIN_QUERY with 1.
    EXPECT_NE(SendMessageW(F->Handle(), SKIN_QUERY, 0, 0), 1);
    EXPECT_EQ(ClientSize(F->Handle()).cx, Before.cx);
    EXPECT_EQ(ClientSize(F->Handle()).cy, Before.cy);
}

// ---- Non-client geometry ----------------------------------------------------------------------
TEST_F(SkinManagerTest, ClientRectangleAndHitTestsFollowTheSkinnedBorders) {
    HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, u"SkinTestWnd", 320, 240);
    const SIZE Classic = ClientSize(H);
    TSkinnedWindow* S = Skin(H);
    ASSERT_NE(S, nullptr);
    // A top border above 10 pixels keeps the rows tried below apart: row 1 in the top sizing edge,
    // row BorderTop - 2 in the caption and row BorderTop + 5 in the client.
    ASSERT_GT(S->BorderTop, 10);
    RECT W;
    GetWindowRect(H, &W);
    POINT Origin{0, 0};
    ClientToScreen(H, &Origin);
    // The client's origin sits BorderLeft and BorderTop pixels in from the window's top-left
    // corner.
    EXPECT_EQ(Origin.x - W.left, S->BorderLeft);
    EXPECT_EQ(Origin.y - W.top, S->BorderTop);
    EXPECT_EQ(ClientSize(H).cx, Classic.cx);
    EXPECT_EQ(ClientSize(H).cy, Classic.cy);
    // The default's answer, then the remap of its "nowhere" and "caption" answers.
    auto Hit = [&](int X, int Y) {
        // Converts a frame-relative point into the screen position WM_NCHITTEST expects.
        return SendMessageW(H, WM_NCHITTEST, 0, MAKELPARAM(W.left + X, W.top + Y));
    };
    const int Mid = (W.right - W.left) / 2;
    struct Case {
        int X, Y;
        LRESULT Expected;
    } Cases[] = {
        {Mid, 1, HTTOP},                          // the top rows keep the default's answer
        {Mid, S->BorderTop - 2, HTCAPTION},       // the skin's title is caption all the way down
        {1, (W.bottom - W.top) / 2, HTLEFT},      // sizing edges stand
        {Mid, S->BorderTop + 5, HTCLIENT},
        {(W.right - W.left) - 1, (W.bottom - W.top) - 1, HTBOTTOMRIGHT},
    };
    for (const Case& C : Cases) EXPECT_EQ(Hit(C.X, C.Y), C.Expected) << C.X << "," << C.Y;
    // WM_NCCALCSIZE with a new position gives the inner rectangle of that position.
    NCCALCSIZE_PARAMS P{};
    // The new position is 200 by 150 at (10, 20), the rectangle (10, 20, 210, 170) given in
    // rgrc[0].
    WINDOWPOS Pos{H, nullptr, 10, 20, 200, 150, 0};
    P.rgrc[0] = RECT{10, 20, 210, 170};
    P.lppos = &Pos;
    // The skin answers WVR_VALIDRECTS and fills rgrc[0] and rgrc[1] with the inner rectangle; with
    // borders 4, 30, 4 and 4 that would be (14, 50, 206, 166).
    EXPECT_EQ(SendMessageW(H, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&P)), WVR_VALIDRECTS);
    const RECT Expected{10 + S->BorderLeft, 20 + S->BorderTop, 210 - S->BorderRight, 170 - S->BorderBottom};
    EXPECT_TRUE(EqualRect(&P.rgrc[0], &Expected));
    EXPECT_TRUE(EqualRect(&P.rgrc[1], &Expected));
}

TEST_F(SkinManagerTest, BorderKindStyleFlagsAndStateComeFromTheStyles) {
    // Each row pairs a window's styles and class with the BorderKind, StyleFlags and WindowState
    // the skin must read from them; Show, when set, is applied before skinning.
    struct Case {
        DWORD Style, Ex;
        const char16_t* Class;
        int BorderKind, StyleFlags, WindowState;
        int Show = 0;
    } Cases[] = {
        {WS_OVERLAPPEDWINDOW, 0, u"SkinTestWnd", 0, 8 | 2 | 1, 0},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, u"SkinTestWnd", 1, 8, 0},
        {WS_POPUP | WS_BORDER, 0, u"SkinTestWnd", 2, 0, 0},
        {WS_POPUP | WS_CAPTION | 0x80, 0, u"SkinTestWnd", 3, 0, 0},
        {WS_POPUP | WS_CAPTION | WS_THICKFRAME, WS_EX_DLGMODALFRAME, u"SkinTestWnd", 3, 0, 0},
        {WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, WS_EX_CONTEXTHELP, u"#32770", 3, 8 | 4, 0},
        {WS_OVERLAPPEDWINDOW, 0, u"SkinTestWnd", 0, 11, 1, SW_MAXIMIZE},
        {WS_OVERLAPPEDWINDOW, 0, u"SkinTestWnd", 0, 11, 2, SW_MINIMIZE},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Style);
        // Made with skinning off, so the hook cannot take it first and TrySkinWindow must return
        // true.
        Manager->SkinningOn = false;
        HWND H = Make(C.Style, C.Class, 300, 200, C.Ex);
        // Maximised or minimised before skinning, so WindowState comes from the shown state: 1 and
        // 2 in the table.
        if (C.Show) ShowWindow(H, C.Show);
        Manager->SkinningOn = true;
        ASSERT_TRUE(Manager->TrySkinWindow(H));
        TSkinnedWindow* S = Manager->FindSkinForm(H);
        EXPECT_EQ(S->BorderKind, C.BorderKind);
        EXPECT_EQ(S->StyleFlags, C.StyleFlags);
        EXPECT_EQ(S->WindowState, C.WindowState);
        // DialogClass is set only for the standard dialog class.
        EXPECT_EQ(S->DialogClass, std::u16string(C.Class) == u"#32770");
    }
}

// ---- Client size, pixels, dialogs ------------------------------------------------------------
TEST_F(SkinManagerTest, UnskinningGivesBackTheClassicWindowPixelForPixel) {
    // Made and shown with skinning off, so the saved picture is the classic window.
    Manager->SkinningOn = false;
    HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, u"SkinTestWnd", 300, 220);
    TestHooks::PumpPending();
    Manager->SkinningOn = true;
    // The process id in the file names keeps parallel runs from writing the same file.
    const std::string Before = ::testing::TempDir() + "skin_before_" + std::to_string(getpid()) + ".png";
    const std::string After = ::testing::TempDir() + "skin_after_" + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(WinSaveWindowPng(H, Before));
    RECT Classic;
    GetWindowRect(H, &Classic);
    TSkinnedWindow* S = Skin(H);
    ASSERT_NE(S, nullptr);
    RECT Skinned;
    GetWindowRect(H, &Skinned);
    // Skinning changes the window's rectangle.
    EXPECT_FALSE(EqualRect(&Skinned, &Classic));
    // Unskinned and freed; after the pump the window's rectangle and every pixel of it must match
    // the classic picture.
    S->Unskin();
    S->Free();
    TestHooks::PumpPending();
    RECT Back;
    GetWindowRect(H, &Back);
    EXPECT_TRUE(EqualRect(&Back, &Classic));
    ASSERT_TRUE(WinSaveWindowPng(H, After));
    std::vector<uint32_t> A, B;
    int AW = 0, AH = 0, BW = 0, BH = 0;
    ASSERT_TRUE(LoadPixelsPng(Before, A, AW, AH));
    ASSERT_TRUE(LoadPixelsPng(After, B, BW, BH));
    // The files are removed before the comparisons, so a failing one leaves none behind.
    std::remove(Before.c_str());
    std::remove(After.c_str());
    ASSERT_EQ(AW, BW);
    ASSERT_EQ(AH, BH);
    EXPECT_TRUE(A == B);
}

TEST_F(SkinManagerTest, ADialogWhoseCaptionIsWiderGrowsAndMovesItsChildren) {
    // A dialog 120 pixels wide whose caption text needs more room than that.
    HWND D = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, u"#32770", 120, 100, 0, nullptr, nullptr,
                  u"A caption much wider than the little dialog under it");
    HWND Child = CreateWindowExW(0, u"SkinTestWnd", u"", WS_CHILD | WS_VISIBLE, 10, 10, 30, 20, D, nullptr, nullptr,
                                 nullptr);
    const SIZE Client = ClientSize(D);
    TSkinnedWindow* S = Skin(D);
    ASSERT_NE(S, nullptr);
    // Plain is the width the dialog would take from its client and the borders alone; Need is the
    // title's left part, the caption text and the title's right part.
    const int Plain = Client.cx + S->BorderLeft + S->BorderRight;
    const int Need = Data->Title->LeftWidth + S->CaptionTextWidth + Data->Title->RightWidth;
    ASSERT_GT(Need, Plain);
    RECT W;
    GetWindowRect(D, &W);
    // The window is widened to Need while its client height stays.
    EXPECT_EQ(W.right - W.left, Need);
    EXPECT_EQ(ClientSize(D).cy, Client.cy);
    RECT CR;
    GetWindowRect(Child, &CR);
    POINT P{CR.left, CR.top};
    ScreenToClient(D, &P);
    // The child moves right by half the growth: with Need 300 and Plain 140 it would sit at 10 +
    // 80 = 90.
    EXPECT_EQ(P.x, 10 + (Need - Plain) / 2);
    EXPECT_EQ(P.y, 10);
}

TEST_F(SkinManagerTest, TransparentBordersCutTheCornersAndOpaqueOnesGiveARectangle) {
    // Both variants, each with transparent and with opaque borders.
    for (const char* Name : {"main", "colours"})
        for (int Trans : {1, 0}) {
            SCOPED_TRACE(std::string(Name) + " " + std::to_string(Trans));
            LoadVariant(*Data, Name);
            // Trans is set on every border after the variant is loaded.
            for (auto& B : Data->Borders) B->Trans = Trans;
            HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, u"SkinTestWnd", 300, 200);
            TSkinnedWindow* S = Skin(H);
            ASSERT_NE(S, nullptr);
            HRGN R = CreateRectRgn(0, 0, 0, 0);
            // ERROR would mean the window has no region.
            ASSERT_NE(GetWindowRgn(H, R), ERROR);
            RECT W;
            GetWindowRect(H, &W);
            const int Wd = W.right - W.left, Ht = W.bottom - W.top;
            // The window's own four corners are cut, rounder on top than below.
            for (POINT P : {POINT{0, 0}, POINT{Wd - 1, 0}, POINT{0, Ht - 1}, POINT{Wd - 1, Ht - 1}, POINT{3, 0},
                            POINT{Wd - 4, 0}, POINT{0, 3}, POINT{Wd - 1, 3}, POINT{1, Ht - 1}})
                EXPECT_EQ(PtInRegion(R, P.x, P.y) != FALSE, Trans == 0) << P.x << "," << P.y;
            // Edges away from the corners and the borders' joins stay.
            for (POINT P : {POINT{4, 0}, POINT{Wd - 5, 0}, POINT{0, 4}, POINT{Wd - 1, 4}, POINT{2, Ht - 1},
                            POINT{S->BorderLeft, 0}, POINT{Wd - S->BorderRight - 1, 0}, POINT{Wd / 2, 0},
                            POINT{0, Ht / 2}, POINT{Wd - 1, Ht / 2}, POINT{Wd / 2, Ht - 1}, POINT{Wd / 2, Ht / 2}})
                EXPECT_TRUE(PtInRegion(R, P.x, P.y)) << P.x << "," << P.y;
            DeleteObject(R);
            // Each pass unskins, frees and destroys its window before the next variant loads.
            S->Unskin();
            S->Free();
            DestroyWindow(H);
        }
}

// ---- Caption buttons ----------------------------------------------------------------------------
TEST_F(SkinManagerTest, CaptionButtonVisibilityFollowsTheWindowFlags) {
    // Full has every caption box, the system menu and the help button; Bare has only a caption.
    HWND Full = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, u"SkinTestWnd", 300, 200, WS_EX_CONTEXTHELP);
    HWND Bare = Make(WS_POPUP | WS_CAPTION | WS_VISIBLE);
    TSkinnedWindow* F = Skin(Full);
    TSkinnedWindow* B = Skin(Bare);
    ASSERT_NE(F, nullptr);
    ASSERT_NE(B, nullptr);
    // One record serves both buttons, so each row's values reach both windows at once.
    TDataSkinSysButton Rec("Button");
    TWinSysButton FB(F, &Rec), BB(B, &Rec);
    struct Case {
        int Visibility, Visibility1, Action;
        bool OnFull, OnBare;
    } Cases[] = {
        {0, 0, 5, true, true},        {-1, 0, 5, false, false},  {5, 0, 5, false, false},
        {1, 0, 5, false, false},      {2, 0, 5, true, true},     {6, 0, 5, true, false},
        {0, 6, 5, true, false},       {7, 0, 5, false, true},    {9, 9, 5, false, true},
        {10, 0, 5, false, false},     {0, 10, 5, true, false},   {300, 0, 5, true, true},
        {0, 0, 0, true, false},       // close needs the system menu
        {5000, 0, 5, false, false},
    };
    // Each row sets the record's two visibility values and its action and expects the button's
    // visibility on Full and on Bare.
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Visibility) + "/" + std::to_string(C.Visibility1) + " action " +
                     std::to_string(C.Action));
        Rec.Visibility = C.Visibility;
        Rec.Visibility1 = C.Visibility1;
        Rec.Action = C.Action;
        EXPECT_EQ(F->IsSysButtonVisible(FB), C.OnFull);
        EXPECT_EQ(B->IsSysButtonVisible(BB), C.OnBare);
    }
    // Buttons 1000 to 2000 ask the window, with the value and the action.
    Rec.Visibility = 1500;
    Rec.Visibility1 = 0;
    // An action value of the test's own, so its arrival in LPARAM can be checked.
    Rec.Action = 42;
    std::vector<std::pair<WPARAM, LPARAM>> Asked;
    // Records each question the window is asked and answers 1 only for the value 1500.
    gButtonVisible = [&](WPARAM W, LPARAM L) {
        Asked.emplace_back(W, L);
        return W == 1500 ? 1 : 0;
    };
    EXPECT_TRUE(F->IsSysButtonVisible(FB));
    ASSERT_EQ(Asked.size(), 1u);
    // Asked once, with the visibility value in WPARAM and the action in LPARAM.
    EXPECT_EQ(Asked[0], std::make_pair(WPARAM(1500), LPARAM(42)));
    // The window saying no hides the button.
    gButtonVisible = [](WPARAM, LPARAM) -> LRESULT { return 0; };
    EXPECT_FALSE(F->IsSysButtonVisible(FB));
    // Maximise and minimise are enabled by their boxes.
    Rec.Visibility = 0;
    // Called for its effect on Enabled: both actions are enabled on Full and disabled on Bare.
    for (int Action : {1, 2}) {
        Rec.Action = Action;
        F->IsSysButtonVisible(FB);
        B->IsSysButtonVisible(BB);
        EXPECT_TRUE(FB.Enabled) << Action;
        EXPECT_FALSE(BB.Enabled) << Action;
    }
}

TEST_F(SkinManagerTest, CaptionButtonsArePlacedByTheirAlignment) {
    HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, u"SkinTestWnd", 300, 200);
    TSkinnedWindow* S = Skin(H);
    ASSERT_NE(S, nullptr);
    // The window's own buttons are freed so only the eight below are placed.
    S->FreeSysButtons();
    std::vector<std::unique_ptr<TDataSkinSysButton>> Recs;
    // One button per alignment value; 7 is a value that places nothing, so its button must stay
    // where it was.
    const int Aligns[] = {0, 1, 2, 3, 8, 9, 100, 7};
    for (int A : Aligns) {
        auto R = std::make_unique<TDataSkinSysButton>("B");
        R->Align = A;
        R->XCoord = 30;
        R->YCoord = 4;
        R->Action = 5;
        R->FrameCount = 3;
        // 36 pixels over 3 frames gives 12-pixel frames, so each placed button is 12 by 10.
        R->Bitmap = std::make_unique<TBitmap>(36, 10, pf24bit);
        S->CaptionButtons.push_back(std::make_unique<TWinSysButton>(S, R.get()));
        Recs.push_back(std::move(R));
    }
    // A fixed frame width, text rectangle and menu height so the expected rectangles can be worked
    // out by hand.
    S->FrameWidth = 300;
    S->TextRect = TRect(50, 2, 150, 20);
    S->MenuHeight = 20;
    // Every button starts at (-1, -1, -1, -1) so one left unmoved can be recognised.
    for (auto& B : S->CaptionButtons) B->Rect = TRect(-1, -1, -1, -1);
    S->PlaceSysButtons();
    // The menu bar's left margin enters the menu-band placement only when the skin has a bar
    // object.
    const int MenuMargin = Data->MenuBar ? Data->MenuBar->LeftWidth : 0;
    // With XCoord 30 and 12-pixel buttons: align 1 starts at 300 - 30 = 270; align 2 ends 30 left
    // of the text at 50 - 30 = 20, so starts at 8; align 3 starts 30 right of the text's end at
    // 150 + 30 = 180; align 100 is measured from the right border and the bar's margin, its top at
    // BorderTop + 5.
    const TRect Expected[] = {
        TRect(30, 4, 42, 14),                   // 0: at the coordinates
        TRect(270, 4, 282, 14),                 // 1: from the right edge
        TRect(50 - 12 - 30, 4, 50 - 30, 14),    // 2: left of the text
        TRect(180, 4, 192, 14),                 // 3: right of the text
        TRect(50 - 12 - 30, 4, 50 - 30, 14),    // 8
        TRect(180, 4, 192, 14),                 // 9
        TRect(300 - 30 - S->BorderRight - MenuMargin, S->BorderTop + 5, 300 - 30 - S->BorderRight - MenuMargin + 12,
              S->BorderTop + 15),               // 100: in the menu band
        TRect(-1, -1, -1, -1),                  // other: not moved
    };
    for (std::size_t I = 0; I < S->CaptionButtons.size(); ++I)
        EXPECT_TRUE(EqualRect(&S->CaptionButtons[I]->Rect, &Expected[I]))
            << "Align " << Aligns[I] << ": " << S->CaptionButtons[I]->Rect.left << "," << S->CaptionButtons[I]->Rect.top;
    S->FreeSysButtons();
}

// ---- The mouse on the frame ---------------------------------------------------------------------
class SkinInputTest : public SkinManagerTest {
protected:
    // The first visible caption button with the given action; hidden ones are passed over.
    TWinSysButton* ButtonOf(TSkinnedWindow* S, int Action) {
        for (auto& B : S->CaptionButtons)
            if (B->Button->Action == Action && B->Visible) return B.get();
        return nullptr;
    }
    // Button rectangles are relative to the frame, so the centre is moved to the screen with
    // FrameToScreen.
    POINT Centre(TSkinnedWindow* S, TWinSysButton* B) {
        return FrameToScreen(S->Window, POINT{(B->Rect.left + B->Rect.right) / 2, (B->Rect.top + B->Rect.bottom) / 2});
    }
    THeadlessScreen* Screen() { return WinHeadlessScreen(); }
};

TEST_F(SkinInputTest, MinimiseMinimisesAndAReleaseElsewhereDoesNothing) {
    HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Foreground so the window is active and its buttons respond.
    SetForegroundWindow(H);
    TSkinnedWindow* S = Skin(H);
    ASSERT_NE(S, nullptr);
    // The paint lays the caption buttons out, so their visibility and rectangles are current
    // before they are looked up.
    S->PaintFrame();
    TWinSysButton* Min = ButtonOf(S, 2);
    TWinSysButton* Max = ButtonOf(S, 1);
    ASSERT_NE(Min, nullptr);
    ASSERT_NE(Max, nullptr);
    // Pressed on minimise, released on maximise: nothing happens.
    Screen()->MouseMove(Centre(S, Min));
    Screen()->MouseDown(Centre(S, Min));
    Screen()->MouseMove(Centre(S, Max));
    Screen()->MouseUp(Centre(S, Max));
    TestHooks::PumpPending();
    EXPECT_FALSE(IsIconic(H));
    EXPECT_FALSE(IsZoomed(H));
    // Painted again so the buttons are in their normal state before the real click.
    S->PaintFrame();
    TestHooks::Click(Centre(S, Min));
    ASSERT_TRUE(TestHooks::PumpUntil([H] { return IsIconic(H) != FALSE; }, 3000, "the window to minimise"));
    // WindowState follows the minimised window with 2.
    EXPECT_EQ(S->WindowState, 2);
}

TEST_F(SkinInputTest, ADisabledMaximiseShowsItsDisabledFrameAndDoesNothing) {
    // No maximise box, so the skinned maximise button is there but disabled.
    HWND H = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE);
    SetForegroundWindow(H);
    TSkinnedWindow* S = Skin(H);
    ASSERT_NE(S, nullptr);
    S->PaintFrame();
    TWinSysButton* Max = ButtonOf(S, 1);
    ASSERT_NE(Max, nullptr);
    ASSERT_FALSE(Max->Enabled);
    // The strip needs a fourth frame for the pressed disabled look.
    ASSERT_GE(Max->Button->FrameCount, 4);
    TestHooks::Click(Centre(S, Max));
    TestHooks::PumpPending();
    EXPECT_FALSE(IsZoomed(H));
    // The pressed disabled button shows frame 4 of its strip.
    const int FW = Max->Button->Bitmap->Width() / Max->Button->FrameCount;
    TBitmap Frame4(FW, Max->Button->Bitmap->Height(), pf24bit);
    BitBlt(Frame4.Canvas().Handle(), 0, 0, FW, Frame4.Height(), Max->Button->Bitmap->Canvas().Handle(), 3 * FW, 0,
           SRCCOPY);
    HDC DC = GetWindowDC(H);
    int Same = 0, Opaque = 0;
    // Every pixel of frame 4 that is not the fuchsia key must appear at the same place over the
    // button in the window's DC.
    for (int Y = 0; Y < Frame4.Height(); ++Y)
        for (int X = 0; X < FW; ++X) {
            const TColor C = Frame4.Canvas().Pixel(X, Y);
            if (C == clFuchsia) continue;
            ++Opaque;
            Same += GetPixel(DC, Max->Rect.left + X, Max->Rect.top + Y) == static_cast<COLORREF>(C);
        }
    ReleaseDC(H, DC);
    EXPECT_GT(Opaque, 0);
    EXPECT_EQ(Same, Opaque);
}

TEST_F(SkinInputTest, DoubleClicksOnTheIconCloseAndOnTheCaptionMaximise) {
    HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetForegroundWindow(H);
    TSkinnedWindow* S = Skin(H);
    ASSERT_NE(S, nullptr);
    S->PaintFrame();
    // A point on the caption row, 10 pixels past the text and half the top border down.
    POINT Caption = FrameToScreen(H, POINT{S->TextRect.right + 10, S->BorderTop / 2});
    Screen()->DoubleClick(Caption);
    ASSERT_TRUE(TestHooks::PumpUntil([H] { return IsZoomed(H) != FALSE; }, 3000, "the window to maximise"));
    // Restored and repainted so the icon button is laid out in the normal window.
    ShowWindow(H, SW_RESTORE);
    TestHooks::PumpPending();
    S->PaintFrame();
    TWinSysButton* IconButton = ButtonOf(S, 3);
    ASSERT_NE(IconButton, nullptr);
    // Cleared so the check sees only the close caused by the double-click.
    gSeen.clear();
    Screen()->DoubleClick(Centre(S, IconButton));
    EXPECT_TRUE(TestHooks::PumpUntil([] { return !gSeen.empty() && gSeen.back() == WM_CLOSE; }, 3000, "WM_CLOSE"));
}

TEST_F(SkinInputTest, AnInactiveFrameDoesNotLightUpAndTheCaptionDragsTheWindow) {
    HWND Other = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    TSkinnedWindow* S = Skin(H);
    ASSERT_NE(S, nullptr);
    // Another window brought forward makes H inactive.
    SetForegroundWindow(Other);
    TestHooks::PumpPending();
    ASSERT_FALSE(S->WindowActive);
    TWinSysButton* Close = ButtonOf(S, 0);
    ASSERT_NE(Close, nullptr);
    Screen()->MouseMove(Centre(S, Close));
    TestHooks::PumpPending();
    // Over an inactive frame the close button becomes no hot object and keeps state 1.
    EXPECT_EQ(S->HotObject, nullptr);
    EXPECT_EQ(Close->ButtonState, 1);
    // Active, the same move lights it.
    SetForegroundWindow(H);
    TestHooks::PumpPending();
    // Moved away first, so the next move enters the button anew.
    Screen()->MouseMove(POINT{0, 0});
    Screen()->MouseMove(Centre(S, Close));
    TestHooks::PumpPending();
    EXPECT_EQ(S->HotObject, Close);
    // Active, the button becomes the hot object with state 3.
    EXPECT_EQ(Close->ButtonState, 3);
    // A drag on the caption moves the window.
    RECT Before;
    GetWindowRect(H, &Before);
    // The drag starts on the caption and moves by (40, 25); the window must follow by the same
    // amounts.
    POINT From = FrameToScreen(H, POINT{S->TextRect.right + 10, S->BorderTop / 2});
    Screen()->MouseMove(From);
    Screen()->MouseDown(From);
    Screen()->MouseMove(POINT{From.x + 40, From.y + 25});
    Screen()->MouseUp(POINT{From.x + 40, From.y + 25});
    ASSERT_TRUE(TestHooks::PumpUntil(
        [&] {
            RECT R;
            GetWindowRect(H, &R);
            return R.left == Before.left + 40 && R.top == Before.top + 25;
        },
        3000, "the window to move"));
}

}  // namespace

namespace {

// ---- The menu bar ------------------------------------------------------------------------------
class SkinMenuBarTest : public SkinInputTest {
protected:
    // A bar of three popups: File and Edit with marked letters, Help with none, which the KeyMenu
    // test depends on.
    void SetUp() override {
        SkinInputTest::SetUp();
        File = CreatePopupMenu();
        AppendMenuW(File, MF_STRING, 101, u"&Open");
        AppendMenuW(File, MF_STRING, 102, u"&Save");
        Edit = CreatePopupMenu();
        AppendMenuW(Edit, MF_STRING, 201, u"&Copy");
        Help = CreatePopupMenu();
        AppendMenuW(Help, MF_STRING, 301, u"About");
        Bar = CreateMenu();
        AppendMenuW(Bar, MF_POPUP, reinterpret_cast<UINT_PTR>(File), u"&File");
        AppendMenuW(Bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Edit), u"&Edit");
        AppendMenuW(Bar, MF_POPUP, reinterpret_cast<UINT_PTR>(Help), u"Help");
    }
    // The bar item whose popup each menu loop showed, then Escape.
    void FollowLoops(std::vector<int> Keys) {
        Opened.clear();
        KeysLeft = std::move(Keys);
        // Runs on each modal popup window: records the submenu the skinned window has open, then
        // presses Escape when no keys are left, or takes the next key and re-arms itself before
        // pressing it, so the popup that key opens is caught too.
        Step = [this](HWND) {
            Opened.push_back(Skinned->OpenSubMenu);
            if (KeysLeft.empty()) {
                TestHooks::PressKey(VK_ESCAPE);
                return;
            }
            const int K = KeysLeft.front();
            KeysLeft.erase(KeysLeft.begin());
            TestHooks::OnNextModalWindow(Step);
            TestHooks::PressKey(K);
        };
        // Armed for the first popup; the test then opens the menu.
        TestHooks::OnNextModalWindow(Step);
    }
    std::vector<int> KeysLeft;
    std::function<void(HWND)> Step;
    HMENU File = nullptr, Edit = nullptr, Help = nullptr, Bar = nullptr;
    // Must be set before the loops run, because Step reads OpenSubMenu from it.
    TSkinnedWindow* Skinned = nullptr;
    std::vector<HMENU> Opened;
};

TEST_F(SkinMenuBarTest, TheBarReplacesTheWindowMenuAndKeepsTheClientSize) {
    // Made with skinning off, so the classic menu and client size can be measured first.
    Manager->SkinningOn = false;
    HWND H = CreateWindowExW(0, u"SkinTestWnd", u"Menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 400, 300, nullptr,
                             Bar, nullptr, nullptr);
    Made.push_back(H);
    TestHooks::PumpPending();
    const SIZE Classic = ClientSize(H);
    Manager->SkinningOn = true;
    Skinned = Skin(H);
    ASSERT_NE(Skinned, nullptr);
    ASSERT_NE(Skinned->MenuBar, nullptr);
    // The skin takes the menu off the window and draws its own bar instead.
    EXPECT_EQ(GetMenu(H), nullptr);
    // The bar is as high as the system's menu height.
    EXPECT_EQ(Skinned->MenuHeight, GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(ClientSize(H).cx, Classic.cx);
    EXPECT_EQ(ClientSize(H).cy, Classic.cy);
    RECT W;
    GetWindowRect(H, &W);
    // A point in the bar's band: inside the left border and halfway down the band below the top
    // border.
    POINT InBand{W.left + Skinned->BorderLeft + 8, W.top + Skinned->BorderTop + Skinned->MenuHeight / 2};
    EXPECT_EQ(SendMessageW(H, WM_NCHITTEST, 0, MAKELPARAM(InBand.x, InBand.y)), HTMENU);
    // Items laid out from the left, in order, the captions as the menu has them.
    ASSERT_EQ(Skinned->MenuBar->Items.size(), 3u);
    EXPECT_EQ(Skinned->MenuBar->Items[0]->Caption, u"&File");
    // The first item ends where the second begins at the latest.
    EXPECT_LT(Skinned->MenuBar->Items[0]->Rect.right, Skinned->MenuBar->Items[1]->Rect.left + 1);
    // Unskinned, the window has its menu and its classic client back.
    Skinned->Unskin();
    Skinned->Free();
    TestHooks::PumpPending();
    // Unskinned, the window gets its menu and the classic client size back.
    EXPECT_EQ(GetMenu(H), Bar);
    EXPECT_EQ(ClientSize(H).cx, Classic.cx);
    EXPECT_EQ(ClientSize(H).cy, Classic.cy);
}

// The frame as the screen shows it: no pixel of the skin's magenta key is left
// (the text background drawn at its own size, the corners cut away), the
// caption in the title's text colour over its background, and the bar's
// background even along the bar in both states.
TEST_F(SkinMenuBarTest, TheFrameShowsNoKeyColourAndAnEvenBar) {
    // Flags pixels near the magenta key: red and blue both at least 150 and within 60 of each
    // other, green more than 80 below both; 0xFF00FF passes, 0x808080 fails on red.
    auto NearKey = [](uint32_t C) {
        const int R = (C >> 16) & 0xFF, G = (C >> 8) & 0xFF, B = C & 0xFF;
        return R >= 150 && B >= 150 && std::abs(R - B) <= 60 && G + 80 < std::min(R, B);
    };
    for (const char* Name : {"main", "colours"}) {
        SCOPED_TRACE(Name);
        LoadVariant(*Data, Name);
        HWND H = CreateWindowExW(0, u"SkinTestWnd", u"A caption of some length", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80,
                                 80, 400, 300, nullptr, Bar, nullptr, nullptr);
        Made.push_back(H);
        SetForegroundWindow(H);
        Skinned = Skin(H);
        ASSERT_NE(Skinned, nullptr);
        std::vector<uint32_t> Band[2];
        // Active first, then inactive; Band keeps each state's bar column for the final
        // comparison.
        for (int Active : {1, 0}) {
            SCOPED_TRACE(Active);
            // WM_NCACTIVATE switches the frame between its active and inactive look.
            SendMessageW(H, WM_NCACTIVATE, Active, 0);
            RECT W;
            GetWindowRect(H, &W);
            const int Wd = W.right - W.left, Ht = W.bottom - W.top;
            const std::string Path = ::testing::TempDir() + "skin_shown_" + std::to_string(getpid()) + ".png";
            // Saves what the screen shows over the window's rectangle, frame included.
            ASSERT_TRUE(Screen()->SaveRectPng(W, Path));
            std::vector<uint32_t> P;
            int PW = 0, PH = 0;
            ASSERT_TRUE(LoadPixelsPng(Path, P, PW, PH));
            std::remove(Path.c_str());
            ASSERT_EQ(PW, Wd);
            ASSERT_EQ(PH, Ht);
            // Pixels are stored row by row; the alpha byte is dropped.
            auto At = [&](int X, int Y) { return P[static_cast<size_t>(Y) * Wd + X] & 0xFFFFFF; };
            int Keyed = 0;
            for (uint32_t C : P) Keyed += NearKey(C & 0xFFFFFF);
            // No pixel anywhere in the frame may be near the key.
            EXPECT_EQ(Keyed, 0);
            // The caption: letters in the text colour, the rest the background's.
            const TRect& T = Skinned->TextRect;
            const uint32_t Ink = static_cast<uint32_t>(ColorToRGB(Active ? Data->ColTitleTextActive
                                                                         : Data->ColTitleTextNoActive));
            // ColorToRGB gives red in the low byte while the saved pixels hold red in bits 16 to
            // 23, so red and blue swap: 0x0000C8 becomes 0xC80000.
            const uint32_t InkRgb = (Ink & 0xFF) << 16 | (Ink & 0xFF00) | (Ink >> 16 & 0xFF);
            int Letters = 0, Area = 0;
            for (int Y = T.top; Y < T.bottom; ++Y)
                for (int X = T.left + Data->Title->TextBackLeft; X < T.right - Data->Title->TextBackRight; ++X) {
                    ++Area;
                    Letters += At(X, Y) == InkRgb;
                }
            // More than 20 pixels in the text colour, but under a third of the area between the
            // text background's margins.
            EXPECT_GT(Letters, 20);
            EXPECT_LT(Letters * 3, Area);
            // Right of the last item the bar repeats one colour along each row.
            const int From = Skinned->MenuBar->Items.back()->Rect.right + 2, To = Wd - Skinned->BorderRight - 3;
            ASSERT_LT(From, To);
            for (int Y = Skinned->BorderTop; Y < Skinned->BorderTop + Skinned->MenuHeight; ++Y) {
                // Every pixel of the row equals the row's first one.
                for (int X = From; X < To; ++X) ASSERT_EQ(At(X, Y), At(From, Y)) << X << "," << Y;
                Band[Active].push_back(At(From, Y));
            }
        }
        // The active and inactive bars differ.
        EXPECT_NE(Band[0], Band[1]);
        DestroyWindow(H);
    }
}

TEST_F(SkinMenuBarTest, AltOpensTheFirstItemAndArrowsWalkTheBarRoundAndRound) {
    HWND H = CreateWindowExW(0, u"SkinTestWnd", u"Menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 400, 300, nullptr,
                             Bar, nullptr, nullptr);
    Made.push_back(H);
    SetForegroundWindow(H);
    Skinned = Skin(H);
    ASSERT_NE(Skinned, nullptr);
    // Focus on the window so the Alt key reaches it.
    SetFocus(H);
    // Alt alone opens File; three Rights go File, Edit, Help and round to File; two Lefts go round
    // backwards to Help, then Edit.
    struct Case {
        std::vector<int> Keys;
        std::vector<HMENU> Expected;
    } Cases[] = {
        {{}, {File}},
        {{VK_RIGHT, VK_RIGHT, VK_RIGHT}, {File, Edit, Help, File}},
        {{VK_LEFT, VK_LEFT}, {File, Help, Edit}},
    };
    for (const Case& C : Cases) {
        FollowLoops(C.Keys);
        // Alt pressed and released alone opens the first item, which is the first entry of each
        // case.
        TestHooks::PressKey(VK_MENU);
        // Waits until every expected popup was seen and the menu loop has ended.
        EXPECT_TRUE(TestHooks::PumpUntil([&] { return Opened.size() == C.Expected.size() && !Skinned->InMenuLoop; },
                                         5000, "the loops"));
        TestHooks::PumpPending();
        EXPECT_EQ(Opened, C.Expected);
    }
}

TEST_F(SkinMenuBarTest, AltWithAMarkedLetterOpensItsItemAndOtherLettersGoOn) {
    HWND H = CreateWindowExW(0, u"SkinTestWnd", u"Menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 400, 300, nullptr,
                             Bar, nullptr, nullptr);
    Made.push_back(H);
    SetForegroundWindow(H);
    Skinned = Skin(H);
    ASSERT_NE(Skinned, nullptr);
    LRESULT R = 0;
    FollowLoops({});
    // A marked letter opens its item: KeyMenu returns true with R set to 1, and Edit's popup
    // opens.
    EXPECT_TRUE(Skinned->KeyMenu('e', R));
    EXPECT_EQ(R, 1);
    EXPECT_EQ(Opened, std::vector<HMENU>{Edit});
    // "Help" marks no letter: h is not the bar's, the default gets it.
    TestHooks::OnNextModalWindow(nullptr);
    // Help marks no letter, so 'h' is not taken.
    EXPECT_FALSE(Skinned->KeyMenu('h', R));
    EXPECT_FALSE(Skinned->KeyMenu(' ', R));  // the system menu's key
}

TEST_F(SkinMenuBarTest, MovingTheMouseAlongTheBarSwitchesPopups) {
    HWND H = CreateWindowExW(0, u"SkinTestWnd", u"Menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 400, 300, nullptr,
                             Bar, nullptr, nullptr);
    Made.push_back(H);
    SetForegroundWindow(H);
    Skinned = Skin(H);
    ASSERT_NE(Skinned, nullptr);
    Skinned->PaintFrame();
    // The screen position of item I's centre.
    auto Centre = [&](int I) {
        const TRect& R = Skinned->MenuBar->Items[static_cast<std::size_t>(I)]->Rect;
        return FrameToScreen(H, POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2});
    };
    Opened.clear();
    // The second popup is recorded, then closed.
    auto Second = [this](HWND) {
        Opened.push_back(Skinned->OpenSubMenu);
        TestHooks::PressKey(VK_ESCAPE);
    };
    // The first popup records itself, arms the second handler and moves the mouse over item 2,
    // Help, with no click.
    TestHooks::OnNextModalWindow([this, Centre, Second](HWND) {
        Opened.push_back(Skinned->OpenSubMenu);
        TestHooks::OnNextModalWindow(Second);
        Screen()->MouseMove(Centre(2));
    });
    // A click on File opens the first popup.
    TestHooks::Click(Centre(0));
    EXPECT_TRUE(TestHooks::PumpUntil([&] { return Opened.size() == 2 && !Skinned->InMenuLoop; }, 5000, "two popups"));
    EXPECT_EQ(Opened, (std::vector<HMENU>{File, Help}));
}

TEST_F(SkinMenuBarTest, TheSystemMenuOpensFromAltSpaceAndTheIcon) {
    HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetForegroundWindow(H);
    Skinned = Skin(H);
    ASSERT_NE(Skinned, nullptr);
    Skinned->PaintFrame();
    int Shown = 0;
    std::vector<std::string> Captions;
    // On the system menu's popup: the manager reports kind 2, the popup window is subclassed, the
    // popup object carries Tag 33333, and its captions are collected before Escape closes it.
    auto Look = [&](HWND W) {
        ++Shown;
        EXPECT_EQ(Manager->PopupKind, 2);
        EXPECT_TRUE(Manager->IsPopupSubclassed(W));  // dressed by the skin
        ASSERT_NE(Skinned->SystemMenuPopup, nullptr);
        EXPECT_EQ(Skinned->SystemMenuPopup->Tag, 33333);
        Captions.clear();
        for (int I = 0; I < Skinned->SystemMenuPopup->Items()->Count(); ++I)
            Captions.push_back(Skinned->SystemMenuPopup->Items()->Items(I)->Caption());
        TestHooks::PressKey(VK_ESCAPE);
    };
    SetFocus(H);
    TestHooks::OnNextModalWindow(Look);
    TestHooks::PressKey(VK_SPACE, false, false, true);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Shown == 1; }, 3000, "Alt+Space"));
    // The system menu showed seven items.
    EXPECT_EQ(Captions.size(), 7u);
    EXPECT_EQ(Manager->PopupKind, 0);  // back once the last popup is gone
    Skinned->LastMenuTick = 0;
    TWinSysButton* IconButton = ButtonOf(Skinned, 3);
    ASSERT_NE(IconButton, nullptr);
    TestHooks::OnNextModalWindow(Look);
    TestHooks::Click(Centre(Skinned, IconButton));
    EXPECT_TRUE(TestHooks::PumpUntil([&] { return Shown == 2; }, 3000, "a click on the icon"));
}

}  // namespace

namespace {

// ---- Popup-menu windows -------------------------------------------------------------------------
using SkinPopupTest = SkinMenuBarTest;

TEST_F(SkinPopupTest, EachKindOfMenuIsDressedOnlyWhenItsSwitchIsOn) {
    HWND H = CreateWindowExW(0, u"SkinTestWnd", u"Menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 400, 300, nullptr,
                             Bar, nullptr, nullptr);
    Made.push_back(H);
    SetForegroundWindow(H);
    Skinned = Skin(H);
    ASSERT_NE(Skinned, nullptr);
    Skinned->PaintFrame();
    // Arms a handler that notes whether the popup window is subclassed and closes it, opens the
    // popup, waits for it, and checks the manager has no popup left; -1 means the popup was never
    // seen.
    auto Dressed = [&](const std::function<void()>& Open) {
        int Seen = -1;
        TestHooks::OnNextModalWindow([&](HWND W) {
            Seen = Manager->IsPopupSubclassed(W) ? 1 : 0;
            TestHooks::PressKey(VK_ESCAPE);
        });
        Open();
        EXPECT_TRUE(TestHooks::PumpUntil([&] { return Seen >= 0 && !Skinned->InMenuLoop; }, 3000, "the popup"));
        TestHooks::PumpPending();
        EXPECT_EQ(Manager->PopupKind, 0);  // the last popup gone
        EXPECT_TRUE(Manager->PopupMenus.empty());
        return Seen == 1;
    };
    HMENU Ctx = CreatePopupMenu();  // a context menu, of no bar
    AppendMenuW(Ctx, MF_STRING, 401, u"Remove");
    // TPM_RETURNCMD makes TrackPopupMenu return the chosen command instead of sending it to the
    // window.
    auto Context = [&] { TrackPopupMenu(Ctx, TPM_RETURNCMD, 200, 200, 0, H, nullptr); };
    auto FromBar = [&] { Skinned->TrackMenuItem(Skinned->MenuBar->Items[0].get()); };
    // LastMenuTick is cleared before each system-menu opening.
    auto System = [&] {
        Skinned->LastMenuTick = 0;
        Skinned->ShowSystemMenu(POINT{150, 150});
    };
    EXPECT_TRUE(Dressed(Context));
    EXPECT_TRUE(Dressed(FromBar));
    EXPECT_TRUE(Dressed(System));
    // Without xcPopupMenu the context menu is left plain, while the bar's popup stays dressed.
    Data->SkinControls.Exclude(xcPopupMenu);
    EXPECT_FALSE(Dressed(Context));
    EXPECT_TRUE(Dressed(FromBar));
    // Without xcSystemMenu the system menu is left plain too.
    Data->SkinControls.Exclude(xcSystemMenu);
    EXPECT_FALSE(Dressed(System));
    EXPECT_TRUE(Dressed(FromBar));
    DestroyMenu(Ctx);
}

// The popup prints the skin's background on its border and the platform's own
// printing of its items inside, both exactly; its frame paint puts the
// background inside as well, where xoMenuBG keeps it (the erase leaves it
// alone) and the plain erase covers it with the menu colour.
TEST_F(SkinPopupTest, ThePopupPrintsItsBackgroundAndItemsAndMenuBGKeepsTheErase) {
    HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetForegroundWindow(H);
    Skinned = Skin(H);
    ASSERT_NE(Skinned, nullptr);
    bool Done = false;
    // Runs inside the popup's modal loop, so every check happens while the popup is open.
    TestHooks::OnNextModalWindow([&](HWND W) {
        RECT R;
        GetWindowRect(W, &R);
        // B is the border width the comparison assumes: the outer 3 pixels are border, the rest
        // the items.
        const int Wd = R.right - R.left, Ht = R.bottom - R.top, B = 3;
        TBitmap Print(Wd, Ht, pf24bit);
        Print.Canvas().Brush().SetColor(clBlack);
        Print.Canvas().FillRect(TRect(0, 0, Wd, Ht));
        // Prints frame and client into a black bitmap.
        SendMessageW(W, WM_PRINT, reinterpret_cast<WPARAM>(Print.Canvas().Handle()), PRF_NONCLIENT | PRF_CLIENT);
        // Each painting renders the background again.
        auto Background = [&]() -> TBitmap* {
            // The manager's record for this popup holds the background rendered for it.
            for (auto& P : Manager->PopupMenus)
                if (P->Window == W) return P->Background.get();
            return nullptr;
        };
        // Read after WM_PRINT, since each painting renders it again.
        TBitmap* Back = Background();
        ASSERT_NE(Back, nullptr);
        ASSERT_EQ(Back->Width(), Wd);
        // What the popup's own class prints into its client.
        TBitmap Items(Wd - 2 * B, Ht - 2 * B, pf24bit);
        Items.Canvas().Brush().SetColor(clBlack);
        Items.Canvas().FillRect(TRect(0, 0, Items.Width(), Items.Height()));
        // The class's procedure bypasses the skin's subclass, so this print is the platform's own
        // drawing of the items.
        const auto ClassProc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(W, GCLP_WNDPROC));
        CallWindowProcW(ClassProc, W, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Items.Canvas().Handle()), PRF_CLIENT);
        int BorderWrong = 0, InsideWrong = 0;
        for (int Y = 0; Y < Ht; ++Y)
            for (int X = 0; X < Wd; ++X) {
                // A pixel is border when it lies within B pixels of any edge; border pixels are
                // compared with the background, the rest with the items shifted by B.
                const bool Border = X < B || Y < B || X >= Wd - B || Y >= Ht - B;
                const TColor Got = Print.Canvas().Pixel(X, Y);
                if (Border)
                    BorderWrong += Got != Back->Canvas().Pixel(X, Y);
                else
                    InsideWrong += Got != Items.Canvas().Pixel(X - B, Y - B);
            }
        EXPECT_EQ(BorderWrong, 0);
        EXPECT_EQ(InsideWrong, 0);
        // The erase answer: the menu colour, or nothing with xoMenuBG.
        for (bool MenuBG : {false, true}) {
            if (MenuBG) Data->Options.Include(xoMenuBG);
            else Data->Options.Exclude(xoMenuBG);
            TBitmap E(Wd, Ht, pf24bit);
            E.Canvas().Brush().SetColor(clBlack);
            E.Canvas().FillRect(TRect(0, 0, Wd, Ht));
            // The erase reports itself handled either way.
            EXPECT_EQ(SendMessageW(W, WM_ERASEBKGND, reinterpret_cast<WPARAM>(E.Canvas().Handle()), 0), 1);
            // Pixel (5, 5) stays black only with xoMenuBG, when the erase paints nothing.
            EXPECT_EQ(E.Canvas().Pixel(5, 5) == clBlack, MenuBG);
        }
        // On the screen: the frame paint, then the erase, at a point of the
        // inside that no item text covers.
        const POINT At{Wd - B - 3, Ht / 2};
        const auto MenuColour = static_cast<TColor>(GetSysColor(COLOR_MENU));
        const TColor BackAt = Back->Canvas().Pixel(At.x, At.y);
        // The inside point must differ between the background and the menu colour, or the check
        // below would prove nothing.
        ASSERT_NE(BackAt, MenuColour);
        for (bool MenuBG : {true, false}) {
            SCOPED_TRACE(MenuBG ? "xoMenuBG" : "plain");
            if (MenuBG)
                Data->Options.Include(xoMenuBG);
            else
                Data->Options.Exclude(xoMenuBG);
            // The frame paint puts the background inside too; the erase that follows keeps it or
            // covers it.
            SendMessageW(W, WM_NCPAINT, 1, 0);
            HDC Client = GetDC(W);
            SendMessageW(W, WM_ERASEBKGND, reinterpret_cast<WPARAM>(Client), 0);
            ReleaseDC(W, Client);
            HDC Whole = GetWindowDC(W);
            const auto Shown = static_cast<TColor>(GetPixel(Whole, At.x, At.y));
            ReleaseDC(W, Whole);
            EXPECT_EQ(Shown, MenuBG ? BackAt : MenuColour);
        }
        Data->Options.Exclude(xoMenuBG);
        Done = true;
        TestHooks::PressKey(VK_ESCAPE);
    });
    // The modal loop runs the handler above and returns after its Escape; Done shows the handler
    // ran to its end.
    TrackPopupMenu(File, TPM_RETURNCMD, 200, 200, 0, H, nullptr);
    EXPECT_TRUE(Done);
}

}  // namespace

namespace {

// ---- Menu items ---------------------------------------------------------------------------------
class SkinMenuItemTest : public SkinManagerTest {
protected:
    // The form is made and shown with skinning off, then skinned explicitly; S is its skin once
    // started.
    void SetUp() override {
        SkinManagerTest::SetUp();
        Manager->SkinningOn = false;
        F = new TForm(Application);
        Forms.push_back(F);
        F->SetBounds(60, 60, 300, 200);
        F->Show();
        TestHooks::PumpPending();
        Manager->SkinningOn = true;
        ASSERT_TRUE(Manager->TrySkinWindow(F->Handle()));
        S = Manager->FindSkinForm(F->Handle());
        ASSERT_TRUE(TestHooks::PumpUntil([this] { return S->State == 1; }, 3000, "the start"));
    }
    TMenuItem* Item(TComponent* Owner, const std::string& Caption) {
        auto* I = new TMenuItem(Owner);
        I->SetCaption(Caption);
        return I;
    }
    // The item drawn alone into a bitmap of its size.
    std::unique_ptr<TBitmap> Draw(TMenuItem* I, bool Selected, bool Rtl = false, int W = 120, int H = 20) {
        // Black background; the item is drawn over the whole W by H rectangle, selected or not and
        // in either reading direction.
        auto B = std::make_unique<TBitmap>(W, H, pf24bit);
        B->Canvas().Brush().SetColor(clBlack);
        B->Canvas().FillRect(TRect(0, 0, W, H));
        S->DrawMenuItemOn(B->Canvas().Handle(), I, nullptr, TRect(0, 0, W, H), Selected, Rtl, true);
        return B;
    }
    TForm* F = nullptr;
    TSkinnedWindow* S = nullptr;
};

TEST_F(SkinMenuItemTest, HandlersGoOnlyWhereTheyBelong) {
    auto* Plain = new TPopupMenu(F);
    auto* Tagged = new TPopupMenu(F);
    // Tagged carries the skin's disable tag, so its items must be left alone.
    Tagged->Tag = Data->DisableTag;
    TMenuItem* A = Item(F, "One");
    TMenuItem* B = Item(F, "Two");
    bool OwnMeasure = false;
    // B measures itself; the skin must keep that measuring.
    B->OnMeasureItem = [&](TObject*, TCanvas*, int&, int&) { OwnMeasure = true; };
    Plain->Items()->Add(A);
    Plain->Items()->Add(B);
    TMenuItem* C = Item(F, "Three");
    Tagged->Items()->Add(C);
    // Skinning the form's popups sets owner drawing and gives their items draw and measure
    // handlers.
    S->SkinPopupMenus(F, true);
    EXPECT_TRUE(Plain->OwnerDraw);
    EXPECT_TRUE(A->OnDrawItem && A->OnMeasureItem);
    EXPECT_TRUE(B->OnDrawItem);
    int W = 0, H = 0;
    // Calling B's handler after skinning still reaches B's own measuring.
    B->OnMeasureItem(B, nullptr, W, H);
    EXPECT_TRUE(OwnMeasure);  // its own measuring kept
    EXPECT_FALSE(Tagged->OwnerDraw);
    EXPECT_FALSE(C->OnDrawItem);
    // A main menu item that draws itself is left alone.
    auto* Main = new TMainMenu(F);
    TMenuItem* Top = Item(F, "File");
    TMenuItem* Own = Item(F, "Own");
    TMenuItem* Other = Item(F, "Other");
    bool OwnDraw = false;
    Own->OnDrawItem = [&](TObject*, TCanvas*, TRect, bool) { OwnDraw = true; };
    Main->Items()->Add(Top);
    Top->Add(Own);
    Top->Add(Other);
    // Skinning main menus gives submenu items handlers, but not the bar's own item and not an item
    // with its own draw handler.
    S->SkinMainMenus(F, true);
    EXPECT_FALSE(Top->OnDrawItem);  // the bar's own items are not items of a popup
    EXPECT_TRUE(Other->OnDrawItem && Other->OnMeasureItem);
    Own->OnDrawItem(Own, nullptr, TRect(0, 0, 1, 1), false);
    EXPECT_TRUE(OwnDraw);
    // Own gets no measure handler either.
    EXPECT_FALSE(Own->OnMeasureItem);
    // Unskinning the popups takes A's handlers away.
    S->SkinPopupMenus(F, false);
    EXPECT_FALSE(A->OnDrawItem || A->OnMeasureItem);
    // The popups of a window class registered to draw its own menus keep that drawing.
    RegisterOwnMenuDrawingWindowClass("TqsOwnMenuForm");
    // The class name is swapped for the registered one and restored after.
    const std::string Saved = S->WindowClassName;
    S->WindowClassName = "TqsOwnMenuForm";
    S->SkinPopupMenus(F, true);
    // For a window of that class the popups get no handlers.
    EXPECT_FALSE(A->OnDrawItem || A->OnMeasureItem);
    S->WindowClassName = Saved;
}

// An item is as wide as its caption (measured apart), the skin's left margin
// and 35, or, with an image list, 12 in a popup and 10 in a bar's submenu.
TEST_F(SkinMenuItemTest, WidthsGrowByTheSkinsMarginAndTheImageRoom) {
    auto* Menu = new TPopupMenu(F);
    TMenuItem* I = Item(F, "Open");
    Menu->Items()->Add(I);
    const int Margin = Data->MenuItem->LeftWidth;
    HDC DC = CreateCompatibleDC(nullptr);
    // The caption is measured in the skin's menu font, in a memory DC apart from any drawing.
    HGDIOBJ Old = SelectObject(DC, SkinMenuFont());
    SIZE Text{};
    GetTextExtentPoint32W(DC, u"Open", 4, &Text);
    SelectObject(DC, Old);
    DeleteDC(DC);
    ASSERT_GT(Text.cx, 0);
    auto* Images = new TImageList(F);
    // Extra is what an item adds beyond its text and the margin: 35 without images in either kind,
    // 12 with images in a popup, 10 in a bar's submenu.
    struct Case {
        bool Bar, WithImages;
        int Extra;
    } Cases[] = {{false, false, 35}, {true, false, 35}, {false, true, 12}, {true, true, 10}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Bar ? "bar submenu" : "popup") + (C.WithImages ? ", images" : ""));
        Menu->Images = C.WithImages ? Images : nullptr;
        int W = 0, H = 0;
        if (C.Bar)
            S->MenuItemMeasureBar(I, nullptr, W, H);
        else
            S->MenuItemMeasure(I, nullptr, W, H);
        // With a 30-pixel caption and an 8-pixel margin, a popup item without images would be 30 +
        // 8 + 35 = 73 wide.
        EXPECT_EQ(W, Text.cx + Margin + C.Extra);
    }
}

TEST_F(SkinMenuItemTest, SelectionDisabledTextAndSeparatorFollowTheSkin) {
    // The skin's menu-item object, whose strip the code below treats as five frames.
    TDataSkinObject& P = *Data->MenuItem;
    auto* Menu = new TPopupMenu(F);
    TMenuItem* I = Item(F, "Paste");
    Menu->Items()->Add(I);
    // Normal and selected: frames 1 and 4 of the strip at the item's right
    // end; the caption in the menu text colour, or the highlight text colour.
    Data->ColMenuText = 0x0000C8;
    Data->ColHilightText = 0x00C800;
    for (bool Selected : {false, true}) {
        SCOPED_TRACE(Selected ? "selected" : "normal");
        auto B = Draw(I, Selected);
        TBitmap Ref(120, 20, pf24bit);
        Ref.Canvas().Brush().SetColor(Data->ColMenu);
        Ref.Canvas().FillRect(TRect(0, 0, 120, 20));
        // The reference fills with the menu colour and draws the strip as the item would, frame 4
        // when selected and frame 1 otherwise; column 118 lies at the item's right end.
        DrawSkinImage(Ref.Canvas().Handle(), TRect(0, 0, 120, 20), *P.Bitmap, false, P.Tile != 0, P.Trans != 0, 5,
                      Selected ? 4 : 1, P.Margins());
        EXPECT_EQ(B->Canvas().Pixel(118, 10), Ref.Canvas().Pixel(118, 10));
        int MenuInk = 0, HilightInk = 0;
        for (int Y = 0; Y < 20; ++Y)
            for (int X = 0; X < 120; ++X) {
                const TColor C = B->Canvas().Pixel(X, Y);
                MenuInk += C == Data->ColMenuText;
                HilightInk += C == Data->ColHilightText;
            }
        // The selected item uses only the highlight text colour, the normal one only the menu text
        // colour.
        EXPECT_GT(Selected ? HilightInk : MenuInk, 10);
        EXPECT_EQ(Selected ? MenuInk : HilightInk, 0);
    }
    // A disabled caption where the skin's shadow is its text colour: the system shadow.
    Data->ColButtonShadow = Data->ColMenuText;
    I->SetEnabled(false);
    auto D = Draw(I, false);
    int Shadow = 0, MenuText = 0;
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 120; ++X) {
            const TColor C = D->Canvas().Pixel(X, Y);
            Shadow += C == static_cast<TColor>(ColorToRGB(clBtnShadow));
            MenuText += C == static_cast<TColor>(ColorToRGB(Data->ColMenuText));
        }
    EXPECT_GT(Shadow, 0);
    EXPECT_EQ(MenuText, 0);
    // A separator: frame 2 of the strip, cut to the item's height from the image's bottom.
    TMenuItem* Line = Item(F, "-");
    Menu->Items()->Add(Line);
    // A separator 6 pixels high.
    const int H = 6;
    auto L = Draw(Line, false, false, 120, H);
    // FW is the width of one of five frames, so frame 2 starts at column FW; the item's 6 rows are
    // compared with the image's last 6, from row IH - 6.
    const int FW = P.Bitmap->Width() / 5, IH = P.Bitmap->Height();
    int Compared = 0;
    for (int Y = 0; Y < H; ++Y) {
        const TColor Src = P.Bitmap->Canvas().Pixel(FW, IH - H + Y);
        // Key-coloured pixels of the image are skipped as transparent.
        if (Src == clFuchsia) continue;
        ++Compared;
        EXPECT_EQ(L->Canvas().Pixel(0, Y), Src) << Y;
    }
    EXPECT_GT(Compared, 0);
}

// A checked item with an image shows its 16-pixel glyph box sunken and, where
// the smaller image leaves it free, dithered in the face and highlight colours.
TEST_F(SkinMenuItemTest, ACheckedItemsImageSitsOnADitheredBox) {
    auto* Menu = new TPopupMenu(F);
    auto* Images = new TImageList(F);
    // An 8 by 8 image, smaller than the 16-pixel glyph box, so part of the box stays free.
    Images->SetSize(8, 8);
    TBitmap Glyph(8, 8, pf24bit);
    Glyph.Canvas().Brush().SetColor(0x0000FF);
    Glyph.Canvas().FillRect(TRect(0, 0, 8, 8));
    ASSERT_EQ(Images->Add(&Glyph, nullptr), 0);
    Menu->Images = Images;
    TMenuItem* I = Item(F, "Wrap");
    I->ImageIndex = 0;
    I->SetChecked(true);
    Menu->Items()->Add(I);
    auto B = Draw(I, false);
    const auto Face = static_cast<TColor>(ColorToRGB(clBtnFace)),
               Light = static_cast<TColor>(ColorToRGB(clBtnHighlight));
    ASSERT_NE(Face, Light);
    // The box: left after the margin, 16 high, centred in the 20-pixel item;
    // the image at its top left, the edge on its border.
    const int Left = 1 + Data->MenuItem->LeftWidth, Top = (20 - 16) / 2;
    // A pixel inside the image's area shows the image's colour.
    EXPECT_EQ(B->Canvas().Pixel(Left + 3, Top + 3), 0x0000FF);
    int Checked = 0;
    // Rows Top + 9 to Top + 14 and columns Left + 9 to Left + 13 lie past the 8-pixel image and
    // inside the box: 6 by 5 = 30 pixels, each face or highlight and unlike its right neighbour,
    // as a dither alternates.
    for (int Y = Top + 9; Y < Top + 15; ++Y)
        for (int X = Left + 9; X < Left + 14; ++X) {
            const TColor C = B->Canvas().Pixel(X, Y), Next = B->Canvas().Pixel(X + 1, Y);
            EXPECT_TRUE(C == Face || C == Light) << X << "," << Y;
            EXPECT_NE(C, Next) << X << "," << Y;
            ++Checked;
        }
    EXPECT_EQ(Checked, 30);
}

TEST_F(SkinMenuItemTest, RightToLeftMirrorsTheCheckMarkAndTheText) {
    auto* Menu = new TPopupMenu(F);
    TMenuItem* I = Item(F, "Wrap");
    I->SetChecked(true);
    Menu->Items()->Add(I);
    Data->MenuItem.reset();  // the plain drawing shows the layout alone
    // Counts the pixels differing from the menu colour between columns From and To over the item's
    // 20 rows.
    auto Dark = [&](TBitmap& B, int From, int To) {
        int N = 0;
        for (int Y = 0; Y < 20; ++Y)
            for (int X = From; X < To; ++X) N += B.Canvas().Pixel(X, Y) != Data->ColMenu;
        return N;
    };
    auto L = Draw(I, false, false);
    auto R = Draw(I, false, true);
    // The tick sits in the first 18 pixels on its reading side; the text beside it.
    EXPECT_GT(Dark(*L, 0, 18), 0);
    EXPECT_EQ(Dark(*L, 102, 120), 0);
    EXPECT_GT(Dark(*R, 102, 120), 0);
    EXPECT_EQ(Dark(*R, 0, 18), 0);
    EXPECT_GT(Dark(*R, 18, 102), 0);
}

}  // namespace

namespace {

// Saves the window's picture and reads its pixels back; any failure gives an empty vector, and the
// file is removed either way.
std::vector<uint32_t> WindowPixels(HWND H) {
    const std::string Path = ::testing::TempDir() + "skin_frame_" + std::to_string(getpid()) + ".png";
    std::vector<uint32_t> P;
    int W = 0, Ht = 0;
    if (!WinSaveWindowPng(H, Path) || !LoadPixelsPng(Path, P, W, Ht)) P.clear();
    std::remove(Path.c_str());
    return P;
}

// A frame copied from the pictures kept is the frame drawn anew.
TEST_F(SkinMenuBarTest, KeptFramePicturesEqualFreshlyDrawnOnes) {
    HWND H = CreateWindowExW(0, u"SkinTestWnd", u"Kept", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 400, 300, nullptr,
                             Bar, nullptr, nullptr);
    Made.push_back(H);
    SetForegroundWindow(H);
    Skinned = Skin(H);
    ASSERT_NE(Skinned, nullptr);
    // For each state the window is switched to it, away and back, so the last switch can draw from
    // the picture kept for that state.
    for (WPARAM Active : {WPARAM(0), WPARAM(1)}) {
        SendMessageW(H, WM_NCACTIVATE, Active, 0);
        SendMessageW(H, WM_NCACTIVATE, !Active, 0);
        SendMessageW(H, WM_NCACTIVATE, Active, 0);  // from the kept picture
        const auto Kept = WindowPixels(H);
        // Both kept pictures are dropped, so PaintFrame draws the frame anew.
        Skinned->FrameCache.reset();
        Skinned->FrameCacheOther.reset();
        Skinned->PaintFrame();
        const auto Fresh = WindowPixels(H);
        ASSERT_FALSE(Kept.empty());
        EXPECT_TRUE(Kept == Fresh) << Active;
    }
    // A new caption is drawn, not copied.
    const auto Before = WindowPixels(H);
    SetWindowTextW(H, u"Another caption");
    Skinned->PaintFrame();
    // New caption text changes the frame's pixels.
    EXPECT_FALSE(WindowPixels(H) == Before);
}

}  // namespace

namespace {

// A bar item's width: its caption measured apart (the "&" marks a letter and
// takes no room), and 10.
int BarItemWidth(std::u16string Caption) {
    // Every '&' is removed before measuring: "&Window" is measured as "Window".
    Caption.erase(std::remove(Caption.begin(), Caption.end(), u'&'), Caption.end());
    HDC DC = CreateCompatibleDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, SkinMenuFont());
    SIZE Size{};
    GetTextExtentPoint32W(DC, Caption.c_str(), static_cast<int>(Caption.size()), &Size);
    SelectObject(DC, Old);
    DeleteDC(DC);
    // Ten pixels are added to the text's width.
    return Size.cx + 10;
}

// ---- MDI -------------------------------------------------------------------------------------------
// A small MDI client of the test's own: it reports its active child and
// whether that one is maximised, maximises and restores a child when asked
// (redrawing the frame, whose menu changes then), destroys children on request
// and restores them all to cascade or tile. The test windows' procedure asks
// it for a child's maximise and restore commands.
HWND gActiveChild = nullptr;
bool gActiveMaximized = false;  // the platform does not maximise child windows: the client says so itself
// WM_MDIMAXIMIZE and WM_MDIRESTORE set the active child and its state and repaint the parent
// frame; WM_MDIGETACTIVE reports both; WM_MDIDESTROY destroys a child and makes the client's first
// remaining child active; cascade and tile clear the maximised state; WM_MDICREATE creates
// nothing.
LRESULT CALLBACK TestMDIClientProc(HWND H, UINT M, WPARAM W, LPARAM L) {
    switch (M) {
        case WM_MDIMAXIMIZE:
        case WM_MDIRESTORE:
            gActiveChild = reinterpret_cast<HWND>(W);
            gActiveMaximized = M == WM_MDIMAXIMIZE;
            // The frame is redrawn at once, so the skin's bar shows the change before the message
            // returns.
            RedrawWindow(GetParent(H), /*lprcUpdate=*/nullptr, /*hrgnUpdate=*/nullptr,
                         RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
            return 0;
        case WM_MDIGETACTIVE:
            // A destroyed active child is forgotten before it is reported.
            if (gActiveChild && !IsWindow(gActiveChild)) gActiveChild = nullptr;
            // When LPARAM is given it points to the BOOL that receives whether the active child is
            // maximised.
            if (L) *reinterpret_cast<BOOL*>(L) = gActiveChild && gActiveMaximized;
            return reinterpret_cast<LRESULT>(gActiveChild);
        case WM_MDIDESTROY: {
            HWND Child = reinterpret_cast<HWND>(W);
            DestroyWindow(Child);
            // GW_CHILD gives the client's first child, or none once the last one is gone.
            if (Child == gActiveChild) gActiveChild = GetWindow(H, GW_CHILD);
            return 0;
    }
    case WM_MDICASCADE:
    case WM_MDITILE:
        gActiveMaximized = false;
        return 1;
    // Answered without making a child; tests send it only so the skin sees it.
    case WM_MDICREATE: return 0;
    default: return DefWindowProcW(H, M, W, L);
    }
}

class SkinMDITest : public SkinMenuBarTest {
protected:
    // The MDI client class is registered with the test's client procedure, and the active child
    // and its state are reset for each test.
    void SetUp() override {
        SkinMenuBarTest::SetUp();
        WNDCLASSW C{};
        C.lpfnWndProc = TestMDIClientProc;
        C.lpszClassName = u"MDIClient";
        RegisterClassW(&C);
        gActiveChild = nullptr;
        gActiveMaximized = false;
    }
    // Makes the frame unskinned with the bar menu and an MDI client with both scroll bars, then
    // skins the frame, which must report window kind 1, and makes two children that the hook takes
    // as they are created.
    void MakeFrame() {
        Manager->SkinningOn = false;
        Frame = CreateWindowExW(0, u"SkinTestWnd", u"Frame", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 40,
                                40, 600, 450, nullptr, Bar, nullptr, nullptr);
        Made.push_back(Frame);
        Client = CreateWindowExW(0, u"MDIClient", u"", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0, 580, 380,
                                 Frame, nullptr, nullptr, nullptr);
        Manager->SkinningOn = true;
        FrameSkin = Skin(Frame);
        ASSERT_NE(FrameSkin, nullptr);
        ASSERT_EQ(FrameSkin->WindowKind, 1);
        for (int I = 0; I < 2; ++I) {
            // Two overlapped children, the second 30 pixels right of and below the first.
            HWND Child = CreateWindowExW(WS_EX_MDICHILD, u"SkinTestWnd", u"Child",
                                         WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, 10 + 30 * I, 10 + 30 * I, 250,
                                         180, Client, nullptr, nullptr, nullptr);
            Children.push_back(Child);
            TSkinnedWindow* S = Manager->FindSkinForm(Child);
            ASSERT_NE(S, nullptr);  // taken at its creation
            ASSERT_TRUE(TestHooks::PumpUntil([S] { return S->State == 1; }, 3000, "the child's start"));
            ChildSkins.push_back(S);
        }
        // The first child is the active one from here on.
        gActiveChild = Children[0];
        TestHooks::PumpPending();
    }
    HWND Frame = nullptr, Client = nullptr;
    TSkinnedWindow* FrameSkin = nullptr;
    std::vector<HWND> Children;
    std::vector<TSkinnedWindow*> ChildSkins;
};

// The frame's buttons for the maximised child (Visibility 100), in the order
// the skin lists them.
std::vector<TWinSysButton*> ChildButtons(TSkinnedWindow* Frame) {
    std::vector<TWinSysButton*> List;
    // In the order CaptionButtons holds them.
    for (auto& B : Frame->CaptionButtons)
        if (B->Button->Visibility == 100) List.push_back(B.get());
    return List;
}

// The opaque pixels of frame 1 of the button's strip, against the frame window's pixels at the button.
int ButtonPixelsShown(HWND Frame, TWinSysButton* B, int& Opaque) {
    // Compares the non-key pixels of frame 1 with the frame window's pixels at the button's
    // rectangle; returns how many match and sets Opaque to how many were compared.
    TDataSkinSysButton& Rec = *B->Button;
    const int FW = Rec.Bitmap->Width() / Rec.FrameCount, FH = Rec.Bitmap->Height();
    HDC DC = GetWindowDC(Frame);
    int Same = 0;
    Opaque = 0;
    for (int Y = 0; Y < FH; ++Y)
        for (int X = 0; X < FW; ++X) {
            const TColor C = Rec.Bitmap->Canvas().Pixel(X, Y);
            if (C == clFuchsia) continue;
            ++Opaque;
            Same += GetPixel(DC, B->Rect.left + X, B->Rect.top + Y) == static_cast<COLORREF>(C);
        }
    ReleaseDC(Frame, DC);
    return Same;
}

// A child maximised with its skinned maximise button: the children lose their
// regions and the child's minimise, restore and close buttons show in the
// frame's menu bar, at its right end, drawn from frame 1 of their strips; the
// restore button there restores the child, the regions come back and the
// buttons go. Maximised again, cascading brings the regions back.
TEST_F(SkinMDITest, AChildMaximisedByItsButtonShowsItsButtonsInTheFramesBar) {
    MakeFrame();
    // Starts from the not-maximised state: each child is of kind 2 and has a region.
    Manager->SetMDIMaximized(false);
    for (TSkinnedWindow* S : ChildSkins) {
        EXPECT_EQ(S->WindowKind, 2);
        EXPECT_TRUE(S->HasRegion);
    }
    const std::vector<TWinSysButton*> Buttons = ChildButtons(FrameSkin);
    ASSERT_EQ(Buttons.size(), 3u);
    FrameSkin->PaintFrame();
    // The frame's child buttons stay hidden while no child is maximised.
    for (TWinSysButton* B : Buttons) EXPECT_FALSE(B->Visible);
    // Clicks the first child's own maximise button and waits until the frame sees a maximised
    // child.
    auto Maximise = [&] {
        TSkinnedWindow* Child = ChildSkins[0];
        Child->PaintFrame();
        TWinSysButton* Max = ButtonOf(Child, 1);
        ASSERT_NE(Max, nullptr);
        TestHooks::Click(Centre(Child, Max));
        ASSERT_TRUE(
            TestHooks::PumpUntil([&] { return FrameSkin->IsMDIChildMaximized(); }, 3000, "the child maximised"));
        TestHooks::PumpPending();
    };
    Maximise();
    EXPECT_TRUE(Manager->MDIMaximized);
    RECT Box;
    for (std::size_t I = 0; I < Children.size(); ++I) {
        EXPECT_FALSE(ChildSkins[I]->HasRegion) << I;
        // ERROR from GetWindowRgnBox means the window has no region.
        EXPECT_EQ(GetWindowRgnBox(Children[I], &Box), ERROR) << I;
    }
    RECT W;
    GetWindowRect(Frame, &W);
    // The menu band runs from BorderTop for MenuHeight pixels.
    const int BandTop = FrameSkin->BorderTop, BandBottom = BandTop + FrameSkin->MenuHeight;
    // Each child button lies in the band, inside the right border and right of the last bar item,
    // and shows every opaque pixel of frame 1.
    for (TWinSysButton* B : Buttons) {
        SCOPED_TRACE(B->Button->Action);
        ASSERT_TRUE(B->Visible);
        EXPECT_GE(B->Rect.top, BandTop);
        EXPECT_LE(B->Rect.bottom, BandBottom);
        EXPECT_LE(B->Rect.right, (W.right - W.left) - FrameSkin->BorderRight);
        EXPECT_GT(B->Rect.left, FrameSkin->MenuBar->Items.back()->Rect.right);
        int Opaque = 0;
        EXPECT_EQ(ButtonPixelsShown(Frame, B, Opaque), Opaque);
        EXPECT_GT(Opaque, 0);
    }
    // The restore button in the bar acts on the child.
    TWinSysButton* Restore = nullptr;
    for (TWinSysButton* B : Buttons)
        if (B->Button->Action == 8 || B->Button->Action == 61) Restore = B;
    ASSERT_NE(Restore, nullptr);
    // Clicking it in the frame's bar restores the child.
    TestHooks::Click(Centre(FrameSkin, Restore));
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return !FrameSkin->IsMDIChildMaximized(); }, 3000, "the child restored"));
    TestHooks::PumpPending();
    EXPECT_FALSE(Manager->MDIMaximized);
    // Restored, every child has its region back.
    for (TSkinnedWindow* S : ChildSkins) EXPECT_TRUE(S->HasRegion);
    FrameSkin->PaintFrame();
    for (TWinSysButton* B : Buttons) EXPECT_FALSE(B->Visible);
    // Maximised again, then cascaded.
    Maximise();
    EXPECT_TRUE(Manager->MDIMaximized);
    // Cascading clears the maximised state and gives the regions back.
    SendMessageW(Client, WM_MDICASCADE, 0, 0);
    TestHooks::PumpPending();
    EXPECT_FALSE(Manager->MDIMaximized);
    EXPECT_TRUE(ChildSkins[1]->HasRegion);
    EXPECT_NE(GetWindowRgnBox(Children[1], &Box), ERROR);
}

// A bar that reads right to left ends its items left of the maximised child's
// buttons (5 pixels before the leftmost of them).
TEST_F(SkinMDITest, ARightToLeftBarEndsLeftOfTheChildsButtons) {
    MakeFrame();
    auto* Owner = new TForm(Application);  // the form a frame's menu object would belong to
    Forms.push_back(Owner);
    Owner->SetBiDiMode(bdRightToLeft);
    auto* Menu = new TMainMenu(Owner);
    // The menu object belongs to a right-to-left form, so the bar reads right to left.
    FrameSkin->MenuBar->SetMenuObject(Menu);
    // SC_MAXIMIZE goes through TestWndProc to the client as WM_MDIMAXIMIZE.
    SendMessageW(Children[0], WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    TestHooks::PumpPending();
    FrameSkin->PaintFrame();
    int Leftmost = INT_MAX;
    for (TWinSysButton* B : ChildButtons(FrameSkin)) {
        ASSERT_TRUE(B->Visible);
        Leftmost = std::min(Leftmost, static_cast<int>(B->Rect.left));
    }
    const TRect Bar = FrameSkin->MenuBar->BarRect;
    // Where items would start without the child's buttons: the bar's right less its right margin
    // and 8; the assertion makes sure the buttons push the items further left.
    const int Start = Bar.right - (Data->MenuBar->RightWidth + 8);
    ASSERT_LT(Leftmost - 5, Start);
    // Items run leftwards from 5 pixels before the leftmost button, each ending where the previous
    // one began.
    int X = Leftmost - 5;
    for (auto& B : FrameSkin->MenuBar->Items) {
        EXPECT_EQ(B->Rect.right, X);
        X = B->Rect.left;
    }
    // The menu object is detached before its owner is freed in TearDown.
    FrameSkin->MenuBar->SetMenuObject(nullptr);
}

// A frame menu set by the MDI client rebuilds the bar at once, laid out
// before any paint; an item without text (a maximised child's system menu)
// stays the window menu's even when the menu object has its command.
TEST_F(SkinMDITest, ANewFrameMenuIsLaidOutAtOnceAndOnlyNamedItemsTakeTheMenuObjects) {
    MakeFrame();
    auto* Owner = new TForm(Application);  // the form a frame's menu object would belong to
    Forms.push_back(Owner);
    auto* Menu = new TMainMenu(Owner);
    auto* Child = new TMenuItem(Owner);
    Child->SetCaption("Child");
    Menu->Items()->Add(Child);
    auto* Window = new TMenuItem(Owner);
    Window->SetCaption("&Window");
    Menu->Items()->Add(Window);
    FrameSkin->MenuBar->SetMenuObject(Menu);
    HMENU New = CreateMenu();
    // An item with no text carrying the menu object's Child command, and one named "Win" carrying
    // the Window command.
    AppendMenuW(New, MF_STRING, Child->Command(), u"");
    AppendMenuW(New, MF_STRING, Window->Command(), u"Win");
    // Setting the frame menu through the client rebuilds the bar at once, with no paint in
    // between, and leaves the window without a menu of its own.
    SendMessageW(Client, WM_MDISETMENU, reinterpret_cast<WPARAM>(New), 0);
    EXPECT_EQ(GetMenu(Frame), nullptr);
    TSkinnedMenu* Bar = FrameSkin->MenuBar;
    ASSERT_EQ(Bar->Items.size(), 2u);
    // The unnamed item keeps the window menu's empty caption and takes no menu item, though its
    // command matches one.
    EXPECT_EQ(Bar->Items[0]->Caption, u"");
    EXPECT_EQ(Bar->Items[0]->MenuItem, nullptr);
    // The named item takes the menu object's item and its caption, "&Window" instead of "Win".
    EXPECT_EQ(Bar->Items[1]->Caption, u"&Window");
    EXPECT_EQ(Bar->Items[1]->MenuItem, Window);
    // The named item starts at the bar's left plus its margin plus 4, so the unnamed item before
    // it takes no room; its width is the caption's as BarItemWidth measures it.
    EXPECT_EQ(Bar->Items[1]->Rect.left, Bar->BarRect.left + Data->MenuBar->LeftWidth + 4);
    EXPECT_EQ(Bar->Items[1]->Rect.Width(), BarItemWidth(u"&Window"));
    FrameSkin->MenuBar->SetMenuObject(nullptr);
    DestroyMenu(New);
}

TEST_F(SkinMDITest, ClosingTheLastChildGivesTheBarItsMenuUpdateBack) {
    // MenuUpdate is on before the frame is made.
    Data->MenuUpdate = true;
    MakeFrame();
    // A new child turns MenuUpdate off.
    SendMessageW(Client, WM_MDICREATE, 0, 0);
    EXPECT_FALSE(Data->MenuUpdate);
    SendMessageW(Client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(Children[0]), 0);
    EXPECT_FALSE(Data->MenuUpdate);  // one child left
    SendMessageW(Client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(Children[1]), 0);
    // Only once the last child is gone does MenuUpdate come back, and the bar again holds the
    // three items of Bar.
    EXPECT_TRUE(Data->MenuUpdate);
    ASSERT_NE(FrameSkin->MenuBar, nullptr);
    EXPECT_EQ(FrameSkin->MenuBar->Items.size(), 3u);
}

TEST_F(SkinMDITest, TheClientShowsNoScrollBarsUnlessTheSkinAllowsThem) {
    for (bool Allowed : {false, true}) {
        // xoMDIScrollbar only in the second pass; each pass makes a new frame and client.
        if (Allowed) Data->Options.Include(xoMDIScrollbar);
        MakeFrame();
        // The frame change makes the client work out its frame again without moving or sizing it;
        // its styles are read afterwards.
        SetWindowPos(Client, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        const LONG_PTR Style = GetWindowLongPtrW(Client, GWL_STYLE);
        // The scroll-bar styles remain only where the option allows them.
        EXPECT_EQ((Style & (WS_HSCROLL | WS_VSCROLL)) != 0, Allowed);
    }
}

TEST_F(SkinMDITest, ChildrenWithTheSystemBorderAreLeftAloneByTheMaximisedState) {
    // xoMDIChildBorder leaves the children in the system's border: not frame-skinned and without a
    // region.
    Data->Options.Include(xoMDIChildBorder);
    MakeFrame();
    for (TSkinnedWindow* S : ChildSkins) {
        EXPECT_FALSE(S->FrameSkinned);
        EXPECT_FALSE(S->HasRegion);
    }
    RECT Before;
    GetWindowRect(Children[1], &Before);
    // Maximising and restoring through the manager neither moves the child nor gives it a region.
    Manager->SetMDIMaximized(true);
    Manager->SetMDIMaximized(false);
    RECT After;
    GetWindowRect(Children[1], &After);
    EXPECT_TRUE(EqualRect(&Before, &After));
    EXPECT_FALSE(ChildSkins[1]->HasRegion);
    Data->Options.Exclude(xoMDIChildBorder);
}

}  // namespace

namespace {

// ---- A form's main menu on the skinned bar --------------------------------------------------------
class SkinFormMenuTest : public SkinManagerTest {
protected:
    // A form with a three-item main menu, Settings holding a nested Languages submenu, skinned
    // explicitly after it is shown; the skin must have made a bar.
    void SetUp() override {
        SkinManagerTest::SetUp();
        Manager->SkinningOn = false;
        F = new TForm(Application);
        Forms.push_back(F);
        F->SetBounds(60, 60, 420, 300);
        auto* Main = new TMainMenu(F);
        File = Add(Main->Items(), "&File");
        Add(File, "Open");
        Settings = Add(Main->Items(), "&Settings");
        Languages = Add(Settings, "Languages");
        Add(Languages, "English");
        Add(Languages, "Deutsch");
        Add(Settings, "Options");
        Help = Add(Main->Items(), "&Help");
        Add(Help, "About");
        // The menu is set before the form shows, so skinning finds it.
        F->SetMenu(Main);
        F->Show();
        TestHooks::PumpPending();
        Manager->SkinningOn = true;
        ASSERT_TRUE(Manager->TrySkinWindow(F->Handle()));
        S = Manager->FindSkinForm(F->Handle());
        ASSERT_TRUE(TestHooks::PumpUntil([this] { return S->State == 1; }, 3000, "the start"));
        ASSERT_NE(S->MenuBar, nullptr);
    }
    TMenuItem* Add(TMenuItem* Parent, const std::string& Caption) {
        auto* I = new TMenuItem(F);
        I->SetCaption(Caption);
        Parent->Add(I);
        return I;
    }
    TForm* F = nullptr;
    TSkinnedWindow* S = nullptr;
    TMenuItem *File = nullptr, *Settings = nullptr, *Languages = nullptr, *Help = nullptr;
};

TEST_F(SkinFormMenuTest, TheBarShowsTheCurrentCaptionsAfterALanguageSwitch) {
    Data->MenuUpdate = false;  // as the main window keeps it
    ASSERT_EQ(S->MenuBar->Items[0]->Caption, u"&File");
    // Captions changed on the menu items show on the bar straight away, with no rebuild call.
    File->SetCaption("&Datei");
    Settings->SetCaption("&Einstellungen");
    EXPECT_EQ(S->MenuBar->Items[0]->Caption, u"&Datei");
    EXPECT_EQ(S->MenuBar->Items[1]->Caption, u"&Einstellungen");
    EXPECT_EQ(GetMenu(F->Handle()), nullptr);  // still the skin's bar alone
}

// The form's menu object is taken off the form and freed while the form
// stays skinned: the bar forgets it, and the frame still paints (it reads
// the menu's reading side).
TEST_F(SkinFormMenuTest, AMenuObjectFreedUnderTheSkinnedFormIsForgotten) {
    TMainMenu* Main = F->Menu();
    ASSERT_EQ(S->MenuBar->MenuObject(), Main);
    // The menu is taken off the form and freed while the form stays skinned.
    F->SetMenu(nullptr);
    Main->Free();
    // The bar drops the freed object and every item's link to it.
    EXPECT_EQ(S->MenuBar->MenuObject(), nullptr);
    for (auto& B : S->MenuBar->Items) EXPECT_EQ(B->MenuItem, nullptr);
    // Painting and refreshing still work without the object, and the bar then reads left to right.
    S->PaintFrame();
    S->MenuBar->RefreshFromMenuObject();
    EXPECT_FALSE(S->MenuBar->RightToLeft());
}

// The items follow one another from the bar's reading side: from the left
// after the bar image's left margin and 4, or, for a form that reads right to
// left, leftwards from the right end before its right margin and 8.
TEST_F(SkinFormMenuTest, TheItemsRunFromTheBarsReadingSide) {
    // The bar image's margins set where the items start.
    const TDataSkinObject& Part = *Data->MenuBar;
    ASSERT_TRUE(Part.Bitmap && !Part.Bitmap->Empty());
    // Left to right, then right to left, then back, so the return to left to right is laid out
    // again too.
    for (bool Rtl : {false, true, false}) {
        SCOPED_TRACE(Rtl ? "right to left" : "left to right");
        F->SetBiDiMode(Rtl ? bdRightToLeft : bdLeftToRight);
        S->PaintFrame();
        const TRect Bar = S->MenuBar->BarRect;
        ASSERT_GT(Bar.Width(), 0);
        // The start: after the left margin and 4, or before the right margin and 8.
        int X = Rtl ? Bar.right - (Part.RightWidth + 8) : Bar.left + Part.LeftWidth + 4;
        for (auto& B : S->MenuBar->Items) {
            const int W = BarItemWidth(B->Caption);
            EXPECT_EQ(B->Rect.left, Rtl ? X - W : X);
            EXPECT_EQ(B->Rect.right, Rtl ? X : X + W);
            EXPECT_EQ(B->Rect.top, Bar.top);
            // Items span the bar's height less its last row.
            EXPECT_EQ(B->Rect.bottom, Bar.bottom - 1);
            X += Rtl ? -W : W;
        }
        // The point at an item's middle is that item.
        const TRect& First = S->MenuBar->Items[0]->Rect;
        // ItemAt finds the first item at its centre in either direction.
        EXPECT_EQ(S->MenuBar->ItemAt(POINT{(First.left + First.right) / 2, (First.top + First.bottom) / 2}),
                  S->MenuBar->Items[0].get());
    }
}

// A key pressed from a timer, so that it comes after the key with which the
// menu loop selects its popup's first item (timers wait for posted messages).
int gSoonKey = 0;
// Removes its own timer first, so the key is pressed once.
void CALLBACK PressSoonProc(HWND, UINT, UINT_PTR Id, DWORD) {
    KillTimer(/*hWnd=*/nullptr, Id);
    TestHooks::PressKey(gSoonKey);
}
// A thread timer with no window, 10 ms; gSoonKey holds a single key, so only one press can be
// pending.
void PressSoon(int Key) {
    gSoonKey = Key;
    SetTimer(/*hWnd=*/nullptr, 0, 10, PressSoonProc);
}
// Bounds a failure: menus still open after a few seconds are closed, or the
// test would wait inside their loop for good.
void CALLBACK CloseMenusProc(HWND, UINT, UINT_PTR Id, DWORD) {
    // Fires only when the menus were not closed in time; four Escapes close up to four levels of
    // menus.
    KillTimer(/*hWnd=*/nullptr, Id);
    ADD_FAILURE() << "the menus were still open";
    for (int I = 0; I < 4; ++I) TestHooks::PressKey(VK_ESCAPE);
}

// In a right-to-left menu the arrow keys change places: Left goes to the next
// bar item (the one further left), Right to the previous.
TEST_F(SkinFormMenuTest, ARightToLeftMenuSwapsTheArrowKeys) {
    F->SetBiDiMode(bdRightToLeft);
    S->PaintFrame();
    SetForegroundWindow(F->Handle());
    // Left from File opens Settings; Right twice goes round backwards to Help, then Settings.
    const struct {
        std::vector<int> Keys;
        std::vector<HMENU> Expected;
    } Cases[] = {
        {{VK_LEFT}, {File->Handle(), Settings->Handle()}},
        {{VK_RIGHT, VK_RIGHT}, {File->Handle(), Help->Handle(), Settings->Handle()}},
    };
    for (const auto& C : Cases) {
        std::vector<HMENU> Opened;
        std::vector<int> Keys = C.Keys;
        std::function<void(HWND)> Step = [&](HWND) {
            Opened.push_back(S->OpenSubMenu);
            if (Keys.empty()) {
                TestHooks::PressKey(VK_ESCAPE);
                return;
            }
            const int K = Keys.front();
            Keys.erase(Keys.begin());
            TestHooks::OnNextModalWindow(Step);
            PressSoon(K);
        };
        TestHooks::OnNextModalWindow(Step);
        SetFocus(F->Handle());
        // The guard fires at 4 seconds, before PumpUntil gives up at 5, so stuck menus are closed
        // and the wait can end.
        const UINT_PTR Guard = SetTimer(/*hWnd=*/nullptr, 0, 4000, CloseMenusProc);
        TestHooks::PressKey(VK_MENU);
        EXPECT_TRUE(TestHooks::PumpUntil([&] { return Opened.size() == C.Expected.size() && !S->InMenuLoop; }, 5000,
                                         "the loops"));
        // Killed once the loops are done, so it cannot fire into the next case.
        KillTimer(/*hWnd=*/nullptr, Guard);
        TestHooks::PumpPending();
        EXPECT_EQ(Opened, C.Expected);
    }
}

TEST_F(SkinFormMenuTest, LeftInANestedPopupGoesBackBeforeItSwitches) {
    SetForegroundWindow(F->Handle());
    std::vector<HMENU> Opened;
    auto Third = [&](HWND) {
        Opened.push_back(S->OpenSubMenu);
        TestHooks::PressKey(VK_ESCAPE);
    };
    // Runs on Settings' popup and arms the third handler before its keys are pressed.
    auto Second = [&](HWND) {
        Opened.push_back(S->OpenSubMenu);
        TestHooks::OnNextModalWindow(Third);
        // Right opens Languages, Left closes it, Left again goes to the bar's previous item.
        TestHooks::PressKey(VK_RIGHT);
        TestHooks::PressKey(VK_LEFT);
        TestHooks::PressKey(VK_LEFT);
    };
    // The first popup, File, records itself, and Right moves the bar to Settings.
    TestHooks::OnNextModalWindow([&](HWND) {
        Opened.push_back(S->OpenSubMenu);
        TestHooks::OnNextModalWindow(Second);
        TestHooks::PressKey(VK_RIGHT);
    });
    SetFocus(F->Handle());
    TestHooks::PressKey(VK_MENU);
    EXPECT_TRUE(TestHooks::PumpUntil([&] { return Opened.size() == 3 && !S->InMenuLoop; }, 5000, "three loops"));
    // File, then Settings, then File again.
    EXPECT_EQ(Opened, (std::vector<HMENU>{File->Handle(), Settings->Handle(), File->Handle()}));
}

}  // namespace

namespace {

// A caption that fits is drawn whole: its rectangle holds the text and the
// two margins of the text background, which come off before drawing.
TEST_F(SkinMenuBarTest, ACaptionThatFitsIsNotCutShort) {
    HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, u"SkinTestWnd", 360, 240);
    SetWindowTextW(H, u"Skinned frame");
    Skinned = Skin(H);
    ASSERT_NE(Skinned, nullptr);
    // The text background has margins, so losing them would show as a narrower rectangle.
    ASSERT_GT(Data->Title->TextBackLeft + Data->Title->TextBackRight, 0);
    Skinned->PaintFrame();
    HDC DC = CreateCompatibleDC(nullptr);
    // The caption is measured in the skin's title font, with the prefix and suffix the skin adds.
    HGDIOBJ Old = SelectObject(DC, Skinned->TitleFont.Get());
    RECT T{0, 0, 0, 0};
    const std::u16string Text = Skinned->CaptionPrefix + u"Skinned frame" + Skinned->CaptionSuffix;
    // DT_CALCRECT measures the single line without drawing, with '&' taken literally because of
    // DT_NOPREFIX.
    DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), &T, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(DC, Old);
    DeleteDC(DC);
    // The text rectangle is the text's width plus both margins, so nothing was cut.
    EXPECT_EQ(Skinned->TextRect.Width(), (T.right - T.left) + Data->Title->TextBackLeft + Data->Title->TextBackRight);
}

}  // namespace

namespace {

// The region from each band's picture painted over the key colour and scanned,
// as the frame at this size and activation would show it.
HRGN PaintedRegion(TSkinData& D, TSkinnedWindow& S, int W, int H) {
    // Starts from the client area inside the borders; each band adds its part.
    HRGN Region = CreateRectRgn(S.BorderLeft, S.BorderTop, W - S.BorderRight, H - S.BorderBottom);
    const int Inner = W - S.BorderLeft - S.BorderRight;
    // Left and right bands run the full height, top and bottom between them; Side indexes
    // D.Borders, so this order must match the borders' order.
    const TRect Bands[4] = {TRect(0, 0, S.BorderLeft, H), TRect(W - S.BorderRight, 0, W, H),
                            TRect(S.BorderLeft, 0, S.BorderLeft + Inner, S.BorderTop),
                            TRect(S.BorderLeft, H - S.BorderBottom, S.BorderLeft + Inner, H)};
    for (int Side = 0; Side < 4; ++Side) {
        const TRect& R = Bands[Side];
        TDataSkinBorder& B = *D.Borders[static_cast<std::size_t>(Side)];
        HRGN Part;
        // Only a transparent band of nonzero size is painted and scanned; any other band counts
        // whole.
        if (B.Trans == 1 && R.Width() > 0 && R.Height() > 0) {
            TBitmap Scratch(R.Width(), R.Height(), pf24bit);
            Scratch.Canvas().Brush().SetColor(clFuchsia);
            Scratch.Canvas().FillRect(TRect(0, 0, R.Width(), R.Height()));
            const int Count = std::max(1, static_cast<int>(B.FrameCount));
            // Vertical is set for the top and bottom bands; frame 1 is drawn when active or when
            // the strip has one frame, frame 2 otherwise, so an inactive window with two frames
            // shows frame 2.
            DrawSkinImage(Scratch.Canvas().Handle(), TRect(0, 0, R.Width(), R.Height()), *B.Bitmap,
                          /*Vertical=*/Side >= 2, B.Tile != 1, /*Transparent=*/false, Count,
                          S.WindowActive || Count == 1 ? 1 : 2, B.Margins());
            // The key-coloured pixels are scanned out and the region placed at the band's
            // position.
            Part = RegionFromColorKey(Scratch, R.left, R.top, 1, 1, 1, clFuchsia);
        } else {
            Part = CreateRectRgn(R.left, R.top, R.right, R.bottom);
        }
        // A band that yields no region adds nothing.
        if (Part) {
            CombineRgn(Region, Region, Part, RGN_OR);
            DeleteObject(Part);
        }
    }
    return Region;
}

}  // namespace

TEST_F(SkinManagerTest, RegionEqualsTheBordersPaintedAndScannedThroughResizesAndActivation) {
    for (const auto& V : SkinVariants()) {
        SCOPED_TRACE(V.Name);
        LoadVariant(*Data, V.Name);
        HWND H = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, u"SkinTestWnd", 300, 200);
        TSkinnedWindow* S = Skin(H);
        ASSERT_NE(S, nullptr);
        // Sizes met again, a size one pixel off, and an activation change
        // between resizes: a kept band picture must never stand for another.
        const SIZE Sizes[] = {{300, 200}, {420, 260}, {181, 121}, {420, 260}, {421, 261}, {300, 200}};
        // Every odd step flips activation before resizing; sizes come back and differ by one
        // pixel, so a kept band picture of the wrong size or state would give a wrong region.
        for (std::size_t I = 0; I < std::size(Sizes); ++I) {
            SCOPED_TRACE(std::to_string(Sizes[I].cx) + "x" + std::to_string(Sizes[I].cy));
            if (I % 2) SendMessageW(H, WM_NCACTIVATE, S->WindowActive ? FALSE : TRUE, 0);
            SetWindowPos(H, nullptr, 0, 0, Sizes[I].cx, Sizes[I].cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            RECT W;
            GetWindowRect(H, &W);
            HRGN Got = CreateRectRgn(0, 0, 0, 0);
            ASSERT_NE(GetWindowRgn(H, Got), ERROR);
            // The expected region, from the borders painted at the window's current size and
            // activation.
            HRGN Want = PaintedRegion(*Data, *S, W.right - W.left, W.bottom - W.top);
            EXPECT_TRUE(EqualRgn(Got, Want));
            DeleteObject(Got);
            DeleteObject(Want);
        }
        // Each variant's window is unskinned, freed and destroyed before the next variant loads.
        S->Unskin();
        S->Free();
        DestroyWindow(H);
    }
}
