// Unicode menu items, wide shortcut texts and hot-key handling.
#pragma once

#include "platform/classlib/menus.h"
#include "unicode/unicodewindows.h"

// "Shift+Ctrl+A": key characters from the keyboard, other keys by their key
// name; the fixed set (Backspace, Tab, Enter, Escape, Space, the paging and
// arrow keys, Insert, Delete, F1-F24) takes the class library's text.
WideString ShortCutToWideText(TShortCut ShortCut);
// 1-based position after the last "&" that is not "&&" and not last; 0 when none.
int WideHotKeyPos(const WideString& Caption);
// The hot-key character, or empty.
WideString WideHotKeyChar(const WideString& Caption);
// Far-East system locales (SysLocale.FarEast) write hot keys as "File(&F)":
// there the whole sequence goes.
WideString WideStripHotKey(const WideString& Caption);
bool WideSameCaption(const WideString& A, const WideString& B);     // case ignored
bool WideSameCaptionStr(const WideString& A, const WideString& B);  // exactly
// The key's character equals the caption's hot-key character, case ignored.
bool IsWideAccelChar(WORD CharCode, const WideString& Caption);

class TUniMenuItem : public TMenuItem {
    TESSARO_CLASSINFO
public:
    explicit TUniMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}
    // Raises EUniInternalError when the hot-key signs of the wide caption cannot
    // be brought to where the library's caption has them.
    WideString Caption();
    void SetCaption(const WideString& Value);
    WideString Hint();
    void SetHint(const WideString& Value);
    // Writes the wide caption (and the wide shortcut text) into the platform
    // menu when its entry shows other text.
    void UpdateMenuString();
    void Loaded() override;
    // Owner-drawn: the library draws background, check sign and image, then
    // the wide caption and the wide shortcut text are drawn (an item of an
    // owner-draw menu or a menu with images that has its own OnDrawItem, and
    // a line, are left to the library).
    void AdvancedDrawItem(TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State, bool TopLevel) override;
    // The library's size grown by the difference between the wide and the
    // library's caption and shortcut texts; then OnMeasureItem.
    void MeasureItem(TCanvas* ACanvas, int& Width, int& Height) override;
    // The owning popup menu's alignment as text flags (left, DT_RIGHT or
    // DT_CENTER); left in other menus.
    UINT TextAlignment() const;

protected:
    // Unless IgnoreMenuChanged: the library's update, then the wide texts of
    // this item and every item below it, then the Middle-East refresh.
    void MenuChanged(bool Rebuild) override;
    // A build of the menu wrote the library's texts into the new entry: the
    // wide ones go over them.
    void EntryMade() override;
    // Wide text in the canvas's font: right to left in right-to-left menus;
    // when measuring, an empty text or a lone "&" measures a blank; a
    // disabled item is drawn embossed (not selected) or in the shadow colour.
    void DoDrawWideText(TCanvas* ACanvas, const WideString& Text, TRect& Rect, bool Selected, UINT Flags);
    // A Unicode action gives its wide caption and hint (under CheckDefaults
    // only to an item without them), then the library's link does the rest.
    void ActionChange(TBasicAction* Sender, bool CheckDefaults) override;
    std::unique_ptr<TMenuActionLink> CreateActionLink() override;

private:
    void DrawMenuItemWideText(TCanvas* ACanvas, TRect ARect, TOwnerDrawState State, bool TopLevel);
    int MeasureWideMenuText(TCanvas* ACanvas, const WideString& Text);
    // Set while the item's texts are taken away and put back for drawing.
    bool IgnoreMenuChanged = false;
    WideString FCaption, FHint;
};

WideString GetMenuItemWideHint(TMenuItem* Item);
// On Middle-East locales (SysLocale.MiddleEast) the menu's first item, when a
// TUniMenuItem, writes its wide texts again.
void RefreshMainMenuFirstItem(TMenu* Menu);

// The menu items' Unicode action link: the item's wide caption and hint are
// set from the action's wide texts.
class TUniMenuActionLink : public TMenuActionLink {
public:
    explicit TUniMenuActionLink(TUniMenuItem* Client) : TMenuActionLink(Client) {}
    void SetCaption(const std::string& Value) override;
    void SetHint(const std::string& Value) override;
};

// The popup list of Unicode menus. It remembers the library's list; one is
// made at start-up and freed at exit without being made the active list (the
// library tracks popups with their form as owner, and TUniForm already turns
// selections into wide hints), so its WndProc runs only when a caller routes
// a popup's messages to it: WM_MENUSELECT sets the wide application hint from
// the named item's long wide hint, WM_ENTERMENULOOP puts the remembered list
// back and refreshes each of its menus' first item, then the library's handling.
class TUniPopupList : public TPopupList {
public:
    TUniPopupList() : FRemembered(PopupList) {}
    TPopupList* Remembered() const { return FRemembered; }
    void WndProc(TMessage& Message) override;

private:
    TPopupList* FRemembered;
};
extern TUniPopupList* UniPopupList;

// Start and end of this unit (UnicodeStartup runs them).
void UniMenusStartup();
void UniMenusShutdown();
