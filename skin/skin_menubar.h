// The menu bar a skinned frame draws in the band below its title: one button
// per top-level item, painted from the skin's menu-bar image, each opening its
// popup. While a popup from the bar is open, a WH_MSGFILTER hook moves the
// keyboard and the mouse from one bar item to the next.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/classes_ext.h"
#include "platform/classlib/graphics.h"
#include "platform/win/winuser.h"
#include "skin/skin_window.h"

class TMainMenu;
class TMenu;
class TMenuItem;

class TSkinnedMenu;

class TMenuBtn : public TNCObject {
public:
    TMenuBtn(TSkinnedWindow* AForm, TSkinnedMenu* ABar) : TNCObject(AForm), Bar(ABar) {}
    TSkinnedMenu* Bar;
    TMenuItem* MenuItem = nullptr;
    int Index = 0;
    std::u16string Caption;
    bool ItemEnabled = true;
    HMENU SubMenu = nullptr;
    UINT Command = 0;
    void Paint() override;
};

class TSkinnedMenu : public TComponent {
public:
    explicit TSkinnedMenu(TComponent* AOwner);
    ~TSkinnedMenu() override;
    std::vector<std::unique_ptr<TMenuBtn>> Items;
    // The form's menu object, heard of when it goes (the frame's paint reads it).
    TMainMenu* MenuObject() const { return FMenuObject; }
    void SetMenuObject(TMainMenu* Value);
    TRect BarRect;
    TSkinData* SkinData = nullptr;
    TSkinnedWindow* Form = nullptr;
    std::unique_ptr<TBitmap> Background;
    int ItemCount = 0;
    bool Painting = false;
    HMENU MenuHandle = nullptr;

    void BuildFromWindowMenu();
    // After the MDI client set a new frame menu: items are matched with the
    // menu object only where the window menu names them, and laid out at once.
    void RebuildForMDI();
    // The menu object reads right to left: its items run leftwards from the right.
    bool RightToLeft() const;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // The captions and states of the items again from their menu objects.
    void RefreshFromMenuObject();
    void Paint(HDC DC, const TRect& R);
    // The items' rectangles as Paint would place them in R, nothing painted
    // (a kept picture of the bar is shown).
    void PlaceItems(const TRect& R);
    void LayoutItems();
    TMenuBtn* ItemAt(POINT FramePoint) const;
    // The first enabled, visible item whose caption marks Key with "&".
    TMenuBtn* FindMenuAccelerator(char16_t Key) const;
    // The menu object's item with that command or sub-menu handle, searched through all levels.
    TMenuItem* FindMenuItem(UINT Command, HMENU SubMenu) const;

private:
    void Build(bool OnlyNamed);
    // MDIButtons: a right-to-left run starts left of the MDI child's buttons.
    void Position(const TRect& R, bool MDIButtons);
    TMainMenu* FMenuObject = nullptr;
};

// A menu reads right to left when its owner control does.
bool IsMenuRightToLeft(TMenu* Menu);

// The screen's menu font (made once, freed with the skin unit).
HFONT SkinMenuFont();
void SkinMenuBarShutdown();
