/*
 * Wraps the common controls (image lists, list view, status bar, progress bar, track bar, up-down
 * and page control) as components that keep their state in fields and copy it into the window
 * whenever a handle exists. Each control's CreateParams picks the window class and the style bits
 * that only apply at creation, and CreateWindowHandle pushes the cached state (ranges, positions,
 * columns, items, panels, tabs) into the new window. Setters update the fields and send the
 * matching message only when HandleAllocated. Each WndProc turns CN_NOTIFY and
 * CN_HSCROLL/CN_VSCROLL messages into events. Image lists create their handle on first use, and
 * while a form loads they hold bitmap data as pending until Loaded. The StaticClassInfo tables at
 * the end map form-file property names to setters.
 */
#include "platform/classlib/comctrls.h"

#include <algorithm>

#include "platform/rtl/utf_conversion.h"
#include "platform/classlib/formload.h"
#include "platform/commctl/commctrl.h"

namespace {

// Common-control styles: our own alignment places the bar.
constexpr DWORD StyleNoResize = 0x4, StyleNoParentAlign = 0x8;

// Maps a column alignment to a list-view column format; taRightJustify and taCenter get their own
// flags, and every other value, taLeftJustify included, falls to LVCFMT_LEFT.
int FmtOf(TAlignment A) { return A == taRightJustify ? LVCFMT_RIGHT : A == taCenter ? LVCFMT_CENTER : LVCFMT_LEFT; }
}  // namespace

// ---- Image lists ------------------------------------------------------------------
TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

// The handle is created only on demand by Handle() or adopted by SetHandle, so it may still be
// null here and is destroyed only if one exists.
TCustomImageList::~TCustomImageList() {
    if (FHandle) ImageList_Destroy(FHandle);
}

// Creates the image list the first time it is needed, sized FWidth by FHeight with 32-bit colour,
// plus a mask when Masked, starting empty and growing by AllocBy. Masked, AllocBy and BkColor are
// read only here, so they take effect for a list created after they are set; SetSize is what drops
// an existing handle.
HIMAGELIST TCustomImageList::Handle() {
    if (!FHandle) {
        FHandle = ImageList_Create(FWidth, FHeight, ILC_COLOR32 | (Masked ? ILC_MASK : 0), 0, AllocBy);
        // The background colour is set only for a colour other than clNone, leaving the list's
        // default otherwise.
        if (FHandle && BkColor != clNone) ImageList_SetBkColor(FHandle, ColorToCOLORREF(BkColor));
    }
    return FHandle;
}

// Takes ownership of Value: the current list is destroyed and Value becomes the handle this object
// will destroy. Passing the handle already held returns early, so it is not destroyed out from
// under itself.
void TCustomImageList::SetHandle(HIMAGELIST Value) {
    if (Value == FHandle) return;
    if (FHandle) ImageList_Destroy(FHandle);
    FHandle = Value;
    // The adopted list's icon size replaces FWidth/FHeight, so later strips and Draw calls use
    // that size. With a null Value the sizes stay as they were, and the next Handle() call creates
    // a fresh empty list.
    if (FHandle) ImageList_GetIconSize(FHandle, &FWidth, &FHeight);
    Changed();
}

// ---- Drag image lists -------------------------------------------------------------
TDragImageList::~TDragImageList() {
    // EndDrag does nothing when no drag is running, so this only ends a drag that is still in
    // progress when the list goes away.
    DragImageListDestroyed(this);
    EndDrag();
}

// Chooses which image BeginDrag will show and the hotspot, the offset inside the image that stays
// under the cursor. An index outside 0..Count()-1 returns false and leaves the earlier choice in
// place.
bool TDragImageList::SetDragImage(int Index, int HotSpotX, int HotSpotY) {
    if (Index < 0 || Index >= Count()) return false;
    FDragIndex = Index;
    FDragHotspot = POINT{HotSpotX, HotSpotY};
    return true;
}

// Needs a valid drag index from SetDragImage. The drag is started in two steps, and if DragEnter
// fails the already-begun drag is ended again, so FDragging is true only when both steps
// succeeded.
bool TDragImageList::BeginDrag(HWND Window, int X, int Y) {
    if (FDragIndex < 0 || FDragIndex >= Count()) return false;
    if (!ImageList_BeginDrag(Handle(), FDragIndex, FDragHotspot.x, FDragHotspot.y)) return false;
    FDragging = ImageList_DragEnter(Window, X, Y) != FALSE;
    if (!FDragging) ImageList_EndDrag();
    return FDragging;
}

// Short-circuits so the API is not called while no drag is running; the result is false then.
bool TDragImageList::DragMove(int X, int Y) { return FDragging && ImageList_DragMove(X, Y); }

// Shows the drag image without locking window updates; without an active drag this does nothing.
void TDragImageList::ShowDragImage() {
    if (FDragging) ImageList_DragShowNolock(TRUE);
}

// Hides the drag image, for example while the window under it repaints; does nothing without an
// active drag.
void TDragImageList::HideDragImage() {
    if (FDragging) ImageList_DragShowNolock(FALSE);
}

// Returns whether a drag was running; the flag is cleared before the API call, so a second call
// returns false and does not end the drag twice.
bool TDragImageList::EndDrag() {
    if (!FDragging) return false;
    FDragging = false;
    ImageList_EndDrag();
    return true;
}

namespace {

// One BMP file at the start of Data: its length from the file header.
std::unique_ptr<TBitmap> ReadBmpAt(const unsigned char* Data, size_t Size, size_t& Used) {
    // One message for every way the data can fail to be a bitmap.
    const char* Bad = "Image list bitmap is not valid";
    // Fewer than 14 bytes cannot hold the BMP file header, and the file must start with the
    // 'B','M' signature.
    if (Size < 14 || Data[0] != 'B' || Data[1] != 'M') throw EInvalidGraphic(Bad);
    // The file length is the little-endian 32-bit value in bytes 2..5; the top byte is widened to
    // uint32_t before the 24-bit shift so it does not go through a signed int. Example: bytes 36
    // 10 00 00 give 0x1036 = 4150.
    uint32_t Len = Data[2] | (Data[3] << 8) | (Data[4] << 16) | (uint32_t(Data[5]) << 24);
    // A length below the header size or past the end of the buffer is rejected, so the copy below
    // never reads beyond Data.
    if (Len < 14 || Len > Size) throw EInvalidGraphic(Bad);
    // Exactly Len bytes are copied into a stream and it is rewound, so LoadFromStream reads this
    // one file even when more data follows it.
    TMemoryStream S;
    S.WriteBuffer(Data, Len);
    S.SetPosition(0);
    auto B = std::make_unique<TBitmap>();
    B->LoadFromStream(S);
    // Used is set only after a successful load; the caller uses it to find a second bitmap
    // directly after this one.
    Used = Len;
    return B;
}

// Cells Left.. of one row of the grid, as a strip the image list cuts into images.
std::unique_ptr<TBitmap> StripOf(TBitmap& Source, int Row, int CellW, int CellH) {
    // Only whole cells count; leftover columns on the right are dropped. Example: a 70-pixel-wide
    // source with 16-pixel cells gives 4 cells and a 64-pixel strip.
    int Cells = Source.Width() / CellW;
    // The strip is 24-bit, so an alpha channel in the source is not carried into it;
    // ReadBitmapData turns alpha into a separate mask instead.
    auto Strip = std::make_unique<TBitmap>(Cells * CellW, CellH, pf24bit);
    // Copies row Row of the grid, starting at y = Row * CellH, into the strip at its top-left.
    BitBlt(Strip->Canvas().Handle(), 0, 0, Cells * CellW, CellH, Source.Canvas().Handle(), 0, Row * CellH, SRCCOPY);
    // Makes GDI finish the batched copy before the strip's handle is passed to the image list.
    GdiFlush();
    return Strip;
}

}  // namespace

// Receives the Bitmap property of a form: a BMP image, optionally followed by a second BMP used as
// its mask. Empty data drops any pending bitmap; outside loading it clears the list, but during
// loading the list keeps its images because Loaded then finds nothing pending.
void TCustomImageList::ReadBitmapData(const std::vector<unsigned char>& Data, const std::string& FileName, int Line) {
    if (Data.empty()) {
        FPendingImage.reset();
        FPendingMask.reset();
        if (!ComponentState().Contains(csLoading)) Clear();
        return;
    }
    size_t Used = 0;
    // ReadBmpAt throws EInvalidGraphic for anything that is not a complete bitmap, so nothing is
    // pending after a bad first image.
    std::unique_ptr<TBitmap> Image = ReadBmpAt(Data.data(), Data.size(), Used);
    std::unique_ptr<TBitmap> Mask;
    // Only 32-bit images can carry alpha; other formats go straight to the second-bitmap check.
    if (Image->PixelFormat() == pf32bit) {
        // The alpha channel, when the file has one, is the mask.
        bool HasAlpha = false;
        // Stops at the first pixel with a nonzero alpha byte: the inner break ends the row and the
        // loop condition ends the rows. If every alpha byte is zero the image counts as having no
        // alpha, and a trailing mask bitmap may be used instead.
        for (int Y = 0; Y < Image->Height() && !HasAlpha; ++Y) {
            auto* P = static_cast<const uint32_t*>(Image->ScanLine(Y));
            for (int X = 0; X < Image->Width(); ++X)
                if (P[X] >> 24) {
                    HasAlpha = true;
                    break;
                }
        }
        if (HasAlpha) {
            // The mask has the image's size and is 24-bit, one byte per channel, matching the
            // 3-bytes-per-pixel writes below.
            Mask = std::make_unique<TBitmap>(Image->Width(), Image->Height(), pf24bit);
            for (int Y = 0; Y < Image->Height(); ++Y) {
                auto* P = static_cast<const uint32_t*>(Image->ScanLine(Y));
                auto* M = static_cast<unsigned char*>(Mask->ScanLine(Y));
                for (int X = 0; X < Image->Width(); ++X) {
                    // Alpha below 128 becomes white and the rest black; white is what an
                    // image-list mask marks as transparent. Example: alpha 64 gives 255
                    // (transparent), alpha 192 gives 0 (drawn).
                    unsigned char V = (P[X] >> 24) < 128 ? 255 : 0;
                    M[X * 3] = M[X * 3 + 1] = M[X * 3 + 2] = V;
                }
            }
        }
    }
    // A second bitmap is read only when alpha produced no mask and at least a file header's worth
    // of bytes remain; a shorter tail is ignored. Example: two 4150-byte files give Used 4150, and
    // 4164 <= 8300, so the mask is read.
    if (!Mask && Used + 14 <= Data.size()) {
        size_t MaskUsed = 0;
        Mask = ReadBmpAt(Data.data() + Used, Data.size() - Used, MaskUsed);
        // A mask must match the image exactly in width and height, or ImageList_Add would pair
        // rows that do not line up.
        if (Mask->Width() != Image->Width() || Mask->Height() != Image->Height())
            throw EInvalidGraphic("Image list mask is not the size of its bitmap");
    }
    // The file name and line are kept with the pending bitmap so that AddPendingImages, which may
    // run later from Loaded, can report errors against the form file.
    FPendingImage = std::move(Image);
    FPendingMask = std::move(Mask);
    FPendingFile = FileName;
    FPendingLine = Line;
    // During loading, adding waits for Loaded, so the images are cut with the width and height in
    // effect at the end of the load, whatever order the properties came in.
    if (!ComponentState().Contains(csLoading)) AddPendingImages();
}

