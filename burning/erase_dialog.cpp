/*
 * A dialog that erases a rewritable disc in a chosen drive using its own TsbBurner. FormCreate
 * starts the library and fills the drive list. ApplyEraseOptions copies the chosen drive speed and
 * erase kind into the engine's EraseOptions, and it points the event hub's erase and error
 * handlers at this dialog. btnEraseClick then disables the controls and starts Burner->Erase, and
 * the hub's progress events move the bar. EraseDone re-enables the controls and reports the
 * result, and the destructor unhooks the hub handlers if this dialog set them.
 */
#include "burning/erase_dialog.h"

#include "burning/burn_step.h"
#include "burning/writer_choice.h"
#include "core/globals.h"
#include "core/ui_texts.h"
#include "platform/commctl/commctrl.h"
#include "platform/system/shell.h"

TfrmEraseDisc::TfrmEraseDisc(TComponent* AOwner) : TForm(AOwner) {
    RegisterGpControls();
    RegisterSkinnedControls();
    DefineMethod("FormCreate", &TfrmEraseDisc::FormCreate);
    DefineMethod("FormDestroy", &TfrmEraseDisc::FormDestroy);
    DefineMethod("btnEraseClick", &TfrmEraseDisc::btnEraseClick);
    DefineMethod("btnRefreshClick", &TfrmEraseDisc::btnRefreshClick);
    DefineMethod("cmbDeviceChange", &TfrmEraseDisc::cmbDeviceChange);
    DefineMethod("btnMinClick", &TfrmEraseDisc::btnMinClick);
    DefineMethod("btnHelpClick", &TfrmEraseDisc::btnHelpClick);
    DefineMethod("btnCloseClick", &TfrmEraseDisc::btnCloseClick);
    DefineField("prgTotal", prgTotal);
    DefineField("lblDevice", lblDevice);
    DefineField("lblErase_Speed", lblErase_Speed);
    DefineField("lblDescription", lblDescription);
    DefineField("lblStatus", lblStatus);
    DefineField("lblPencent", lblPencent);
    DefineField("lblDiscSyteSource", lblDiscSyteSource);
    DefineField("lblDiscSyteSource1", lblDiscSyteSource1);
    DefineField("lblFreeSource", lblFreeSource);
    DefineField("lblFreeSource1", lblFreeSource1);
    DefineField("lblOnDiscSource", lblOnDiscSource);
    DefineField("lblOnDiscSource1", lblOnDiscSource1);
    DefineField("btnErase", btnErase);
    DefineField("btnRefresh", btnRefresh);
    DefineField("cmbDevice", cmbDevice);
    DefineField("cmbEraseSpeed", cmbEraseSpeed);
    DefineField("chkQuickErase", chkQuickErase);
    DefineField("chkEjectAfterErase", chkEjectAfterErase);
    LoadFromResource("frmEraseDisc");
}

namespace {
// The dialog whose handlers the event hub holds.
TfrmEraseDisc* HubDialog = nullptr;
}  // namespace

TfrmEraseDisc::~TfrmEraseDisc() {
    // The hub must not keep calling into a freed dialog.
    if (HubDialog == this) {
        // Only the dialog that last hooked the hub unhooks it, so a newer dialog's handlers stay
        // in place.
        HubDialog = nullptr;
        if (sbCallBackEventer) {
            sbCallBackEventer->OnEraseProgress = nullptr;
            sbCallBackEventer->OnEraseDone = nullptr;
            sbCallBackEventer->OnError = nullptr;
        }
    }
    // FormDestroy resets the same pointer; a second reset does nothing.
    Burner.reset();
}

void TfrmEraseDisc::FormCreate(TObject*) {
    ApplyUITexts();
    // The engine must exist before RefreshDevices, because the writer choice reads Burner's erase
    // options.
    Burner = std::make_unique<TsbBurner>();
    // The library is started before the first device scan.
    BurnLibDll->BurnLib_UpStartEx();
    DeviceNumber = 0;
    RefreshDevices(true);
    // With CloseOnSuccess false, a good erase ends with an information box instead of closing the
    // dialog.
    CloseOnSuccess = false;
}

