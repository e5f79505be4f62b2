/*
 * Implements the standard controls: a drawn label, push, check and radio buttons, single-line and
 * multi-line edits, a combo box, a list box and a group box, along with their class tables for
 * form files. Each windowed control keeps its state in fields and copies that state into its
 * window when the window is made. While a window exists, the setters also send it the matching
 * message. The window's notifications come back as CN_COMMAND to each control's WndProc, which
 * updates the fields and raises the events. Combo and list boxes share TControlItems, a string
 * list that mirrors each edit into the window, and a memo's lines are read and written through its
 * whole text.
 */
#include "platform/classlib/stdctrls.h"

#include <algorithm>

#include "platform/classlib/formload.h"
#include "platform/classlib/forms.h"
#include "platform/commctl/commctrl.h"
#include "platform/rtl/utf_conversion.h"

namespace {

// Lines of a memo: every access goes through the memo's text.
class TMemoStrings : public TStrings {
public:
    explicit TMemoStrings(TCustomMemo* Memo) : FMemo(Memo) {}
    // Each call splits the memo's whole text again, so the count always follows the current text,
    // whether the window or SetText changed it.
    int Count() const override { return static_cast<int>(Split().size()); }
    std::string Get(int Index) const override {
        auto L = Split();
        if (Index < 0 || Index >= static_cast<int>(L.size()))
            throw EStringListError("List index out of bounds (" + IntToStr(Index) + ")");
        return L[Index];
    }
    void Put(int Index, const std::string& S) override {
        auto L = Split();
        if (Index < 0 || Index >= static_cast<int>(L.size()))
            throw EStringListError("List index out of bounds (" + IntToStr(Index) + ")");
        L[Index] = S;
        Join(L);
    }
    // Lines carry no objects: reads give nullptr and writes are dropped.
    TObject* GetObject(int) const override { return nullptr; }
    void PutObject(int, TObject*) override {}
    // Index may equal the line count, which appends a line; a larger index throws.
    void Insert(int Index, const std::string& S) override {
        auto L = Split();
        if (Index < 0 || Index > static_cast<int>(L.size()))
            throw EStringListError("List index out of bounds (" + IntToStr(Index) + ")");
        L.insert(L.begin() + Index, S);
        Join(L);
    }
    void Delete(int Index) override {
        auto L = Split();
        if (Index < 0 || Index >= static_cast<int>(L.size()))
            throw EStringListError("List index out of bounds (" + IntToStr(Index) + ")");
        L.erase(L.begin() + Index);
        Join(L);
    }
    // An empty text splits to no lines, so this leaves Count at 0.
    void Clear() override { FMemo->SetText(""); }

private:
    // CR, LF and CRLF each end one line. "a\rb\nc" gives a, b, c; "a\n\n" gives a and one empty
    // line; an empty text gives no lines.
    std::vector<std::string> Split() const {
        std::vector<std::string> L;
        std::string T = FMemo->Text();
        if (T.empty()) return L;
        size_t Start = 0;
        for (size_t I = 0; I < T.size(); ++I) {
            if (T[I] == '\r' || T[I] == '\n') {
                L.push_back(T.substr(Start, I - Start));
                // A CR followed by LF is one break. The LF is skipped so that it does not end a
                // further, empty line.
                if (T[I] == '\r' && I + 1 < T.size() && T[I + 1] == '\n') ++I;
                Start = I + 1;
            }
        }
        // A text ending in a line break has no empty last line.
        if (Start < T.size()) L.push_back(T.substr(Start));
        return L;
    }
    // Every line, the last one included, is followed by CRLF; an empty list gives an empty text.
    void Join(const std::vector<std::string>& L) {
        std::string T;
        for (const auto& S : L) T += S + "\r\n";
        FMemo->SetText(T);
    }
    TCustomMemo* FMemo;
};

// The library's windows are Unicode windows: shared-number string messages
// carry UTF-16.
LRESULT SendText(HWND W, UINT Msg, WPARAM WP, const std::string& S) {
    // T stays alive until SendMessageW returns, and the window reads the pointer during that call.
    std::u16string T = Utf8ToUtf16(S);
    return SendMessageW(W, Msg, WP, reinterpret_cast<LPARAM>(T.c_str()));
}
}  // namespace

// ---- TCustomLabel ------------------------------------------------------------------
TCustomLabel::TCustomLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    // A label starts 65 by 17 and takes its parent's colour.
    ControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable};
    FWidth = 65;
    FHeight = 17;
    FParentColor = true;
}

// The DrawText flags follow the properties: tabs are expanded, words break when wrapping, & is
// drawn literally when ShowAccelChar is off, and the alignment is added. Left alignment needs no
// flag.
UINT TCustomLabel::DrawFlags() const {
    UINT F = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0);
    if (!ShowAccelChar) F |= DT_NOPREFIX;
    if (Alignment == taRightJustify) F |= DT_RIGHT;
    if (Alignment == taCenter) F |= DT_CENTER;
    return F;
}

// This setter and SetWordWrap below re-measure at once. AdjustBounds does nothing unless AutoSize
// is on.
void TCustomLabel::SetAutoSize(bool Value) {
    FAutoSize = Value;
    AdjustBounds();
}

void TCustomLabel::SetWordWrap(bool Value) {
    FWordWrap = Value;
    AdjustBounds();
}

// A new font changes the size of the text, so the bounds follow it.
void TCustomLabel::FontChanged() {
    TGraphicControl::FontChanged();
    AdjustBounds();
}

// Measuring is skipped while the form loads; this runs it once, after all properties are read.
void TCustomLabel::Loaded() {
    TGraphicControl::Loaded();
    AdjustBounds();
}

void TCustomLabel::AdjustBounds() {
    if (!FAutoSize || ComponentState().Contains(csLoading)) return;
    // The text is measured on a screen DC with the label's font selected, and the old font is put
    // back before the DC is released.
    HDC DC = GetDC(nullptr);
    HGDIOBJ Old = SelectObject(DC, Font().Handle());
    // When wrapping, the current width is the limit and DT_CALCRECT sets only the height.
    // Otherwise the width starts at 0 and grows to fit the text.
    RECT R{0, 0, FWordWrap ? FWidth : 0, 0};
    DoDrawText(DC, R, DrawFlags() | DT_CALCRECT);
    SelectObject(DC, Old);
    ReleaseDC(/*hWnd=*/nullptr, DC);
    int X = FLeft;
    // A right-justified label keeps its right edge: left 10, width 100 and text 60 wide give a new
    // left of 50.
    if (Alignment == taRightJustify) X = FLeft + FWidth - R.right;
    SetBounds(X, FTop, FWordWrap ? FWidth : R.right, R.bottom);
}