// Moves the pending bitmaps out before doing anything else, so if the size check throws nothing
// stays pending and a later call does nothing.
void TCustomImageList::AddPendingImages() {
    if (!FPendingImage) return;
    std::unique_ptr<TBitmap> Image = std::move(FPendingImage);
    std::unique_ptr<TBitmap> Mask = std::move(FPendingMask);
    // The new bitmap replaces the list's contents. The removal happens before the size check, so a
    // bitmap that is too small leaves the list empty.
    if (FHandle) ImageList_RemoveAll(FHandle);
    if (Image->Width() < FWidth || Image->Height() < FHeight) {
        const char* What = "Image list bitmap is smaller than one image";
        // With a known file name the error carries file, line and the property path (component
        // name plus ".Bitmap"); otherwise a plain graphic error is thrown.
        if (!FPendingFile.empty()) throw EFormFileError(FPendingFile, FPendingLine, "Error reading " + Name() + ".Bitmap: " + What);
        throw EInvalidGraphic(What);
    }
    // One strip per whole row of the grid; a partial bottom row is dropped. ImageList_Add cuts
    // each strip into images of the list's width. Example: a 64x32 bitmap with 16x16 images gives
    // 2 rows of 4, added as images 0..7 in row order, left to right.
    for (int Row = 0; Row < Image->Height() / FHeight; ++Row) {
        std::unique_ptr<TBitmap> Strip = StripOf(*Image, Row, FWidth, FHeight);
        std::unique_ptr<TBitmap> MaskStrip = Mask ? StripOf(*Mask, Row, FWidth, FHeight) : nullptr;
        // Handle() creates the list at the current size if none exists yet; the mask strip is cut
        // from the same cells as the image strip.
        ImageList_Add(Handle(), Strip->Handle(), MaskStrip ? MaskStrip->Handle() : nullptr);
    }
    Changed();
}

// The base class runs first, then the bitmap deferred by ReadBitmapData is added with the final
// size.
void TCustomImageList::Loaded() {
    TComponent::Loaded();
    AddPendingImages();
}

// Any real change destroys the list with all its images, and the next Handle() call creates an
// empty list of the new size. Images must be added again after a resize; a pending bitmap is not
// affected.
void TCustomImageList::SetSize(int AWidth, int AHeight) {
    if (AWidth == FWidth && AHeight == FHeight) return;
    FWidth = AWidth;
    FHeight = AHeight;
    if (FHandle) ImageList_Destroy(FHandle);
    FHandle = nullptr;
    Changed();
}

// A null Image or Mask is passed on as a null handle. The result is ImageList_Add's: the index of
// the first new image, or -1 on failure. OnChange fires either way.
int TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
    int N = ImageList_Add(Handle(), Image ? Image->Handle() : nullptr, Mask ? Mask->Handle() : nullptr);
    Changed();
    return N;
}

// Image must not be null here. Pixels of MaskColor become the transparent ones; the result is the
// index of the first new image or -1.
int TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
    int N = ImageList_AddMasked(Handle(), Image->Handle(), ColorToCOLORREF(MaskColor));
    Changed();
    return N;
}

// Handle() creates the list if needed, so deleting from a list with no handle yet is harmless.
// ImageList_Remove treats -1 as all images.
void TCustomImageList::Delete(int Index) {
    ImageList_Remove(Handle(), Index);
    Changed();
}

// Does not create a handle just to empty it, but still notifies OnChange.
void TCustomImageList::Clear() {
    if (FHandle) ImageList_RemoveAll(FHandle);
    Changed();
}

// Count is 0 without a handle and does not create one, which lets const callers and Draw test
// indexes without side effects.
int TCustomImageList::Count() const { return FHandle ? ImageList_GetImageCount(FHandle) : 0; }

// An index outside the current count draws nothing. Because Count is 0 without a handle, FHandle
// is non-null whenever drawing happens. Disabled images are drawn blended at 50%.
void TCustomImageList::Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled) {
    if (Index < 0 || Index >= Count()) return;
    ImageList_Draw(FHandle, Index, Canvas.Handle(), X, Y, Enabled ? ILD_TRANSPARENT : ILD_BLEND50);
}

// Single notification point for every change to the list; nothing happens without a handler.
void TCustomImageList::Changed() {
    if (OnChange) OnChange(this);
}

// ---- List view: columns and items -----------------------------------------------------
void TListColumn::SetCaption(const std::string& Value) {
    // Each column setter stores the value and calls Changed without an equality check, so
    // assigning the current value still triggers an update.
    FCaption = Value;
    Changed();
}
void TListColumn::SetWidth(int Value) {
    FWidth = Value;
    Changed();
}
void TListColumn::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    Changed();
}

// Collection update hook: the base class runs first; without a window nothing is sent, because
// CreateWindowHandle pushes all columns later. A null Item means the collection changed as a
// whole, so every column is rebuilt.
void TListColumns::Update(TCollectionItem* Item) {
    TCollectionOf<TListColumn>::Update(Item);
    if (!FOwner->HandleAllocated()) return;
    if (!Item) {
        FOwner->PushColumns();
        return;
    }
    auto* C = static_cast<TListColumn*>(Item);
    // The UTF-16 copy lives in T until SendMessageW returns, keeping pszText valid for the call.
    std::u16string T = Utf8ToUtf16(C->Caption());
    LVCOLUMNW LC{};
    LC.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    LC.pszText = reinterpret_cast<LPWSTR>(T.data());
    LC.cx = C->Width();
    LC.fmt = FmtOf(C->Alignment());
    // The window column is addressed by the item's position in the collection, which matches the
    // order PushColumns inserts them in.
    SendMessageW(FOwner->Handle(), LVM_SETCOLUMNW, C->Index(), reinterpret_cast<LPARAM>(&LC));
}

// A sub-item list that pushes its changes into the window.
namespace {
// Sub-item list of one list item: every edit goes through the base list first and then calls
// TListItem::Update, which rewrites that item's whole row in the window.
class TSubItems : public TStringList {
public:
    // FItem is a plain back pointer; the TListItem owns this list through FSubItems, so the item
    // outlives it.
    explicit TSubItems(TListItem* Item) : FItem(Item) {}
    void Put(int Index, const std::string& S) override {
        TStringList::Put(Index, S);
        FItem->Update();
    }
    void Insert(int Index, const std::string& S) override {
        TStringList::Insert(Index, S);
        FItem->Update();
    }
    void Delete(int Index) override {
        TStringList::Delete(Index);
        FItem->Update();
    }
    void Clear() override {
        TStringList::Clear();
        FItem->Update();
    }

private:
    TListItem* FItem;
};
}  // namespace

// The sub-item list is created with a pointer back to this item so its edits reach the window row.
TListItem::TListItem(TListItems* Owner) : FOwner(Owner), FSubItems(std::make_unique<TSubItems>(this)) {}
TListItem::~TListItem() = default;

TCustomListView* TListItem::ListView() const { return FOwner->Owner(); }
// Linear search through the owner's items; -1 when this item is no longer in the list.
int TListItem::Index() const { return FOwner->IndexOf(this); }

// Rewrites this item's caption, image and every sub-item cell in the window. Nothing is sent
// without a handle, for an item not in the list, or while the list view's FPushing flag is set.
void TListItem::Update() {
    TCustomListView* LV = ListView();
    int I = Index();
    if (!LV->HandleAllocated() || I < 0 || LV->FPushing) return;
    HWND W = LV->Handle();
    std::u16string T = Utf8ToUtf16(FCaption);
    LVITEMW It{};
    It.mask = LVIF_TEXT | LVIF_IMAGE;
    It.iItem = I;
    It.pszText = reinterpret_cast<LPWSTR>(T.data());
    It.iImage = FImageIndex;
    SendMessageW(W, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&It));
    // Cells are sent for every column and for every sub-item, whichever is more. Example: 3
    // columns and 1 sub-item give Cols 3, so cell 1 gets the sub-item and cell 2 an empty string,
    // which clears stale text; 5 sub-items and 3 columns give Cols 6.
    int Cols = std::max(LV->Columns().Count(), FSubItems->Count() + 1);
    for (int S = 1; S < Cols; ++S) {
        // Missing sub-items become empty strings; data() of an empty u16string still points at a
        // terminating zero, so the control gets a valid empty text.
        std::u16string ST = S - 1 < FSubItems->Count() ? Utf8ToUtf16(FSubItems->Get(S - 1)) : std::u16string();
        LVITEMW Sub{};
        Sub.iSubItem = S;
        Sub.pszText = reinterpret_cast<LPWSTR>(ST.data());
        // LVM_SETITEMTEXTW takes the row in wParam and the column in iSubItem.
        SendMessageW(W, LVM_SETITEMTEXTW, I, reinterpret_cast<LPARAM>(&Sub));
    }
}

void TListItem::SetCaption(const std::string& Value) {
    FCaption = Value;
    Update();
}

void TListItem::SetImageIndex(int Value) {
    FImageIndex = Value;
    Update();
}

