// Images with stored pictures, timers, bevels and form key preview.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/classlib/extctrls.h"
#include "platform/classlib/formfile.h"
#include "platform/classlib/stdctrls.h"
#include "platform/classlib/testhooks.h"
#include "platform/system/process.h"
#include "platform/win/winscreen.h"

namespace {

// Starts the test hooks once before any test of the program and stops them after the last.
class Env : public ::testing::Environment {
public:
    void SetUp() override { TestHooks::Start(); }
    void TearDown() override { TestHooks::Stop(); }
};
// Registered while statics are set up; gtest takes ownership of the environment object.
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

// Picture.Data as form files keep it: the class name, then the bitmap's size
// and its BMP file.
std::string PictureDataHex(TBitmap& B) {
    // The bitmap's BMP bytes are saved to a memory stream first, so their length is known before
    // it is written out.
    TMemoryStream M;
    B.SaveToStream(M);
    std::vector<unsigned char> D;
    std::string Cls = "TBitmap";
    // One byte holds the class name's length, 7 for "TBitmap", so the name has at most 255
    // characters.
    D.push_back(static_cast<unsigned char>(Cls.size()));
    D.insert(D.end(), Cls.begin(), Cls.end());
    uint32_t N = static_cast<uint32_t>(M.Size());
    // The BMP length takes four bytes, least significant first.
    for (int I = 0; I < 4; ++I) D.push_back(static_cast<unsigned char>(N >> (8 * I)));
    const auto* P = static_cast<const unsigned char*>(M.Memory());
    D.insert(D.end(), P, P + N);
    std::string Hex;
    char Buf[3];
    // Two upper-case hex digits per byte, with no separators; this is the text that goes between
    // the braces of Picture.Data.
    for (unsigned char C : D) {
        std::snprintf(Buf, sizeof Buf, "%02X", C);
        Hex += Buf;
    }
    return Hex;
}

class TfrmPic : public TForm {
public:
    // The handler and field names are registered before LoadFromText, so the names in the form
    // text resolve to these members.
    explicit TfrmPic(TComponent* Owner, const std::string& Text) : TForm(Owner) {
        DefineMethod("FormKeyDown", &TfrmPic::FormKeyDown);
        DefineMethod("txtKeyDown", &TfrmPic::txtKeyDown);
        DefineField("imgLogo", imgLogo);
        DefineField("txtName", txtName);
        LoadFromText(Text, "frmPic.frm");
    }
    void FormKeyDown(TObject*, WORD& Key, TShiftState) {
        FormKeys.push_back(Key);
        // Zeroing Key in the form's handler, which KeyPreview runs first, stops F5 from reaching
        // the text box.
        if (Key == VK_F5) Key = 0;  // the form keeps F5 to itself
    }
    void txtKeyDown(TObject*, WORD& Key, TShiftState) { EditKeys.push_back(Key); }
    TImage* imgLogo = nullptr;
    TEdit* txtName = nullptr;
    std::vector<WORD> FormKeys, EditKeys;
};

// The picture is 6 by 4 pixels: columns 0 to 2 red, 3 to 5 blue.
TEST(ExtCtrls, ImageShowsTheStoredPictureAndKeyPreviewSeesKeysFirst) {
    TBitmap B(6, 4);
    B.Canvas().Brush().SetColor(clRed);
    B.Canvas().FillRect(TRect(0, 0, 6, 4));
    B.Canvas().Brush().SetColor(clBlue);
    B.Canvas().FillRect(TRect(3, 0, 6, 4));
    // The image is 60 by 40 with Stretch, so each half of the picture fills 30 pixels of width.
    std::string Text = "object frmPic: TfrmPic\n  ClientHeight = 100\n  ClientWidth = 100\n  KeyPreview = True\n"
                       "  OnKeyDown = FormKeyDown\n"
                       "  object imgLogo: TImage\n    Left = 10\n    Top = 10\n    Width = 60\n    Height = 40\n"
                       "    Stretch = True\n    Picture.Data = {" + PictureDataHex(B) + "}\n  end\n"
                       "  object txtName: TEdit\n    Left = 10\n    Top = 60\n    OnKeyDown = txtKeyDown\n  end\nend\n";
    auto* F = new TfrmPic(Application, Text);
    // The picture is loaded from the form text while the form is created, before anything is
    // shown.
    ASSERT_NE(F->imgLogo->Picture().Graphic(), nullptr);
    EXPECT_EQ(F->imgLogo->Picture().Width(), 6);
    F->Show();
    TestHooks::PumpPending();
    // Stretched to 60 x 40: the left half red, the right half blue.
    THeadlessScreen* H = WinHeadlessScreen();
    // At x = 10 the point lies in the left half (0 to 29), at x = 50 in the right half;
    // DesktopPixel answers 0xRRGGBB.
    EXPECT_EQ(H->DesktopPixel(F->imgLogo->ClientToScreen(POINT{10, 20})), 0xFF0000u);
    EXPECT_EQ(H->DesktopPixel(F->imgLogo->ClientToScreen(POINT{50, 20})), 0x0000FFu);
    F->txtName->SetFocus();
    TestHooks::PressKey('A');
    TestHooks::PressKey(VK_F5);
    // The wait is on the form's keys; by then the edit has had its turn with both keys.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->FormKeys.size() == 2; }, 2000, "the keys"));
    EXPECT_EQ(F->FormKeys, (std::vector<WORD>{'A', VK_F5}));
    // The text box hears 'A' only: F5 was zeroed by the form.
    EXPECT_EQ(F->EditKeys, (std::vector<WORD>{'A'}));
    F->Free();
}

// The stored class is not one the library knows, so building the form must raise EFormFileError.
TEST(ExtCtrls, StoredPictureOfAnUnknownClassIsAClearError) {
    std::string Text = "object frmPic: TfrmPic\n  object imgLogo: TImage\n    Picture.Data = {0454476966}\n  end\nend\n";
    try {
        // The form has no owner and is built on the stack; the throw comes from the constructor.
        TfrmPic F(nullptr, Text);
        FAIL();
    } catch (const EFormFileError& E) {
        EXPECT_EQ(E.Line, 3);
        EXPECT_NE(E.Message.find("Unknown picture class TGif"), std::string::npos) << E.Message;
    }
}

// The timer is never enabled explicitly here: it ticks with just an interval and a handler.
TEST(ExtCtrls, TimerTicksOnlyWhileEnabledAndAssigned) {
    TTimer T(nullptr);
    int Ticks = 0;
    T.SetInterval(10);
    T.SetOnTimer([&](TObject*) { ++Ticks; });
    // Up to 2 s for two ticks of 10 ms, which leaves room for a busy machine.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Ticks >= 2; }, 2000, "two ticks"));
    T.SetEnabled(false);
    int Before = Ticks;
    // A witness timer of three times the interval ticks twice, by when the
    // disabled one would have ticked again.
    TTimer Witness(nullptr);
    int Seen = 0;
    // Two ticks of 30 ms are 60 ms, six intervals of the disabled timer.
    Witness.SetInterval(30);
    Witness.SetOnTimer([&](TObject*) { ++Seen; });
    // 10 s is only a limit on the wait; Ticks is checked after it either way.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return Seen >= 2; }, 10000, "two ticks of the witness"));
    EXPECT_EQ(Ticks, Before);
}

}  // namespace