void TCustomLabel::Paint() {
    TCanvas& C = Canvas();
    TRect R(0, 0, Width(), Height());
    // A transparent label leaves whatever was painted beneath it.
    if (!Transparent) {
        C.Brush().SetColor(Color());
        C.Brush().SetStyle(bsSolid);
        C.FillRect(R);
    }
    HDC DC = C.Handle();
    // The text has no background of its own, so the fill above, or what lies beneath, shows around
    // the letters.
    SetBkMode(DC, TRANSPARENT);
    HGDIOBJ Old = SelectObject(DC, Font().Handle());
    UINT Flags = DrawFlags();
    // For centre or bottom layout the text is measured first and then moved down. A height of 40
    // and text 16 high give an offset of 12 when centred and 24 at the bottom.
    if (Layout != tlTop) {
        RECT Calc = R;
        DoDrawText(DC, Calc, Flags | DT_CALCRECT);
        int Off = Layout == tlBottom ? Height() - Calc.bottom : (Height() - Calc.bottom) / 2;
        R.top += Off;
    }
    RECT Rect = R;
    DoDrawText(DC, Rect, Flags);
    SelectObject(DC, Old);
}

void TCustomLabel::DoDrawText(HDC DC, RECT& R, UINT Flags) {
    // Measuring uses the caption alone; no colours are set for it.
    if (Flags & DT_CALCRECT) {
        // An empty caption measures a blank, so the label keeps a line's height.
        const std::string T = FText.empty() ? std::string(" ") : FText;
        DrawTextA(DC, T.c_str(), -1, &R, Flags);
        return;
    }
    // A disabled label is drawn twice: first in the highlight colour one pixel down and to the
    // right, then in the shadow colour in its own place.
    if (!Enabled()) {
        SetTextColor(DC, ColorToCOLORREF(clBtnHighlight));
        RECT Shadow{R.left + 1, R.top + 1, R.right + 1, R.bottom + 1};
        DrawTextA(DC, FText.c_str(), -1, &Shadow, Flags);
        SetTextColor(DC, ColorToCOLORREF(clBtnShadow));
    } else {
        SetTextColor(DC, ColorToCOLORREF(Font().Color()));
    }
    DrawTextA(DC, FText.c_str(), -1, &R, Flags);
}

// ---- Buttons -----------------------------------------------------------------------
TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner) {
    // Button controls are tab stops on the button-face colour.
    ControlStyle = {csSetCaption, csDoubleClicks};
    TabStop = true;
    FColor = clBtnFace;
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
    FWidth = 75;
    FHeight = 25;
}

void TButton::CreateParams(TCreateParams& P) {
    TButtonControl::CreateParams(P);
    P.BaseClassName = "Button";
    // The Default flag picks the push-button style the window is made with; SetDefault changes it
    // on a live window.
    P.Style |= FDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool Value) {
    FDefault = Value;
    // BM_SETSTYLE with TRUE redraws the button in its new style. Without a window the flag waits
    // for CreateParams.
    if (HandleAllocated()) SendMessageA(FHandle, BM_SETSTYLE, Value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click() {
    // A button with a modal result gives that result to its form's ModalResult before the base
    // Click runs.
    if (ModalResult != mrNone)
        if (TCustomForm* F = GetParentForm(this)) F->ModalResult = ModalResult;
    TButtonControl::Click();
}

void TButton::WndProc(TMessage& M) {
    // BN_CLICKED reflected to the button runs Click. Every reflected command stops here and is not
    // passed on to the base.
    if (M.Msg == CN_COMMAND) {
        if (HIWORD(M.WParam) == BN_CLICKED) Click();
        return;
    }
    TButtonControl::WndProc(M);
}

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TButtonControl(AOwner) {
    FWidth = 97;
    FHeight = 17;
}

void TCustomCheckBox::CreateParams(TCreateParams& P) {
    TButtonControl::CreateParams(P);
    P.BaseClassName = "Button";
    // BS_3STATE does not toggle its own mark, so Toggle chooses the next state and sends it. Left
    // alignment puts the text to the left of the box.
    P.Style |= BS_3STATE | (Alignment == taLeftJustify ? BS_LEFTTEXT : 0);
}

void TCustomCheckBox::CreateWindowHandle(const TCreateParams& P) {
    TButtonControl::CreateWindowHandle(P);
    // The state set before the window existed is copied in once the window is made.
    SendMessageA(FHandle, BM_SETCHECK, static_cast<WPARAM>(FState), 0);
}

void TCustomCheckBox::SetState(TCheckBoxState Value) {
    // Setting the state it already has does nothing and raises no click.
    if (Value == FState) return;
    FState = Value;
    if (HandleAllocated()) SendMessageA(FHandle, BM_SETCHECK, static_cast<WPARAM>(FState), 0);
    // Every change of the state is a click, as for the user's.
    if (!ComponentState().Contains(csLoading)) Click();
}

void TCustomCheckBox::Toggle() {
    // One click moves the state as follows: unchecked goes to grayed when AllowGrayed is on and to
    // checked otherwise, checked goes to unchecked, and grayed goes to checked.
    switch (FState) {
        case cbUnchecked: SetState(AllowGrayed ? cbGrayed : cbChecked); break;
        case cbChecked: SetState(cbUnchecked); break;
        case cbGrayed: SetState(cbChecked); break;
    }
}

void TCustomCheckBox::WndProc(TMessage& M) {
    if (M.Msg == CN_COMMAND) {
        // The user's click arrives as BN_CLICKED and moves the state through Toggle, which raises
        // Click through SetState.
        if (HIWORD(M.WParam) == BN_CLICKED) Toggle();
        return;
    }
    TButtonControl::WndProc(M);
}

TRadioButton::TRadioButton(TComponent* AOwner) : TButtonControl(AOwner) {
    FWidth = 113;
    FHeight = 17;
}

void TRadioButton::CreateParams(TCreateParams& P) {
    TButtonControl::CreateParams(P);
    P.BaseClassName = "Button";
    // BS_RADIOBUTTON does not set its own mark; SetChecked sets it and clears the siblings.
    P.Style |= BS_RADIOBUTTON | (Alignment == taLeftJustify ? BS_LEFTTEXT : 0);
}

void TRadioButton::CreateWindowHandle(const TCreateParams& P) {
    TButtonControl::CreateWindowHandle(P);
    // The Checked value set before the window existed is copied in once the window is made.
    SendMessageA(FHandle, BM_SETCHECK, FChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool Value) {
    if (Value == FChecked) return;
    FChecked = Value;
    // TabStop follows Checked, so only the checked button of a parent is a tab stop.
    TabStop = Value;
    if (HandleAllocated()) SendMessageA(FHandle, BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED, 0);
    // Unchecking stops here: it neither clears the other buttons nor raises a click.
    if (!Value) return;
    // Every other radio button with the same parent is unchecked. Their SetChecked(false) returns
    // at the check above, so this does not recurse further. Buttons under another parent, such as
    // a group box, are left alone.
    if (FParent)
        for (int I = 0; I < FParent->ControlCount(); ++I)
            if (auto* R = dynamic_cast<TRadioButton*>(FParent->Controls(I)); R && R != this) R->SetChecked(false);
    if (!ComponentState().Contains(csLoading)) Click();
}

void TRadioButton::WndProc(TMessage& M) {
    if (M.Msg == CN_COMMAND) {
        // A click only ever checks the button. Clicking a button that is already checked changes
        // nothing, because SetChecked returns early.
        if (HIWORD(M.WParam) == BN_CLICKED) SetChecked(true);
        return;
    }
    TButtonControl::WndProc(M);
}

// ---- Edits ---------------------------------------------------------------------------
TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner) {
    ControlStyle = {csCaptureMouse, csSetCaption, csDoubleClicks};
    FWidth = 121;
    FHeight = 21;
    TabStop = true;
    FColor = clWindow;
}

void TCustomEdit::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    P.BaseClassName = "Edit";
    // Edits scroll sideways instead of stopping at the right edge. ES_PASSWORD is added only when
    // a password character is set.
    P.Style |= ES_AUTOHSCROLL | (FReadOnly ? ES_READONLY : 0) | (PasswordChar ? ES_PASSWORD : 0);
    if (BorderStyle == bsSingleBorder) P.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomEdit::CreateWindowHandle(const TCreateParams& P) {
    TWinControl::CreateWindowHandle(P);
    // A MaxLength of 0 sends nothing, which leaves the window's own limit in place.
    if (FMaxLength) SendMessageA(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(FMaxLength), 0);
    // The char is cast to unsigned char, so a byte above 127 is not sign-extended into the WPARAM.
    if (PasswordChar) SendMessageA(FHandle, EM_SETPASSWORDCHAR, static_cast<unsigned char>(PasswordChar), 0);
}

void TCustomEdit::SetReadOnly(bool Value) {
    FReadOnly = Value;
    // Without a window, the flag waits for CreateParams.
    if (HandleAllocated()) SendMessageA(FHandle, EM_SETREADONLY, Value, 0);
}

void TCustomEdit::SetMaxLength(int Value) {
    FMaxLength = Value;
    if (HandleAllocated()) SendMessageA(FHandle, EM_LIMITTEXT, static_cast<WPARAM>(Value), 0);
}

int TCustomEdit::SelStart() {
    DWORD S = 0, E = 0;
    // EM_GETSEL fills in the start and end of the selection the window holds; every selection call
    // here goes through Handle().
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&S), reinterpret_cast<LPARAM>(&E));
    return static_cast<int>(S);
}