// With a window the state is read from it, since the user may have changed the selection;
// FSelected is used only while there is no window.
bool TListItem::Selected() const {
    TCustomListView* LV = ListView();
    if (!LV->HandleAllocated()) return FSelected;
    return (SendMessageW(LV->Handle(), LVM_GETITEMSTATE, Index(), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// The flag is kept in FSelected as well, so a selection made before the window exists is applied
// when InsertItemWindow creates the row.
void TListItem::SetSelected(bool Value) {
    FSelected = Value;
    TCustomListView* LV = ListView();
    if (!LV->HandleAllocated()) return;
    LVITEMW It{};
    It.stateMask = LVIS_SELECTED;
    It.state = Value ? LVIS_SELECTED : 0;
    SendMessageW(LV->Handle(), LVM_SETITEMSTATE, Index(), reinterpret_cast<LPARAM>(&It));
}

// Same pattern as Selected: the window is the source of truth when it exists, the cached flag
// otherwise.
bool TListItem::Focused() const {
    TCustomListView* LV = ListView();
    if (!LV->HandleAllocated()) return FFocused;
    return (SendMessageW(LV->Handle(), LVM_GETITEMSTATE, Index(), LVIS_FOCUSED) & LVIS_FOCUSED) != 0;
}

// FFocused is recorded for InsertItemWindow, and the window state is changed only when a handle
// exists.
void TListItem::SetFocused(bool Value) {
    FFocused = Value;
    TCustomListView* LV = ListView();
    if (!LV->HandleAllocated()) return;
    LVITEMW It{};
    It.stateMask = LVIS_FOCUSED;
    It.state = Value ? LVIS_FOCUSED : 0;
    SendMessageW(LV->Handle(), LVM_SETITEMSTATE, Index(), reinterpret_cast<LPARAM>(&It));
}

// Deleting through the owner erases the unique_ptr that holds this item, so the object is
// destroyed by this call and must not be touched afterwards.
void TListItem::Delete() { FOwner->Delete(Index()); }

// Scrolls the item into view; PartialOK goes to the control as lParam, allowing a partly visible
// item to count as visible. Without a window nothing happens.
void TListItem::MakeVisible(bool PartialOK) {
    if (ListView()->HandleAllocated()) SendMessageW(ListView()->Handle(), LVM_ENSUREVISIBLE, Index(), PartialOK);
}

TListItems::~TListItems() = default;

// Out-of-range indexes throw EListError naming the index instead of reading past the vector.
TListItem* TListItems::Item(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    return FItems[Index].get();
}

// Compares pointers, not contents; linear in the number of items and -1 when absent.
int TListItems::IndexOf(const TListItem* Item) const {
    for (size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I].get() == Item) return static_cast<int>(I);
    return -1;
}

// Appending is inserting at Count(), which Insert accepts as the one index past the end.
TListItem* TListItems::Add() { return Insert(Count()); }

// Index may equal Count() to append. The item goes into the vector before the window row is
// created, because InsertItemWindow looks it up by that index.
TListItem* TListItems::Insert(int Index) {
    if (Index < 0 || Index > Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    FItems.insert(FItems.begin() + Index, std::make_unique<TListItem>(this));
    FOwner->InsertItemWindow(Index);
    return FItems[Index].get();
}

// The window row is removed before the vector entry so window indexes keep matching the vector's;
// erasing the entry destroys the item.
void TListItems::Delete(int Index) {
    if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    if (FOwner->HandleAllocated()) SendMessageW(FOwner->Handle(), LVM_DELETEITEM, Index, 0);
    FItems.erase(FItems.begin() + Index);
}

// Empties the window first, then destroys every item.
void TListItems::Clear() {
    if (FOwner->HandleAllocated()) SendMessageW(FOwner->Handle(), LVM_DELETEALLITEMS, 0, 0);
    FItems.clear();
}

// Nested calls share one counter on the owner; only the outermost call, going from 0 to 1, turns
// redrawing off. Example: Begin, Begin, End leaves redraw off, and the second End turns it back
// on.
void TListItems::BeginUpdate() {
    if (FOwner->FUpdating++ == 0 && FOwner->HandleAllocated()) SendMessageW(FOwner->Handle(), WM_SETREDRAW, FALSE, 0);
}

// Calls without a matching BeginUpdate are ignored once the counter is 0. Only the call that
// brings it to 0 turns redraw back on and invalidates, so the deferred changes get painted.
void TListItems::EndUpdate() {
    if (FOwner->FUpdating > 0 && --FOwner->FUpdating == 0 && FOwner->HandleAllocated()) {
        SendMessageW(FOwner->Handle(), WM_SETREDRAW, TRUE, 0);
        FOwner->Invalidate();
    }
}

// ---- List view ------------------------------------------------------------------------
TCustomListView::TCustomListView(TComponent* AOwner)
    : TWinControl(AOwner), FColumns(std::make_unique<TListColumns>(this)), FItems(std::make_unique<TListItems>(this)) {
    // Defaults for a new list view: 250x150, a tab stop, window colour, mouse capture and double
    // clicks.
    ControlStyle = {csCaptureMouse, csDoubleClicks};
    FWidth = 250;
    FHeight = 150;
    TabStop = true;
    FColor = clWindow;
}

// The window is destroyed here in the body, before FItems and FColumns are destroyed, while the
// item and column data are still alive.
TCustomListView::~TCustomListView() {
    Destroying();
    if (HandleAllocated()) DestroyHandle();
}

// The view style indexes Views, whose order matches vsIcon, vsSmallIcon, vsList, vsReport.
// LVS_SHAREIMAGELISTS keeps the control from destroying image lists it is given, since the
// TCustomImageList objects own those handles. ReadOnly, HideSelection and ShowColumnHeaders are
// inverted into the styles that express them.
void TCustomListView::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    P.BaseClassName = "SysListView32";
    static const DWORD Views[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    P.Style |= Views[FViewStyle] | LVS_SHAREIMAGELISTS | (FMultiSelect ? 0 : LVS_SINGLESEL) |
               (HideSelection ? 0 : LVS_SHOWSELALWAYS) | (ReadOnly ? 0 : LVS_EDITLABELS) |
               (ShowColumnHeaders ? 0 : LVS_NOCOLUMNHEADER);
    // Sunken client edge around the list.
    P.ExStyle |= WS_EX_CLIENTEDGE;
}

// Applies full-row select and grid lines to a live window; the wParam mask limits the change to
// those two bits and leaves other extended styles as they are. Without a handle it does nothing,
// and CreateWindowHandle calls it again.
void TCustomListView::UpdateExStyle() {
    if (!HandleAllocated()) return;
    DWORD Ex = (FRowSelect ? LVS_EX_FULLROWSELECT : 0) | (GridLines ? LVS_EX_GRIDLINES : 0);
    SendMessageW(FHandle, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES, Ex);
}

// Brings the new window up to the object's state: extended styles, colours, image lists, then
// columns before items, so each item's sub-item text has its columns to land in.
void TCustomListView::CreateWindowHandle(const TCreateParams& P) {
    TWinControl::CreateWindowHandle(P);
    UpdateExStyle();
    SendMessageW(FHandle, LVM_SETBKCOLOR, 0, ColorToCOLORREF(FColor));
    SendMessageW(FHandle, LVM_SETTEXTBKCOLOR, 0, ColorToCOLORREF(FColor));
    SendMessageW(FHandle, LVM_SETTEXTCOLOR, 0, ColorToCOLORREF(FFont->Color()));
    if (FSmallImages) SendMessageW(FHandle, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(FSmallImages->Handle()));
    if (FLargeImages)
        SendMessageW(FHandle, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(FLargeImages->Handle()));
    PushColumns();
    PushItems();
}

// Before the window goes, each item's selection and focus are copied from the window into its
// cached flags. A recreate, such as a view-style change, then restores them through
// InsertItemWindow.
void TCustomListView::DestroyWnd() {
    // The selection lives on in the items.
    if (HandleAllocated())
        for (int I = 0; I < FItems->Count(); ++I) {
            TListItem* It = FItems->Item(I);
            It->FSelected = It->Selected();
            It->FFocused = It->Focused();
        }
    TWinControl::DestroyWnd();
}

// Removes column 0 until the control reports failure (no columns left), then inserts every
// collection column in order.
void TCustomListView::PushColumns() {
    HWND W = Handle();
    while (SendMessageW(W, LVM_DELETECOLUMN, 0, 0)) {
    }
    for (int I = 0; I < FColumns->Count(); ++I) {
        TListColumn* C = FColumns->Items(I);
        std::u16string T = Utf8ToUtf16(C->Caption());
        LVCOLUMNW LC{};
        LC.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        LC.pszText = reinterpret_cast<LPWSTR>(T.data());
        LC.cx = C->Width();
        LC.fmt = FmtOf(C->Alignment());
        LC.iSubItem = I;
        SendMessageW(W, LVM_INSERTCOLUMNW, I, reinterpret_cast<LPARAM>(&LC));
    }
}

// Creates the window row for item Index from its cached fields, storing the item pointer in lParam
// and restoring the cached selection and focus. Skipped without a handle or while FPushing is set.
void TCustomListView::InsertItemWindow(int Index) {
    if (!HandleAllocated() || FPushing) return;
    TListItem* Item = FItems->Item(Index);
    std::u16string T = Utf8ToUtf16(Item->FCaption);
    LVITEMW It{};
    It.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    It.iItem = Index;
    It.pszText = reinterpret_cast<LPWSTR>(T.data());
    It.iImage = Item->FImageIndex;
    It.lParam = reinterpret_cast<LPARAM>(Item);
    It.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    It.state = (Item->FSelected ? LVIS_SELECTED : 0) | (Item->FFocused ? LVIS_FOCUSED : 0);
    SendMessageW(FHandle, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&It));
    // The insert carries only caption, image and state; Update then fills the sub-item cells.
    // Index() is valid here because the item is already in the vector.
    Item->Update();
}

// Rebuilds all rows in vector order; each row takes its cached FSelected/FFocused, so callers must
// refresh those caches first, as DestroyWnd and CustomSort do.
void TCustomListView::PushItems() {
    SendMessageW(FHandle, LVM_DELETEALLITEMS, 0, 0);
    for (int I = 0; I < FItems->Count(); ++I) InsertItemWindow(I);
}

// View styles are creation-time style bits, so a change needs a new window; setting the current
// value does nothing.
void TCustomListView::SetViewStyle(TViewStyle Value) {
    if (Value == FViewStyle) return;
    FViewStyle = Value;
    RecreateWnd();
}

// LVS_SINGLESEL is a creation style too, so toggling multi-select recreates the window; DestroyWnd
// keeps the selection across that.
void TCustomListView::SetMultiSelect(bool Value) {
    if (Value == FMultiSelect) return;
    FMultiSelect = Value;
    RecreateWnd();
}

// Extended styles can change on a live window, so no recreate is needed; there is no equality
// check, so the style is re-sent each time.
void TCustomListView::SetRowSelect(bool Value) {
    FRowSelect = Value;
    UpdateExStyle();
}

// FreeNotification makes the image list report its destruction, and Notification then sets this
// slot to null. A null Value detaches the list from a live window.
void TCustomListView::SetSmallImages(TCustomImageList* Value) {
    FSmallImages = Value;
    if (Value) Value->FreeNotification(this);
    if (HandleAllocated())
        SendMessageW(FHandle, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Value ? Value->Handle() : nullptr));
}

// Same as SetSmallImages for the large-icon list (LVSIL_NORMAL).
void TCustomListView::SetLargeImages(TCustomImageList* Value) {
    FLargeImages = Value;
    if (Value) Value->FreeNotification(this);
    if (HandleAllocated())
        SendMessageW(FHandle, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(Value ? Value->Handle() : nullptr));
}

// Returns null until an automatic drag has created a drag image list that holds at least one
// image.
TDragImageList* TCustomListView::GetDragImages() {
    return FDragImage && FDragImage->Count() > 0 ? FDragImage.get() : nullptr;
}

// Only removals matter: when an attached image list is destroyed, its slot is cleared through the
// setter so the window stops using the handle too.
void TCustomListView::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FSmallImages) SetSmallImages(nullptr);
    if (AComponent == FLargeImages) SetLargeImages(nullptr);
}

// Searches forward from the item after StartItem, or from the first item when StartItem is null.
// An item not in the list has Index -1, so the search also starts at 0. Without SelectedOnly it
// simply returns the next item.
TListItem* TCustomListView::GetNextItem(TListItem* StartItem, bool SelectedOnly) {
    int From = StartItem ? StartItem->Index() + 1 : 0;
    for (int I = From; I < FItems->Count(); ++I)
        if (!SelectedOnly || FItems->Item(I)->Selected()) return FItems->Item(I);
    return nullptr;
}

