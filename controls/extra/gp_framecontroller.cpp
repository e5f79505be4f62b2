/*
 * Keeps one set of colour and frame settings and copies it onto every attached control. A control
 * that implements IGpFrameNotify gets the controller and a code to read values itself; any other
 * control has its published properties of the same names written as form-value text. Each setter
 * stores its value and calls PushSetting with that setting's code from 0 to 15, in the same order
 * as Names in WriteProperty. PushSetting sends nothing while an update bracket is open or no
 * control is attached, and EndSettingsUpdate and Loaded then send every setting at once. The class
 * tables map stored property names, including older ones, onto the same setters when a form is
 * read.
 */
#include "controls/extra/gp_framecontroller.h"

#include <algorithm>

#include "platform/classlib/formload.h"
#include "platform/rtl/scope.h"

// Sixteen names, listed in the same code order (0 to 15) as the Names table in WriteProperty and
// the setters' PushSetting codes.
const std::initializer_list<const char*> FrameControllerNotificationNames = {
    "fcpColor",         "fcpFocusColor",    "fcpDisabledColor", "fcpReadOnlyColor",  "fcpReadOnlyColorOnFocus",
    "fcpParentColor",   "fcpFlatButtonColor", "fcpFlatButtons", "fcpFrameColor",     "fcpFrameHotColor",
    "fcpFrameHotTrack", "fcpFrameHotStyle", "fcpFrameSides",    "fcpFrameStyle",     "fcpFrameVisible",
    "fcpFramingPreference"};

// A name's position is its TFrameStyle value: StyleText indexes by value, and the form reader's
// Enum maps names back by position. fsFlatBold sits at 10 and fsFlatRounded at 11.
const std::initializer_list<const char*> FrameStyleNames = {
    "fsNone",   "fsFlat",      "fsGroove", "fsBump",  "fsLowered",  "fsButtonDown",
    "fsRaised", "fsButtonUp",  "fsStatus", "fsPopup", "fsFlatBold", "fsFlatRounded"};

namespace {
// Position is the TSide value that SidesText tests, so sdLeft is 0 and sdBottom is 3.
const char* const SideNameList[] = {"sdLeft", "sdTop", "sdRight", "sdBottom"};

// Booleans are spelled as form source spells them, so ParseFormValue in WriteProperty reads them
// back.
std::string BoolText(bool B) { return B ? "True" : "False"; }
// Builds form set syntax, with a comma only before the second and later names. Left and bottom
// give "[sdLeft,sdBottom]", and an empty set gives "[]".
std::string SidesText(TSides S) {
    std::string T;
    for (int I = 0; I < 4; ++I)
        if (S.Contains(static_cast<TSide>(I))) T += std::string(T.empty() ? "" : ",") + SideNameList[I];
    return "[" + T + "]";
}
// Looks the name up by position, so fsRaised (6) gives "fsRaised".
std::string StyleText(TFrameStyle S) { return *(FrameStyleNames.begin() + S); }
}  // namespace

// ---- TGpRegIniFile ----------------------------------------------------------------
void TGpRegIniFile::SetPath(const std::string& Value) {
    // An equal value leaves FNeedsReopen alone, so assigning the current path again does not force
    // a reopen. The other four setters follow the same rule.
    if (Value == FPath) return;
    FPath = Value;
    FNeedsReopen = true;
}
void TGpRegIniFile::SetPathType(TGpPathType Value) {
    if (Value == FPathType) return;
    FPathType = Value;
    FNeedsReopen = true;
}
void TGpRegIniFile::SetRegKey(TGpRegKey Value) {
    if (Value == FRegKey) return;
    FRegKey = Value;
    FNeedsReopen = true;
}
void TGpRegIniFile::SetRegAccess(TGpRegAccess Value) {
    if (Value == FRegAccess) return;
    FRegAccess = Value;
    FNeedsReopen = true;
}
void TGpRegIniFile::SetSpecialFolder(TGpSpecialFolder Value) {
    if (Value == FSpecialFolder) return;
    FSpecialFolder = Value;
    FNeedsReopen = true;
}