void TCustomEdit::SetSelStart(int Value) { SendMessageA(Handle(), EM_SETSEL, Value, Value); }

int TCustomEdit::SelLength() {
    DWORD S = 0, E = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&S), reinterpret_cast<LPARAM>(&E));
    // The length is end minus start: a selection from 3 to 7 has length 4.
    return static_cast<int>(E - S);
}

void TCustomEdit::SetSelLength(int Value) {
    // The start stays and the end moves: start 3 with length 4 selects 3 to 7.
    int S = SelStart();
    SendMessageA(Handle(), EM_SETSEL, S, S + Value);
}

std::string TCustomEdit::SelText() {
    std::string T = Text();
    int S = SelStart(), L = SelLength();
    // A start outside the text gives an empty string. substr itself shortens a length that runs
    // past the end.
    if (S < 0 || S > static_cast<int>(T.size())) return "";
    return T.substr(S, L);
}

// The new text is sent as UTF-16 through SendText. EM_REPLACESEL replaces the selection, or
// inserts at the caret when nothing is selected.
void TCustomEdit::SetSelText(const std::string& Value) { SendText(Handle(), EM_REPLACESEL, 0, Value); }

// EM_SETSEL with 0 and -1 selects the whole text.
void TCustomEdit::SelectAll() { SendMessageA(Handle(), EM_SETSEL, 0, -1); }

// Without a window there is no modified flag to read, so the answer is false.
bool TCustomEdit::Modified() { return HandleAllocated() && SendMessageA(FHandle, EM_GETMODIFY, 0, 0) != 0; }

void TCustomEdit::TextChanged() {
    // Without a window there is no EN_CHANGE: the change is told here.
    if (!HandleAllocated()) Change();
}

void TCustomEdit::Change() {
    // OnChange is not raised while a form file is being read.
    if (ComponentState().Contains(csLoading)) return;
    if (OnChange) OnChange(this);
}

void TCustomEdit::WndProc(TMessage& M) {
    if (M.Msg == CN_COMMAND) {
        if (HIWORD(M.WParam) == EN_CHANGE) {
            // FText is refreshed from the window before the change is told, so handlers that read
            // the field see the new text.
            FText = GetText();
            Change();
        }
        return;
    }
    // Memos never select all on focus here, whatever AutoSelect holds.
    if (M.Msg == WM_SETFOCUS && AutoSelect && !dynamic_cast<TCustomMemo*>(this)) {
        // The text is selected as the focus comes to the box from elsewhere
        // in its form; given back as the form is active again (a modal
        // window closed), the box goes on as it was left.
        const TCustomForm* F = GetParentForm(this);
        // Back is read before the base handler runs: the box is coming back when its form's
        // remembered focus window is this box.
        const bool Back = F && FHandle && F->FocusInside() == FHandle;
        TWinControl::WndProc(M);
        // There is no select-all while the left mouse button is down, so a click places the caret
        // where it lands.
        if (FHandle && !Back && !(GetKeyState(VK_LBUTTON) < 0)) SendMessageA(FHandle, EM_SETSEL, 0, -1);
        return;
    }
    TWinControl::WndProc(M);
}