// The first selected item in list order, or null.
TListItem* TCustomListView::Selected() { return GetNextItem(/*StartItem=*/nullptr, /*SelectedOnly=*/true); }

// Clears every selection first, so the result is a single selected item even with MultiSelect on;
// the item also gets focus. A null Item only clears.
void TCustomListView::SetSelected(TListItem* Item) {
    ClearSelection();
    if (Item) {
        Item->SetSelected(true);
        Item->SetFocused(true);
    }
}

// The first item reporting focus, or null; with a window each check is a message to it.
TListItem* TCustomListView::ItemFocused() {
    for (int I = 0; I < FItems->Count(); ++I)
        if (FItems->Item(I)->Focused()) return FItems->Item(I);
    return nullptr;
}

// Index of the first selected item, -1 when nothing is selected.
int TCustomListView::ItemIndex() {
    TListItem* S = Selected();
    return S ? S->Index() : -1;
}

// An index outside 0..Count()-1 clears the selection instead of throwing.
void TCustomListView::SetItemIndex(int Value) {
    SetSelected(Value >= 0 && Value < FItems->Count() ? FItems->Item(Value) : nullptr);
}

// Counts by asking each item, one window message per item while a window exists.
int TCustomListView::SelCount() {
    int N = 0;
    for (int I = 0; I < FItems->Count(); ++I)
        if (FItems->Item(I)->Selected()) ++N;
    return N;
}

// Only items that report themselves selected are changed, so unselected rows get no message.
void TCustomListView::ClearSelection() {
    for (int I = 0; I < FItems->Count(); ++I)
        if (FItems->Item(I)->Selected()) FItems->Item(I)->SetSelected(false);
}

// Selects every item, one message each; with LVS_SINGLESEL the control itself keeps only one.
void TCustomListView::SelectAll() {
    for (int I = 0; I < FItems->Count(); ++I) FItems->Item(I)->SetSelected(true);
}

// Hit-tests client coordinates. The index must be in range and the flags must say the point is on
// the item's icon, label or state icon, so empty space beside a row gives null.
TListItem* TCustomListView::GetItemAt(int X, int Y) {
    if (!HandleAllocated()) return nullptr;
    LVHITTESTINFO H{};
    H.pt = POINT{X, Y};
    int I = static_cast<int>(SendMessageW(FHandle, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&H)));
    return I >= 0 && I < FItems->Count() && (H.flags & LVHT_ONITEM) ? FItems->Item(I) : nullptr;
}

// First copies each item's live selection and focus into its cached flags, because PushItems
// rebuilds every row from those flags. Compare below 0 puts A first; stable_sort keeps equal items
// in their old order. Without a window only the vector is reordered and the window gets the order
// when it is created. The result is true in every case.
bool TCustomListView::CustomSort(const std::function<int(TListItem*, TListItem*)>& Compare) {
    // Selection goes with the items through the window's rebuild.
    for (int I = 0; I < FItems->Count(); ++I) {
        TListItem* It = FItems->Item(I);
        It->FSelected = It->Selected();
        It->FFocused = It->Focused();
    }
    std::stable_sort(FItems->FItems.begin(), FItems->FItems.end(),
                     [&](const std::unique_ptr<TListItem>& A, const std::unique_ptr<TListItem>& B) {
                         return Compare(A.get(), B.get()) < 0;
                     });
    if (HandleAllocated()) PushItems();
    return true;
}

bool TCustomListView::AlphaSort() {
    // A handler in OnCompare decides; R starts at 0, so a handler that leaves it untouched treats
    // the pair as equal. The 0 passed to the handler is the fixed fourth argument. Without a
    // handler, captions are compared with CompareText.
    return CustomSort([this](TListItem* A, TListItem* B) {
        int R = 0;
        if (OnCompare)
            OnCompare(this, A, B, 0, R);
        else
            R = CompareText(A->Caption(), B->Caption());
        return R;
    });
}

// CN_NOTIFY messages are handled here and never passed to the base class; codes not listed below
// are swallowed by the return after the switch.
void TCustomListView::WndProc(TMessage& M) {
    if (M.Msg == CN_NOTIFY) {
        auto* N = reinterpret_cast<NMHDR*>(M.LParam);
        switch (N->code) {
            case LVN_ITEMCHANGED: {
                auto* L = reinterpret_cast<NMLISTVIEW*>(M.LParam);
                // Only state changes for an index inside the item list count. OnChange fires for
                // any state change, OnSelectItem only when the selected bit flips. Example: a
                // change of focus alone gives OnChange but no OnSelectItem.
                if (L->iItem >= 0 && L->iItem < FItems->Count() && (L->uChanged & LVIF_STATE)) {
                    TListItem* It = FItems->Item(L->iItem);
                    if (OnChange) OnChange(this, It, ctState);
                    bool Was = (L->uOldState & LVIS_SELECTED) != 0, Is = (L->uNewState & LVIS_SELECTED) != 0;
                    if (Was != Is && OnSelectItem) OnSelectItem(this, It, Is);
                }
                return;
            }
            case LVN_COLUMNCLICK: {
                auto* L = reinterpret_cast<NMLISTVIEW*>(M.LParam);
                // The clicked column is looked up in the collection only when its index is in
                // range.
                if (OnColumnClick && L->iSubItem >= 0 && L->iSubItem < FColumns->Count())
                    OnColumnClick(this, FColumns->Items(L->iSubItem));
                return;
            }
            case LVN_BEGINDRAG:
                // Drags are started only in automatic mode; in manual mode the notification is
                // consumed and ignored.
                if (DragMode == dmAutomatic) {
                    // The item's picture follows the mouse, held where it was pressed.
                    auto* L = reinterpret_cast<NMLISTVIEW*>(M.LParam);
                    POINT P{};
                    // The control builds an image of the item and reports its upper-left corner in
                    // P, so ptAction minus P is where the mouse went down inside the image.
                    // Example: ptAction (50,30) and P (10,20) give a hotspot of (40,10).
                    auto Image = reinterpret_cast<HIMAGELIST>(
                        SendMessageW(FHandle, LVM_CREATEDRAGIMAGE, static_cast<WPARAM>(L->iItem), reinterpret_cast<LPARAM>(&P)));
                    // The drag image list is created once, with no owner, and reused by later
                    // drags.
                    if (!FDragImage) FDragImage = std::make_unique<TDragImageList>(nullptr);
                    // Any previous drag is ended before SetHandle destroys the list it uses.
                    FDragImage->EndDrag();
                    // Ownership of the new image list passes to FDragImage, which destroys the
                    // previous one.
                    FDragImage->SetHandle(Image);
                    // The control's image is the only one in the list, hence index 0. If creation
                    // failed no drag image is set, and GetDragImages returns null for an empty
                    // list.
                    if (Image) FDragImage->SetDragImage(0, L->ptAction.x - P.x, L->ptAction.y - P.y);
                    BeginDrag(true);
                }
                return;
            case NM_CLICK: Click(); return;
            case NM_DBLCLK: DblClick(); return;
            default: break;
        }
        return;
    }
    // Clicks come as NM_CLICK; the mouse itself drags only through LVN_BEGINDRAG.
    if (M.Msg == WM_LBUTTONDOWN && DragMode == dmAutomatic) {
        TDragMode Saved = DragMode;
        DragMode = dmManual;
        TWinControl::WndProc(M);
        DragMode = Saved;
        return;
    }
    // A button release during a drag ends the drag and is still passed to DefaultHandler so the
    // control sees the release.
    if (M.Msg == WM_LBUTTONUP && Dragging()) {
        EndDrag(true);
        DefaultHandler(M);
        return;
    }
    TWinControl::WndProc(M);
}

// ---- Status bar ---------------------------------------------------------------------------
void TStatusPanel::SetText(const std::string& Value) {
    // Status panel setters store the value and call Changed without an equality check.
    FText = Value;
    Changed();
}
void TStatusPanel::SetWidth(int Value) {
    FWidth = Value;
    Changed();
}

// The base class runs first; a single changed panel refreshes only its text, and a null item, a
// change to the whole collection, rebuilds all parts.
void TStatusPanels::Update(TCollectionItem* Item) {
    TCollectionOf<TStatusPanel>::Update(Item);
    if (Item)
        FOwner->UpdatePanel(Item->Index());
    else
        FOwner->UpdatePanels();
}

TCustomStatusBar::TCustomStatusBar(TComponent* AOwner)
    : TWinControl(AOwner), FPanels(std::make_unique<TStatusPanels>(this)) {
    // Defaults: docked at the bottom, 19 pixels high, button-face colour.
    ControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks};
    FColor = clBtnFace;
    FHeight = 19;
    FWidth = 200;
    FAlign = alBottom;
}

TCustomStatusBar::~TCustomStatusBar() = default;

void TCustomStatusBar::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    // SizeGrip is read only here, so changing it later has no effect on an existing window.
    P.BaseClassName = "msctls_statusbar32";
    // Our own alignment places the bar.
    P.Style |= StyleNoParentAlign | StyleNoResize | (SizeGrip ? SBARS_SIZEGRIP : 0);
}

// Once the window exists, the panel layout and texts are sent to it.
void TCustomStatusBar::CreateWindowHandle(const TCreateParams& P) {
    TWinControl::CreateWindowHandle(P);
    UpdatePanels();
}

// Simple mode shows one text across the bar, FSimpleText; otherwise the parts are laid out from
// the panel widths. SB_SIMPLE is sent on every call, so leaving simple mode restores the parts.
void TCustomStatusBar::UpdatePanels() {
    if (!HandleAllocated()) return;
    SendMessageW(FHandle, SB_SIMPLE, FSimplePanel, 0);
    if (FSimplePanel) {
        std::u16string T = Utf8ToUtf16(FSimpleText);
        SendMessageW(FHandle, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(T.c_str()));
        return;
    }
    // SB_SETPARTS takes the right edge of each part, so widths are summed. Example: widths 100, 50
    // and 80 give edges 100, 150 and -1, the last width being ignored.
    std::vector<int> Edges;
    int X = 0;
    for (int I = 0; I < FPanels->Count(); ++I) {
        X += FPanels->Items(I)->Width();
        // The last panel reaches the end of the bar.
        Edges.push_back(I == FPanels->Count() - 1 ? -1 : X);
    }
    // With no panels a single part spanning the bar is still set.
    if (Edges.empty()) Edges.push_back(-1);
    SendMessageW(FHandle, SB_SETPARTS, Edges.size(), reinterpret_cast<LPARAM>(Edges.data()));
    // Texts go after the parts, since each text addresses a part by index.
    for (int I = 0; I < FPanels->Count(); ++I) UpdatePanel(I);
}

