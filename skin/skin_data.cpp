/*
 * TSkinData holds one skin: its packed data kept in a memory stream, the options and the control
 * kinds to skin, and the pictures read from the skin, and it hands commands to the skin manager. A
 * skin arrives either through SetSkinFile, which reads a file, or through the form's stored
 * SkinStream, which ReadSkinStream copies in. LoadSkin then opens the packed data, reads its INI
 * and runs ParseSkin, lending the reader, INI and extract stream through members that are set only
 * during that call, so LoadSkinBitmap works only inside it. Loaded, SetActive and ApplySkinChange
 * register this data with the manager and queue numbered commands on it. Text conversion helpers
 * and the class info that reads and writes the published properties complete it.
 */
#include "skin/skin_data.h"

#include "platform/classlib/comctrls.h"
#include "platform/classlib/formload.h"
#include "platform/classlib/forms.h"
#include "platform/system/codepages.h"
#include "skin/skin_ini.h"
#include "skin/skin_manager.h"
#include "skin/skin_reader.h"
#include "platform/rtl/scope.h"

// The code page StringToWideInCodePage converts from; the ANSI code page unless changed.
UINT SkinCodePage = CP_ACP;
// True makes DrawWideText call DrawTextW; false converts the text to the ANSI code page first.
bool UnicodePlatform = true;

// By default every control kind is skinned except xcMenuItem and xcFastReport, as a comparison
// with ControlTypeNames shows.
TSkinData::TSkinData(TComponent* AOwner)
    : TComponent(AOwner),
      SkinControls{xcMainMenu,    xcPopupMenu,  xcToolbar, xcControlbar, xcCombo,     xcCheckBox,   xcRadioButton,
                   xcProgress,    xcScrollbar,  xcEdit,    xcButton,     xcBitBtn,    xcSpeedButton, xcSpin,
                   xcPanel,       xcGroupBox,   xcStatusBar, xcTab,      xcTrackBar,  xcSystemMenu},
      Options{xoPreview, xoToolbarBK},
      FSkin3rd(std::make_unique<TStringList>()),
      FSkinStream(std::make_unique<TMemoryStream>()) {
    AppIcon = std::make_unique<TBitmap>();
    // An empty 24-bit bitmap until BuildAppIcon replaces it.
    AppIcon->SetPixelFormat(pf24bit);
    AddDefaultSkin3rd();
    Button = std::make_unique<TDataSkinButton>("Buttons");
    static const char* const Sides[] = {"Left", "Right", "Top", "Bottom"};
    // The four border parts are made in the order Left, Right, Top, Bottom.
    for (int i = 0; i < 4; ++i) Borders[static_cast<size_t>(i)] = std::make_unique<TDataSkinBorder>(Sides[i]);
    Title = std::make_unique<TDataSkinTitle>("Title");
    MenuGlyphs = std::make_unique<TImageList>(nullptr);
    MenuGlyphs->SetSize(16, 16);
    TBitmap Glyphs;
    // The SKINMENU bitmap is cut into 16x16 glyphs with its white pixels masked out.
    Glyphs.LoadFromResourceName(/*Instance=*/nullptr, "SKINMENU");
    MenuGlyphs->AddMasked(&Glyphs, clWhite);
}

TSkinData::~TSkinData() {
    // Unregisters so the manager keeps no pointer to this object.
    if (SkinManager) SkinManager->RemoveSkinData(this);
}

void TSkinData::AddDefaultSkin3rd() {
    // Classes of this program and of the class library that need a skin of
    // another kind than their own class would give them.
    static const char* const Lines[] = {
        "TCategoryButtons=scrollbar", "TDBCtrlGrid=scrollbar", "TIEMultiView=scrollbar", "TIEImageView=scrollbar",
        "TControlBar=panel",          "TComboboxex=combobox",  "TDBLookupCombobox=combobox",
    };
    // Each "class=kind" line is appended to whatever the list already holds.
    for (const char* L : Lines) FSkin3rd->Add(L);
}

