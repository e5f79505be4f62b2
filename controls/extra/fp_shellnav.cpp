/*
 * Moves through the shell namespace by item ID lists. TShellNav holds a current folder (its
 * IShellFolder, its absolute list and a slash-ended path) and an optional object inside it, held
 * as a list relative to that folder. The free functions convert between paths, special-folder
 * values and ID lists, and every list they return belongs to the caller. Setting a folder clears
 * the object and any running enumeration. FindNextObject walks the folder's items with the
 * file-system and mask filters, and the name setters find objects by parsing or by that walk.
 */
#include "controls/extra/fp_shellnav.h"

#include "platform/classlib/controls.h"
#include "platform/classlib/forms.h"
#include "platform/rtl/utf_conversion.h"
#include "platform/rtl/scope.h"

namespace {
// Indexed by TFpShellFolder value; ShellFolderCsidl returns the entry at that position.
const int Csidls[] = {0x11, 0x0A, 0x03, 0x00, 0x10, 0x11, 0x14, 0x13, 0x12, 0x05, 0x04, 0x02, 0x08,
                      0x09, 0x0B, 0x07, 0x15, 0x06, 0x16, 0x18, 0x19, 0x1A, 0x1B, 0x1F, 0x20, 0x21,
                      0x22, 0x17, 0x1D, 0x23, 0x2E, 0x01, 0x1C, 0x27, 0x26, 0x25, 0x2B};

IShellFolder* Desktop() {
    // One desktop folder for the process, as the shell hands out.
    static IShellFolder* D = [] {
        IShellFolder* F = nullptr;
        SHGetDesktopFolder(&F);
        return F;
    }();
    return D;
}

bool SameList(LPCITEMIDLIST A, LPCITEMIDLIST B) {
    // The low 16 bits of CompareIDs carry the ordering, and zero means the same item; a null list
    // on either side counts as different.
    return A && B && static_cast<int16_t>(Desktop()->CompareIDs(0, A, B) & 0xFFFF) == 0;
}

// Example: "/home" becomes "/home/"; an empty path stays empty, so an item without a path keeps an
// empty FFolderPath.
WideString WithSlash(WideString P) {
    if (!P.empty() && P.back() != u'/') P += u'/';
    return P;
}

WideString Upper(const WideString& S) { return WideUpperCase(S); }

WideString DisplayName(IShellFolder* F, LPCITEMIDLIST L, DWORD Flags) {
    STRRET S;
    if (!F || F->GetDisplayNameOf(L, Flags, &S) != S_OK) return u"";
    char16_t* W = nullptr;
    // StrRetToStrW allocates the text, which is copied and then freed; any failure gives an empty
    // name.
    if (StrRetToStrW(&S, L, &W) != S_OK || !W) return u"";
    WideString Out = W;
    CoTaskMemFree(W);
    return Out;
}
}  // namespace

int ShellFolderCsidl(TFpShellFolder Value) { return Csidls[Value]; }

LPITEMIDLIST ParsePathToPIDL(IShellFolder* Folder, const WideString& Path) {
    if (!Folder) Folder = Desktop();
    LPITEMIDLIST L = nullptr;
    if (Path.empty()) {
        SHGetSpecialFolderLocation(/*Owner=*/nullptr, CSIDL_DRIVES, &L);
        return L;
    }
    if (Folder->ParseDisplayName(/*Owner=*/nullptr, /*BindContext=*/nullptr, Path.c_str(), /*Eaten=*/nullptr, &L,
                                 /*Attributes=*/nullptr) != S_OK) {
        // Any list a failed parse left behind is freed before nullptr is returned.
        FreePIDL(L);
        return nullptr;
    }
    return L;
}

WideString PIDLToPathWide(LPCITEMIDLIST List) { return List ? Utf8ToUtf16(ShellPathFromIDList(List)) : u""; }

LPITEMIDLIST ShellFolderToPIDL(TFpShellFolder Value) {
    LPITEMIDLIST L = nullptr;
    if (Value == SF_DESKTOP) return MakePIDL(/*Items=*/nullptr, 0);
    if (SHGetSpecialFolderLocation(/*Owner=*/nullptr, ShellFolderCsidl(Value), &L) != S_OK) return nullptr;
    return L;
}