// Lines is a view on the memo's text, made with the memo and owned by it. A memo starts 185 by 89
// and does not select its text on focus.
TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner), FLines(std::make_unique<TMemoStrings>(this)) {
    FWidth = 185;
    FHeight = 89;
    AutoSelect = false;
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::CreateParams(TCreateParams& P) {
    TCustomEdit::CreateParams(P);
    // The single-line scroll style is removed first and put back only where text must scroll
    // sideways: when not wrapping, or when a horizontal bar is asked for. WordWrap with ssVertical
    // gives wrapped lines and a vertical bar only.
    P.Style &= ~ES_AUTOHSCROLL;
    P.Style |= ES_MULTILINE | ES_AUTOVSCROLL | (WantReturns ? ES_WANTRETURN : 0);
    if (!WordWrap || ScrollBars == ssHorizontal || ScrollBars == ssBoth) P.Style |= ES_AUTOHSCROLL;
    if (ScrollBars == ssVertical || ScrollBars == ssBoth) P.Style |= WS_VSCROLL;
    if (ScrollBars == ssHorizontal || ScrollBars == ssBoth) P.Style |= WS_HSCROLL;
}

// ---- Item strings -----------------------------------------------------------------------
void TControlItems::Check(int Index) const {
    // Valid indexes are 0 to Count-1; any other index throws, including every index when the list
    // is empty.
    if (Index < 0 || Index >= Count()) throw EStringListError("List index out of bounds (" + IntToStr(Index) + ")");
}

std::string TControlItems::Get(int Index) const {
    Check(Index);
    return FItems[Index].first;
}

TObject* TControlItems::GetObject(int Index) const {
    Check(Index);
    return FItems[Index].second;
}

// The object is stored even without a window, and PushAll sends it once a window is made.
void TControlItems::PutObject(int Index, TObject* Obj) {
    Check(Index);
    FItems[Index].second = Obj;
    if (FControl->HandleAllocated())
        SendMessageA(FControl->Handle(), FMsg.SetData, Index, reinterpret_cast<LPARAM>(Obj));
}

// Replacing a string is a delete followed by an insert at the same index, each mirrored to the
// window. The object is carried across, and OnChange runs once for each step.
void TControlItems::Put(int Index, const std::string& S) {
    Check(Index);
    TObject* O = FItems[Index].second;
    Delete(Index);
    Insert(Index, S);
    PutObject(Index, O);
}

void TControlItems::Insert(int Index, const std::string& S) {
    // Index may equal Count, which appends.
    if (Index < 0 || Index > Count()) throw EStringListError("List index out of bounds (" + IntToStr(Index) + ")");
    // The list changes first and the window after, so the list stays complete whether or not a
    // window exists.
    FItems.insert(FItems.begin() + Index, {S, nullptr});
    if (FControl->HandleAllocated()) SendText(FControl->Handle(), FMsg.Insert, Index, S);
    if (OnChange) OnChange();
}

int TControlItems::Add(const std::string& S) {
    int Index = Count();
    // A sorted list puts the new string after every entry that compares lower or equal, ignoring
    // case. Adding "banana" to apple, Banana, cherry gives index 2; unsorted strings go to the
    // end.
    if (Sorted) {
        auto It = std::upper_bound(FItems.begin(), FItems.end(), S,
                                   [](const std::string& A, const std::pair<std::string, TObject*>& B) {
                                       return CompareText(A, B.first) < 0;
                                   });
        Index = static_cast<int>(It - FItems.begin());
    }
    // Insert mirrors the string at exactly this index, so the window's order matches the list's.
    Insert(Index, S);
    return Index;
}

void TControlItems::Delete(int Index) {
    Check(Index);
    FItems.erase(FItems.begin() + Index);
    if (FControl->HandleAllocated()) SendMessageA(FControl->Handle(), FMsg.Delete, Index, 0);
    if (OnChange) OnChange();
}

void TControlItems::Clear() {
    FItems.clear();
    // One reset message empties the window, whatever it holds.
    if (FControl->HandleAllocated()) SendMessageA(FControl->Handle(), FMsg.Reset, 0, 0);
    if (OnChange) OnChange();
}

// Fills a newly made window from the list: the window is reset, then each string is inserted in
// order, along with its object when one is set. Both controls here call this from
// CreateWindowHandle.
void TControlItems::PushAll() {
    HWND W = FControl->Handle();
    SendMessageA(W, FMsg.Reset, 0, 0);
    for (size_t I = 0; I < FItems.size(); ++I) {
        SendText(W, FMsg.Insert, I, FItems[I].first);
        if (FItems[I].second) SendMessageA(W, FMsg.SetData, I, reinterpret_cast<LPARAM>(FItems[I].second));
    }
}

// ---- Combo box ----------------------------------------------------------------------------
TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner),
      FItems(std::make_unique<TControlItems>(
          this, TControlItems::TMessages{CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT,
                                         CB_SETITEMDATA})) {
    ControlStyle = {csCaptureMouse, csSetCaption, csDoubleClicks};
    FWidth = 145;
    FHeight = 21;
    TabStop = true;
    FColor = clWindow;
    // After each change to the items, an index past the end falls back to -1. While loading it is
    // left alone, because the index is read before the items.
    FItems->OnChange = [this] {
        if (FItemIndex >= FItems->Count() && !ComponentState().Contains(csLoading)) FItemIndex = -1;
    };
}

TCustomComboBox::~TCustomComboBox() {
    // The items' mirror must not reach a window being taken down.
    FItems->OnChange = nullptr;
}

// The window's height adds room for the list: FHeight 21 and DropDownCount 8 give 21 + 112 + 2 =
// 135.
void TCustomComboBox::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    P.BaseClassName = "ComboBox";
    P.Style |= WS_VSCROLL | CBS_AUTOHSCROLL;
    // The style chooses the window's combo style; both owner-draw styles are drop-down lists as
    // well.
    switch (FStyle) {
        case csDropDownList: P.Style |= CBS_DROPDOWNLIST; break;
        case csSimple: P.Style |= CBS_SIMPLE; break;
        case csOwnerDrawFixed: P.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED; break;
        case csOwnerDrawVariable: P.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE; break;
        default: P.Style |= CBS_DROPDOWN; break;
    }
    // The window's height includes its list when dropped.
    P.Height = FHeight + DropDownCount * 14 + 2;
}

void TCustomComboBox::CreateWindowHandle(const TCreateParams& P) {
    TWinControl::CreateWindowHandle(P);
    // The items go in first, so the selection below names an item that exists.
    FItems->PushAll();
    // With no item chosen, only the editable styles are given the stored text; list-only styles
    // start blank.
    if (FItemIndex >= 0) SendMessageA(FHandle, CB_SETCURSEL, FItemIndex, 0);
    else if (FStyle == csDropDown || FStyle == csSimple) SetWindowTextA(FHandle, FText.c_str());
    if (MaxLength) SendMessageA(FHandle, CB_LIMITTEXT, MaxLength, 0);
}

void TCustomComboBox::SetItemIndex(int Value) {
    // Form files store the index before the items: it waits for Loaded.
    if (ComponentState().Contains(csLoading)) {
        // The raw value is kept unchecked, and Loaded applies it once the items are read.
        FItemIndex = Value;
        return;
    }
    // Out-of-range values clear the selection: with 3 items, both 5 and -2 become -1.
    if (Value < -1 || Value >= FItems->Count()) Value = -1;
    FItemIndex = Value;
    // FText follows the chosen item's string, or is empty when no item is chosen.
    FText = Value >= 0 ? FItems->Get(Value) : std::string();
    if (HandleAllocated()) SendMessageA(FHandle, CB_SETCURSEL, Value, 0);
}

void TCustomComboBox::Loaded() {
    TWinControl::Loaded();
    // A stored index is applied again through the range check and into the window; -1 needs
    // nothing.
    if (FItemIndex >= 0) SetItemIndex(FItemIndex);
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
    if (Value == FStyle) return;
    FStyle = Value;
    // The style is fixed when the window is made, so changing it makes the window anew.
    RecreateWnd();
}

// Sorted only affects where later Adds go; items already in the list keep their order.
bool TCustomComboBox::Sorted() const { return FItems->Sorted; }
void TCustomComboBox::SetSorted(bool Value) { FItems->Sorted = Value; }