void TCustomStatusBar::UpdatePanel(int Index) {
    // Skipped in simple mode, where part texts are hidden, and for an index outside the panel
    // list.
    if (!HandleAllocated() || FSimplePanel || Index < 0 || Index >= FPanels->Count()) return;
    TStatusPanel* P = FPanels->Items(Index);
    // Tabs in the text align it: one centres, two right-align.
    std::string Text = (P->Alignment == taCenter ? "\t" : P->Alignment == taRightJustify ? "\t\t" : "") + P->Text();
    std::u16string T = Utf8ToUtf16(Text);
    // The low bits carry the part index and the rest the drawing type: pbNone removes the border,
    // pbRaised pops it out, and pbLowered uses the default sunken border. Example: panel 2 raised
    // gives 2 | SBT_POPOUT.
    UINT Flags = static_cast<UINT>(Index) | (P->Bevel == pbNone ? SBT_NOBORDERS : P->Bevel == pbRaised ? SBT_POPOUT : 0) |
                 (P->Style == psOwnerDraw ? SBT_OWNERDRAW : 0);
    SendMessageW(FHandle, SB_SETTEXTW, Flags, reinterpret_cast<LPARAM>(T.c_str()));
}

void TCustomStatusBar::SetSimplePanel(bool Value) {
    // Always re-sends the layout, so the bar switches mode at once when a window exists.
    FSimplePanel = Value;
    UpdatePanels();
}

void TCustomStatusBar::SetSimpleText(const std::string& Value) {
    FSimpleText = Value;
    // Outside simple mode the text is only stored; it is shown when SetSimplePanel(true) runs.
    if (FSimplePanel) UpdatePanels();
}

// ---- Progress bar ----------------------------------------------------------------------------
TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
    // Defaults: 150x16 with the button-face colour.
    FWidth = 150;
    FHeight = 16;
    FColor = clBtnFace;
}

void TProgressBar::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    P.BaseClassName = "msctls_progress32";
    // Smooth and vertical are style bits read only at creation.
    P.Style |= (Smooth ? PBS_SMOOTH : 0) | (Orientation == pbVertical ? PBS_VERTICAL : 0);
}

void TProgressBar::CreateWindowHandle(const TCreateParams& P) {
    TWinControl::CreateWindowHandle(P);
    // The range is sent before the position so the position is not limited by the control's old
    // range; the step comes from Step.
    SendMessageW(FHandle, PBM_SETRANGE32, FMin, FMax);
    SendMessageW(FHandle, PBM_SETSTEP, Step, 0);
    SendMessageW(FHandle, PBM_SETPOS, FPosition, 0);
}

void TProgressBar::SetRange(int AMin, int AMax) {
    FMin = AMin;
    FMax = AMax;
    // The position is clamped into the new range. The upper bound is max(FMin, FMax) so std::clamp
    // never gets a high below its low; with AMax < AMin the position becomes FMin. Example: 0..100
    // with position 150 gives 100; SetRange(10, 5) gives 10.
    FPosition = std::clamp(FPosition, FMin, std::max(FMin, FMax));
    if (HandleAllocated()) {
        SendMessageW(FHandle, PBM_SETRANGE32, FMin, FMax);
        SendMessageW(FHandle, PBM_SETPOS, FPosition, 0);
    }
}

void TProgressBar::SetPosition(int Value) {
    // Same clamp as SetRange. Example: range 0..100, SetPosition(-5) stores 0.
    FPosition = std::clamp(Value, FMin, std::max(FMin, FMax));
    if (HandleAllocated()) SendMessageW(FHandle, PBM_SETPOS, FPosition, 0);
}

// ---- Track bar -----------------------------------------------------------------------------------
TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
    // Defaults: 150x45, a tab stop, button-face colour.
    FWidth = 150;
    FHeight = 45;
    TabStop = true;
    FColor = clBtnFace;
}

void TTrackBar::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    P.BaseClassName = "msctls_trackbar32";
    // tsManual adds no tick style bits. TickMarks other than both or top/left fall to bottom
    // ticks.
    P.Style |= (Orientation == trVertical ? TBS_VERT : TBS_HORZ) |
               (TickStyle == tsNone ? TBS_NOTICKS : TickStyle == tsAuto ? TBS_AUTOTICKS : 0) |
               (TickMarks == tmBoth ? TBS_BOTH : TickMarks == tmTopLeft ? TBS_TOP : TBS_BOTTOM);
}

void TTrackBar::CreateWindowHandle(const TCreateParams& P) {
    TWinControl::CreateWindowHandle(P);
    // The minimum is set without redraw and the position is set last with redraw, so the control
    // draws once with everything applied.
    SendMessageW(FHandle, TBM_SETRANGEMIN, FALSE, FMin);
    SendMessageW(FHandle, TBM_SETRANGEMAX, FALSE, FMax);
    SendMessageW(FHandle, TBM_SETTICFREQ, Frequency, 0);
    SendMessageW(FHandle, TBM_SETLINESIZE, 0, LineSize);
    SendMessageW(FHandle, TBM_SETPAGESIZE, 0, PageSize);
    SendMessageW(FHandle, TBM_SETPOS, TRUE, FPosition);
}

int TTrackBar::Position() {
    // The user can move the thumb, so with a window the position is read back and cached.
    if (HandleAllocated()) FPosition = static_cast<int>(SendMessageW(FHandle, TBM_GETPOS, 0, 0));
    return FPosition;
}

void TTrackBar::SetRange(int AMin, int AMax) {
    FMin = AMin;
    FMax = AMax;
    if (HandleAllocated()) {
        // Only the second message redraws, once both limits are in place.
        SendMessageW(FHandle, TBM_SETRANGEMIN, FALSE, FMin);
        SendMessageW(FHandle, TBM_SETRANGEMAX, TRUE, FMax);
    }
    // Re-clamps the cached position into the new range; if that moves it, SetPosition fires
    // OnChange.
    SetPosition(FPosition);
}

void TTrackBar::SetPosition(int Value) {
    // Clamped like the progress bar, with max(FMin, FMax) as the upper bound.
    Value = std::clamp(Value, FMin, std::max(FMin, FMax));
    // The comparison is against Position(), which reads the window when one exists, so it reflects
    // what is shown. Example: range 0..10 showing 4, SetPosition(15) stores 10 and fires OnChange.
    bool Changed = Value != Position();
    FPosition = Value;
    if (HandleAllocated()) SendMessageW(FHandle, TBM_SETPOS, TRUE, FPosition);
    // OnChange stays quiet during form loading even when the value changes.
    if (Changed && !ComponentState().Contains(csLoading) && OnChange) OnChange(this);
}

void TTrackBar::WndProc(TMessage& M) {
    // Scroll messages from the track bar reread the position and fire OnChange only when it
    // differs from the cached value; they are not passed to the base class.
    if (M.Msg == CN_HSCROLL || M.Msg == CN_VSCROLL) {
        int Old = FPosition;
        FPosition = static_cast<int>(SendMessageW(FHandle, TBM_GETPOS, 0, 0));
        if (FPosition != Old && OnChange) OnChange(this);
        return;
    }
    TWinControl::WndProc(M);
}

// ---- Up-down -------------------------------------------------------------------------------------------
TUpDown::TUpDown(TComponent* AOwner) : TWinControl(AOwner) {
    // Defaults: 17x25 with the button-face colour.
    FWidth = 17;
    FHeight = 25;
    FColor = clBtnFace;
}

void TUpDown::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    P.BaseClassName = "msctls_updown32";
    // Thousands is inverted into UDS_NOTHOUSANDS; all three flags are creation styles.
    P.Style |= (Wrap ? UDS_WRAP : 0) | (ArrowKeys ? UDS_ARROWKEYS : 0) | (Thousands ? 0 : UDS_NOTHOUSANDS);
}

void TUpDown::CreateWindowHandle(const TCreateParams& P) {
    TWinControl::CreateWindowHandle(P);
    // Min, Max and position are sent directly; the acceleration table has one entry that steps by
    // Increment from the start.
    SendMessageW(FHandle, UDM_SETRANGE32, Min, Max);
    SendMessageW(FHandle, UDM_SETPOS32, 0, FPosition);
    UDACCEL A{0, static_cast<UINT>(Increment)};
    SendMessageW(FHandle, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&A));
}

int TUpDown::Position() {
    // Reads the control's position when a window exists, since the arrows change it without this
    // object's setter.
    if (HandleAllocated()) FPosition = static_cast<int>(SendMessageW(FHandle, UDM_GETPOS32, 0, 0));
    return FPosition;
}

void TUpDown::SetPosition(int Value) {
    // Clamped between the smaller and larger of Min and Max, so a reversed range also works.
    // Example: Min 10, Max 0, SetPosition(20) stores 10.
    FPosition = std::clamp(Value, std::min(Min, Max), std::max(Min, Max));
    if (HandleAllocated()) SendMessageW(FHandle, UDM_SETPOS32, 0, FPosition);
    UpdateAssociate();
}

void TUpDown::SetAssociate(TWinControl* Value) {
    // A null value only clears the link; nothing is moved.
    FAssociate = Value;
    if (!Value) return;
    Value->FreeNotification(this);
    // The buttons sit at the side of their edit, as tall as it.
    if (!ComponentState().Contains(csLoading)) {
        // Puts the buttons just right or left of the associate and as tall as it. Example: an edit
        // at Left 40 with Width 100 gives X 140 for udRight and 23 for udLeft with a 17-wide
        // up-down.
        int X = AlignButton == udRight ? Value->Left() + Value->Width() : Value->Left() - Width();
        SetBounds(X, Value->Top(), Width(), Value->Height());
    }
    // The associate shows the position even when it was set before the link.
    UpdateAssociate();
}

void TUpDown::UpdateAssociate() {
    // Writes the position as decimal text; skipped during loading, when Loaded repeats the work.
    if (FAssociate && !ComponentState().Contains(csLoading)) FAssociate->SetText(IntToStr(FPosition));
}

void TUpDown::Loaded() {
    TWinControl::Loaded();
    // During loading SetAssociate skipped positioning and text; calling it again here does both
    // with the final property values.
    if (FAssociate) SetAssociate(FAssociate);
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    // Drops the link when the associated control is destroyed, so UpdateAssociate does not write
    // to a dead object.
    if (Operation == opRemove && AComponent == FAssociate) FAssociate = nullptr;
}

// UDN_DELTAPOS arrives before the change: OnChanging can veto, and a nonzero Result tells the
// control not to change its position.
void TUpDown::WndProc(TMessage& M) {
    if (M.Msg == CN_NOTIFY) {
        auto* N = reinterpret_cast<NMHDR*>(M.LParam);
        if (N->code == UDN_DELTAPOS) {
            auto* U = reinterpret_cast<NMUPDOWN*>(M.LParam);
            bool Allow = true;
            if (OnChanging) OnChanging(this, Allow);
            M.Result = Allow ? 0 : 1;
            if (Allow) {
                // The proposed value is the old position plus the step, wrapped to the other end
                // when Wrap is set. Example: Min 0, Max 10, Wrap on, iPos 10 and iDelta 1 give 11
                // and wrap to 0; without Wrap the clamp gives 10.
                int New = U->iPos + U->iDelta;
                if (Wrap && New > Max) New = Min;
                if (Wrap && New < Min) New = Max;
                FPosition = std::clamp(New, std::min(Min, Max), std::max(Min, Max));
                UpdateAssociate();
                // Direction comes from the sign of the step; a zero step reports btPrev.
                if (OnClick) OnClick(this, U->iDelta > 0 ? btNext : btPrev);
            }
        }
        return;
    }
    // Scroll messages from the up-down are consumed here, because the position is tracked through
    // UDN_DELTAPOS.
    if (M.Msg == CN_VSCROLL || M.Msg == CN_HSCROLL) return;
    TWinControl::WndProc(M);
}

