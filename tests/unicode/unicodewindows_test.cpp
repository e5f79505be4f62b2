// Unicode windows and wide control text on forms of the headless screen.
#include "unicode/unicodewindows.h"

#include "platform/classlib/stdctrls.h"
#include "uni_test_env.h"
#include "unicode/uni_test_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Each test starts from a new form, 300 by 200 and owned by Application, with a TUniTestEdit child
// at (8,8) sized 200 by 24. No window handle exists until a test shows the form.
class UnicodeWindows : public testing::Test {
protected:
    void SetUp() override {
        Form = new TForm(Application);
        Form->SetBounds(0, 0, 300, 200);
        Edit = new TUniTestEdit(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(8, 8, 200, 24);
    }
    // Only the form is freed here, because the edit was created with the form as its owner.
    void TearDown() override { Form->Free(); }
    TForm* Form = nullptr;
    TUniTestEdit* Edit = nullptr;
};

// SyncWideWithAnsi keeps the wide value while it still matches the ANSI text. Once the ANSI text
// has changed, it replaces the wide value with that text read as UTF-8, as the second call shows:
// the ANSI bytes give U+03BA.
TEST(WideWithAnsi, SyncAndSetFollowTheAnsiValue) {
    WideString wide = u"old";
    EXPECT_EQ(SyncWideWithAnsi(wide, "old"), u"old");
    EXPECT_EQ(SyncWideWithAnsi(wide, "\xCE\xBA"), u"\u03BA");  // the ANSI value changed beside it
    EXPECT_EQ(wide, u"\u03BA");

    // Each case holds the wide and ANSI values before the call, the value to set, and the ANSI
    // setter calls it expects. A value equal to the synced one calls nothing. A new value calls
    // the setter once, with its UTF-8 form.
    struct Case {
        WideString current;
        std::string ansi;
        WideString next;
        std::vector<std::string> setterCalls;
    } cases[] = {
        {u"a", "a", u"a", {}},
        {u"a", "a", kGreek, {WideToUtf8(kGreek)}},
        // The wide value first follows an ANSI value changed beside it.
        {u"a", "\xCE\xBA", u"\u03BA", {}},
        {u"a", "\xCE\xBA", kEmoji, {WideToUtf8(kEmoji)}},
    };
    // Copies are taken so the setter can change ansi as a real ANSI property would, and so w can
    // be checked after the call.
    for (const auto& c : cases) {
        WideString w = c.current;
        std::string ansi = c.ansi;
        std::vector<std::string> calls;
        // The setter records each call and stores the new ANSI text, so the sync inside
        // SetWideWithAnsi sees what was written.
        SetWideWithAnsi(c.next, w, ansi, [&](const std::string& s) {
            calls.push_back(s);
            ansi = s;
        });
        EXPECT_EQ(calls, c.setterCalls);
        EXPECT_EQ(w, c.next);
    }
}

// A label has no window, so its wide caption is kept beside the ANSI Caption. Setting Caption
// directly is still seen by GetWideControlText. Hints split at '|': the short hint is the part
// before the bar, the long hint the part after it.
TEST_F(UnicodeWindows, AWindowlessLabelKeepsItsWideCaptionAndFollowsItsAnsiOne) {
    auto* label = new TLabel(Form);
    label->SetParent(Form);
    SetWideControlText(label, kMixed);
    EXPECT_EQ(GetWideControlText(label), kMixed);
    EXPECT_EQ(label->Caption(), WideToUtf8(kMixed));
    label->SetCaption("plain");
    EXPECT_EQ(GetWideControlText(label), u"plain");
    SetWideControlHint(label, kGreek + u"|" + kJapanese);
    EXPECT_EQ(label->Hint, WideToUtf8(kGreek + u"|" + kJapanese));
    EXPECT_EQ(GetShortWideHint(FindWideHintUpwards(label)), kGreek);
    EXPECT_EQ(GetLongWideHint(GetWideControlHint(label)), kJapanese);
    SetWideControlHint(Form, kEmoji);
    // Edit has no hint of its own, so the upward search takes the form's hint.
    EXPECT_EQ(FindWideHintUpwards(Edit), kEmoji);  // from the parent
}

TEST_F(UnicodeWindows, AWindowMadeAsUnicodeCarriesTheWideText) {
    SetWideControlText(Edit, kMixed);  // before the window exists: held
    EXPECT_FALSE(Edit->HandleAllocated());
    Form->Show();
    ASSERT_TRUE(Edit->HandleAllocated());
    HWND h = Edit->Handle();
    EXPECT_TRUE(IsWindowUnicode(h));
    EXPECT_TRUE(IsUnicodeControlSubclassed(Edit));
    EXPECT_EQ(FindControl(h), Edit);  // the library finds the control behind the window
    EXPECT_EQ(WindowTextW(h), kMixed);
    EXPECT_EQ(GetWideControlText(Edit), kMixed);
    // The library reads UTF-8, by the system call and by its own message.
    EXPECT_EQ(Edit->Text(), WideToUtf8(kMixed));
    // The 128-byte buffer must hold the UTF-8 of kMixed and its terminator. WM_GETTEXT answers the
    // count of bytes copied, without the terminator, and that count sizes the string.
    char buf[128] = {};
    const LRESULT n = Edit->Perform(WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), WideToUtf8(kMixed));
    // The length is counted in UTF-8 bytes, not in UTF-16 units.
    EXPECT_EQ(static_cast<size_t>(Edit->Perform(WM_GETTEXTLENGTH, 0, 0)), WideToUtf8(kMixed).size());

