/*
 * Copies the options record into the settings dialog and back. LoadFromOptions must run first: it
 * records the stored format and aspect, so that SaveToOptions can keep them when the lists show no
 * selection. It also remembers the temporary folder both as given and as the edit box shows it, so
 * that a name which does not survive the box's UTF-16 round trip is still saved unchanged.
 */
#include "ui/settings_wnd.h"

#include <limits.h>

#include <vector>

#include "core/globals.h"
#include "core/qem_utils.h"
#include "core/ui_texts.h"
#include "platform/commctl/shlobj_dialogs.h"
#include "ui/main_form.h"

TfrmSettings* frmSettings = nullptr;

TfrmSettings::TfrmSettings(TComponent* AOwner) : TForm(AOwner) {
    // The names must be bound before LoadFromResource, which fills these fields and links the
    // events by name.
    DefineMethod("FormCreate", &TfrmSettings::FormCreate);
    DefineMethod("btnBrowseClick", &TfrmSettings::btnBrowseClick);
    DefineField("grpVideoSettings", grpVideoSettings);
    DefineField("grpOutputSettings", grpOutputSettings);
    DefineField("grpDirectShow", grpDirectShow);
    DefineField("lblVideoFormat", lblVideoFormat);
    DefineField("lblQuality", lblQuality);
    DefineField("lblVideoAspect", lblVideoAspect);
    DefineField("lblTempDir", lblTempDir);
    DefineField("lblLowQuality", lblLowQuality);
    DefineField("lblMediumQuality", lblMediumQuality);
    DefineField("lblHighQuliaty", lblHighQuliaty);
    DefineField("cmbVideoFormat", cmbVideoFormat);
    DefineField("cmbVideoAspect", cmbVideoAspect);
    DefineField("txtTempDir", txtTempDir);
    DefineField("btnBrowse", btnBrowse);
    DefineField("btnOK", btnOK);
    DefineField("btnCancel", btnCancel);
    DefineField("chkDirectShow", chkDirectShow);
    DefineField("TrackBarVideoQuality", TrackBarVideoQuality);
    RegisterApplicationClasses();
    LoadFromResource("frmSettings");
}

TfrmSettings::~TfrmSettings() {
    // Clears the global only when it points at this form, so a second instance's destruction
    // leaves the first one's pointer alone.
    if (frmSettings == this) frmSettings = nullptr;
}

void TfrmSettings::FormCreate(TObject*) { ApplyUITexts(); }

void TfrmSettings::ApplyUITexts() {
    SetCaption(STR_SETTINGS_Title);
    grpVideoSettings->SetCaption(STR_SETTINGS_DefaultVideoSettings);
    lblVideoFormat->SetCaption(STR_SETTINGS_VideoFormat);
    lblQuality->SetCaption(STR_SETTINGS_Quality);
    lblLowQuality->SetCaption(STR_SETTINGS_LowQuality);
    lblMediumQuality->SetCaption(STR_SETTINGS_MediumQuality);
    lblHighQuliaty->SetCaption(STR_SETTINGS_HighQuality);
    lblVideoAspect->SetCaption(STR_SETTINGS_VideoAspect);
    grpOutputSettings->SetCaption(STR_SETTINGS_OutputSettings);
    lblTempDir->SetCaption(STR_SETTINGS_TempDirectory);
    grpDirectShow->SetCaption(STR_SETTINGS_grpDirectShow);
    chkDirectShow->SetCaption(STR_SETTINGS_chkUseDirectShow);
    btnOK->SetCaption(STR_OK);
    btnCancel->SetCaption(STR_Cancel);
    // Clearing first lets the texts be applied again without duplicating the entries; PAL is index
    // 0 and NTSC index 1.
    cmbVideoFormat->Items().Clear();
    cmbVideoFormat->Items().Add(STR_SETTINGS_PAL);
    cmbVideoFormat->Items().Add(STR_SETTINGS_NTSC);
}

void TfrmSettings::LoadFromOptions() {
    // Saved for SaveToOptions. For example, a stored format of 5 with two entries shows index -1,
    // and OK then stores 5 again.
    FLoadedVideoFormat = Options.VideoFormat;
    FLoadedVideoAspect = Options.VideoAspect;
    // An index outside the list shows no selection.
    cmbVideoFormat->SetItemIndex(Options.VideoFormat < cmbVideoFormat->Items().Count() ? Options.VideoFormat : -1);
    cmbVideoAspect->SetItemIndex(Options.VideoAspect < cmbVideoAspect->Items().Count() ? Options.VideoAspect : -1);
    // The bar holds the quality within its range.
    TrackBarVideoQuality->SetPosition(Options.Quality);
    chkDirectShow->SetChecked(Options.UseDirectShow);
    ShowTempDir(Options.TempDir);
}

void TfrmSettings::ShowTempDir(const std::string& Folder) {
    // Read back from the box's window: what it shows, not what it was given.
    HandleNeeded();
    txtTempDir->SetText(Folder);
    FTempDir = Folder;
    FTempDirShown = txtTempDir->Text();
}

std::string TfrmSettings::TempDirChosen() {
    // The box holds UTF-16: a name that is not UTF-8 shows changed, and the
    // folder is the one given unless the box now names another.
    const std::string Shown = txtTempDir->Text();
    // If the user has not edited the box, Shown equals FTempDirShown and the original bytes are
    // returned; any edit returns the box's text instead.
    return Shown == FTempDirShown ? FTempDir : Shown;
}

void TfrmSettings::SaveToOptions() {
    // No selection keeps what was loaded: -1 must not become 255.
    const int Format = cmbVideoFormat->ItemIndex();
    Options.VideoFormat = static_cast<uint8_t>(Format >= 0 ? Format : FLoadedVideoFormat);
    const int Aspect = cmbVideoAspect->ItemIndex();
    Options.VideoAspect = static_cast<uint8_t>(Aspect >= 0 ? Aspect : FLoadedVideoAspect);
    Options.Quality = TrackBarVideoQuality->Position();
    Options.UseDirectShow = chkDirectShow->Checked();
    Options.TempDir = TempDirChosen();
}

void TfrmSettings::btnBrowseClick(TObject*) {
    // Browsing starts from the folder currently chosen, and a picked folder is shown with a
    // trailing backslash.
    std::string Folder = TempDirChosen();
    if (BrowseForFolder(Handle(), Folder, STR_SETTINGS_SelectAFolder, /*Flags=*/0x41))
        ShowTempDir(AddTrailingBackslash(Folder));
}