void TSkinData::SetSkin3rd(const TStrings& Value) {
    // Assigning the list to itself is skipped.
    if (&Value != FSkin3rd.get()) FSkin3rd->Assign(Value);
}

std::string TSkinData::SkinStore() const {
    // Shows "(Good)" only at design time with stored data; at run time it is always "(none)".
    return ComponentState().Contains(csDesigning) && FSkinStream->Size() > 0 ? "(Good)" : "(none)";
}

void TSkinData::SetSkinFile(const std::string& Value) {
    // The name is kept and the skin marked empty even when nothing is loaded: at design time, for
    // an empty name, or for a file that does not exist.
    SkinEmpty = true;
    FSkinFile = Value;
    if (ComponentState().Contains(csDesigning) || Value.empty() || !FileExists(Value)) return;
    // The whole file replaces the stored skin and is rewound so LoadSkin reads from its start,
    // after which the change is applied.
    FSkinStream->Clear();
    FSkinStream->LoadFromFile(Value);
    FSkinStream->SetPosition(0);
    LoadSkin();
    ApplySkinChange();
}

void TSkinData::ReadSkinStream(TStream& Stream) {
    int32_t N = 0;
    // A 4-byte count comes first; a count of 0 or less leaves the stored skin as it was.
    Stream.ReadBuffer(&N, 4);
    if (N <= 0) return;
    FSkinStream->Clear();
    FSkinStream->SetSize(N);
    FSkinStream->SetPosition(0);
    Stream.ReadBuffer(FSkinStream->Memory(), N);
    // At design time the bytes are kept but not parsed.
    if (!ComponentState().Contains(csDesigning)) LoadSkin();
}

void TSkinData::WriteSkinStream(TStream& Stream) {
    const int32_t N = static_cast<int32_t>(FSkinStream->Size());
    Stream.WriteBuffer(&N, 4);
    // The count is always written, the bytes only when there are some, matching what
    // ReadSkinStream reads.
    if (N > 0) Stream.WriteBuffer(FSkinStream->Memory(), N);
}

bool TSkinData::LoadSkin() {
    // The skin is marked empty before trying; a stream the reader cannot open returns false with
    // SkinEmpty still true.
    if (ComponentState().Contains(csDesigning)) return false;
    SkinEmpty = true;
    TSkinReader Reader;
    TMemoryStream Extract;
    if (!Reader.LoadFromStream(*FSkinStream)) return false;
    TQuickIni Ini;
    std::string IniName;
    // An INI file found in the package is extracted into Extract and read from its start.
    Reader.FindFileContaining(".ini", Extract, IniName);
    Extract.SetPosition(0);
    Ini.LoadFromStream(&Extract);
    // These members point at locals of this call; Cleanup nulls them on any exit from the block,
    // an exception included, so nothing follows them after LoadSkin returns.
    FReader = &Reader;
    FIni = &Ini;
    FExtract = &Extract;
    {
        rtl::TScopeExit Cleanup([&] {
            FReader = nullptr;
            FIni = nullptr;
            FExtract = nullptr;
        });
        ParseSkin();
    }
    return true;
}

void TSkinData::LoadSkinBitmap(TBitmap& Bitmap, const std::string& FileName) {
    // Any folder of the INI value is dropped; the extension test is exact.
    const size_t Slash = FileName.find_last_of("\\/:");
    const std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    const size_t Dot = Name.rfind('.');
    // Outside LoadSkin FReader is null, so the bitmap is simply emptied.
    if (Name.empty() || Dot == std::string::npos || Name.substr(Dot) != ".bmp" || !FReader) {
        Bitmap.SetSize(0, 0);
        return;
    }
    FReader->ExtractFile(Name, *FExtract);
    // When nothing was extracted, the bitmap is emptied as well.
    if (FExtract->Size() == 0) {
        Bitmap.SetSize(0, 0);
        return;
    }
    Bitmap.LoadFromStream(*FExtract);
}

