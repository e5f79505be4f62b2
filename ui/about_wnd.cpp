/*
 * The About window. Its constructor registers handler and control names, then loads the form's
 * layout. Each showing fills the captions from the UI texts and product constants, and the two
 * link labels open the online page or the support address.
 */
#include "ui/about_wnd.h"

#include "core/globals.h"
#include "core/ui_texts.h"
#include "ui/main_form.h"

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(TComponent* AOwner) : TForm(AOwner) {
    // The names are registered before LoadFromResource reads the form.
    DefineMethod("FormShow", &TfrmAbout::FormShow);
    DefineMethod("FormMouseDown", &TfrmAbout::FormMouseDown);
    DefineMethod("lblOnlineResourcesClick", &TfrmAbout::lblOnlineResourcesClick);
    DefineMethod("lblTechnicalSupportClick", &TfrmAbout::lblTechnicalSupportClick);
    DefineField("lblApplicationTitle", lblApplicationTitle);
    DefineField("lblVersion", lblVersion);
    DefineField("lblVersionText", lblVersionText);
    DefineField("lblCopyright", lblCopyright);
    DefineField("lblCopyrightText", lblCopyrightText);
    DefineField("lblWarning", lblWarning);
    DefineField("lblOnlineResources", lblOnlineResources);
    DefineField("lblTechnicalSupport", lblTechnicalSupport);
    DefineField("imgLine1", imgLine1);
    DefineField("imgLine2", imgLine2);
    DefineField("imgLine3", imgLine3);
    DefineField("btnOK", btnOK);
    RegisterApplicationClasses();
    LoadFromResource("frmAbout");
}

// Clears the global pointer only when it names this window, so another instance's end leaves it
// alone.
TfrmAbout::~TfrmAbout() {
    if (frmAbout == this) frmAbout = nullptr;
}

// Texts are set on every showing, so the captions follow a language chosen since the last one.
void TfrmAbout::FormShow(TObject*) { ApplyUITexts(); }

void TfrmAbout::ApplyUITexts() {
    // Controls the form did not supply stay null and are skipped.
    auto Set = [](TControl* C, const std::string& Text) {
        if (C) C->SetCaption(Text);
    };
    SetCaption(STR_ABOUT_Title);
    Set(lblVersion, STR_ABOUT_lblVersion);
    Set(lblVersionText, ProductVersion);
    Set(lblApplicationTitle, ProductTitle);
    Set(lblCopyright, STR_ABOUT_lblCopyright);
    Set(lblCopyrightText, ProductCopyright);
    Set(lblOnlineResources, ProductOnlinePage);
    Set(lblTechnicalSupport, ProductSupportAddress);
    Set(lblWarning, STR_ABOUT_lblWarning);
    Set(btnOK, STR_ABOUT_btnOK);
}

void TfrmAbout::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    ReleaseCapture();
    SendMessageA(Handle(), WM_SYSCOMMAND, 0xF012, 0);
}

void TfrmAbout::lblOnlineResourcesClick(TObject*) { OpenAddress(ProductOnlinePage); }

// The support address gets the mailto: scheme, while the online page is passed as it stands.
void TfrmAbout::lblTechnicalSupportClick(TObject*) { OpenAddress(std::string("mailto:") + ProductSupportAddress); }