// ---- TGpFrameController -----------------------------------------------------------
TGpFrameController::~TGpFrameController() {
    // Attached controls forget a controller that goes away.
    Destroying();
}

// Null and already attached controls are ignored. A new control gets every setting straight
// through PushSettingToControl, not PushSetting, so it is served even while an update bracket is
// open.
void TGpFrameController::AttachControl(TControl* Control) {
    if (!Control || std::find(FControls.begin(), FControls.end(), Control) != FControls.end()) return;
    FControls.push_back(Control);
    PushSettingToControl(Control, fcAllSettings);
}

// Removes every copy of the pointer. When the list becomes empty its storage is released.
void TGpFrameController::DetachControl(TControl* Control) {
    FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
    if (FControls.empty()) FControls.shrink_to_fit();
}

// Clamping at zero keeps an unmatched call from leaving a negative count. When the count reaches
// zero, all sixteen settings go out in one full push, whichever of them changed.
void TGpFrameController::EndSettingsUpdate() {
    if (--FUpdateCount <= 0) {
        FUpdateCount = 0;
        PushSetting(fcAllSettings);
    }
}

// After a form has been read, every stored value goes out to the attached controls in one full
// push.
void TGpFrameController::Loaded() {
    TComponent::Loaded();
    PushSetting(fcAllSettings);
}

// Other sources go to the base class. The values are copied through the setters inside one update
// bracket, and the scope guard closes the bracket even if a setter throws. Order matters: SetColor
// clears FParentColor before SetParentColor restores the source's value. SetFrameHotTrack may
// force the frame visible and all sides, so FrameSides and FrameVisible are copied after it and
// the source's values win.
void TGpFrameController::Assign(TPersistent* Source) {
    auto* S = dynamic_cast<TGpFrameController*>(Source);
    if (!S) {
        TComponent::Assign(Source);
        return;
    }
    BeginSettingsUpdate();
    rtl::TScopeExit EndSettingsUpdateAtExit([&] { EndSettingsUpdate(); });
    SetColor(S->FColor);
    SetParentColor(S->FParentColor);
    SetFlatButtonColor(S->FFlatButtonColor);
    SetFlatButtons(S->FFlatButtons);
    SetDisabledColor(S->FDisabledColor);
    SetReadOnlyColor(S->FReadOnlyColor);
    SetReadOnlyColorOnFocus(S->FReadOnlyColorOnFocus);
    SetFocusColor(S->FFocusColor);
    SetFrameColor(S->FFrameColor);
    SetFrameHotColor(S->FFrameHotColor);
    SetFrameHotTrack(S->FFrameHotTrack);
    SetFrameHotStyle(S->FFrameHotStyle);
    SetFrameSides(S->FFrameSides);
    SetFrameStyle(S->FFrameStyle);
    SetFrameVisible(S->FFrameVisible);
    SetFramingPreference(S->FFramingPreference);
}

// Pairs with the FreeNotification in SetRegIniFile. When the RegIniFile component is freed, the
// pointer is dropped.
void TGpFrameController::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FRegIniFile) FRegIniFile = nullptr;
}

// A push is skipped inside an update bracket because EndSettingsUpdate sends everything at the
// end.
void TGpFrameController::PushSetting(int Code) {
    if (FUpdateCount > 0 || FControls.empty()) return;
    // A control may detach itself while it takes the settings.
    const std::vector<TControl*> Copy = FControls;
    // Walks a copy of the list and checks that each control is still attached, so a control that
    // detaches itself during the loop ends it cleanly and a detached control gets nothing more.
    for (TControl* C : Copy)
        if (std::find(FControls.begin(), FControls.end(), C) != FControls.end()) PushSettingToControl(C, Code);
}

