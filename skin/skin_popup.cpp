/*
 * Gives a popup menu window the skin's menu background. Subclass puts a thunk in place of the
 * window procedure. WindowProc then renders the MenuBackground part as a nine-grid bitmap the size
 * of the window and copies it on WM_NCPAINT and WM_PRINT, falling back to the old procedure when
 * skinning is off or the part has no image. Unsubclass restores the procedure and frees the thunk,
 * either on WM_DESTROY or from the destructor.
 */
#include "skin/skin_popup.h"

#include "platform/gdi/gdi_scope.h"
#include "platform/win/window_dc.h"
#include "skin/skin_data.h"
#include "skin/skin_frames.h"
#include "skin/skin_manager.h"

namespace {
// Pixels at each edge treated as border, both when copying and when clipping the items in
// WM_PRINT.
constexpr int kPopupBorder = 3;
}

TSkinnedPopMenu::TSkinnedPopMenu() : Background(std::make_unique<TBitmap>()) {}

TSkinnedPopMenu::~TSkinnedPopMenu() { Unsubclass(); }

void TSkinnedPopMenu::Subclass(HWND AWindow, TSkinData* ASkinData, HMENU AMenu) {
    Window = AWindow;
    SkinData = ASkinData;
    Menu = AMenu;
    // The thunk calls back into this object, so the object must stay alive until Unsubclass, which
    // the destructor calls.
    WndProcInstance = MakeObjectInstance(
        [this](HWND H, UINT M, WPARAM W, LPARAM L) { return WindowProc(H, M, W, L); });
    OldWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WndProcInstance)));
}

void TSkinnedPopMenu::Unsubclass() {
    if (!Subclassed()) return;
    // The old procedure is put back only while the window still uses this thunk.
    if (IsWindow(Window) &&
        reinterpret_cast<WNDPROC>(GetWindowLongPtrA(Window, GWLP_WNDPROC)) == WndProcInstance)
        SetWindowLongPtrA(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OldWndProc));
    FreeObjectInstance(WndProcInstance);
    WndProcInstance = nullptr;
    Background->SetSize(0, 0);
}

// Renders anew on each call at the window's current size; false sends the caller to the default
// painting.
bool TSkinnedPopMenu::RenderBackground() {
    if (!SkinData || SkinData->SkinEmpty || !SkinData->MenuBackground || !SkinData->MenuBackground->Bitmap ||
        SkinData->MenuBackground->Bitmap->Empty())
        return false;
    RECT wr;
    GetWindowRect(Window, &wr);
    TDataSkinObject& Part = *SkinData->MenuBackground;
    auto B = RenderNineGridFrame(TRect(0, 0, wr.right - wr.left, wr.bottom - wr.top), *Part.Bitmap, Part.Margins(),
                                 /*Vertical=*/false, Part.Tile != 0, 1, 1);
    if (!B || B->Empty()) return false;
    Background = std::move(B);
    return true;
}

LRESULT TSkinnedPopMenu::WindowProc(HWND H, UINT Msg, WPARAM WParam, LPARAM LParam) {
    auto Default = [&] { return CallWindowProcA(OldWndProc, H, Msg, WParam, LParam); };
    // The query gets 1 even while skinning is off.
    if (Msg == SKIN_QUERY) return 1;
    if (!SkinManager || !SkinManager->SkinningOn) return Default();
    switch (Msg) {
    case WM_DESTROY: {
        // Saved before Unsubclass so the destroy message still reaches the original procedure.
        WNDPROC Old = OldWndProc;
        Unsubclass();
        return CallWindowProcA(Old, H, Msg, WParam, LParam);
    }
    case WM_ERASEBKGND:
        // With xoMenuBG nothing is erased here; either way the erase is reported as done.
        if (!SkinData || !SkinData->Options.Contains(xoMenuBG)) Default();
        return 1;
    case WM_NCPAINT: {
        if (!RenderBackground()) return Default();
        // The platform answers version 6.1: the update region's DC.
        gdi::TWindowDC Frame(H, reinterpret_cast<HRGN>(WParam), DCX_WINDOW | DCX_INTERSECTRGN | DCX_USESTYLE);
        HDC DC = Frame.Get();
        if (!DC) return 0;
        const int W = Background->Width(), Ht = Background->Height();
        HDC Src = Background->Canvas().Handle();
        BitBlt(DC, 0, 0, W, kPopupBorder, Src, 0, 0, SRCCOPY);
        BitBlt(DC, 0, Ht - kPopupBorder, W, kPopupBorder, Src, 0, Ht - kPopupBorder, SRCCOPY);
        BitBlt(DC, 0, 0, kPopupBorder, Ht, Src, 0, 0, SRCCOPY);
        BitBlt(DC, W - kPopupBorder, 0, kPopupBorder, Ht, Src, W - kPopupBorder, 0, SRCCOPY);
        // The inside too: with xoMenuBG nothing erases it, and the skin's
        // background shows between the items.
        BitBlt(DC, 0, 0, W, Ht, Src, 0, 0, SRCCOPY);
        return 0;
    }
    case WM_PRINT: {
        HDC DC = reinterpret_cast<HDC>(WParam);
        if (!DC || !RenderBackground()) return Default();
        const int W = Background->Width(), Ht = Background->Height();
        BitBlt(DC, 0, 0, W, Ht, Background->Canvas().Handle(), 0, 0, SRCCOPY);
        gdi::TSavedDC Saved(DC);
        SetBkMode(DC, TRANSPARENT);
        // Clipped to the inside so the default item painting cannot overwrite the copied border.
        IntersectClipRect(DC, kPopupBorder, kPopupBorder, W - kPopupBorder, Ht - kPopupBorder);
        // The items only: the background stands for the border and the erase.
        return CallWindowProcA(OldWndProc, H, Msg, WParam,
                               (LParam & ~static_cast<LPARAM>(PRF_NONCLIENT | PRF_ERASEBKGND)) | PRF_CLIENT);
    }
    default: return Default();
    }
}