    // TextChanges counts the edit's change notices. New text must raise it, and the same text set
    // again must not.
    const int changes = Edit->TextChanges;
    SetWideControlText(Edit, kGreek);
    EXPECT_EQ(WindowTextW(h), kGreek);
    EXPECT_GT(Edit->TextChanges, changes);
    const int same = Edit->TextChanges;
    SetWideControlText(Edit, kGreek);
    EXPECT_EQ(Edit->TextChanges, same);  // no change, no notice

    // A re-created window keeps the wide text, bound to the same control.
    Edit->RecreateWnd();
    // RecreateWnd makes a new window, so the subclassing and the wide text must be applied again
    // to it.
    EXPECT_NE(Edit->Handle(), nullptr);
    EXPECT_TRUE(IsUnicodeControlSubclassed(Edit));
    EXPECT_EQ(WindowTextW(Edit->Handle()), kGreek);
}

// A character above 255 cannot pass the library's ANSI path whole. It is packed with the code in
// the high word and 255 in the low byte, so 0x4E2D becomes 0x4E2D00FF, while values below 256 pass
// unchanged.
TEST_F(UnicodeWindows, AWideCharacterPassesTheLibraryAs255AndArrivesWhole) {
    Form->Show();
    HWND h = Edit->Handle();
    // Emptied so the final text holds only the characters sent below.
    SetWindowTextW(h, u"");
    struct Case {
        WPARAM sent, library, atDefault;
    } cases[] = {
        {0x4E2D, (0x4E2Du << 16) | 255u, 0x4E2D},
        {u'a', u'a', u'a'},
        {0xE9, 0xE9, 0xE9},  // below 256: unchanged
    };
    WideString expected;
    for (const auto& c : cases) {
        // Cleared for each case so every send must leave exactly one entry in each list.
        Edit->LibraryChars.clear();
        Edit->DefaultChars.clear();
        // An lParam of 1 means a repeat count of one.
        SendMessageW(h, WM_CHAR, c.sent, 1);
        ASSERT_EQ(Edit->LibraryChars.size(), 1u);
        EXPECT_EQ(Edit->LibraryChars[0], c.library);
        ASSERT_EQ(Edit->DefaultChars.size(), 1u);
        EXPECT_EQ(Edit->DefaultChars[0], c.library);  // the trap restores it below the library
        expected += static_cast<WideChar>(c.atDefault);
    }
    // Although both lists saw the packed value, the window text holds U+4E2D, 'a' and U+00E9 in
    // order, so each character was unpacked before the window took it.
    EXPECT_EQ(WindowTextW(h), expected);
}