bool TCustomComboBox::DroppedDown() {
    // Without a window the list cannot be dropped, so the answer is false.
    return HandleAllocated() && SendMessageA(FHandle, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool Value) { SendMessageA(Handle(), CB_SHOWDROPDOWN, Value, 0); }

std::string TCustomComboBox::GetText() {
    // For list-only styles the text is the chosen item's string, or empty when no item is chosen
    // or the index is past the end. Editable styles read the window's text.
    if (FStyle == csDropDownList || FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable)
        return FItemIndex >= 0 && FItemIndex < FItems->Count() ? FItems->Get(FItemIndex) : std::string();
    return TWinControl::GetText();
}

void TCustomComboBox::SetTextBuf(const std::string& Value) {
    // The items are searched for the text before anything is set.
    int I = FItems->IndexOf(Value);
    if (FStyle == csDropDownList || FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable) {
        // A list-only box can show only an item: a text not among the items clears the selection.
        SetItemIndex(I);
        return;
    }
    TWinControl::SetTextBuf(Value);
    // An editable box takes any text, and when the text matches an item, that item is also
    // selected.
    if (I >= 0) {
        FItemIndex = I;
        if (HandleAllocated()) SendMessageA(FHandle, CB_SETCURSEL, I, 0);
    }
}

void TCustomComboBox::Change() {
    if (OnChange) OnChange(this);
}

void TCustomComboBox::WndProc(TMessage& M) {
    if (M.Msg == CN_COMMAND) {
        switch (HIWORD(M.WParam)) {
            case CBN_SELCHANGE:
                // The index is read back from the window as the user chose it; OnSelect runs
                // before OnChange.
                FItemIndex = static_cast<int>(SendMessageA(FHandle, CB_GETCURSEL, 0, 0));
                FText = FItemIndex >= 0 ? FItems->Get(FItemIndex) : std::string();
                if (OnSelect) OnSelect(this);
                Change();
                break;
            case CBN_EDITCHANGE:
                // Typing leaves no item chosen, even when the text equals an item's.
                FItemIndex = -1;
                Change();
                break;
            case CBN_DROPDOWN:
                if (OnDropDown) OnDropDown(this);
                break;
            case CBN_CLOSEUP:
                if (OnCloseUp) OnCloseUp(this);
                break;
            default: break;
        }
        return;
    }
    TWinControl::WndProc(M);
}

// ---- List box ---------------------------------------------------------------------------------
TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner),
      FItems(std::make_unique<TControlItems>(
          this, TControlItems::TMessages{LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT,
                                         LB_SETITEMDATA})) {
    // A list box starts 121 by 97 as a tab stop on the window colour.
    ControlStyle = {csSetCaption, csDoubleClicks};
    FWidth = 121;
    FHeight = 97;
    TabStop = true;
    FColor = clWindow;
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    P.BaseClassName = "ListBox";
    // LBS_NOTIFY makes the window report selection changes and double clicks. LBS_NOINTEGRALHEIGHT
    // keeps the exact height set, rather than one trimmed to whole rows.
    P.Style |= LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
    // MultiSelect chooses extended selection with Shift and Ctrl, or simple toggling on each
    // click.
    if (FMultiSelect) P.Style |= ExtendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    P.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::CreateWindowHandle(const TCreateParams& P) {
    TWinControl::CreateWindowHandle(P);
    FItems->PushAll();
    // The stored selection is replayed: each marked item for a multi-select box, otherwise the
    // single index.
    if (FMultiSelect) {
        for (size_t I = 0; I < FSelected.size(); ++I)
            if (FSelected[I]) SendMessageA(FHandle, LB_SETSEL, TRUE, static_cast<LPARAM>(I));
    } else if (FItemIndex >= 0) {
        SendMessageA(FHandle, LB_SETCURSEL, FItemIndex, 0);
    }
}

int TCustomListBox::ItemIndex() {
    // Without a window, the stored index counts only while it is below Count: 4 with 3 items gives
    // -1.
    if (!HandleAllocated()) return FItemIndex < FItems->Count() ? FItemIndex : -1;
    // A multi-select box has no single selection, so its index is the item with the caret.
    if (FMultiSelect) return static_cast<int>(SendMessageA(FHandle, LB_GETCARETINDEX, 0, 0));
    return static_cast<int>(SendMessageA(FHandle, LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int Value) {
    // The value is stored even when a window exists, so a recreated window gets it back.
    FItemIndex = Value;
    if (!HandleAllocated()) return;
    if (FMultiSelect)
        SendMessageA(FHandle, LB_SETCARETINDEX, Value, 0);
    else
        SendMessageA(FHandle, LB_SETCURSEL, Value, 0);
}

void TCustomListBox::SetMultiSelect(bool Value) {
    if (Value == FMultiSelect) return;
    FMultiSelect = Value;
    // The selection mode is fixed when the window is made, so changing it makes the window anew.
    RecreateWnd();
}

bool TCustomListBox::Selected(int Index) {
    if (Index < 0 || Index >= FItems->Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    // Without a window, a multi-select box answers from FSelected, where an index past its end
    // counts as unselected. A single-select box compares with the stored index.
    if (!HandleAllocated()) return FMultiSelect ? (Index < (int)FSelected.size() && FSelected[Index]) : Index == FItemIndex;
    // LB_GETSEL gives a positive value for a selected item and 0 for one that is not; a negative
    // result also counts as false.
    return SendMessageA(FHandle, LB_GETSEL, Index, 0) > 0;
}

void TCustomListBox::SetSelected(int Index, bool Value) {
    if (Index < 0 || Index >= FItems->Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    // In single-select mode, selecting an item makes it the index. Unselecting clears the index
    // only when that item is the current one.
    if (!FMultiSelect) {
        if (Value) SetItemIndex(Index);
        else if (ItemIndex() == Index) SetItemIndex(-1);
        return;
    }
    // FSelected grows on demand: selecting index 5 in an empty vector makes it 6 long, with the
    // others false.
    if (static_cast<int>(FSelected.size()) <= Index) FSelected.resize(Index + 1);
    FSelected[Index] = Value;
    // LB_SETSEL takes the flag first and the index second.
    if (HandleAllocated()) SendMessageA(FHandle, LB_SETSEL, Value, Index);
}

int TCustomListBox::SelCount() {
    // A single-select box has no count of selected items and gives -1.
    if (!FMultiSelect) return -1;
    if (HandleAllocated()) return static_cast<int>(SendMessageA(FHandle, LB_GETSELCOUNT, 0, 0));
    // Without a window, the stored flags are counted.
    return static_cast<int>(std::count(FSelected.begin(), FSelected.end(), true));
}

bool TCustomListBox::Sorted() const { return FItems->Sorted; }
void TCustomListBox::SetSorted(bool Value) { FItems->Sorted = Value; }

void TCustomListBox::WndProc(TMessage& M) {
    if (M.Msg == CN_COMMAND) {
        // Selection changes raise Click and double clicks raise DblClick; every reflected command
        // stops here.
        if (HIWORD(M.WParam) == LBN_SELCHANGE) Click();
        if (HIWORD(M.WParam) == LBN_DBLCLK) DblClick();
        return;
    }
    TWinControl::WndProc(M);
}

// ---- Group box --------------------------------------------------------------------------------
TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    // A group box accepts child controls, paints itself, and starts with ParentBackground on.
    ParentBackground = true;
    ControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csCustomPaint};
    FWidth = 185;
    FHeight = 105;
    FColor = clBtnFace;
}

// Children are placed below the caption and inside the frame. With a font height of -11 (or 11)
// the top moves down 13 and each other side moves in 2; a box too low for that gets an empty area,
// with the bottom equal to the top.
TRect TCustomGroupBox::ClientRect() {
    TRect R = TCustomControl::ClientRect();
    int H = Font().Height() < 0 ? -Font().Height() : Font().Height();
    R.top += H + 2;
    R.left += 2;
    R.right -= 2;
    R.bottom -= 2;
    if (R.bottom < R.top) R.bottom = R.top;
    return R;
}

void TCustomGroupBox::Paint() {
    TCanvas& C = Canvas();
    C.Brush().SetColor(Color());
    C.FillRect(TRect(0, 0, Width(), Height()));
    int H = Font().Height() < 0 ? -Font().Height() : Font().Height();
    // The etched frame starts half a caption height down, so its top line runs through the middle
    // of the caption.
    RECT Frame{0, H / 2, Width(), Height()};
    DrawEdge(C.Handle(), &Frame, EDGE_ETCHED, BF_RECT);
    std::string Text = Caption();
    if (!Text.empty()) {
        C.Font().Assign(Font());
        C.Brush().SetColor(Color());
        SIZE S = C.TextExtent(Text);
        // The caption's background is filled over the frame line from x 8, two pixels wider than
        // the text, so the line breaks around the text.
        TRect TR(8, 0, 8 + S.cx + 2, S.cy);
        C.FillRect(TR);
        // A disabled box draws its caption in the grayed-text colour.
        if (!Enabled()) C.Font().SetColor(clGrayText);
        C.TextOut(9, 0, Text);
    }
    // OnPaint runs after the library's own drawing, so it draws on top of it.
    if (OnPaint) OnPaint(this);
}

// ---- Class tables ------------------------------------------------------------------------------
TClassInfo& TCustomLabel::StaticClassInfo() {
    // Each table is built once, on its first call, as a function-local static. Publish entries
    // give named, typed access to a property; Define entries read a form file's value into the
    // object. Here the create function is nullptr; TLabel gives one.
    static TClassInfo CI("TCustomLabel", &TGraphicControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        PublishCaption(C);
        // The published setters invalidate, so the change is drawn.
        C.PublishEnum<TCustomLabel>("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                                    [](TCustomLabel& O) -> int64_t { return O.Alignment; },
                                    [](TCustomLabel& O, int64_t V) {
                                        O.Alignment = static_cast<TAlignment>(V);
                                        O.Invalidate();
                                    });
        C.PublishBool<TCustomLabel>("Transparent", [](TCustomLabel& O) { return O.Transparent; },
                                    [](TCustomLabel& O, bool V) {
                                        O.Transparent = V;
                                        O.Invalidate();
                                    });
        using S = TTypedSetter<TCustomLabel>;
        // AutoSize and WordWrap go through their setters. While loading, AdjustBounds returns at
        // once and Loaded measures afterwards.
        C.Define<TCustomLabel>("AutoSize", S([](TCustomLabel& O, const TFormValue& V, TFormReader& R) {
                                   O.SetAutoSize(R.Bool(V));
                               }));
        // Alignment, Layout and the flags below go straight into their fields, with no redraw
        // asked for while reading.
        C.Define<TCustomLabel>("Alignment", S([](TCustomLabel& O, const TFormValue& V, TFormReader& R) {
                                   O.Alignment = R.Enum<TAlignment>(V, {"taLeftJustify", "taRightJustify", "taCenter"});
                               }));
        C.Define<TCustomLabel>("Layout", S([](TCustomLabel& O, const TFormValue& V, TFormReader& R) {
                                   O.Layout = R.Enum<TTextLayout>(V, {"tlTop", "tlCenter", "tlBottom"});
                               }));
        C.Define<TCustomLabel>("WordWrap", S([](TCustomLabel& O, const TFormValue& V, TFormReader& R) {
                                   O.SetWordWrap(R.Bool(V));
                               }));
        C.Define<TCustomLabel>("Transparent", S([](TCustomLabel& O, const TFormValue& V, TFormReader& R) {
                                   O.Transparent = R.Bool(V);
                               }));
        C.Define<TCustomLabel>("ShowAccelChar", S([](TCustomLabel& O, const TFormValue& V, TFormReader& R) {
                                   O.ShowAccelChar = R.Bool(V);
                               }));
        C.Define<TCustomLabel>("FocusControl", S([](TCustomLabel& O, const TFormValue& V, TFormReader& R) {
                                   // The reader resolves the reference through the callback; a
                                   // component that is not a windowed control gives nullptr.
                                   R.Reference(V, [&O](TComponent* X) { O.FocusControl = dynamic_cast<TWinControl*>(X); });
                               }));
    });
    return CI;
}

TClassInfo& TLabel::StaticClassInfo() {
    // TLabel adds only its create function; its properties come from TCustomLabel's table through
    // the parent link.
    static TClassInfo CI("TLabel", &TCustomLabel::StaticClassInfo(), CreateComponentOf<TLabel>);
    return CI;
}

TClassInfo& TButtonControl::StaticClassInfo() {
    // Button controls share only the caption; each kind adds its own entries below.
    static TClassInfo CI("TButtonControl", &TWinControl::StaticClassInfo(), /*Create=*/nullptr, PublishCaption);
    return CI;
}

TClassInfo& TButton::StaticClassInfo() {
    static TClassInfo CI("TButton", &TButtonControl::StaticClassInfo(), CreateComponentOf<TButton>, [](TClassInfo& C) {
        C.PublishBool<TButton>("Default", [](TButton& O) { return O.Default(); },
                               [](TButton& O, bool V) { O.SetDefault(V); });
        using S = TTypedSetter<TButton>;
        // Default goes through SetDefault, so a live window gets the new style too.
        C.Define<TButton>("Default", S([](TButton& O, const TFormValue& V, TFormReader& R) { O.SetDefault(R.Bool(V)); }));
        C.Define<TButton>("Cancel", S([](TButton& O, const TFormValue& V, TFormReader& R) { O.Cancel = R.Bool(V); }));
        C.Define<TButton>("ModalResult", S([](TButton& O, const TFormValue& V, TFormReader& R) {
                              // ModalResult may be stored as a number, taken as it is, or as a
                              // name, which goes through EnumIndex with this list.
                              if (V.kind == TFormValue::vaInt) {
                                  O.ModalResult = static_cast<int>(V.Int);
                                  return;
                              }
                              O.ModalResult = R.EnumIndex(V, {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry",
                                                              "mrIgnore", "mrYes", "mrNo", "mrAll", "mrNoToAll",
                                                              "mrYesToAll"});
                          }));
    });
    return CI;
}

TClassInfo& TCustomCheckBox::StaticClassInfo() {
    static TClassInfo CI("TCustomCheckBox", &TButtonControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        // State and Checked are two views of one state, and both go through the setters, so
        // setting either one raises Click once loading is over.
        C.PublishEnum<TCustomCheckBox>("State", {"cbUnchecked", "cbChecked", "cbGrayed"},
                                       [](TCustomCheckBox& O) -> int64_t { return O.State(); },
                                       [](TCustomCheckBox& O, int64_t V) { O.SetState(static_cast<TCheckBoxState>(V)); });
        C.PublishBool<TCustomCheckBox>("Checked", [](TCustomCheckBox& O) { return O.Checked(); },
                                       [](TCustomCheckBox& O, bool V) { O.SetChecked(V); });
        C.PublishEnum<TCustomCheckBox>("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                                       [](TCustomCheckBox& O) -> int64_t { return O.Alignment; },
                                       [](TCustomCheckBox& O, int64_t V) {
                                           O.Alignment = static_cast<TAlignment>(V);
                                           O.Invalidate();
                                       });
        using S = TTypedSetter<TCustomCheckBox>;
        C.Define<TCustomCheckBox>("Checked", S([](TCustomCheckBox& O, const TFormValue& V, TFormReader& R) {
                                      O.SetChecked(R.Bool(V));
                                  }));
        C.Define<TCustomCheckBox>("State", S([](TCustomCheckBox& O, const TFormValue& V, TFormReader& R) {
                                      // SetState raises no click while the form is loading.
                                      O.SetState(R.Enum<TCheckBoxState>(V, {"cbUnchecked", "cbChecked", "cbGrayed"}));
                                  }));
        C.Define<TCustomCheckBox>("AllowGrayed", S([](TCustomCheckBox& O, const TFormValue& V, TFormReader& R) {
                                      O.AllowGrayed = R.Bool(V);
                                  }));
        C.Define<TCustomCheckBox>("Alignment", S([](TCustomCheckBox& O, const TFormValue& V, TFormReader& R) {
                                      O.Alignment = R.Enum<TAlignment>(V, {"taLeftJustify", "taRightJustify", "taCenter"});
                                  }));
    });
    return CI;
}

TClassInfo& TCheckBox::StaticClassInfo() {
    static TClassInfo CI("TCheckBox", &TCustomCheckBox::StaticClassInfo(), CreateComponentOf<TCheckBox>);
    return CI;
}

TClassInfo& TRadioButton::StaticClassInfo() {
    static TClassInfo CI("TRadioButton", &TButtonControl::StaticClassInfo(), CreateComponentOf<TRadioButton>,
                         [](TClassInfo& C) {
                             C.PublishBool<TRadioButton>("Checked", [](TRadioButton& O) { return O.Checked(); },
                                                         [](TRadioButton& O, bool V) { O.SetChecked(V); });
                             C.PublishEnum<TRadioButton>("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                                                         [](TRadioButton& O) -> int64_t { return O.Alignment; },
                                                         [](TRadioButton& O, int64_t V) {
                                                             O.Alignment = static_cast<TAlignment>(V);
                                                             O.Invalidate();
                                                         });
                             using S = TTypedSetter<TRadioButton>;
                             // SetChecked unchecks sibling buttons as each one is read, so the
                             // last checked button read under a parent is the one that stays
                             // checked.
                             C.Define<TRadioButton>("Checked", S([](TRadioButton& O, const TFormValue& V,
                                                                    TFormReader& R) { O.SetChecked(R.Bool(V)); }));
                             C.Define<TRadioButton>("Alignment", S([](TRadioButton& O, const TFormValue& V,
                                                                      TFormReader& R) {
                                                        O.Alignment = R.Enum<TAlignment>(
                                                            V, {"taLeftJustify", "taRightJustify", "taCenter"});
                                                    }));
                         });
    return CI;
}

TClassInfo& TCustomEdit::StaticClassInfo() {
    static TClassInfo CI("TCustomEdit", &TWinControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        // BorderStyle is published with a getter only; form files set it through the Define below.
        C.PublishEnum<TCustomEdit>("BorderStyle", {"bsNone", "bsSingle"},
                                   [](TCustomEdit& O) -> int64_t { return O.BorderStyle; });
        C.PublishString<TCustomEdit>("Text", [](TCustomEdit& O) { return O.Text(); },
                                     [](TCustomEdit& O, const std::string& V) { O.SetText(V); });
        using S = TTypedSetter<TCustomEdit>;
        C.Define<TCustomEdit>("ReadOnly", S([](TCustomEdit& O, const TFormValue& V, TFormReader& R) {
                                  O.SetReadOnly(R.Bool(V));
                              }));
        C.Define<TCustomEdit>("MaxLength", S([](TCustomEdit& O, const TFormValue& V, TFormReader& R) {
                                  O.SetMaxLength(static_cast<int>(R.Int(V)));
                              }));
        C.Define<TCustomEdit>("PasswordChar", S([](TCustomEdit& O, const TFormValue& V, TFormReader& R) {
                                  std::string P = R.String(V);
                                  // Only the first byte of the stored string is used, and an empty
                                  // string turns the mask off.
                                  O.PasswordChar = P.empty() ? 0 : P[0];
                              }));
        C.Define<TCustomEdit>("AutoSelect", S([](TCustomEdit& O, const TFormValue& V, TFormReader& R) {
                                  O.AutoSelect = R.Bool(V);
                              }));
        C.Define<TCustomEdit>("BorderStyle", S([](TCustomEdit& O, const TFormValue& V, TFormReader& R) {
                                  O.BorderStyle = R.Enum<TBorderStyle>(V, {"bsNone", "bsSingle"});
                              }));
        C.Define<TCustomEdit>("OnChange", S([](TCustomEdit& O, const TFormValue& V, TFormReader& R) {
                                  O.OnChange = R.Method<TNotifyEvent>(V);
                              }));
        // AutoSize and CharCase entries are accepted and dropped, so forms that store them still
        // load.
        C.Define("AutoSize", [](TPersistent&, const TFormValue&, TFormReader&) {});
        C.Define("CharCase", [](TPersistent&, const TFormValue&, TFormReader&) {});
    });
    return CI;
}

