// A main window as the program builds one: a form file with a menu, an action
// list, panels, buttons, a report list view with columns and images, a combo
// box, an edit, check boxes, status bar panels and a popup menu. Its look is
// compared with a golden image; clicks, shortcuts, idle updates and the popup
// menu run the actions.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "golden_image.h"
#include "platform/classlib/actnlist.h"
#include "platform/classlib/comctrls.h"
#include "platform/classlib/stdctrls.h"
#include "platform/classlib/testhooks.h"
#include "platform/commctl/commctrl.h"
#include "platform/screen/headless.h"
#include "platform/win/winscreen.h"

namespace {

class Env : public ::testing::Environment {
public:
    void SetUp() override { TestHooks::Start(); }
    void TearDown() override { TestHooks::Stop(); }
};
// Registers the environment while static objects are set up, so its SetUp runs before the first
// test and its TearDown after the last; gtest takes ownership of the Env.
const auto* const TheEnv = ::testing::AddGlobalTestEnvironment(new Env);

// The object names here must match the names the TfrmMain constructor registers, and the OnExecute
// and OnUpdate names must match its DefineMethod names. The image list is 20 by 18, the size of
// the bitmaps ShowMainForm adds to it.
const char* const MainForm = R"(object frmMain: TfrmMain
  Left = 40
  Top = 30
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = 'Tessaro'
  ClientHeight = 300
  ClientWidth = 460
  Color = clWhite
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  Menu = mnuMain
  OldCreateOrder = False
  Position = poDesigned
  PixelsPerInch = 96
  TextHeight = 13
  object PanelTop: TPanel
    Left = 0
    Top = 0
    Width = 460
    Height = 41
    Align = alTop
    BevelOuter = bvNone
    TabOrder = 0
    object btnAdd: TButton
      Left = 8
      Top = 8
      Width = 90
      Height = 25
      Action = actAdd
      TabOrder = 0
    end
    object btnRemove: TButton
      Left = 104
      Top = 8
      Width = 90
      Height = 25
      Action = actRemove
      TabOrder = 1
    end
  end
  object lsvFiles: TListView
    Left = 4
    Top = 44
    Width = 300
    Height = 150
    Columns = <
      item
        Caption = 'File Name'
        Width = 200
      end
      item
        Caption = 'Format'
        Width = 80
      end>
    MultiSelect = True
    ReadOnly = True
    RowSelect = True
    PopupMenu = mnuListView
    SmallImages = ImgListIcon
    TabOrder = 1
    ViewStyle = vsReport
  end
  object pnlBurner: TPanel
    Left = 310
    Top = 44
    Width = 146
    Height = 150
    BevelOuter = bvLowered
    Caption = ''
    TabOrder = 2
    object lblSpeed: TLabel
      Left = 8
      Top = 8
      Caption = 'Speed:'
    end
    object cmbBurnSpeed: TComboBox
      Left = 8
      Top = 24
      Width = 130
      Height = 21
      Style = csDropDownList
      ItemIndex = 0
      Items.Strings = (
        'Max'
        '4x')
      TabOrder = 0
    end
    object txtDiscLabel: TEdit
      Left = 8
      Top = 52
      Width = 130
      Height = 21
      TabOrder = 1
      Text = 'MY_DVD'
    end
    object chkEjectAfter: TCheckBox
      Left = 8
      Top = 82
      Width = 130
      Height = 17
      Caption = 'Eject After Burning'
      Checked = True
      State = cbChecked
      TabOrder = 2
    end
    object chkTestMode: TCheckBox
      Left = 8
      Top = 104
      Width = 130
      Height = 17
      Caption = 'Test Mode'
      TabOrder = 3
    end
  end
  object btnBurn: TButton
    Left = 310
    Top = 204
    Width = 98
    Height = 50
    Action = actBurn
    TabOrder = 3
  end
  object StatusBar: TStatusBar
    Left = 0
    Top = 278
    Width = 460
    Height = 22
    Panels = <
      item
        Text = 'Ready'
        Width = 300
      end
      item
        Text = '0%'
        Width = 50
      end>
  end
  object mnuMain: TMainMenu
    Left = 8
    Top = 200
    object mniFile: TMenuItem
      Caption = '&File'
      object mniAdd: TMenuItem
        Action = actAdd
      end
      object mniRemove: TMenuItem
        Action = actRemove
      end
      object N1: TMenuItem
        Caption = '-'
      end
      object mniBurn: TMenuItem
        Action = actBurn
      end
    end
    object mniHelp: TMenuItem
      Caption = '&Help'
    end
  end
  object mnuListView: TPopupMenu
    Left = 40
    Top = 200
    object pmiAdd: TMenuItem
      Action = actAdd
    end
    object pmiRemove: TMenuItem
      Action = actRemove
    end
  end
  object aclMain: TActionList
    OnUpdate = aclMainUpdate
    Left = 72
    Top = 200
    object actAdd: TAction
      Caption = 'Add'
      ShortCut = 16463
      OnExecute = actAddExecute
    end
    object actRemove: TAction
      Caption = 'Delete'
      ShortCut = 46
      OnExecute = actRemoveExecute
    end
    object actBurn: TAction
      Caption = 'Burn'
      ShortCut = 120
      OnExecute = actBurnExecute
    end
  end
  object ImgListIcon: TImageList
    Height = 18
    Width = 20
    Left = 104
    Top = 200
  end
end
)";