void TSkinData::Loaded() {
    TComponent::Loaded();
    if (ComponentState().Contains(csDesigning)) return;
    // The manager is created when needed and this data registered with it.
    TSkinManage* Manager = EnsureSkinManager();
    Manager->AddSkinData(this);
    // Data not of sfMainform only switches skinning on and, when active, skins its owner form; it
    // installs no hook and queues no command.
    if (SkinFormtype != sfMainform) {
        Manager->SkinningOn = true;
        ++Manager->State;
        if (auto* F = dynamic_cast<TCustomForm*>(Owner()); F && FActive) Manager->TrySkinWindow(F->Handle());
        return;
    }
    // Only main-form data installs the hook; an active skin with nothing loaded is switched off,
    // otherwise command 1 is queued for this data.
    Manager->InstallHook();
    if (FActive) {
        if (SkinEmpty) {
            FActive = false;
        } else {
            Manager->CommandSkinData = this;
            Manager->QueueCommand(1, 250);
        }
    }
    // Menu items are drawn by the main menu's skin; without it the system
    // menu is left alone.
    if (SkinControls.Contains(xcMainMenu))
        SkinControls.Exclude(xcMenuItem);
    else
        SkinControls.Exclude(xcSystemMenu);
    BuildAppIcon();
}

void TSkinData::SetActive(bool Value) {
    // Setting the same value does nothing; while designing or loading only the flag changes, and
    // Loaded acts on it later.
    if (Value == FActive) return;
    FActive = Value;
    if (ComponentState().Contains(csDesigning) || ComponentState().Contains(csLoading)) return;
    // Only sfMainform and sfOnlyThisForm data queue commands.
    if (SkinFormtype != sfMainform && SkinFormtype != sfOnlyThisForm) return;
    TSkinManage* Manager = EnsureSkinManager();
    if (SkinFormtype == sfOnlyThisForm) Manager->CommandSkinData = this;
    // Switching on with no skin loaded queues nothing, though sfOnlyThisForm data is still made
    // the command target.
    if (Value && SkinEmpty) return;
    Manager->CommandSkinData = this;
    // True queues command 1, false command 2.
    Manager->QueueCommand(Value ? 1 : 2, 250);
}

void TSkinData::ApplySkinChange() {
    if (ComponentState().Contains(csDesigning) || ComponentState().Contains(csLoading)) return;
    // With no manager yet, Loaded creates one and registers this data before it is used.
    if (!SkinManager) Loaded();
    SkinManager->CommandSkinData = this;
    // The system buttons of the skin are freed before command 3 is queued.
    SkinManager->FreeSysButtonsOfSkin();
    SkinManager->QueueCommand(3, 250);
}

void TSkinData::FilterFormSkin(HWND Window, const std::string& ClassName, bool& DoSkin) {
    // Recorded for every window tested, even when a handler decides.
    LastFilteredWindow = Window;
    // A handler replaces the built-in rule entirely and sees DoSkin as the caller set it.
    if (OnFormSkin) {
        OnFormSkin(this, ClassName, DoSkin);
        return;
    }
    // Month calendars are never skinned; report windows are skipped only when xcFastReport is
    // chosen.
    if (ClassName == "SysMonthCal32" || (SkinControls.Contains(xcFastReport) && IsReportWindowClass(ClassName)))
        DoSkin = false;
}

void TSkinData::SkinChangedNotify() {
    if (OnSkinChanged) OnSkinChanged(this);
}

void TSkinData::BuildAppIcon() {
    const int W = GetSystemMetrics(SM_CXSMICON), H = GetSystemMetrics(SM_CYSMICON);
    HICON Icon = nullptr;
    if (Application) {
        if (HWND Wnd = Application->Handle()) {
            Icon = reinterpret_cast<HICON>(SendMessageW(Wnd, WM_GETICON, ICON_SMALL, 0));
            // The small icon is asked for first, then the big one.
            if (!Icon) Icon = reinterpret_cast<HICON>(SendMessageW(Wnd, WM_GETICON, ICON_BIG, 0));
        }
        // The application has no window of its own here: before the main
        // window exists its icon is the application's.
        if (!Icon && !Application->Icon().Empty()) Icon = Application->Icon().Handle();
    }
    // With no icon found, AppIcon is left as it was.
    if (!Icon) return;
    auto B = std::make_unique<TBitmap>(W, H, pf24bit);
    // A fuchsia background is keyed out later, so only the icon's own pixels show.
    B->Canvas().Brush().SetColor(clFuchsia);
    B->Canvas().FillRect(TRect(0, 0, W, H));
    // The small-size copy is destroyed after drawing; if CopyImage fails, a plain fuchsia bitmap
    // is kept.
    if (HICON Small = static_cast<HICON>(CopyImage(Icon, IMAGE_ICON, W, H, LR_COPYFROMRESOURCE))) {
        DrawIconEx(B->Canvas().Handle(), 0, 0, Small, W, H, 0, /*hbrFlickerFreeDraw=*/nullptr, DI_NORMAL);
        DestroyIcon(Small);
    }
    B->TransparentColor = clFuchsia;
    B->Transparent = true;
    AppIcon = std::move(B);
}