TClassInfo& TEdit::StaticClassInfo() {
    static TClassInfo CI("TEdit", &TCustomEdit::StaticClassInfo(), CreateComponentOf<TEdit>);
    return CI;
}

TClassInfo& TCustomMemo::StaticClassInfo() {
    static TClassInfo CI("TCustomMemo", &TCustomEdit::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        using S = TTypedSetter<TCustomMemo>;
        // Lines.Strings is written through the memo's Lines, so each line read is joined into the
        // text.
        C.Define<TCustomMemo>("Lines.Strings", S([](TCustomMemo& O, const TFormValue& V, TFormReader& R) {
                                  R.Strings(V, O.Lines());
                              }));
        // ScrollBars, WordWrap, WantReturns and WantTabs only set fields; CreateParams uses the
        // first three when the window is made.
        C.Define<TCustomMemo>("ScrollBars", S([](TCustomMemo& O, const TFormValue& V, TFormReader& R) {
                                  O.ScrollBars = R.Enum<TScrollStyle>(V, {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"});
                              }));
        C.Define<TCustomMemo>("WordWrap", S([](TCustomMemo& O, const TFormValue& V, TFormReader& R) {
                                  O.WordWrap = R.Bool(V);
                              }));
        C.Define<TCustomMemo>("WantReturns", S([](TCustomMemo& O, const TFormValue& V, TFormReader& R) {
                                  O.WantReturns = R.Bool(V);
                              }));
        C.Define<TCustomMemo>("WantTabs", S([](TCustomMemo& O, const TFormValue& V, TFormReader& R) {
                                  O.WantTabs = R.Bool(V);
                              }));
    });
    return CI;
}

TClassInfo& TMemo::StaticClassInfo() {
    static TClassInfo CI("TMemo", &TCustomMemo::StaticClassInfo(), CreateComponentOf<TMemo>);
    return CI;
}

TClassInfo& TCustomComboBox::StaticClassInfo() {
    static TClassInfo CI("TCustomComboBox", &TWinControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        using S = TTypedSetter<TCustomComboBox>;
        C.Define<TCustomComboBox>("Items.Strings", S([](TCustomComboBox& O, const TFormValue& V, TFormReader& R) {
                                      R.Strings(V, O.Items());
                                  }));
        C.Define<TCustomComboBox>("ItemIndex", S([](TCustomComboBox& O, const TFormValue& V, TFormReader& R) {
                                      // The index is read before Items.Strings, so SetItemIndex
                                      // stores it unchecked and Loaded applies it.
                                      O.SetItemIndex(static_cast<int>(R.Int(V)));
                                  }));
        C.Define<TCustomComboBox>("Style", S([](TCustomComboBox& O, const TFormValue& V, TFormReader& R) {
                                      O.SetStyle(R.Enum<TComboBoxStyle>(V, {"csDropDown", "csSimple", "csDropDownList",
                                                                            "csOwnerDrawFixed", "csOwnerDrawVariable"}));
                                  }));
        C.Define<TCustomComboBox>("Sorted", S([](TCustomComboBox& O, const TFormValue& V, TFormReader& R) {
                                      O.SetSorted(R.Bool(V));
                                  }));
        C.Define<TCustomComboBox>("DropDownCount", S([](TCustomComboBox& O, const TFormValue& V, TFormReader& R) {
                                      O.DropDownCount = static_cast<int>(R.Int(V));
                                  }));
        C.Define<TCustomComboBox>("MaxLength", S([](TCustomComboBox& O, const TFormValue& V, TFormReader& R) {
                                      O.MaxLength = static_cast<int>(R.Int(V));
                                  }));
        C.Define<TCustomComboBox>("OnChange", S([](TCustomComboBox& O, const TFormValue& V, TFormReader& R) {
                                      O.OnChange = R.Method<TNotifyEvent>(V);
                                  }));
        C.Define<TCustomComboBox>("OnSelect", S([](TCustomComboBox& O, const TFormValue& V, TFormReader& R) {
                                      O.OnSelect = R.Method<TNotifyEvent>(V);
                                  }));
        C.Define<TCustomComboBox>("OnDropDown", S([](TCustomComboBox& O, const TFormValue& V, TFormReader& R) {
                                      O.OnDropDown = R.Method<TNotifyEvent>(V);
                                  }));
        C.Define<TCustomComboBox>("OnCloseUp", S([](TCustomComboBox& O, const TFormValue& V, TFormReader& R) {
                                      O.OnCloseUp = R.Method<TNotifyEvent>(V);
                                  }));
        // ItemHeight is read and dropped for combo boxes, while list boxes keep it.
        C.Define("ItemHeight", [](TPersistent&, const TFormValue&, TFormReader&) {});
    });
    return CI;
}