void TfrmEraseDisc::FormDestroy(TObject*) { Burner.reset(); }

void TfrmEraseDisc::ApplyUITexts() {
    SetCaption(IDS_ERASEDISC_LABEL_Title);
    lblDevice->SetCaption(IDS_ERASEDISC_LABEL_Drive);
    lblDescription->SetCaption(IDS_ERASEDISC_LABEL_Description);
    chkQuickErase->SetCaption(IDS_ERASEDISC_CHECKBOX_QuickErase);
    chkEjectAfterErase->SetCaption(IDS_ERASEDISC_CHECKBOX_EjectAfterErase);
    btnErase->SetCaption(IDS_ERASEDISC_BUTTON_Erase);
    lblStatus->SetCaption("");
}

namespace {
// The dialog's writer list over its own engine; its boxes belong to the dialog.
TsbWriterChoice WriterChoiceOf(TfrmEraseDisc& D) {
    // The boxes are owned by the dialog's window.
    auto Box = [&D](const std::string& Text, const std::string& Caption, unsigned Flags) {
        return MessageBoxA(D.Handle(), Text.c_str(), Caption.c_str(), Flags);
    };
    // A new choice is built for each use. Its lambdas hold the dialog by reference, and its
    // options callback refills the speed list and check boxes.
    return WindowWriterChoice(D, D.Burner->EraseOptions, Box, [&D] { D.ShowEraseOptions(); });
}
}  // namespace

void TfrmEraseDisc::RefreshDevices(bool WithDialog) {
    RefreshWriters(WriterChoiceOf(*this), WithDialog);
    ShowDiscInfo();
}

void TfrmEraseDisc::SelectDevice(int Index) { SelectWriter(WriterChoiceOf(*this), Index); }

void TfrmEraseDisc::cmbDeviceChange(TObject*) {
    if (cmbDevice->ItemIndex() < 0) return;
    // DeviceNumber counts from 1, so list entry 0 is device 1; with no selection (-1) nothing
    // changes.
    DeviceNumber = cmbDevice->ItemIndex() + 1;
    SelectDevice(cmbDevice->ItemIndex());
    ShowDiscInfo();
}

void TfrmEraseDisc::ShowDiscInfo() {
    lblDiscSyteSource1->SetCaption(DiscTypeName(SelectedDiscType));
    lblOnDiscSource1->SetCaption(sbBytesToMBText(SelectedDiscSpace.UsedBytes) + " MB");
    lblFreeSource1->SetCaption(sbBytesToMBText(SelectedDiscSpace.FreeBytes) + " MB");
}

void TfrmEraseDisc::ShowEraseOptions() {
    int Old = cmbEraseSpeed->ItemIndex();
    cmbEraseSpeed->Items().Clear();
    TsbDiscSpeedList& Speeds = *Burner->WriteSpeeds;
    for (int I = 0; I < Speeds.Count(); ++I) cmbEraseSpeed->Items().Add(Speeds.GetItem(I)->StrSpeed);
    // The old speed stays chosen if it is still in the new list; otherwise the first speed is
    // chosen, or none when the list is empty.
    cmbEraseSpeed->SetItemIndex(Old >= 0 && Old < Speeds.Count() ? Old : (Speeds.Count() > 0 ? 0 : -1));
    // The quick-erase box shows the opposite of FullErase.
    chkQuickErase->SetChecked(!Burner->EraseOptions.FullErase);
    chkEjectAfterErase->SetChecked(Burner->EraseOptions.EjectAfterErase);
}

void TfrmEraseDisc::ApplyEraseOptions() {
    TsbEraseOptions& O = Burner->EraseOptions;
    O.FullErase = !chkQuickErase->Checked();
    TsbDiscSpeedList& Speeds = *Burner->WriteSpeeds;
    if (Speeds.Count() > 0) {
        int I = cmbEraseSpeed->ItemIndex();
        // A choice out of range falls back to the first speed. With no speeds, the previous
        // SpeedFactor and Speed stay.
        if (I < 0 || I >= Speeds.Count()) I = 0;
        O.SpeedFactor = Speeds.GetItem(I)->SpeedInPoint;
        O.Speed = Speeds.GetItem(I)->SpeedInSize;
    }
    O.EjectAfterErase = chkEjectAfterErase->Checked();
    O.ShowEraseProgress = true;
    if (sbCallBackEventer) {
        // HubDialog records the owner so that the destructor unhooks only its own handlers; the
        // lambdas capture this.
        HubDialog = this;
        sbCallBackEventer->OnEraseProgress = [this](TObject* S, int P) { EraseProgress(S, P); };
        sbCallBackEventer->OnEraseDone = [this](TObject* S, bool Ok) { EraseDone(S, Ok); };
        sbCallBackEventer->OnError = [this](TObject* S, const std::string& T) { EraseError(S, T); };
    }
}