TFpShellFolder PIDLToShellFolder(LPCITEMIDLIST List) {
    if (!List) return SF_FILESYSTEMFOLDER;
    // Tries each special folder in turn, freeing each temporary list, and the lowest matching
    // value wins; no match or a null list gives SF_FILESYSTEMFOLDER.
    for (int V = 1; V <= SF_PROGRAM_FILES_COMMON; ++V) {
        LPITEMIDLIST Special = ShellFolderToPIDL(static_cast<TFpShellFolder>(V));
        const bool Equal = SameList(Special, List);
        FreePIDL(Special);
        if (Equal) return static_cast<TFpShellFolder>(V);
    }
    return SF_FILESYSTEMFOLDER;
}

WideString ResolveShellLink(const WideString& File) {
    return File.empty() ? u"" : Utf8ToUtf16(ShellLinkTarget(Utf16ToNameBytes(File)));
}

std::string FormatSystemMessage(DWORD Code) {
    char Text[1024] = {0};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, /*lpSource=*/nullptr, Code, 0, Text,
                   1023, /*Arguments=*/nullptr);
    return Text;
}

// ---- TShellNav ----------------------------------------------------------------------
TShellNav::TShellNav(TComponent* AOwner) : TComponent(AOwner) { SetFolder(u""); }

TShellNav::~TShellNav() {
    DropEnum();
    ClearObject();
    FreePIDL(FFolderList);
    if (FFolder) FFolder->Release();
}

HWND TShellNav::ErrorOwnerWindow() const {
    if (!ShowErrorMessages) return nullptr;
    // With ShowErrorMessages off, enumeration gets no window. The owner's window is used only
    // after Loaded; otherwise the application's.
    if (auto* W = dynamic_cast<TWinControl*>(Owner()); W && FLoaded) return W->Handle();
    return Application ? Application->Handle() : nullptr;
}

void TShellNav::Loaded() {
    TComponent::Loaded();
    FLoaded = true;
}

void TShellNav::DropEnum() {
    if (FEnum) FEnum->Release();
    FEnum = nullptr;
}

void TShellNav::ClearObject() {
    FreePIDL(FObject);
    FreePIDL(FObjectAbs);
    FObject = FObjectAbs = nullptr;
}

WideString TShellNav::Folder() const {
    // A two-item list with a path is treated as a possible shell link. Example: "/a/link/" is
    // trimmed to "/a/link", and if that resolves to "/b" the result is "/b/".
    if (PIDLItemCount(FFolderList) == 2 && !FFolderPath.empty()) {
        WideString Path = FFolderPath;
        if (Path.size() > 1 && Path.back() == u'/') Path.pop_back();
        const WideString Target = ResolveShellLink(Path);
        if (!Target.empty()) return WithSlash(Target);
    }
    return FFolderPath;
}

void TShellNav::SetFolder(const WideString& Value) {
    // The file system tells "Video" from "video": the same folder only when the paths are equal as they are.
    if (!Value.empty() && WithSlash(Value) == Folder()) return;
    LPITEMIDLIST L = ParsePathToPIDL(/*Folder=*/nullptr, Value);
    if (!L) throw EShellNavError(FormatSystemMessage(ERROR_PATH_NOT_FOUND) + "\r\n" + Utf16ToUtf8(Value));
    rtl::TScopeExit FreeIds([&] { FreePIDL(L); });
    SetFolderIDList(L);
}

void TShellNav::SetFolderIDList(LPCITEMIDLIST List) {
    if (!List) return;
    IShellFolder* F = nullptr;
    // The desktop is recognised by comparing with an empty list. Its shared interface gets an
    // added reference because FFolder is released later.
    LPITEMIDLIST Empty = MakePIDL(/*Items=*/nullptr, 0);
    const bool IsDesktop = SameList(List, Empty);
    FreePIDL(Empty);
    if (IsDesktop) {
        F = Desktop();
        F->AddRef();
    } else {
        const HRESULT R =
            Desktop()->BindToObject(List, /*BindContext=*/nullptr, /*Iid=*/nullptr, reinterpret_cast<void**>(&F));
        if (R != S_OK || !F)
            throw EShellNavError("ShellNav.SetFolderIDList: Desktop.BindToObject: Could not get IShellFolder interface. (" +
                                 FormatSystemMessage(static_cast<DWORD>(R) & 0xFFFF) + ")");
    }
    // Everything that can fail runs before the old state is touched, so a failed bind leaves
    // folder, object and enumeration unchanged.
    LPITEMIDLIST Copy = IsDesktop ? MakePIDL(/*Items=*/nullptr, 0) : CopyPIDL(List);
    DropEnum();
    if (FFolder) FFolder->Release();
    FFolder = F;
    FreePIDL(FFolderList);
    FFolderList = Copy;
    ClearObject();
    FFolderPath = WithSlash(PIDLToPathWide(FFolderList));
}