// ---- Page control ----------------------------------------------------------------------------------------
TTabSheet::TTabSheet(TComponent* AOwner) : TCustomControl(AOwner) {
    // A sheet starts hidden and fills its page control; the page control shows the active one.
    ParentBackground = true;
    ControlStyle = {csAcceptsControls, csClickEvents, csDoubleClicks, csCustomPaint};
    FAlign = alClient;
    FColor = clBtnFace;
    FVisible = false;
}

TTabSheet::~TTabSheet() {
    // Unregisters from its page control so that control's page list holds no dangling pointer.
    if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* Value) {
    // Moving to another control first leaves the old one, which clears FPageControl, then
    // reparents; InsertPage sets the back pointer again and may activate the sheet. A null Value
    // only detaches.
    if (Value == FPageControl) return;
    if (FPageControl) FPageControl->RemovePage(this);
    SetParent(Value);
    if (Value) Value->InsertPage(this);
}

void TTabSheet::SetParentComponent(TComponent* Value) {
    // Only a page control is accepted as parent when a form is read; other parent components are
    // ignored.
    if (auto* P = dynamic_cast<TPageControl*>(Value)) SetPageControl(P);
}

int TTabSheet::PageIndex() const {
    // Position in the page control's list, -1 for a sheet that is not in one.
    if (!FPageControl) return -1;
    auto& L = FPageControl->FPages;
    auto It = std::find(L.begin(), L.end(), this);
    return It == L.end() ? -1 : static_cast<int>(It - L.begin());
}

void TTabSheet::TextChanged() {
    // A caption change rebuilds all tabs so the new text shows.
    if (FPageControl) FPageControl->UpdateTabs();
}

TCustomTabControl::TCustomTabControl(TComponent* AOwner) : TWinControl(AOwner) {}

// FTabPosition indexes the position styles in tpTop, tpBottom, tpLeft, tpRight order, and FStyle
// indexes the looks in tsTabs, tsButtons, tsFlatButtons order. TCS_TABS is the zero default, so it
// adds no bits.
DWORD TCustomTabControl::TabStyles() const {
    static constexpr DWORD Position[] = {TCS_TABS, TCS_BOTTOM, TCS_VERTICAL, TCS_VERTICAL | TCS_RIGHT};
    static constexpr DWORD Look[] = {TCS_TABS, TCS_BUTTONS, TCS_BUTTONS | TCS_FLATBUTTONS};
    return Position[FTabPosition] | Look[FStyle];
}

void TCustomTabControl::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    P.BaseClassName = "SysTabControl32";
    P.Style |= TabStyles();
}

void TCustomTabControl::ApplyTabStyles() {
    if (!HandleAllocated()) return;
    // Clears the old position and look bits before adding the new ones; TCS_RIGHT shares its bit
    // with TCS_BOTTOM in the common-control headers, so the mask covers it.
    constexpr DWORD Mask = TCS_BOTTOM | TCS_VERTICAL | TCS_BUTTONS | TCS_FLATBUTTONS;
    DWORD S = static_cast<DWORD>(GetWindowLongW(FHandle, GWL_STYLE));
    SetWindowLongW(FHandle, GWL_STYLE, static_cast<LONG>((S & ~Mask) | TabStyles()));
    // Moving the tabs changes the display area, so children are realigned and the control
    // repainted.
    Realign();
    Invalidate();
}

void TCustomTabControl::SetTabPosition(TTabPosition Value) {
    // Each setter ignores the current value and otherwise restyles the live window without
    // recreating it.
    if (Value == FTabPosition) return;
    FTabPosition = Value;
    ApplyTabStyles();
}

void TCustomTabControl::SetStyle(TTabStyle Value) {
    if (Value == FStyle) return;
    FStyle = Value;
    ApplyTabStyles();
}

TPageControl::TPageControl(TComponent* AOwner) : TCustomTabControl(AOwner) {
    // Defaults: 289x193, a tab stop, accepts child controls.
    ControlStyle = {csAcceptsControls, csDoubleClicks};
    FWidth = 289;
    FHeight = 193;
    TabStop = true;
    FColor = clBtnFace;
}

TPageControl::~TPageControl() {
    // The sheets go with our window part; they must not call back into us.
    for (TTabSheet* P : FPages) P->FPageControl = nullptr;
    FPages.clear();
    // The active page pointer is cleared along with the list, since the sheets are no longer
    // tracked.
    FActivePage = nullptr;
}

void TPageControl::CreateParams(TCreateParams& P) {
    TCustomTabControl::CreateParams(P);
    // WS_CLIPCHILDREN keeps the tab control's painting off the sheets drawn on top of it.
    P.Style |= WS_CLIPCHILDREN;
}

void TPageControl::CreateWindowHandle(const TCreateParams& P) {
    TWinControl::CreateWindowHandle(P);
    // Tabs are built once the window exists; earlier InsertPage calls sent nothing.
    UpdateTabs();
}

// With a window, TCM_ADJUSTRECT with FALSE turns the whole client rectangle into the display area
// under the tabs, and that is used when it is non-empty.
TRect TPageControl::ClientRect() {
    TRect R = TWinControl::ClientRect();
    if (HandleAllocated()) {
        RECT A = R;
        SendMessageW(FHandle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&A));
        if (A.right > A.left && A.bottom > A.top) return TRect(A);
    }
    // Before the window: the usual tab height and border.
    R.left += 4;
    // Example: a 289x193 client area gives (4,24)-(285,189). The clamps below keep a tiny control
    // from getting a rectangle with negative width or height.
    R.top += 24;
    R.right -= 4;
    R.bottom -= 4;
    if (R.right < R.left) R.right = R.left;
    if (R.bottom < R.top) R.bottom = R.top;
    return R;
}

// Appends the sheet and sets its back pointer. The first sheet becomes active at once, except
// during loading, where Loaded chooses.
void TPageControl::InsertPage(TTabSheet* Page) {
    FPages.push_back(Page);
    Page->FPageControl = this;
    UpdateTabs();
    if (!FActivePage && !ComponentState().Contains(csLoading)) SetActivePage(Page);
}

void TPageControl::RemovePage(TTabSheet* Page) {
    // Removes every occurrence of the sheet, so a duplicate entry does not survive.
    FPages.erase(std::remove(FPages.begin(), FPages.end(), Page), FPages.end());
    Page->FPageControl = nullptr;
    if (FActivePage == Page) FActivePage = nullptr;
    // While the control is being destroyed the tabs are not rebuilt and no new page is activated.
    // Otherwise, losing the active page makes the first remaining page active.
    if (!ComponentState().Contains(csDestroying)) {
        UpdateTabs();
        if (!FActivePage && !FPages.empty()) SetActivePage(FPages.front());
    }
}

// Rebuilds every tab from the page list. Sheets with TabVisible off get no tab, so tab numbers can
// differ from page indexes; lParam holds the sheet pointer.
void TPageControl::UpdateTabs() {
    if (!HandleAllocated()) return;
    SendMessageW(FHandle, TCM_DELETEALLITEMS, 0, 0);
    int N = 0;
    for (TTabSheet* P : FPages) {
        if (!P->TabVisible) continue;
        std::u16string T = Utf8ToUtf16(P->Caption());
        TCITEMW It{};
        It.mask = TCIF_TEXT | TCIF_PARAM;
        It.pszText = reinterpret_cast<LPWSTR>(T.data());
        It.lParam = reinterpret_cast<LPARAM>(P);
        SendMessageW(FHandle, TCM_INSERTITEMW, N++, reinterpret_cast<LPARAM>(&It));
    }
    if (FActivePage) {
        // The active page's tab number is the count of visible tabs before it. Example: pages A
        // (shown), B (hidden), C active give tab 1.
        int Tab = 0;
        for (TTabSheet* P : FPages) {
            if (P == FActivePage) break;
            if (P->TabVisible) ++Tab;
        }
        SendMessageW(FHandle, TCM_SETCURSEL, Tab, 0);
    }
    // The tab rows may have changed, which moves the display area.
    Realign();
}

// Index in the page list, not the tab number; -1 with no active page.
int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int Value) {
    // An index outside the page list means no active page, which hides the current one.
    SetActivePage(Value >= 0 && Value < PageCount() ? FPages[Value] : nullptr);
}

void TPageControl::SetActivePage(TTabSheet* Value) {
    // A sheet belonging to another page control is ignored.
    if (Value && Value->FPageControl != this) return;
    // During loading only the choice is recorded; Loaded applies it once all sheets exist.
    if (ComponentState().Contains(csLoading)) {
        FActivePage = Value;
        return;
    }
    // The old page is hidden before the new one is shown and brought to the front; a null Value
    // leaves no page visible. The tab rebuild then moves the selected tab to match.
    if (FActivePage && FActivePage != Value) FActivePage->SetVisible(false);
    FActivePage = Value;
    if (Value) {
        Value->SetVisible(true);
        Value->BringToFront();
    }
    UpdateTabs();
}

void TPageControl::Loaded() {
    TWinControl::Loaded();
    // Picks the page recorded during loading, or the first page if none was set.
    TTabSheet* A = FActivePage ? FActivePage : (FPages.empty() ? nullptr : FPages.front());
    // FActivePage is cleared and every sheet hidden so that SetActivePage shows exactly the chosen
    // page, even when it was already recorded.
    FActivePage = nullptr;
    for (TTabSheet* P : FPages) P->SetVisible(false);
    SetActivePage(A);
}

void TPageControl::WndProc(TMessage& M) {
    if (M.Msg == CN_NOTIFY) {
        auto* N = reinterpret_cast<NMHDR*>(M.LParam);
        // TCN_SELCHANGING comes before the switch: a nonzero Result, set when OnChanging denies
        // it, keeps the current tab.
        if (N->code == TCN_SELCHANGING) {
            bool Allow = true;
            if (OnChanging) OnChanging(this, Allow);
            M.Result = Allow ? 0 : 1;
            return;
        }
        if (N->code == TCN_SELCHANGE) {
            // The selected tab number counts only sheets with visible tabs, so pages are walked
            // skipping hidden ones. OnChange fires after the switch, or even when no page matched.
            int Tab = static_cast<int>(SendMessageW(FHandle, TCM_GETCURSEL, 0, 0));
            int Seen = 0;
            for (TTabSheet* P : FPages) {
                if (!P->TabVisible) continue;
                if (Seen++ == Tab) {
                    SetActivePage(P);
                    break;
                }
            }
            if (OnChange) OnChange(this);
        }
        return;
    }
    TCustomTabControl::WndProc(M);
}