// For the full set (fcAllSettings), ParentColor (code 5) is written first. Color (code 0) is then
// skipped while FParentColor is set, so a control told to take its parent's colour is not given a
// fixed colour after it. A single code is written as it is.
void TGpFrameController::PushSettingToControl(TControl* Control, int Code) {
    if (!Control) return;
    if (auto* N = dynamic_cast<IGpFrameNotify*>(Control)) {
        N->UpdateFrame(*this, Code);
        return;
    }
    // WriteProperty drops any code that is not in this mask.
    const TGpFrameControllerNotifications Mask = AllFrameControllerNotifications();
    if (Code != fcAllSettings) {
        WriteProperty(Control, Mask, Code);
        return;
    }
    for (int C : {5, 0, 2, 3, 4, 1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
        if (C == 0 && FParentColor) continue;
        WriteProperty(Control, Mask, C);
    }
}

void TGpFrameController::WriteProperty(TControl* Control, TGpFrameControllerNotifications Mask, int Code) {
    static const char* const Names[] = {"Color",         "FocusColor",     "DisabledColor", "ReadOnlyColor",
                                        "ReadOnlyColorOnFocus", "ParentColor", "FlatButtonColor", "FlatButtons",
                                        "FrameColor",    "FrameHotColor",  "FrameHotTrack", "FrameHotStyle",
                                        "FrameSides",    "FrameStyle",     "FrameVisible",  "FramingPreference"};
    // Codes outside 0 to 15 and codes outside the mask are ignored.
    if (Code < 0 || Code > 15 || !Mask.Contains(static_cast<TGpFrameControllerPropertyConnection>(Code))) return;
    // A control without a published property of that name is skipped, so controls of any class can
    // be attached.
    if (!IsPublishedProp(Control, Names[Code])) return;
    // Each value is turned into form text and parsed back, so SetPropValue receives the same kind
    // of value it would get when reading a form. For example, sides left and top become
    // "[sdLeft,sdTop]".
    std::string Text;
    switch (Code) {
        case 0: Text = ColorToString(FColor); break;
        case 1: Text = ColorToString(FFocusColor); break;
        case 2: Text = ColorToString(FDisabledColor); break;
        case 3: Text = ColorToString(FReadOnlyColor); break;
        case 4: Text = BoolText(FReadOnlyColorOnFocus); break;
        case 5: Text = BoolText(FParentColor); break;
        case 6: Text = ColorToString(FFlatButtonColor); break;
        case 7: Text = BoolText(FFlatButtons); break;
        case 8: Text = ColorToString(FFrameColor); break;
        case 9: Text = ColorToString(FFrameHotColor); break;
        case 10: Text = BoolText(FFrameHotTrack); break;
        case 11: Text = StyleText(FFrameHotStyle); break;
        case 12: Text = SidesText(FFrameSides); break;
        case 13: Text = StyleText(FFrameStyle); break;
        case 14: Text = BoolText(FFrameVisible); break;
        // Code 15, FramingPreference, has only two names.
        default: Text = FFramingPreference == fpXPThemes ? "fpXPThemes" : "fpCustomFraming"; break;
    }
    SetPropValue(Control, Names[Code], ParseFormValue(Text));
}

// The focus colour follows the colour only while the two are equal. With both at clWindow, setting
// clYellow makes both yellow and pushes codes 0 and 1. A focus colour of its own stays unchanged.
// Setting any colour turns ParentColor off.
void TGpFrameController::SetColor(TColor Value) {
    if (Value == FColor) return;
    const bool FocusFollows = FFocusColor == FColor;
    FColor = Value;
    FParentColor = false;
    if (FocusFollows) FFocusColor = Value;
    PushSetting(0);
    if (FocusFollows) PushSetting(1);
}
// Turning ParentColor off also pushes code 0, so controls get the controller's own colour back.
void TGpFrameController::SetParentColor(bool Value) {
    if (Value == FParentColor) return;
    FParentColor = Value;
    PushSetting(5);
    if (!Value) PushSetting(0);
}
void TGpFrameController::SetFlatButtonColor(TColor Value) {
    if (Value == FFlatButtonColor) return;
    FFlatButtonColor = Value;
    PushSetting(6);
}
void TGpFrameController::SetFlatButtons(bool Value) {
    if (Value == FFlatButtons) return;
    FFlatButtons = Value;
    PushSetting(7);
}
void TGpFrameController::SetDisabledColor(TColor Value) {
    if (Value == FDisabledColor) return;
    FDisabledColor = Value;
    PushSetting(2);
}
void TGpFrameController::SetReadOnlyColor(TColor Value) {
    if (Value == FReadOnlyColor) return;
    FReadOnlyColor = Value;
    PushSetting(3);
}
void TGpFrameController::SetReadOnlyColorOnFocus(bool Value) {
    if (Value == FReadOnlyColorOnFocus) return;
    FReadOnlyColorOnFocus = Value;
    PushSetting(4);
}
void TGpFrameController::SetFocusColor(TColor Value) {
    if (Value == FFocusColor) return;
    FFocusColor = Value;
    PushSetting(1);
}
void TGpFrameController::SetFrameColor(TColor Value) {
    if (Value == FFrameColor) return;
    FFrameColor = Value;
    PushSetting(8);
}
void TGpFrameController::SetFrameHotColor(TColor Value) {
    if (Value == FFrameHotColor) return;
    FFrameHotColor = Value;
    PushSetting(9);
}
// Turning hot tracking on makes the frame visible. Outside loading it also sets all four sides;
// while a form is being read, the stored FrameSides value is kept.
void TGpFrameController::SetFrameHotTrack(bool Value) {
    if (Value == FFrameHotTrack) return;
    FFrameHotTrack = Value;
    if (Value) {
        SetFrameVisible(true);
        if (!ComponentState().Contains(csLoading)) SetFrameSides(AllSides());
    }
    PushSetting(10);
}
void TGpFrameController::SetFrameHotStyle(TFrameStyle Value) {
    if (Value == FFrameHotStyle) return;
    FFrameHotStyle = Value;
    PushSetting(11);
}
void TGpFrameController::SetFrameSides(TSides Value) {
    if (Value == FFrameSides) return;
    FFrameSides = Value;
    PushSetting(12);
}
void TGpFrameController::SetFrameStyle(TFrameStyle Value) {
    if (Value == FFrameStyle) return;
    FFrameStyle = Value;
    PushSetting(13);
}
void TGpFrameController::SetFrameVisible(bool Value) {
    if (Value == FFrameVisible) return;
    FFrameVisible = Value;
    PushSetting(14);
}
void TGpFrameController::SetFramingPreference(TFramingPreference Value) {
    if (Value == FFramingPreference) return;
    FFramingPreference = Value;
    PushSetting(15);
}
// The old component stops notifying this controller and the new one starts, so Notification can
// clear FRegIniFile when it is freed.
void TGpFrameController::SetRegIniFile(TGpRegIniFile* Value) {
    if (Value == FRegIniFile) return;
    if (FRegIniFile) FRegIniFile->RemoveFreeNotification(this);
    FRegIniFile = Value;
    if (Value) Value->FreeNotification(this);
}

// ---- Obsolete properties ------------------------------------------------------------
void TGpOldPropReader::SkipBooleanValue(TFormReader& Reader, const TFormValue& Value) { (void)Reader.Bool(Value); }
void TGpOldPropReader::SkipIdentValue(TFormReader& Reader, const TFormValue& Value) { (void)Reader.Ident(Value); }
// Only the kind of value is checked. A value that is not a set stops the read with an error naming
// the property path.
void TGpOldPropReader::SkipSetValue(TFormReader& Reader, const TFormValue& Value) {
    if (Value.kind != TFormValue::vaSet) Reader.Error("A set value is expected for " + Reader.PropertyPath());
}

// ---- Class tables ---------------------------------------------------------------
namespace {
// The signature of each property reader: the object being loaded, the stored value and the reader
// that decodes it.
template <class C>
using TSetter = std::function<void(C&, const TFormValue&, TFormReader&)>;
}

// Built once, on the first call, as a function-local static. The lambda names each stored property
// and the setter it feeds.
TClassInfo& TGpRegIniFile::StaticClassInfo() {
    static TClassInfo CI("TGpRegIniFile", &TComponent::StaticClassInfo(), CreateComponentOf<TGpRegIniFile>,
                         [](TClassInfo& C) {
                             using S = TSetter<TGpRegIniFile>;
                             // "About" is read and discarded, so forms that store it still load.
                             C.Define<TGpRegIniFile>("About", S([](TGpRegIniFile&, const TFormValue&, TFormReader&) {}));
                             C.Define<TGpRegIniFile>("Path", S([](TGpRegIniFile& O, const TFormValue& V,
                                                                   TFormReader& R) { O.SetPath(R.String(V)); }));
                             C.Define<TGpRegIniFile>("PathType", S([](TGpRegIniFile& O, const TFormValue& V,
                                                                       TFormReader& R) {
                                                         // In each name list, a name's position gives the
                                                         // enum value.
                                                         O.SetPathType(R.Enum<TGpPathType>(V, {"ptIniFile", "ptRegistry"}));
                                                     }));
                             C.Define<TGpRegIniFile>(
                                 "RegKey", S([](TGpRegIniFile& O, const TFormValue& V, TFormReader& R) {
                                     O.SetRegKey(R.Enum<TGpRegKey>(
                                         V, {"hkeyClassesRoot", "hkeyCurrentUser", "hkeyLocalMachine", "hkeyUsers",
                                             "hkeyPerformanceData", "hkeyCurrentConfig", "hkeyDynData"}));
                                 }));
                             C.Define<TGpRegIniFile>(
                                 "RegAccess", S([](TGpRegIniFile& O, const TFormValue& V, TFormReader& R) {
                                     // RegAccess is a set, so any combination of these names may
                                     // be stored.
                                     O.SetRegAccess(R.Set<TGpRegAccessItem>(
                                         V, {"keyQueryValue", "keySetValue", "keyCreateSubKey", "keyEnumerateSubKeys",
                                             "keyNotify", "keyCreateLink", "keyRead", "keyWrite", "keyExecute",
                                             "keyAllAccess"}));
                                 }));
                             C.Define<TGpRegIniFile>(
                                 "SpecialFolder", S([](TGpRegIniFile& O, const TFormValue& V, TFormReader& R) {
                                     O.SetSpecialFolder(R.Enum<TGpSpecialFolder>(
                                         V, {"sfNone", "sfUserAppDataRoaming", "sfUserAppDataLocal", "sfUserDocuments",
                                             "sfProgramData"}));
                                 }));
                         });
    return CI;
}

// The Colour, Flag and Style helpers each bind a setter member pointer to the reader for that
// property type, so each property takes one line.
TClassInfo& TGpFrameController::StaticClassInfo() {
    static TClassInfo CI(
        "TGpFrameController", &TComponent::StaticClassInfo(), CreateComponentOf<TGpFrameController>,
        [](TClassInfo& C) {
            using S = TSetter<TGpFrameController>;
            using O = TGpFrameController;
            auto Colour = [&C](const char* Name, void (O::*Set)(TColor)) {
                C.Define<O>(Name, S([Set](O& Obj, const TFormValue& V, TFormReader& R) {
                                (Obj.*Set)(ControlProps::ReadColor(R, V));
                            }));
            };
            auto Flag = [&C](const char* Name, void (O::*Set)(bool)) {
                C.Define<O>(Name,
                            S([Set](O& Obj, const TFormValue& V, TFormReader& R) { (Obj.*Set)(R.Bool(V)); }));
            };
            auto Style = [&C](const char* Name, void (O::*Set)(TFrameStyle)) {
                C.Define<O>(Name, S([Set](O& Obj, const TFormValue& V, TFormReader& R) {
                                // FrameStyleNames includes fsFlatRounded, so a stored
                                // fsFlatRounded parses and is then rejected by the check below
                                // with an error naming the property.
                                const TFrameStyle Style = R.Enum<TFrameStyle>(V, FrameStyleNames);
                                // The controller's styles end with fsFlatBold.
                                if (Style > fsFlatBold) R.Error(R.PropertyPath() + ": invalid value " + R.Ident(V));
                                (Obj.*Set)(Style);
                            }));
            };
            // Read and discarded, as for TGpRegIniFile.
            C.Define<O>("About", S([](O&, const TFormValue&, TFormReader&) {}));
            Colour("Color", &O::SetColor);
            Colour("DisabledColor", &O::SetDisabledColor);
            Colour("ReadOnlyColor", &O::SetReadOnlyColor);
            Flag("ReadOnlyColorOnFocus", &O::SetReadOnlyColorOnFocus);
            Colour("FlatButtonColor", &O::SetFlatButtonColor);
            Flag("FlatButtons", &O::SetFlatButtons);
            Colour("FocusColor", &O::SetFocusColor);
            Colour("FrameColor", &O::SetFrameColor);
            Colour("FrameHotColor", &O::SetFrameHotColor);
            Style("FrameHotStyle", &O::SetFrameHotStyle);
            Flag("FrameHotTrack", &O::SetFrameHotTrack);
            // The names are in TSide order, matching SideNameList.
            C.Define<O>("FrameSides", S([](O& Obj, const TFormValue& V, TFormReader& R) {
                            Obj.SetFrameSides(R.Set<TSide>(V, {"sdLeft", "sdTop", "sdRight", "sdBottom"}));
                        }));
            Style("FrameStyle", &O::SetFrameStyle);
            Flag("FrameVisible", &O::SetFrameVisible);
            C.Define<O>("FramingPreference", S([](O& Obj, const TFormValue& V, TFormReader& R) {
                            Obj.SetFramingPreference(
                                R.Enum<TFramingPreference>(V, {"fpCustomFraming", "fpXPThemes"}));
                        }));
            Flag("ParentColor", &O::SetParentColor);
            // The reference may be resolved later through the callback. A component that is not a
            // TGpRegIniFile reaches SetRegIniFile as null after the dynamic_cast.
            C.Define<O>("RegIniFile", S([](O& Obj, const TFormValue& V, TFormReader& R) {
                            R.Reference(V, [&Obj](TComponent* Found) {
                                Obj.SetRegIniFile(dynamic_cast<TGpRegIniFile*>(Found));
                            });
                        }));
            // Names older forms stored.
            C.Define<O>("FrameFlat", S([](O& Obj, const TFormValue& V, TFormReader& R) {
                            // FrameFlat True means hot tracking with a status frame and a lowered
                            // hot style. False only turns hot tracking off and leaves both styles
                            // as they are.
                            const bool Flat = R.Bool(V);
                            Obj.SetFrameHotTrack(Flat);
                            if (Flat) {
                                Obj.SetFrameStyle(fsStatus);
                                Obj.SetFrameHotStyle(fsLowered);
                            }
                        }));
            C.Define<O>("FrameFocusStyle", S([](O& Obj, const TFormValue& V, TFormReader& R) {
                            // The older name for the hot style.
                            Obj.SetFrameHotStyle(R.Enum<TFrameStyle>(V, FrameStyleNames));
                        }));
            C.Define<O>("FrameFlatStyle", S([](O&, const TFormValue& V, TFormReader& R) {
                            // The value is read only to move the reader past it, and is then
                            // dropped.
                            TGpOldPropReader::SkipIdentValue(R, V);
                        }));
        });
    return CI;
}

// Both classes must be registered before forms that name them can be read.
void RegisterGpFrameController() {
    RegisterClasses({&TGpFrameController::StaticClassInfo(), &TGpRegIniFile::StaticClassInfo()});
}