void TShellNav::SetObjectIDList(LPCITEMIDLIST List) {
    if (!List) return;
    const int Count = PIDLItemCount(List);
    if (Count == 0) {
        SetSpecialFolder(SF_DESKTOP);
        return;
    }
    LPITEMIDLIST Parent = CopyPIDLPrefix(List, Count - 1);
    LPITEMIDLIST Last = CopyPIDLItem(List, Count - 1);
    rtl::TScopeExit FreeIds([&] {
        FreePIDL(Parent);
        FreePIDL(Last);
    });
    SetFolderIDList(Parent);
    // On success Last is kept as the object, so the guard is dismissed and only Parent is freed;
    // if SetFolderIDList throws, the guard frees both.
    FreeIds.Dismiss();
    FreePIDL(Parent);
    ClearObject();
    FObject = Last;
}

bool TShellNav::MoveUp() {
    // Example: folder /a/b becomes folder /a with object b. Returns true whenever it returns; a
    // failure to bind the parent propagates.
    LPITEMIDLIST Own = CopyPIDL(FFolderList);
    {
        rtl::TScopeExit FreeIds([&] { FreePIDL(Own); });
        SetObjectIDList(Own);
    }
    return true;
}

LPCITEMIDLIST TShellNav::GetObjectIDList() {
    FreePIDL(FObjectAbs);
    // Rebuilt and the old result freed on every call, so a returned pointer is valid only until
    // the next call or ClearObject.
    FObjectAbs = FObject ? ConcatPIDLs(FFolderList, FObject) : CopyPIDL(FFolderList);
    return FObjectAbs;
}

ULONG TShellNav::ObjectAttributes(ULONG Mask) {
    if (!FObject || !FFolder) return 0;
    ULONG A = Mask;
    LPCITEMIDLIST One[] = {FObject};
    // Mask goes in as the bits asked for and comes back filled. The result keeps only asked bits;
    // no object, no folder or a failed call gives 0.
    if (FFolder->GetAttributesOf(1, One, &A) != S_OK) return 0;
    return Mask & A;
}

bool TShellNav::IsFolder() {
    if (!FObject) return false;
    const ULONG A = ObjectAttributes(SFGAO_FOLDER | (FileSystemOnly ? SFGAO_FILESYSANCESTOR : 0));
    if (!FileSystemOnly) return A & SFGAO_FOLDER;
    return (A & SFGAO_FOLDER) && (A & SFGAO_FILESYSANCESTOR);
}

WideString TShellNav::GetDisplayName() {
    if (!FObject) return u"";
    const WideString N = DisplayName(FFolder, FObject, SHGDN_NORMAL);
    return N.empty() ? ObjectName() : N;
}

WideString TShellNav::ObjectName() {
    if (!FFolderList || !FObject) return u"";
    WIN32_FIND_DATAW Data;
    // Otherwise the last segment of the absolute path is used, and a list of at most one item has
    // no name. Example: "/home/user/docs" gives "docs".
    if (SHGetDataFromIDListW(FFolder, FObject, SHGDFIL_FINDDATA, &Data, sizeof Data) == S_OK) return Data.cFileName;
    if (PIDLItemCount(GetObjectIDList()) <= 1) return u"";
    const WideString Path = PIDLToPathWide(GetObjectIDList());
    if (Path.empty()) return u"";
    if (Path == u"/") return Path;  // the root keeps its full form
    const std::size_t S = Path.find_last_of(u'/');
    return S == WideString::npos ? Path : Path.substr(S + 1);
}