// ---- Class tables ---------------------------------------------------------------------------------------------
TClassInfo& TCustomImageList::StaticClassInfo() {
    // Form-file setters for image lists. Bitmap goes through ReadBitmapData with the reader's file
    // name and line, so bitmap errors point into the form file.
    static TClassInfo CI("TCustomImageList", &TComponent::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        using S = TTypedSetter<TCustomImageList>;
        C.Define<TCustomImageList>("Width", S([](TCustomImageList& O, const TFormValue& V, TFormReader& R) {
                                       O.SetWidth(static_cast<int>(R.Int(V)));
                                   }));
        C.Define<TCustomImageList>("Height", S([](TCustomImageList& O, const TFormValue& V, TFormReader& R) {
                                       O.SetHeight(static_cast<int>(R.Int(V)));
                                   }));
        C.Define<TCustomImageList>("Masked", S([](TCustomImageList& O, const TFormValue& V, TFormReader& R) {
                                       O.Masked = R.Bool(V);
                                   }));
        C.Define<TCustomImageList>("AllocBy", S([](TCustomImageList& O, const TFormValue& V, TFormReader& R) {
                                       O.AllocBy = static_cast<int>(R.Int(V));
                                   }));
        C.Define<TCustomImageList>("BkColor", S([](TCustomImageList& O, const TFormValue& V, TFormReader& R) {
                                       O.BkColor = ControlProps::ReadColor(R, V);
                                   }));
        C.Define<TCustomImageList>("Bitmap", S([](TCustomImageList& O, const TFormValue& V, TFormReader& R) {
                                       O.ReadBitmapData(R.Binary(V), R.FileName(), R.Line());
                                   }));
        C.Define<TCustomImageList>("DrawingStyle", S([](TCustomImageList& O, const TFormValue& V, TFormReader& R) {
                                       O.DrawingStyle = R.Enum<TDrawingStyle>(
                                           V, {"dsFocus", "dsSelected", "dsNormal", "dsTransparent"});
                                   }));
    });
    return CI;
}

TClassInfo& TDragImageList::StaticClassInfo() {
    // Drag image lists can be created from forms and take every image-list property through the
    // parent table.
    static TClassInfo CI("TDragImageList", &TCustomImageList::StaticClassInfo(), CreateComponentOf<TDragImageList>);
    return CI;
}

TClassInfo& TImageList::StaticClassInfo() {
    static TClassInfo CI("TImageList", &TDragImageList::StaticClassInfo(), CreateComponentOf<TImageList>);
    return CI;
}

TClassInfo& TCustomListView::StaticClassInfo() {
    static TClassInfo CI("TCustomListView", &TWinControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        using S = TTypedSetter<TCustomListView>;
        // Columns must be a collection; anything else is reported with the property path.
        C.Define<TCustomListView>("Columns", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      if (V.kind != TFormValue::vaCollection) R.Error(R.PropertyPath() + ": a collection is expected");
                                      // The column table is a function-local static, built the
                                      // first time a Columns property is read and reused after
                                      // that.
                                      static TClassInfo ColumnInfo("TListColumn", /*Parent=*/nullptr, /*Create=*/nullptr, [](TClassInfo& CC) {
                                          using CS = TTypedSetter<TListColumn>;
                                          CC.Define<TListColumn>("Caption", CS([](TListColumn& X, const TFormValue& V, TFormReader& R) {
                                                                     X.SetCaption(R.String(V));
                                                                 }));
                                          CC.Define<TListColumn>("Width", CS([](TListColumn& X, const TFormValue& V, TFormReader& R) {
                                                                     X.SetWidth(static_cast<int>(R.Int(V)));
                                                                 }));
                                          CC.Define<TListColumn>("Alignment", CS([](TListColumn& X, const TFormValue& V, TFormReader& R) {
                                                                     X.SetAlignment(R.Enum<TAlignment>(V, {"taLeftJustify", "taRightJustify", "taCenter"}));
                                                                 }));
                                          CC.Define<TListColumn>("AutoSize", CS([](TListColumn& X, const TFormValue& V, TFormReader& R) {
                                                                     X.AutoSize = R.Bool(V);
                                                                 }));
                                          CC.Define<TListColumn>("ImageIndex", CS([](TListColumn& X, const TFormValue& V, TFormReader& R) {
                                                                     X.ImageIndex = static_cast<int>(R.Int(V));
                                                                 }));
                                          CC.Define<TListColumn>("MinWidth", CS([](TListColumn& X, const TFormValue& V, TFormReader& R) {
                                                                     X.MinWidth = static_cast<int>(R.Int(V));
                                                                 }));
                                          CC.Define<TListColumn>("MaxWidth", CS([](TListColumn& X, const TFormValue& V, TFormReader& R) {
                                                                     X.MaxWidth = static_cast<int>(R.Int(V));
                                                                 }));
                                      });
                                      // Existing columns are removed, so the form's list replaces
                                      // them; each item then becomes a new column whose properties
                                      // are set with this property's path for error messages.
                                      O.Columns().Clear();
                                      std::string Path = R.PropertyPath();
                                      for (const auto& Item : V.Items)
                                          R.SetProperties(*O.Columns().Add(), ColumnInfo, Item, Path);
                                  }));
        C.Define<TCustomListView>("ViewStyle", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      O.SetViewStyle(R.Enum<TViewStyle>(V, {"vsIcon", "vsSmallIcon", "vsList", "vsReport"}));
                                  }));
        C.Define<TCustomListView>("MultiSelect", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      O.SetMultiSelect(R.Bool(V));
                                  }));
        C.Define<TCustomListView>("RowSelect", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      O.SetRowSelect(R.Bool(V));
                                  }));
        C.Define<TCustomListView>("ReadOnly", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      O.ReadOnly = R.Bool(V);
                                  }));
        C.Define<TCustomListView>("HideSelection", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      O.HideSelection = R.Bool(V);
                                  }));
        C.Define<TCustomListView>("ShowColumnHeaders", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      O.ShowColumnHeaders = R.Bool(V);
                                  }));
        C.Define<TCustomListView>("GridLines", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      O.GridLines = R.Bool(V);
                                  }));
        C.Define<TCustomListView>("SmallImages", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      // The reader resolves the named component and passes it to
                                      // the callback; dynamic_cast yields null for a component
                                      // that is not an image list, which clears the slot.
                                      R.Reference(V, [&O](TComponent* X) { O.SetSmallImages(dynamic_cast<TCustomImageList*>(X)); });
                                  }));
        C.Define<TCustomListView>("LargeImages", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      R.Reference(V, [&O](TComponent* X) { O.SetLargeImages(dynamic_cast<TCustomImageList*>(X)); });
                                  }));
        C.Define<TCustomListView>("OnChange", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      O.OnChange = R.Method<TLVChangeEvent>(V);
                                  }));
        C.Define<TCustomListView>("OnSelectItem", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      O.OnSelectItem = R.Method<TLVSelectItemEvent>(V);
                                  }));
        C.Define<TCustomListView>("OnColumnClick", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      O.OnColumnClick = R.Method<TLVColumnClickEvent>(V);
                                  }));
        C.Define<TCustomListView>("OnCompare", S([](TCustomListView& O, const TFormValue& V, TFormReader& R) {
                                      O.OnCompare = R.Method<TLVCompareEvent>(V);
                                  }));
        // These names are accepted and discarded, so forms that contain them still load.
        for (const char* Ignored : {"ColumnClick", "IconOptions.AutoArrange"})
            C.Define(Ignored, [](TPersistent&, const TFormValue&, TFormReader&) {});
    });
    return CI;
}

TClassInfo& TListView::StaticClassInfo() {
    static TClassInfo CI("TListView", &TCustomListView::StaticClassInfo(), CreateComponentOf<TListView>);
    return CI;
}

TClassInfo& TCustomStatusBar::StaticClassInfo() {
    static TClassInfo CI("TCustomStatusBar", &TWinControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        // SimpleText is published with a getter and setter as well as defined for reading.
        C.PublishString<TCustomStatusBar>("SimpleText", [](TCustomStatusBar& O) { return O.SimpleText(); },
                                          [](TCustomStatusBar& O, const std::string& V) { O.SetSimpleText(V); });
        using S = TTypedSetter<TCustomStatusBar>;
        // Panels follows the same pattern as Columns: a collection is required, the panel table is
        // built once, and the form's panels replace the existing ones.
        C.Define<TCustomStatusBar>("Panels", S([](TCustomStatusBar& O, const TFormValue& V, TFormReader& R) {
                                       if (V.kind != TFormValue::vaCollection) R.Error(R.PropertyPath() + ": a collection is expected");
                                       static TClassInfo PanelInfo("TStatusPanel", /*Parent=*/nullptr, /*Create=*/nullptr, [](TClassInfo& PC) {
                                           using PS = TTypedSetter<TStatusPanel>;
                                           PC.Define<TStatusPanel>("Text", PS([](TStatusPanel& X, const TFormValue& V, TFormReader& R) {
                                                                       X.SetText(R.String(V));
                                                                   }));
                                           PC.Define<TStatusPanel>("Width", PS([](TStatusPanel& X, const TFormValue& V, TFormReader& R) {
                                                                       X.SetWidth(static_cast<int>(R.Int(V)));
                                                                   }));
                                           PC.Define<TStatusPanel>("Alignment", PS([](TStatusPanel& X, const TFormValue& V, TFormReader& R) {
                                                                       X.Alignment = R.Enum<TAlignment>(V, {"taLeftJustify", "taRightJustify", "taCenter"});
                                                                   }));
                                           PC.Define<TStatusPanel>("Bevel", PS([](TStatusPanel& X, const TFormValue& V, TFormReader& R) {
                                                                       X.Bevel = R.Enum<TStatusPanelBevel>(V, {"pbNone", "pbLowered", "pbRaised"});
                                                                   }));
                                           PC.Define<TStatusPanel>("Style", PS([](TStatusPanel& X, const TFormValue& V, TFormReader& R) {
                                                                       X.Style = R.Enum<TStatusPanelStyle>(V, {"psText", "psOwnerDraw"});
                                                                   }));
                                       });
                                       O.Panels().Clear();
                                       std::string Path = R.PropertyPath();
                                       for (const auto& Item : V.Items) R.SetProperties(*O.Panels().Add(), PanelInfo, Item, Path);
                                   }));
        C.Define<TCustomStatusBar>("SimplePanel", S([](TCustomStatusBar& O, const TFormValue& V, TFormReader& R) {
                                       O.SetSimplePanel(R.Bool(V));
                                   }));
        C.Define<TCustomStatusBar>("SimpleText", S([](TCustomStatusBar& O, const TFormValue& V, TFormReader& R) {
                                       O.SetSimpleText(R.String(V));
                                   }));
        C.Define<TCustomStatusBar>("SizeGrip", S([](TCustomStatusBar& O, const TFormValue& V, TFormReader& R) {
                                       O.SizeGrip = R.Bool(V);
                                   }));
    });
    return CI;
}