std::u16string StringToWideInCodePage(const std::string& Text) {
    // The first call measures and the second converts; empty text or a failed conversion gives an
    // empty string.
    const int N =
        MultiByteToWideChar(SkinCodePage, 0, Text.data(), static_cast<int>(Text.size()), /*lpWideCharStr=*/nullptr, 0);
    if (N <= 0) return {};
    std::u16string W(static_cast<size_t>(N), u'\0');
    MultiByteToWideChar(SkinCodePage, 0, Text.data(), static_cast<int>(Text.size()), W.data(), N);
    return W;
}

std::u16string PWideCharToWideString(const WCHAR* Text, int Count) {
    if (!Text) return {};
    // Count -1 reads up to the null terminator; any other negative count gives an empty string.
    if (Count == -1) return std::u16string(Text);
    return std::u16string(Text, static_cast<size_t>(Count < 0 ? 0 : Count));
}

int DrawWideText(HDC DC, const std::u16string& Text, RECT* Rect, UINT Format) {
    if (UnicodePlatform) return DrawTextW(DC, Text.c_str(), static_cast<int>(Text.size()), Rect, Format);
    // Without Unicode the text is converted to ANSI and drawn with length -1, so DrawTextA stops
    // at the terminator.
    const int N = WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), /*lpMultiByteStr=*/nullptr,
                                      0, /*lpDefaultChar=*/nullptr,
                                      /*lpUsedDefaultChar=*/nullptr);
    std::string A(static_cast<size_t>(N > 0 ? N : 0), '\0');
    if (N > 0)
        WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), A.data(), N,
                            /*lpDefaultChar=*/nullptr, /*lpUsedDefaultChar=*/nullptr);
    return DrawTextA(DC, A.c_str(), -1, Rect, Format);
}

// A null window gives null without a lookup.
TControl* ControlFromWindowProp(HWND Window) { return Window ? FindControl(Window) : nullptr; }

bool SafeGetScrollBarInfo(HWND Window, LONG ObjectId, SCROLLBARINFO* Info) {
    return GetScrollBarInfo(Window, ObjectId, Info) != FALSE;
}

void TrackMouseLeave(HWND Window) {
    TRACKMOUSEEVENT T{};
    T.cbSize = sizeof T;
    // TME_LEAVE makes the window receive one WM_MOUSELEAVE when the pointer leaves, so tracking
    // must be asked again after each.
    T.dwFlags = TME_LEAVE;
    T.hwndTrack = Window;
    TrackMouseEvent(&T);
}

namespace {
using TSetter = std::function<void(TSkinData&, const TFormValue&, TFormReader&)>;
}