class TfrmMain : public TForm {
public:
    // Each registered method and field is keyed by a name used in MainForm, and the registrations
    // come before LoadFromText reads that text. Components that are not registered here, such as
    // btnRemove, actAdd or PanelTop, get no field on the form.
    explicit TfrmMain(TComponent* Owner) : TForm(Owner) {
        DefineMethod("actAddExecute", &TfrmMain::actAddExecute);
        DefineMethod("actRemoveExecute", &TfrmMain::actRemoveExecute);
        DefineMethod("actBurnExecute", &TfrmMain::actBurnExecute);
        DefineMethod("aclMainUpdate", &TfrmMain::aclMainUpdate);
        DefineField("btnAdd", btnAdd);
        DefineField("btnBurn", btnBurn);
        DefineField("lsvFiles", lsvFiles);
        DefineField("actRemove", actRemove);
        DefineField("actBurn", actBurn);
        DefineField("mniRemove", mniRemove);
        DefineField("mniBurn", mniBurn);
        DefineField("ImgListIcon", ImgListIcon);
        DefineField("StatusBar", StatusBar);
        LoadFromText(MainForm, "Main.frm");
    }
    // The caption counts the items after the new one is added. The first run gives "clip1.avi"
    // with image 0, and the second gives "clip2.avi" with image 1, so the two icons alternate. The
    // sub item fills the Format column.
    void actAddExecute(TObject*) {
        TListItem* I = lsvFiles->Items().Add();
        I->SetCaption("clip" + IntToStr(lsvFiles->Items().Count()) + ".avi");
        I->SubItems().Add("AVI");
        I->SetImageIndex((lsvFiles->Items().Count() - 1) % 2);
        ++Added;
    }
    // Removed goes up even when nothing is selected, so it counts runs of the action, not deleted
    // items.
    void actRemoveExecute(TObject*) {
        if (TListItem* S = lsvFiles->Selected()) S->Delete();
        ++Removed;
    }
    void actBurnExecute(TObject*) { ++Burned; }
    // As the program's: nothing to remove or burn without files.
    void aclMainUpdate(TBasicAction* Action, bool& Handled) {
        if (Action == actRemove) {
            actRemove->SetEnabled(lsvFiles->Selected() != nullptr);
            Handled = true;
        } else if (Action == actBurn) {
            actBurn->SetEnabled(lsvFiles->Items().Count() > 0);
            Handled = true;
        }
    }
    TButton *btnAdd = nullptr, *btnBurn = nullptr;
    TListView* lsvFiles = nullptr;
    TAction *actRemove = nullptr, *actBurn = nullptr;
    TMenuItem *mniRemove = nullptr, *mniBurn = nullptr;
    TImageList* ImgListIcon = nullptr;
    TStatusBar* StatusBar = nullptr;
    // The tests read these counters to tell which action handlers ran and how often.
    int Added = 0, Removed = 0, Burned = 0;
};

TfrmMain* ShowMainForm() {
    // The form is created with Application as its owner; each test still ends by calling Free on
    // it.
    auto* F = new TfrmMain(Application);
    // Two icons: a red and a blue square on white.
    for (TColor C : {clRed, clBlue}) {
        // Each bitmap matches the image list's 20 by 18 size. White fills the whole bitmap, then
        // the colour fills a 14 by 14 square from (3,2) to (17,16). AddMasked with clWhite leaves
        // the white border out of the icon.
        TBitmap B(20, 18);
        B.Canvas().Brush().SetColor(clWhite);
        B.Canvas().FillRect(TRect(0, 0, 20, 18));
        B.Canvas().Brush().SetColor(C);
        B.Canvas().FillRect(TRect(3, 2, 17, 16));
        F->ImgListIcon->AddMasked(&B, clWhite);
    }
    F->Show();
    // Runs the messages waiting after Show, so the window exists and is painted before the caller
    // goes on.
    TestHooks::PumpPending();
    return F;
}

bool MenuItemGrayed(TfrmMain* F, TMenuItem* I) {
    // GetMenuState is looked up by the item's command id in its parent menu's handle. It returns
    // -1 when that id is not found, and this helper treats that case as not greyed.
    UINT S = GetMenuState(I->Parent()->Handle(), I->Command(), MF_BYCOMMAND);
    return S != static_cast<UINT>(-1) && (S & MF_GRAYED);
}