TClassInfo& TStatusBar::StaticClassInfo() {
    static TClassInfo CI("TStatusBar", &TCustomStatusBar::StaticClassInfo(), CreateComponentOf<TStatusBar>);
    return CI;
}

TClassInfo& TProgressBar::StaticClassInfo() {
    static TClassInfo CI("TProgressBar", &TWinControl::StaticClassInfo(), CreateComponentOf<TProgressBar>, [](TClassInfo& C) {
        using S = TTypedSetter<TProgressBar>;
        // Min and Max go through their setters, as does Position, which is clamped to the range
        // read so far.
        C.Define<TProgressBar>("Min", S([](TProgressBar& O, const TFormValue& V, TFormReader& R) { O.SetMin(int(R.Int(V))); }));
        C.Define<TProgressBar>("Max", S([](TProgressBar& O, const TFormValue& V, TFormReader& R) { O.SetMax(int(R.Int(V))); }));
        C.Define<TProgressBar>("Position", S([](TProgressBar& O, const TFormValue& V, TFormReader& R) { O.SetPosition(int(R.Int(V))); }));
        C.Define<TProgressBar>("Step", S([](TProgressBar& O, const TFormValue& V, TFormReader& R) { O.Step = int(R.Int(V)); }));
        C.Define<TProgressBar>("Smooth", S([](TProgressBar& O, const TFormValue& V, TFormReader& R) { O.Smooth = R.Bool(V); }));
        C.Define<TProgressBar>("Orientation", S([](TProgressBar& O, const TFormValue& V, TFormReader& R) {
                                   O.Orientation = R.Enum<TProgressBarOrientation>(V, {"pbHorizontal", "pbVertical"});
                               }));
    });
    return CI;
}

TClassInfo& TTrackBar::StaticClassInfo() {
    static TClassInfo CI("TTrackBar", &TWinControl::StaticClassInfo(), CreateComponentOf<TTrackBar>, [](TClassInfo& C) {
        using S = TTypedSetter<TTrackBar>;
        // The track bar's range and position go through setters; the other values are stored and
        // applied when the window is created.
        C.Define<TTrackBar>("Min", S([](TTrackBar& O, const TFormValue& V, TFormReader& R) { O.SetMin(int(R.Int(V))); }));
        C.Define<TTrackBar>("Max", S([](TTrackBar& O, const TFormValue& V, TFormReader& R) { O.SetMax(int(R.Int(V))); }));
        C.Define<TTrackBar>("Position", S([](TTrackBar& O, const TFormValue& V, TFormReader& R) { O.SetPosition(int(R.Int(V))); }));
        C.Define<TTrackBar>("Frequency", S([](TTrackBar& O, const TFormValue& V, TFormReader& R) { O.Frequency = int(R.Int(V)); }));
        C.Define<TTrackBar>("LineSize", S([](TTrackBar& O, const TFormValue& V, TFormReader& R) { O.LineSize = int(R.Int(V)); }));
        C.Define<TTrackBar>("PageSize", S([](TTrackBar& O, const TFormValue& V, TFormReader& R) { O.PageSize = int(R.Int(V)); }));
        C.Define<TTrackBar>("Orientation", S([](TTrackBar& O, const TFormValue& V, TFormReader& R) {
                                O.Orientation = R.Enum<TTrackBarOrientation>(V, {"trHorizontal", "trVertical"});
                            }));
        C.Define<TTrackBar>("TickStyle", S([](TTrackBar& O, const TFormValue& V, TFormReader& R) {
                                O.TickStyle = R.Enum<TTickStyle>(V, {"tsNone", "tsAuto", "tsManual"});
                            }));
        C.Define<TTrackBar>("TickMarks", S([](TTrackBar& O, const TFormValue& V, TFormReader& R) {
                                O.TickMarks = R.Enum<TTickMark>(V, {"tmBottomRight", "tmTopLeft", "tmBoth"});
                            }));
        C.Define<TTrackBar>("OnChange", S([](TTrackBar& O, const TFormValue& V, TFormReader& R) {
                                O.OnChange = R.Method<TNotifyEvent>(V);
                            }));
    });
    return CI;
}

TClassInfo& TUpDown::StaticClassInfo() {
    static TClassInfo CI("TUpDown", &TWinControl::StaticClassInfo(), CreateComponentOf<TUpDown>, [](TClassInfo& C) {
        using S = TTypedSetter<TUpDown>;
        // Min and Max are stored directly, while Position is clamped by SetPosition, so it is
        // limited only by the Min and Max values read before it.
        C.Define<TUpDown>("Min", S([](TUpDown& O, const TFormValue& V, TFormReader& R) { O.Min = int(R.Int(V)); }));
        C.Define<TUpDown>("Max", S([](TUpDown& O, const TFormValue& V, TFormReader& R) { O.Max = int(R.Int(V)); }));
        C.Define<TUpDown>("Position", S([](TUpDown& O, const TFormValue& V, TFormReader& R) { O.SetPosition(int(R.Int(V))); }));
        C.Define<TUpDown>("Increment", S([](TUpDown& O, const TFormValue& V, TFormReader& R) { O.Increment = int(R.Int(V)); }));
        C.Define<TUpDown>("Wrap", S([](TUpDown& O, const TFormValue& V, TFormReader& R) { O.Wrap = R.Bool(V); }));
        C.Define<TUpDown>("ArrowKeys", S([](TUpDown& O, const TFormValue& V, TFormReader& R) { O.ArrowKeys = R.Bool(V); }));
        C.Define<TUpDown>("Thousands", S([](TUpDown& O, const TFormValue& V, TFormReader& R) { O.Thousands = R.Bool(V); }));
        C.Define<TUpDown>("AlignButton", S([](TUpDown& O, const TFormValue& V, TFormReader& R) {
                              O.AlignButton = R.Enum<TUDAlignButton>(V, {"udLeft", "udRight"});
                          }));
        C.Define<TUpDown>("Associate", S([](TUpDown& O, const TFormValue& V, TFormReader& R) {
                              // Linking goes through SetAssociate, which during loading defers
                              // positioning and text to Loaded.
                              R.Reference(V, [&O](TComponent* X) { O.SetAssociate(dynamic_cast<TWinControl*>(X)); });
                          }));
        C.Define<TUpDown>("OnClick", S([](TUpDown& O, const TFormValue& V, TFormReader& R) {
                              O.OnClick = R.Method<TUDClickEvent>(V);
                          }));
        C.Define<TUpDown>("OnChanging", S([](TUpDown& O, const TFormValue& V, TFormReader& R) {
                              O.OnChanging = R.Method<TUDChangingEvent>(V);
                          }));
    });
    return CI;
}

TClassInfo& TTabSheet::StaticClassInfo() {
    static TClassInfo CI("TTabSheet", &TCustomControl::StaticClassInfo(), CreateComponentOf<TTabSheet>, [](TClassInfo& C) {
        using S = TTypedSetter<TTabSheet>;
        PublishCaption(C);
        PublishParentBackground(C);
        // ImageIndex is published read-only and separately defined so forms can set it.
        C.PublishInteger<TTabSheet>("ImageIndex", [](TTabSheet& O) -> int64_t { return O.ImageIndex; });
        C.Define<TTabSheet>("TabVisible", S([](TTabSheet& O, const TFormValue& V, TFormReader& R) { O.TabVisible = R.Bool(V); }));
        C.Define<TTabSheet>("ImageIndex", S([](TTabSheet& O, const TFormValue& V, TFormReader& R) { O.ImageIndex = int(R.Int(V)); }));
        // PageIndex is accepted and ignored; page order comes from the order in which sheets are
        // inserted.
        C.Define<TTabSheet>("PageIndex", S([](TTabSheet&, const TFormValue&, TFormReader&) {}));
    });
    return CI;
}

TClassInfo& TCustomTabControl::StaticClassInfo() {
    static TClassInfo CI("TCustomTabControl", &TWinControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        using S = TTypedSetter<TCustomTabControl>;
        // TabPosition is published with a getter and setter as well as defined for reading; both
        // routes use SetTabPosition.
        C.PublishEnum<TCustomTabControl>("TabPosition", {"tpTop", "tpBottom", "tpLeft", "tpRight"},
                                         [](TCustomTabControl& O) -> int64_t { return O.TabPosition(); },
                                         [](TCustomTabControl& O, int64_t V) { O.SetTabPosition(static_cast<TTabPosition>(V)); });
        C.Define<TCustomTabControl>("TabPosition", S([](TCustomTabControl& O, const TFormValue& V, TFormReader& R) {
                                        O.SetTabPosition(R.Enum<TTabPosition>(V, {"tpTop", "tpBottom", "tpLeft", "tpRight"}));
                                    }));
        C.Define<TCustomTabControl>("Style", S([](TCustomTabControl& O, const TFormValue& V, TFormReader& R) {
                                        O.SetStyle(R.Enum<TTabStyle>(V, {"tsTabs", "tsButtons", "tsFlatButtons"}));
                                    }));
    });
    return CI;
}

TClassInfo& TPageControl::StaticClassInfo() {
    static TClassInfo CI("TPageControl", &TCustomTabControl::StaticClassInfo(), CreateComponentOf<TPageControl>, [](TClassInfo& C) {
        using S = TTypedSetter<TPageControl>;
        C.Define<TPageControl>("ActivePage", S([](TPageControl& O, const TFormValue& V, TFormReader& R) {
                                   // During loading SetActivePage only records the sheet, and a
                                   // sheet not already in this page control is ignored.
                                   R.Reference(V, [&O](TComponent* X) { O.SetActivePage(dynamic_cast<TTabSheet*>(X)); });
                               }));
        C.Define<TPageControl>("OnChange", S([](TPageControl& O, const TFormValue& V, TFormReader& R) {
                                   O.OnChange = R.Method<TNotifyEvent>(V);
                               }));
        C.Define<TPageControl>("OnChanging", S([](TPageControl& O, const TFormValue& V, TFormReader& R) {
                                   // OnChanging receives a bool by reference that the handler
                                   // clears to veto the tab switch.
                                   O.OnChanging = R.Method<std::function<void(TObject*, bool&)>>(V);
                               }));
    });
    return CI;
}

void RegisterComCtrlsClasses() {
    // Registers the concrete classes, each with a create function, so forms can name them.
    RegisterClasses({&TImageList::StaticClassInfo(), &TListView::StaticClassInfo(), &TStatusBar::StaticClassInfo(),
                     &TProgressBar::StaticClassInfo(), &TTrackBar::StaticClassInfo(), &TUpDown::StaticClassInfo(),
                     &TTabSheet::StaticClassInfo(), &TPageControl::StaticClassInfo()});
}

// List views get their own action link type.
std::unique_ptr<TControlActionLink> TCustomListView::CreateActionLink() { return std::make_unique<TListViewActionLink>(this); }