namespace {
const std::initializer_list<const char*> ControlTypeNames = {
    "xcMainMenu", "xcPopupMenu", "xcMenuItem", "xcToolbar", "xcControlbar", "xcCombo",   "xcCheckBox", "xcRadioButton",
    "xcProgress", "xcScrollbar", "xcEdit",     "xcButton",  "xcBitBtn",     "xcSpeedButton", "xcSpin", "xcPanel",
    "xcGroupBox", "xcStatusBar", "xcTab",      "xcTrackBar", "xcSystemMenu", "xcFastReport"};
const std::initializer_list<const char*> OptionNames = {
    "xoMDIScrollbar",  "xoMenuMerge",   "xoTransparent",   "xoPreview", "xoParentBackGround", "xoNoFocusRect",
    "xoToolbarBK",     "xoToolbarButton", "xoMDIChildBorder", "xoMenuBG", "xoFormScrollbar"};
// Indexed by the SkinFormtype value in its getter.
const std::initializer_list<const char*> FormTypeNames = {"sfMainform", "sfOnlyThisForm", "sfDialog", "sfDLL"};

template <class E>
TFormValue SetValue(TSet<E> Set, std::initializer_list<const char*> Names) {
    TFormValue V;
    V.kind = TFormValue::vaSet;
    int I = 0;
    // Example: a set holding values 0 and 2 with ControlTypeNames gives "xcMainMenu" and
    // "xcMenuItem".
    for (const char* N : Names)
        if (Set.Contains(static_cast<E>(I++))) V.Set.push_back(N);
    return V;
}
TFormValue Ident(const std::string& S) {
    TFormValue V;
    V.kind = TFormValue::vaIdent;
    V.Str = S;
    return V;
}
TFormValue Text(const std::string& S) {
    TFormValue V;
    V.kind = TFormValue::vaString;
    V.Str = S;
    return V;
}
TFormValue Int(int64_t N) {
    TFormValue V;
    // The value kind is left at its default.
    V.Int = N;
    return V;
}
// Booleans are written as the identifiers True and False.
TFormValue Bool(bool B) { return Ident(B ? "True" : "False"); }

// A getter that always writes.
template <class F>
TPropertyGetter Always(F Get) {
    return [Get](const TPersistent& O, TFormValue& V) {
        // The getter assumes O is a TSkinData.
        V = Get(const_cast<TSkinData&>(static_cast<const TSkinData&>(O)));
        return true;
    };
}
}  // namespace

