// Standard controls over the platform's standard window classes: labels,
// buttons, check boxes, radio buttons, edits, memos, combo boxes, list boxes
// and group boxes. Each keeps its state in the object too, so it can be set
// before its window exists and survives a re-created window.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/classlib/controls.h"
#include "platform/classlib/extctrls.h"
#include "platform/classlib/forms.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };

// Caption-only label. AutoSize and WordWrap sit behind setters while the other options are plain
// fields, so only those two changes can be acted on at the moment they are made.
class TCustomLabel : public TGraphicControl {
    TESSARO_CLASSINFO
public:
    explicit TCustomLabel(TComponent* AOwner);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    TAlignment Alignment = taLeftJustify;
    TTextLayout Layout = tlTop;
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool Transparent = false;
    bool ShowAccelChar = true;
    // Raw, non-owning pointer; nullptr, the default, means the label names no control.
    TWinControl* FocusControl = nullptr;
    void Loaded() override;

protected:
    void Paint() override;
    // Every caption change re-runs AdjustBounds, so the bounds can be refitted to the new text
    // without the caller asking.
    void TextChanged() override { AdjustBounds(); }
    void FontChanged() override;
    void AdjustBounds();
    // One flag set for DoDrawText, so measuring with DT_CALCRECT and real drawing can share the
    // same text layout.
    UINT DrawFlags() const;
    // Draws (or with DT_CALCRECT measures) the caption on DC, whose font is the
    // label's: disabled text twice, offset by a pixel, in the two button colours.
    virtual void DoDrawText(HDC DC, RECT& Rect, UINT Flags);

private:
    // On by default, so a new label starts out fitting its bounds to the caption unless it is
    // turned off.
    bool FAutoSize = true;
    bool FWordWrap = false;
};

class TLabel : public TCustomLabel {
    TESSARO_CLASSINFO
public:
    explicit TLabel(TComponent* AOwner) : TCustomLabel(AOwner) {}
};

// ---- Buttons -------------------------------------------------------------------
class TButtonControl : public TWinControl {
    TESSARO_CLASSINFO
public:
    explicit TButtonControl(TComponent* AOwner);

protected:
    // Returns an owned link; the caller takes ownership through the unique_ptr.
    std::unique_ptr<TControlActionLink> CreateActionLink() override;
};

// Inherits every constructor and adds nothing, giving button links a type of their own.
class TButtonActionLink : public TWinControlActionLink {
public:
    using TWinControlActionLink::TWinControlActionLink;
};