TClassInfo& TComboBox::StaticClassInfo() {
    static TClassInfo CI("TComboBox", &TCustomComboBox::StaticClassInfo(), CreateComponentOf<TComboBox>);
    return CI;
}

TClassInfo& TCustomListBox::StaticClassInfo() {
    static TClassInfo CI("TCustomListBox", &TWinControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        using S = TTypedSetter<TCustomListBox>;
        C.Define<TCustomListBox>("Items.Strings", S([](TCustomListBox& O, const TFormValue& V, TFormReader& R) {
                                     R.Strings(V, O.Items());
                                 }));
        C.Define<TCustomListBox>("MultiSelect", S([](TCustomListBox& O, const TFormValue& V, TFormReader& R) {
                                     // MultiSelect goes through its setter, which makes the window
                                     // anew when the mode changes.
                                     O.SetMultiSelect(R.Bool(V));
                                 }));
        C.Define<TCustomListBox>("ExtendedSelect", S([](TCustomListBox& O, const TFormValue& V, TFormReader& R) {
                                     O.ExtendedSelect = R.Bool(V);
                                 }));
        C.Define<TCustomListBox>("Sorted", S([](TCustomListBox& O, const TFormValue& V, TFormReader& R) {
                                     O.SetSorted(R.Bool(V));
                                 }));
        C.Define<TCustomListBox>("ItemHeight", S([](TCustomListBox& O, const TFormValue& V, TFormReader& R) {
                                     O.ItemHeight = static_cast<int>(R.Int(V));
                                 }));
    });
    return CI;
}