TClassInfo& TSkinData::StaticClassInfo() {
    static TClassInfo CI("TSkinData", &TComponent::StaticClassInfo(), CreateComponentOf<TSkinData>, [](TClassInfo& C) {
        C.Define<TSkinData>("Active", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                // During loading SetActive only stores the flag; Loaded acts on it
                                // afterwards.
                                O.SetActive(R.Bool(V));
                            }));
        C.Define<TSkinData>("DisableTag", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                O.DisableTag = static_cast<int32_t>(R.Int(V));
                            }));
        C.Define<TSkinData>("SkinControls", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                // Set members are matched by name against ControlTypeNames.
                                O.SkinControls = R.Set<TSkinControlType>(V, ControlTypeNames);
                            }));
        C.Define<TSkinData>("Options", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                O.Options = R.Set<TSkinOption>(V, OptionNames);
                            }));
        C.Define<TSkinData>("Skin3rd.Strings", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                R.Strings(V, O.Skin3rd());
                            }));
        C.Define<TSkinData>("SkinFile", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                // SetSkinFile does not wait for loading to end: at run time it
                                // reads an existing file at once.
                                O.SetSkinFile(R.String(V));
                            }));
        // Texts kept for the form's sake; writing them changes nothing.
        C.Define<TSkinData>("SkinStore", TSetter([](TSkinData&, const TFormValue& V, TFormReader& R) { R.String(V); }));
        C.Define<TSkinData>("SkinFormtype", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                O.SkinFormtype = R.Enum<TSkinFormType>(V, FormTypeNames);
                            }));
        C.Define<TSkinData>("Version", TSetter([](TSkinData&, const TFormValue& V, TFormReader& R) { R.String(V); }));
        C.Define<TSkinData>("MenuUpdate", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                O.MenuUpdate = R.Bool(V);
                            }));
        C.Define<TSkinData>("MenuMerge", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                O.MenuMerge = R.Bool(V);
                            }));
        C.Define<TSkinData>("OnFormSkin", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                O.OnFormSkin = R.Method<TOnFormSkin>(V);
                            }));
        C.Define<TSkinData>("OnSkinChanged", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                O.OnSkinChanged = R.Method<TNotifyEvent>(V);
                            }));
        C.Define<TSkinData>("OnSkinControl", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                O.OnSkinControl = R.Method<TOnSkinControl>(V);
                            }));
        C.Define<TSkinData>("OnBeforeSkinForm", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                O.OnBeforeSkinForm = R.Method<TOnSkinForm>(V);
                            }));
        C.Define<TSkinData>("OnAfterSkinForm", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                O.OnAfterSkinForm = R.Method<TOnSkinForm>(V);
                            }));
        // The stored skin: a signed 32-bit count, then that many bytes (none
        // after a count of 0 or less); a count that disagrees with the bytes
        // is refused before anything is read.
        C.Define<TSkinData>("SkinStream", TSetter([](TSkinData& O, const TFormValue& V, TFormReader& R) {
                                // The count is little-endian. Example: bytes 10 00 00 00 followed
                                // by 16 bytes pass; a negative count passes only with no bytes
                                // after it.
                                const auto& B = R.Binary(V);
                                if (B.size() < 4) R.Error("SkinStream needs its 32-bit count");
                                const int32_t N = static_cast<int32_t>(static_cast<uint32_t>(B[0]) |
                                                                       static_cast<uint32_t>(B[1]) << 8 |
                                                                       static_cast<uint32_t>(B[2]) << 16 |
                                                                       static_cast<uint32_t>(B[3]) << 24);
                                if (static_cast<size_t>(N > 0 ? N : 0) != B.size() - 4)
                                    R.Error("SkinStream's count does not match its bytes");
                                TMemoryStream M;
                                // The whole buffer, count included, is copied so ReadSkinStream
                                // reads the count itself.
                                M.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
                                M.SetPosition(0);
                                O.ReadSkinStream(M);
                            }));

        // Every property is written, the stored skin last.
        C.DefineGetter("Active", Always([](TSkinData& O) { return Bool(O.Active()); }));
        C.DefineGetter("DisableTag", Always([](TSkinData& O) { return Int(O.DisableTag); }));
        C.DefineGetter("SkinControls", Always([](TSkinData& O) { return SetValue(O.SkinControls, ControlTypeNames); }));
        C.DefineGetter("Options", Always([](TSkinData& O) { return SetValue(O.Options, OptionNames); }));
        C.DefineGetter("Skin3rd.Strings", Always([](TSkinData& O) {
                           TFormValue V;
                           V.kind = TFormValue::vaList;
                           for (int I = 0; I < O.Skin3rd().Count(); ++I) V.List.push_back(Text(O.Skin3rd().Get(I)));
                           return V;
                       }));
        C.DefineGetter("SkinFile", Always([](TSkinData& O) { return Text(O.SkinFile()); }));
        C.DefineGetter("SkinStore", Always([](TSkinData& O) { return Text(O.SkinStore()); }));
        C.DefineGetter("SkinFormtype", Always([](TSkinData& O) {
                           // The SkinFormtype value indexes FormTypeNames directly, so it must lie
                           // within its four names.
                           return Ident(*(FormTypeNames.begin() + static_cast<int>(O.SkinFormtype)));
                       }));
        C.DefineGetter("Version", Always([](TSkinData& O) { return Text(O.Version()); }));
        C.DefineGetter("MenuUpdate", Always([](TSkinData& O) { return Bool(O.MenuUpdate); }));
        C.DefineGetter("MenuMerge", Always([](TSkinData& O) { return Bool(O.MenuMerge); }));
        // The bytes take the layout ReadSkinStream expects: the count, then the stored skin.
        C.DefineGetter("SkinStream", Always([](TSkinData& O) {
                           TMemoryStream M;
                           O.WriteSkinStream(M);
                           TFormValue V;
                           V.kind = TFormValue::vaBinary;
                           const auto* P = static_cast<const unsigned char*>(M.Memory());
                           V.Binary.assign(P, P + M.Size());
                           return V;
                       }));
    });
    return CI;
}

// Registers the class info so forms can create TSkinData by its class name.
void RegisterSkinClasses() { RegisterClasses({&TSkinData::StaticClassInfo()}); }