// An ANSI class with DefWindowProcA yields a window that is not Unicode, and SetHandleFromLayer
// attaches it to a bare TWinControl. SubClassUnicodeControl must then raise EUniInternalError.
// Each test registers its own class name, since RegisterClassA fails for a name already
// registered.
TEST_F(UnicodeWindows, AWindowThatIsNotUnicodeIsRefused) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "AnsiOnlyTestClass";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND h = CreateWindowExA(0, "AnsiOnlyTestClass", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_FALSE(IsWindowUnicode(h));
    auto* other = new TWinControl(Form);
    other->SetHandleFromLayer(h);
    try {
        SubClassUnicodeControl(other, "x");
        // Reached only when no exception was raised.
        ADD_FAILURE();
    } catch (const EUniInternalError& e) {
        EXPECT_STREQ(e.what(), "Internal Error: SubClassUnicodeControl.Control is not Unicode.");
    }
    // The handle is detached before the window is destroyed, and the control is left to the form
    // to free.
    other->SetHandleFromLayer(nullptr);
    DestroyWindow(h);
}

// Asked which form of notifications it wants, a Unicode window's default
// procedure answers Unicode (2) for a Unicode window and ANSI (1) for another.
TEST_F(UnicodeWindows, NotifyFormatAnswersByTheAskingWindow) {
    Form->Show();
    HWND h = Edit->Handle();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "AnsiNotifyTestClass";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND ansi = CreateWindowExA(0, "AnsiNotifyTestClass", "", WS_OVERLAPPED, 0, 0, 10, 10, /*hWndParent=*/nullptr,
                                /*hMenu=*/nullptr, /*hInstance=*/nullptr, /*lpParam=*/nullptr);
    ASSERT_NE(ansi, nullptr);
    constexpr LPARAM kQuery = 3;  // NF_QUERY
    // The answers 2 and 1 are the values of NFR_UNICODE and NFR_ANSI.
    EXPECT_EQ(SendMessageW(h, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(Form->Handle()), kQuery), 2);
    EXPECT_EQ(SendMessageW(h, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(ansi), kQuery), 1);
    DestroyWindow(ansi);
}

// The control being created is one for the process: another thread may not make one.
TEST_F(UnicodeWindows, UnicodeWindowsAreMadeOnTheGuiThreadOnly) {
    std::string error;
    // The error is caught inside the thread because an exception leaving a std::thread function
    // calls std::terminate.
    std::thread other([&] {
        try {
            TCreateParams params;
            CreateUnicodeWindow(Edit, params, "");
        } catch (const EUniInternalError& e) {
            error = e.what();
        }
    });
    other.join();
    // error stays empty if nothing was raised, so the comparison fails then.
    EXPECT_EQ(error, "Unicode windows are made on the GUI thread only.");
    // A refused call must not leave a handle on the edit.
    EXPECT_FALSE(Edit->HandleAllocated());
}

// MakeCharMessageSafeForAnsi leaves WParam values up to 0xFF alone and packs the others as (code
// << 16) | 255, so 0x100 becomes 0x010000FF. RestoreCharMessage must give back the exact input. A
// lone surrogate such as 0xD83D is packed like any other unit.
TEST(CharMessages, SafeForAnsiAndBack) {
    struct Case {
        WPARAM in, safe;
    } cases[] = {{0x41, 0x41}, {0xFF, 0xFF}, {0x100, (0x100u << 16) | 255u}, {0xD83D, (0xD83Du << 16) | 255u}};
    for (const auto& c : cases) {
        TMessage m{WM_CHAR, c.in, 0, 0};
        MakeCharMessageSafeForAnsi(m);
        EXPECT_EQ(m.WParam, c.safe);
        RestoreCharMessage(m);
        EXPECT_EQ(m.WParam, c.in);
    }
}

}  // namespace