TClassInfo& TListBox::StaticClassInfo() {
    static TClassInfo CI("TListBox", &TCustomListBox::StaticClassInfo(), CreateComponentOf<TListBox>);
    return CI;
}

TClassInfo& TCustomGroupBox::StaticClassInfo() {
    static TClassInfo CI("TCustomGroupBox", &TCustomControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        PublishCaption(C);
        PublishParentBackground(C);
    });
    return CI;
}

TClassInfo& TGroupBox::StaticClassInfo() {
    static TClassInfo CI("TGroupBox", &TCustomGroupBox::StaticClassInfo(), CreateComponentOf<TGroupBox>);
    return CI;
}

void RegisterStdCtrlsClasses() {
    // Only the concrete classes are registered; each Custom class table is reached through the
    // parent link of the class built on it.
    RegisterClasses({&TLabel::StaticClassInfo(), &TButton::StaticClassInfo(), &TCheckBox::StaticClassInfo(),
                     &TRadioButton::StaticClassInfo(), &TEdit::StaticClassInfo(), &TMemo::StaticClassInfo(),
                     &TComboBox::StaticClassInfo(), &TListBox::StaticClassInfo(), &TGroupBox::StaticClassInfo()});
}

std::unique_ptr<TControlActionLink> TButtonControl::CreateActionLink() {
    // Button controls link to actions through TButtonActionLink.
    return std::make_unique<TButtonActionLink>(this);
}