TEST(MainForm, LooksAsTheGoldenImage) {
    TfrmMain* F = ShowMainForm();
    // Two clicks add "clip1.avi" and "clip2.avi", so both icons and both columns are in the shot.
    F->btnAdd->Click();
    F->btnAdd->Click();
    F->lsvFiles->Items()[0]->SetSelected(true);
    F->StatusBar->Panels().Items(1)->SetText("50%");
    ::SetFocus(F->lsvFiles->Handle());
    TestHooks::PumpPending();
    // Invalidates the frame, the client area and every child, then repaints them right away, so
    // the shot does not depend on which paints are still queued.
    RedrawWindow(F->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    TestHooks::PumpPending();

    golden::ExpectShotMatches([F](const std::string& Path) { return WinSaveWindowPng(F->Handle(), Path); },
                              "classlib/main_form.png");
    F->Free();
}

TEST(MainForm, ClickShortcutUpdateAndPopupRunTheActions) {
    TfrmMain* F = ShowMainForm();
    // Nothing in the list: the idle update greys Burn on the button and in the menu.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return !F->actBurn->Enabled(); }, 2000, "actBurn disabled"));
    EXPECT_FALSE(IsWindowEnabled(F->btnBurn->Handle()));
    EXPECT_TRUE(MenuItemGrayed(F, F->mniBurn));
    // Remove is greyed too, because nothing in the list is selected.
    EXPECT_TRUE(MenuItemGrayed(F, F->mniRemove));
    // F9 does nothing while Burn is disabled.
    TestHooks::PressKey(VK_F9);
    TestHooks::PumpPending();
    EXPECT_EQ(F->Burned, 0);
    // A real click on the Add button runs actAdd.
    TestHooks::Click(F->btnAdd);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Added == 1; }, 2000, "the click on btnAdd"));
    // Ctrl+O runs it too.
    TestHooks::PressKey('O', false, true);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Added == 2; }, 2000, "Ctrl+O"));
    // With two items in the list, the next idle update enables Burn again.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->actBurn->Enabled(); }, 2000, "actBurn enabled"));
    EXPECT_TRUE(IsWindowEnabled(F->btnBurn->Handle()));
    EXPECT_FALSE(MenuItemGrayed(F, F->mniBurn));
    TestHooks::PressKey(VK_F9);
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Burned == 1; }, 2000, "F9"));
    // The list's popup menu: the second item removes the selected file.
    F->lsvFiles->Items()[1]->SetSelected(true);
    TestHooks::PumpPending();
    // The popup menu runs modally, so the keys are sent from this callback once its window
    // appears. Two Downs and a Return pick the menu's second item.
    TestHooks::OnNextModalWindow([](HWND) {
        TestHooks::PressKey(VK_DOWN);
        TestHooks::PressKey(VK_DOWN);
        TestHooks::PressKey(VK_RETURN);
    });
    // LVM_GETITEMRECT reads the wanted kind of rectangle from left, so LVIR_BOUNDS must be placed
    // there first. The wParam of 1 asks for the second row.
    RECT R{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(F->lsvFiles->Handle(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&R));
    // The point is 30 pixels into the row and halfway down it. It is turned into screen
    // coordinates because the right click is sent at a screen point.
    TestHooks::RightClick(F->lsvFiles->ClientToScreen(POINT{R.left + 30, (R.top + R.bottom) / 2}));
    // This wait has a longer limit than the others because the menu must open and then take its
    // keys.
    ASSERT_TRUE(TestHooks::PumpUntil([&] { return F->Removed == 1; }, 3000, "the popup menu's Delete"));
    EXPECT_EQ(F->lsvFiles->Items().Count(), 1);
    F->Free();
}

// A caption the program puts on a linked control or menu item stays when the
// action changes something else; a change of the action's own caption still
// reaches them.
TEST(MainForm, ActionChangesPassOnOnlyWhatChanged) {
    TfrmMain* F = ShowMainForm();
    F->btnBurn->SetCaption("Brennen");
    F->mniBurn->SetCaption("&Brennen");
    // Turning enabled off and back on must leave the captions set above in place.
    F->actBurn->SetEnabled(false);
    F->actBurn->SetEnabled(true);
    EXPECT_EQ(F->btnBurn->Caption(), "Brennen");
    EXPECT_EQ(F->mniBurn->Caption(), "&Brennen");
    EXPECT_TRUE(F->btnBurn->Enabled());
    // A change in enabled still reaches both the button and the menu item.
    F->actBurn->SetEnabled(false);
    EXPECT_FALSE(F->btnBurn->Enabled());
    EXPECT_FALSE(F->mniBurn->Enabled());
    // A change to the action's own caption replaces both custom captions, including the "&Brennen"
    // on the menu item.
    F->actBurn->SetCaption("Write");
    EXPECT_EQ(F->btnBurn->Caption(), "Write");
    EXPECT_EQ(F->mniBurn->Caption(), "Write");
    F->Free();
}

}  // namespace