class TButton : public TButtonControl {
    TESSARO_CLASSINFO
public:
    explicit TButton(TComponent* AOwner);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool Cancel = false;
    TModalResult ModalResult = mrNone;
    void Click() override;
    void WndProc(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;

private:
    bool FDefault = false;
};

// Three states, while the bool view of a check box only tells cbChecked from the rest.
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCustomCheckBox : public TButtonControl {
    TESSARO_CLASSINFO
public:
    explicit TCustomCheckBox(TComponent* AOwner);
    // A grayed box reads false here, the same as an unchecked one; use State() to tell them apart.
    bool Checked() const { return FState == cbChecked; }
    // The bool setter can only reach cbChecked or cbUnchecked, so SetChecked(false) on a grayed
    // box leaves it unchecked, never grayed.
    void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState Value);
    bool AllowGrayed = false;
    TAlignment Alignment = taRightJustify;
    void WndProc(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWindowHandle(const TCreateParams& Params) override;
    // Virtual hook, so a subclass can replace how the box steps to its next state.
    virtual void Toggle();

private:
    TCheckBoxState FState = cbUnchecked;
};

class TCheckBox : public TCustomCheckBox {
    TESSARO_CLASSINFO
public:
    explicit TCheckBox(TComponent* AOwner) : TCustomCheckBox(AOwner) {}
};

class TRadioButton : public TButtonControl {
    TESSARO_CLASSINFO
public:
    explicit TRadioButton(TComponent* AOwner);
    bool Checked() const { return FChecked; }
    // Checking one unchecks the other radio buttons of the same parent.
    void SetChecked(bool Value);
    TAlignment Alignment = taRightJustify;
    void WndProc(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWindowHandle(const TCreateParams& Params) override;

private:
    bool FChecked = false;
};

// ---- Edits -----------------------------------------------------------------------
class TCustomEdit : public TWinControl {
    TESSARO_CLASSINFO
public:
    explicit TCustomEdit(TComponent* AOwner);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    char PasswordChar = 0;
    bool AutoSelect = true;
    TBorderStyle BorderStyle = bsSingleBorder;
    // 0-based, in characters of the text (bytes of its UTF-8).
    int SelStart();
    void SetSelStart(int Value);
    int SelLength();
    void SetSelLength(int Value);
    std::string SelText();
    void SetSelText(const std::string& Value);
    void SelectAll();
    // Clearing goes through SetText with an empty string, so it takes the same path as any other
    // text change, including TextChanged.
    void Clear() { SetText(""); }
    // Non-const like the selection getters, unlike ReadOnly and MaxLength, which read only fields.
    bool Modified();
    TNotifyEvent OnChange;
    void WndProc(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWindowHandle(const TCreateParams& Params) override;
    void TextChanged() override;
    // Virtual, so a subclass can handle a change of text before or instead of OnChange.
    virtual void Change();

private:
    bool FReadOnly = false;
    // The limit kept in the object; SetMaxLength exists so a new value can be applied as well as
    // stored.
    int FMaxLength = 0;
};

class TEdit : public TCustomEdit {
    TESSARO_CLASSINFO
public:
    explicit TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TCustomMemo : public TCustomEdit {
    TESSARO_CLASSINFO
public:
    explicit TCustomMemo(TComponent* AOwner);
    ~TCustomMemo() override;
    // The lines of the text: reading and writing go through the text.
    TStrings& Lines() { return *FLines; }
    TScrollStyle ScrollBars = ssNone;
    bool WordWrap = true;
    bool WantReturns = true;
    bool WantTabs = false;

protected:
    void CreateParams(TCreateParams& Params) override;

private:
    // Owned by the memo; Lines() hands out a reference, so callers must not keep it past the
    // memo's lifetime.
    std::unique_ptr<TStrings> FLines;
};

class TMemo : public TCustomMemo {
    TESSARO_CLASSINFO
public:
    explicit TMemo(TComponent* AOwner) : TCustomMemo(AOwner) {}
};

// ---- Lists -------------------------------------------------------------------------
// Item strings of a list or combo box: kept here and mirrored into the window.
class TControlItems : public TStrings {
public:
    // One window message per kind of change, passed in by the owning control, so this single class
    // serves both the combo box and the list box.
    struct TMessages {
        UINT Add, Insert, Delete, Reset, SetData;
    };
    // FControl is a non-owning back pointer; both owners hold their items through unique_ptr, so
    // the items die with their control.
    TControlItems(TWinControl* Control, TMessages Messages) : FControl(Control), FMsg(Messages) {}
    // Counted from the kept vector, so the count is correct whether or not the window exists.
    int Count() const override { return static_cast<int>(FItems.size()); }
    std::string Get(int Index) const override;
    void Put(int Index, const std::string& S) override;
    TObject* GetObject(int Index) const override;
    // Each object is stored as a raw pointer beside its string, in the same vector entry.
    void PutObject(int Index, TObject* Obj) override;
    void Insert(int Index, const std::string& S) override;
    void Delete(int Index) override;
    void Clear() override;
    int Add(const std::string& S) override;
    // A plain field; the combo and list boxes reach it only through their own Sorted() and
    // SetSorted() methods.
    bool Sorted = false;
    // Fills the window from the kept items (after it is made).
    void PushAll();
    std::function<void()> OnChange;

private:
    void Check(int Index) const;
    TWinControl* FControl;
    TMessages FMsg;
    // The vector position of an entry is its item index, with string and object kept together so
    // they stay paired through inserts and deletes.
    std::vector<std::pair<std::string, TObject*>> FItems;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public TWinControl {
    TESSARO_CLASSINFO
public:
    explicit TCustomComboBox(TComponent* AOwner);
    ~TCustomComboBox() override;
    TStrings& Items() { return *FItems; }
    // Const and read from the field, unlike the list box, whose ItemIndex is non-const; -1 means
    // nothing is selected.
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle Value);
    // The box keeps no sorted field of its own, so this value has to come from somewhere other
    // than a member of this class.
    bool Sorted() const;
    void SetSorted(bool Value);
    int DropDownCount = 8;
    int MaxLength = 0;
    // Non-const, unlike the other combo getters.
    bool DroppedDown();
    void SetDroppedDown(bool Value);
    TNotifyEvent OnChange, OnSelect, OnDropDown, OnCloseUp;
    void WndProc(TMessage& Message) override;
    void Loaded() override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWindowHandle(const TCreateParams& Params) override;
    std::string GetText() override;
    void SetTextBuf(const std::string& Value) override;
    virtual void Change();

private:
    std::unique_ptr<TControlItems> FItems;
    // -1 means no item is selected, which is also the starting state.
    int FItemIndex = -1;
    TComboBoxStyle FStyle = csDropDown;
};

class TComboBox : public TCustomComboBox {
    TESSARO_CLASSINFO
public:
    explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};

class TCustomListBox : public TWinControl {
    TESSARO_CLASSINFO
public:
    explicit TCustomListBox(TComponent* AOwner);
    ~TCustomListBox() override;
    TStrings& Items() { return *FItems; }
    // Non-const, unlike the combo box's ItemIndex, though FItemIndex is also kept here.
    int ItemIndex();
    void SetItemIndex(int Value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    bool ExtendedSelect = true;
    bool Selected(int Index);
    void SetSelected(int Index, bool Value);
    int SelCount();
    bool Sorted() const;
    void SetSorted(bool Value);
    int ItemHeight = 13;
    // Delegates to the items, so the kept strings and objects are emptied along with the list.
    void Clear() { FItems->Clear(); }
    void WndProc(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWindowHandle(const TCreateParams& Params) override;

private:
    std::unique_ptr<TControlItems> FItems;
    bool FMultiSelect = false;
    int FItemIndex = -1;
    std::vector<bool> FSelected;  // before the window exists
};

class TListBox : public TCustomListBox {
    TESSARO_CLASSINFO
public:
    explicit TListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}
};

// ---- Group box ------------------------------------------------------------------------
class TCustomGroupBox : public TCustomControl {
    TESSARO_CLASSINFO
public:
    explicit TCustomGroupBox(TComponent* AOwner);
    // Overridden, so whatever asks a group box for its client area gets this class's answer rather
    // than the base control's.
    TRect ClientRect() override;

protected:
    void Paint() override;
};

class TGroupBox : public TCustomGroupBox {
    TESSARO_CLASSINFO
public:
    explicit TGroupBox(TComponent* AOwner) : TCustomGroupBox(AOwner) {}
};

void RegisterStdCtrlsClasses();