void TfrmEraseDisc::SetControlsEnabled(bool Enabled) {
    for (TControl* C : std::initializer_list<TControl*>{cmbDevice, cmbEraseSpeed, btnRefresh, chkEjectAfterErase,
                                                         chkQuickErase, btnErase})
        C->SetEnabled(Enabled);
}

void TfrmEraseDisc::btnEraseClick(TObject*) {
    lblStatus->SetCaption(IDS_ERASEDISC_LABEL_Status_StartErase);
    // The options are applied and the hub hooked before the erase starts, so its events reach this
    // dialog.
    ApplyEraseOptions();
    // The controls stay disabled until EraseDone.
    SetControlsEnabled(false);
    Burner->Erase();
}

void TfrmEraseDisc::EraseProgress(TObject*, int Percent) {
    prgTotal->SetPercent(Percent);
    lblPencent->SetCaption(IntToStr(Percent) + "%");
    // Above 99 percent the time hint replaces the erasing text.
    lblStatus->SetCaption(Percent > 99 ? IDS_ERASEDISC_MSG_TimeHint : IDS_ERASEDISC_LABEL_Status_Erasing);
}

void TfrmEraseDisc::EraseDone(TObject*, bool Success) {
    // Three outcomes: success with CloseOnSuccess closes the dialog with mrOk, plain success shows
    // an information box, and failure shows the error box.
    if (Success && CloseOnSuccess) {
        if (sbCallBackEventer) sbCallBackEventer->DoMessage(IDS_ERASEDISC_LABEL_Status_EraseCompleted, sbMsgInfo);
        SetControlsEnabled(true);
        // Close on a modal form would turn the result into Cancel.
        ModalResult = mrOk;
        // A non-modal dialog is closed here; a modal one ends through ModalResult.
        if (!Modal()) Close();
    } else if (Success) {
        SetControlsEnabled(true);
        MessageBoxA(Handle(), IDS_ERASEDISC_LABEL_Status_EraseCompleted.c_str(), IDS_ERASEDISC_MSG_Hint.c_str(),
                    MB_OK | MB_ICONINFORMATION);
    } else {
        SetControlsEnabled(true);
        // With the library's reason after a blank line, as the burn's failure says it.
        std::string Text = IDS_ERASEDISC_LABEL_Status_EraseError;
        // FailureCause is the library's text that TsbEraseThread stored.
        if (Burner && !Burner->FailureCause.empty()) Text += "\n\n" + Burner->FailureCause;
        MessageBoxA(Handle(), Text.c_str(), IDS_ERASEDISC_MSG_Error.c_str(), MB_OK | MB_ICONERROR);
    }
}

// The failure text is already in the engine's LastError and the log.
void TfrmEraseDisc::EraseError(TObject*, const std::string&) {}

void TfrmEraseDisc::btnRefreshClick(TObject*) {
    RefreshDevices(true);
    ShowEraseOptions();
}

void TfrmEraseDisc::btnMinClick(TObject*) {
    // Minimizes the main form, if there is one, not this dialog.
    if (Application->MainForm()) Application->MainForm()->SetWindowState(wsMinimized);
}

void TfrmEraseDisc::btnHelpClick(TObject*) {
    // The help file is opened with the shell's Open verb.
    ShellExecuteA(Handle(), "Open", HelpFile.c_str(), /*lpParameters=*/nullptr, /*lpDirectory=*/nullptr, SW_SHOWNORMAL);
}

void TfrmEraseDisc::btnCloseClick(TObject*) { Close(); }