void TShellNav::SetObjectName(const WideString& Given) {
    if (Given.empty()) {
        ClearObject();
        return;
    }
    WideString Value = Given;
    if (Value.size() > 1 && Value.back() == u'/') Value.pop_back();
    // A bare name is parsed against the current folder first. Failing that, the folder is walked,
    // and the first case-insensitive match by display or object name stays as FObject.
    if (Value.find(u'/') == WideString::npos) {
        LPITEMIDLIST Rel = ParsePathToPIDL(FFolder, Value);
        if (Rel && PIDLItemCount(Rel) > 0) {
            ClearObject();
            FObject = Rel;
            return;
        }
        FreePIDL(Rel);
        DropEnum();
        bool Found = false;
        while (FindNextObject())
            if (Upper(GetDisplayName()) == Upper(Value) || Upper(ObjectName()) == Upper(Value)) {
                Found = true;
                break;
            }
        DropEnum();
        if (!Found)
            throw EShellNavError(Utf16ToUtf8(u"Error! Cannot find Object \"" + Value + u"\" in Folder \"" + Folder() +
                                             u"\""));
        return;
    }
    if (Value == u"/") {
        SetFolder(Value);
        MoveUp();
        return;
    }
    // Example: "/home/user/docs" sets folder "/home/user/" and object "docs"; "/docs" has its
    // slash at 0 and sets folder "/".
    const std::size_t S = Value.find_last_of(u'/');
    SetFolder(S == 0 ? u"/" : Value.substr(0, S + 1));
    SetObjectName(Value.substr(S + 1));
}

bool TShellNav::MatchesFilter() {
    // Folders always pass; other objects must match one of the masks.
    if (FMasks.empty() || IsFolder()) return true;
    const WideString N = ObjectName();
    for (const WideString& M : FMasks)
        if (WideMatchesMask(N, M)) return true;
    return false;
}

bool TShellNav::FindNextObject() {
    // Created on first call and includes hidden items. At the end of the list it is dropped, so
    // the next call starts from the first item again, and FObject stays at the last item examined.
    if (!FEnum) {
        if (!FFolder || FFolder->EnumObjects(ErrorOwnerWindow(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
                                             &FEnum) != S_OK || !FEnum) {
            FEnum = nullptr;
            return false;
        }
    }
    for (;;) {
        LPITEMIDLIST Next = nullptr;
        ULONG Got = 0;
        if (FEnum->Next(1, &Next, &Got) != S_OK || Got != 1) {
            FreePIDL(Next);
            DropEnum();
            return false;
        }
        ClearObject();
        FObject = Next;
        // The tests apply to every object, also after one that could not be examined.
        try {
            // In file-system-only mode an object with neither attribute is skipped unless its name
            // starts with RECYCLE in any case, it is the drives or network special folder, or the
            // current folder is the network one.
            if (FileSystemOnly && ObjectAttributes(SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR) == 0) {
                const WideString Name = ObjectName();
                const bool Recycle = Upper(Name.substr(0, 7)) == u"RECYCLE";
                const TFpShellFolder Own = ObjectSpecialFolder();
                if (!Recycle && Own != SF_DRIVES && Own != SF_NETWORK && SpecialFolder() != SF_NETWORK) continue;
            }
            if (MatchesFilter()) return true;
        } catch (const std::exception&) {
            continue;
        }
    }
}

WideString TShellNav::Filter() const {
    if (FMasks.empty()) return u"*";
    WideString Out;
    for (std::size_t I = 0; I < FMasks.size(); ++I) Out += (I ? u";" : u"") + FMasks[I];
    return Out;
}

void TShellNav::SetFilter(const WideString& Value) {
    FMasks.clear();
    if (Value.empty() || Value == u"*") return;
    WideString V = Value;
    // The appended ';' lets the last mask be captured. Example: "*.txt;*.doc" gives "*.txt" and
    // "*.doc"; "a;;b" also yields an empty mask between them.
    if (V.back() != u';') V += u';';
    std::size_t Start = 0;
    for (std::size_t I = 0; I < V.size(); ++I)
        if (V[I] == u';') {
            FMasks.push_back(V.substr(Start, I - Start));
            Start = I + 1;
        }
}

void TShellNav::SetSpecialFolder(TFpShellFolder Value) {
    try {
        LPITEMIDLIST L = ShellFolderToPIDL(Value);
        if (!L) return;
        rtl::TScopeExit FreeIds([&] { FreePIDL(L); });
        SetFolderIDList(L);
    } catch (const std::exception&) {
        // Writing the special folder never raises.
    }
}

TClassInfo& TShellNav::StaticClassInfo() {
    static TClassInfo CI("TShellNav", &TComponent::StaticClassInfo(), CreateComponentOf<TShellNav>);
    return CI;
}

void RegisterShellNav() { RegisterClasses({&TShellNav::StaticClassInfo()}); }
