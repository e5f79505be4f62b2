/*
 * Fakes the burning library's calls for tests. Each fake records its name in the shared state. It
 * answers from the script: scripted failures, drives, disc figures and speeds. Drive handles map
 * to scripted drives by name, in a table under HandleLock. Install resets the script and state and
 * then passes the call table to SetBurnLibCalls. Burn calls can block on the state's condition
 * variable until Cancel or ReleaseBurn flips a flag.
 */
#include "fake_burnlib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "test_gate.h"

namespace fakeburn {
namespace {

TScript TheScript;
TState TheStateObject;
// Every function reaches the state through this constant pointer, so the capture-less predicates
// in TrackAtOnceFromTree can read it.
TState* const TheState = &TheStateObject;

// What one Create, CreateEx or DVDVideoCreate call registered for a handle; Name is the key
// DriveByName looks up.
struct THandleInfo {
    BURNLIB_CALLBACK Callback = nullptr;
    void* Context = nullptr;
    std::string Name;
};
// Guards Handles and NextHandle, and every change to OpenHandles made with them; TheState->Lock
// separately guards Calls and the burn waits.
std::mutex HandleLock;
std::map<BURNLIB_HANDLE, THandleInfo> Handles;
// Handles count up from 100 and Install never resets this, so handle values are unique across a
// whole test run.
BURNLIB_HANDLE NextHandle = 100;

// Appends under TheState->Lock, so Calls() on a test thread sees a whole vector while a burn
// thread records.
void Record(const char* Name) {
    std::lock_guard<std::mutex> G(TheState->Lock);
    TheState->Calls.push_back(Name);
}

// Fills the error arguments when Name is scripted to fail.
uint8_t Answer(const char* Name, char* Text, uint32_t Size, uint32_t* Sys, BURNLIB_FAILURE_INFO* Info) {
    // Recording comes first, so a call appears in Calls() whether or not it fails; callers go on
    // only when the result is zero.
    Record(Name);
    auto It = TheScript.Fail.find(Name);
    if (It == TheScript.Fail.end()) return BURNLIB_OK;
    // The text is cut to Size - 1 characters and terminated. A Size of 8 keeps 7 characters of
    // FailText plus the terminator; a Size of 0 writes nothing.
    if (Text && Size) {
        std::strncpy(Text, TheScript.FailText.c_str(), Size - 1);
        Text[Size - 1] = 0;
    }
    if (Sys) *Sys = TheScript.FailStatus;
    if (Info) {
        // The failure info carries the same number the call returns.
        Info->ExceptionNumber = It->second;
        Info->SystemError = TheScript.FailStatus;
        std::strncpy(Info->Function, Name, sizeof Info->Function - 1);
    }
    return It->second;
}
// Needs the enclosing function to have parameters named ExceptionText, ExceptionTextSize,
// SystemError and FailureInfo; DVDVideoCreate has no FailureInfo and calls Answer directly.
#define ANSWER(Name) Answer(Name, ExceptionText, ExceptionTextSize, SystemError, FailureInfo)

// Returns the first drive with that name, as a pointer into Drives; changing Drives afterwards
// invalidates it.
const TDrive* DriveByName(const std::string& Name) {
    for (const TDrive& D : TheScript.Drives)
        if (D.Name == Name) return &D;
    return nullptr;
}

// Goes from handle to name to drive; an unknown handle, or a name no longer in the script, gives
// null.
const TDrive* DriveOf(BURNLIB_HANDLE H) {
    std::lock_guard<std::mutex> G(HandleLock);
    auto It = Handles.find(H);
    return It == Handles.end() ? nullptr : DriveByName(It->second.Name);
}

// Each new handle counts in OpenHandles until Destroy or DVDVideoDestroy erases it.
BURNLIB_HANDLE NewHandle(const std::string& Name, BURNLIB_CALLBACK Callback, void* Context) {
    std::lock_guard<std::mutex> G(HandleLock);
    BURNLIB_HANDLE H = NextHandle++;
    Handles[H] = {Callback, Context, Name};
    ++TheState->OpenHandles;
    return H;
}

uint32_t GetVersion() {
    Record("BurnLib_GetVersion");
    return BurnLibExpectedVersion;
}
int32_t UpStartEx() {
    Record("BurnLib_UpStartEx");
    return 1;
}
// Sends one DEVICE_FOUND callback per scripted drive, in order, on the calling thread, and returns
// how many it sent. The address passed points into the loop's local copy of the drive.
int32_t FindDevice(int32_t, int32_t, BURNLIB_CALLBACK Callback, void* Context) {
    Record("BurnLib_FindDevice");
    int N = 0;
    for (TDrive D : TheScript.Drives) {
        Callback(BURNLIB_CB_DEVICE_FOUND, Context, &D.Address, const_cast<char*>(D.Name.c_str()));
        ++N;
    }
    return N;
}
uint8_t GetDeviceNameByDeviceAddress(uint8_t, uint8_t, uint8_t, uint8_t, char* Name, uint32_t Size) {
    Record("BurnLib_GetDeviceNameByDeviceAddress");
    std::strncpy(Name, "\\\\.\\/dev/sr9", Size - 1);
    return 0;
}
void SetFastReadTOC(int32_t) { Record("BurnLib_SetFastReadTOC"); }

// Matches the drive on all four address fields and takes the first match; with none it returns
// NO_DRIVE and creates no handle.
uint8_t Create(BURNLIB_HANDLE* Handle, BURNLIB_ERROR_ARGS, uint8_t PortID, uint8_t BusID, uint8_t TargetID,
               uint8_t LUN, BURNLIB_CALLBACK Callback, void* Context, int32_t) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_Create")) return R;
    for (const TDrive& D : TheScript.Drives)
        if (D.Address.PortID == PortID && D.Address.BusID == BusID && D.Address.TargetID == TargetID &&
            D.Address.LUN == LUN) {
            *Handle = NewHandle(D.Name, Callback, Context);
            return 0;
        }
    return BURNLIB_ERROR_NO_DRIVE;
}
uint8_t CreateEx(BURNLIB_HANDLE* Handle, BURNLIB_ERROR_ARGS, const char* DeviceName, BURNLIB_CALLBACK Callback,
                 void* Context, int32_t) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_CreateEx")) return R;
    // Looks the drive up by the given device name rather than by address.
    if (!DriveByName(DeviceName)) {
        std::strncpy(ExceptionText, "no such drive", ExceptionTextSize - 1);
        return BURNLIB_ERROR_NO_DRIVE;
    }
    *Handle = NewHandle(DeviceName, Callback, Context);
    return 0;
}
// Erase returns 0 for an unknown or already destroyed handle, so a second Destroy leaves
// OpenHandles unchanged.
void Destroy(BURNLIB_HANDLE Handle) {
    Record("BurnLib_Destroy");
    std::lock_guard<std::mutex> G(HandleLock);
    if (Handles.erase(Handle)) --TheState->OpenHandles;
}
uint8_t GetDeviceInformation(BURNLIB_HANDLE H, char* Vendor, char* Product, char* Revision, uint32_t* BufferSize) {
    Record("BurnLib_Recorder_GetDeviceInformation");
    const TDrive* D = DriveOf(H);
    // Only this query and TestUnitReady look at whether the handle is known; here it fails, while
    // the other queries answer anyway.
    if (!D) return BURNLIB_ERROR_INVALID_HANDLE;
    std::strcpy(Vendor, D->Vendor.c_str());
    std::strcpy(Product, D->Product.c_str());
    std::strcpy(Revision, "1.0");
    *BufferSize = 2048;
    return 0;
}
uint8_t GetSupportedMediaFormats(BURNLIB_HANDLE H, uint8_t Flags[10]) {
    Record("BurnLib_Recorder_GetSupportedMediaFormats");
    const TDrive* D = DriveOf(H);
    // An unknown handle leaves Flags untouched and still returns 0.
    if (D) std::memcpy(Flags, D->MediaFormats, 10);
    return 0;
}
uint8_t GetSupportedMediaFormatsExEx(BURNLIB_HANDLE, uint8_t Flags[6]) {
    Record("BurnLib_Recorder_GetSupportedMediaFormatsExEx");
    std::memset(Flags, 1, 6);
    return 0;
}
DISC_TYPE GetInsertedDiscType(BURNLIB_HANDLE H) {
    Record("BurnLib_Recorder_GetInsertedDiscType");
    const TDrive* D = DriveOf(H);
    // A handle that maps to no scripted drive reports DISC_TYPE_UNKNOWN.
    return D ? D->DiscType : DISC_TYPE_UNKNOWN;
}
uint8_t GetDiscFreeSpace(BURNLIB_HANDLE, int32_t, uint32_t* Count, int64_t* Free) {
    Record("BurnLib_Recorder_GetDiscFreeSpace");
    // Honors a scripted failure without going through Answer, because this call has no error
    // arguments to fill.
    if (auto It = TheScript.Fail.find("BurnLib_Recorder_GetDiscFreeSpace"); It != TheScript.Fail.end())
        return It->second;
    *Count = TheScript.FreeCount;
    *Free = TheScript.FreeBytes;
    return 0;
}
uint8_t TestUnitReady(BURNLIB_HANDLE H, BURNLIB_ERROR_ARGS) {
    // The hook runs before the call is recorded and before any scripted failure, so it fires even
    // when the call fails.
    if (TheScript.OnTestUnitReady) TheScript.OnTestUnitReady();
    if (uint8_t R = ANSWER("BurnLib_Recorder_TestUnitReady")) return R;
    const TDrive* D = DriveOf(H);
    // Only a known drive scripted as not ready reports NO_MEDIUM; an unknown handle passes.
    return D && !D->Ready ? BURNLIB_ERROR_NO_MEDIUM : 0;
}
uint8_t ProbeWriteModes(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, uint8_t Modes[4]) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_ProbeSupportedWriteModes")) return R;
    Modes[0] = 1, Modes[1] = 0, Modes[2] = 1, Modes[3] = 0;
    return 0;
}
uint8_t ProbeReadModes(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, uint8_t Modes[6]) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_ProbeSupportedReadModes")) return R;
    std::memset(Modes, 1, 6);
    return 0;
}
uint8_t GetDiscInformation(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, BURNLIB_DISC_INFO* Info) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_GetDiscInformation")) return R;
    *Info = BURNLIB_DISC_INFO{};
    Info->Sessions = 1;
    return 0;
}
uint8_t GetTrackInformation(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, uint32_t Track, BURNLIB_TRACK_INFO* Info) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_GetTrackInformation")) return R;
    *Info = BURNLIB_TRACK_INFO{};
    Info->TrackNumber = static_cast<uint16_t>(Track);
    return 0;
}
uint8_t GetTOCInformation(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, BURNLIB_TOC_INFO* Info) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_GetTOCInformation")) return R;
    Info->EntryCount = 0;
    return 0;
}
uint8_t GetRPC(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, char* O1, char* O2, char* O3, char* O4, char* O5) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_GetRPC")) return R;
    // Writes only the first byte of each buffer.
    O1[0] = 2, O2[0] = 5, O3[0] = 4, O4[0] = 1, O5[0] = 1;
    return 0;
}
uint8_t GetDiscUsedSpace(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, int64_t* Used) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_GetDiscUsedSpace")) return R;
    *Used = TheScript.UsedBytes;
    return 0;
}
uint8_t GetSpeeds(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, uint32_t* CR, uint32_t* MR, uint32_t* CW, uint32_t* MW) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_GetSpeeds")) return R;
    // 0xFFFF means the maximum. After SetSpeeds(…, 0xFFFF, 0xFFFF), W becomes MaxWrite, 22160, and
    // CW is WriteSpeedFor(22160), or 22160 when no mapper is set.
    uint32_t W = TheState->LastSetWrite == 0xFFFF ? TheScript.MaxWrite : TheState->LastSetWrite;
    uint32_t Rd = TheState->LastSetRead == 0xFFFF ? TheScript.MaxRead : TheState->LastSetRead;
    *CW = TheScript.WriteSpeedFor ? TheScript.WriteSpeedFor(W) : W;
    *CR = TheScript.ReadSpeedFor ? TheScript.ReadSpeedFor(Rd) : Rd;
    *MR = TheScript.MaxRead;
    *MW = TheScript.MaxWrite;
    return 0;
}
uint8_t SetSpeeds(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, uint32_t Read, uint32_t Write) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_SetSpeeds")) return R;
    // Stores the raw requests, 0xFFFF included, for GetSpeeds to resolve.
    TheState->LastSetRead = Read;
    TheState->LastSetWrite = Write;
    return 0;
}
uint8_t GetBUP(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, uint8_t* Enabled, uint8_t* Supported) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_GetBUP")) return R;
    *Enabled = TheScript.BUPEnabled;
    *Supported = TheScript.BUPSupported;
    return 0;
}
uint8_t SetBUP(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, int32_t) { return ANSWER("BurnLib_Recorder_SetBUP"); }
uint8_t SendOPC(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS) { return ANSWER("BurnLib_Recorder_SendOPC"); }
uint8_t LockMedium(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS) { return ANSWER("BurnLib_Recorder_LockMedium"); }
uint8_t ReleaseMedium(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS) { return ANSWER("BurnLib_Recorder_ReleaseMedium"); }
uint8_t Eject(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS) { return ANSWER("BurnLib_Recorder_Eject"); }
uint8_t Load(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS) { return ANSWER("BurnLib_Recorder_Load"); }
uint8_t Blank(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, int32_t EraseType) {
    // The erase type is stored and DuringBlank runs before Answer. Tests therefore see both even
    // when Blank is scripted to fail, and the hook runs before the call is recorded.
    TheState->LastBlankType = EraseType;
    if (TheScript.DuringBlank) TheScript.DuringBlank();
    return ANSWER("BurnLib_Recorder_Blank");
}
uint8_t TrackAtOnceFromTree(BURNLIB_HANDLE H, BURNLIB_ERROR_ARGS, BURNLIB_HANDLE, int32_t, int32_t, int32_t, int32_t,
                            int32_t) {
    if (uint8_t R = ANSWER("BurnLib_Recorder_TrackAtOnceFromTree")) return R;
    // The handle info is copied and the lock dropped before DuringBurn. The callbacks it sends can
    // then call fakes that take HandleLock without deadlocking.
    THandleInfo Info;
    {
        std::lock_guard<std::mutex> G(HandleLock);
        Info = Handles[H];
    }
    TheState->Burning = true;
    if (TheScript.DuringBurn) TheScript.DuringBurn(Info.Callback, Info.Context);
    if (TheScript.BurnWaitsForCancel) {
        // The waits check a flag as their predicate, so a Cancel or ReleaseBurn that came before
        // the wait still counts. On timeout a test failure is added and the burn goes on.
        std::unique_lock<std::mutex> G(TheState->Lock);
        if (!TheState->Changed.wait_for(G, TTestGate::Bound, [] { return TheState->Cancelled.load(); }))
            ADD_FAILURE() << "the held burn was never cancelled";
    }
    if (TheScript.BurnHeld) {
        std::unique_lock<std::mutex> G(TheState->Lock);
        if (!TheState->Changed.wait_for(G, TTestGate::Bound, [] { return TheState->Released.load(); }))
            ADD_FAILURE() << "the held burn was never released";
    }
    // A held burn was released: it wrote the whole disc, whatever came after.
    const bool Cancelled = TheState->Cancelled && !TheState->Released;
    // Burning drops before the result is returned. Cancelled is not cleared here; only Install
    // resets it. A Cancel followed by ReleaseBurn gives true && !true, so the result is 0.
    TheState->Burning = false;
    if (Cancelled) {
        std::strncpy(ExceptionText, "cancelled", ExceptionTextSize - 1);
        return BURNLIB_ERROR_CANCELLED;
    }
    return 0;
}
uint8_t CloseSession(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS) { return ANSWER("BurnLib_Recorder_CloseSession"); }
// Works on any handle. Setting the flag under the lock and notifying lets a waiting burn see it.
void Cancel(BURNLIB_HANDLE) {
    Record("BurnLib_Recorder_Cancel");
    std::lock_guard<std::mutex> G(TheState->Lock);
    TheState->Cancelled = true;
    TheState->Changed.notify_all();
}
uint8_t VideoCD(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, const char*, const char*, int32_t, int32_t, int32_t, int32_t,
                int32_t) {
    return ANSWER("BurnLib_Recorder_VideoCD");
}
uint8_t SuperVideoCD(BURNLIB_HANDLE, BURNLIB_ERROR_ARGS, const char*, const char*, int32_t, int32_t, int32_t, int32_t,
                     int32_t) {
    return ANSWER("BurnLib_Recorder_SuperVideoCD");
}
uint8_t DVDVideoCreate(BURNLIB_HANDLE* DVDVideo, const char* Folder, int32_t, char* ExceptionText,
                       uint32_t ExceptionTextSize, uint32_t* SystemError, const char* VolumeLabel, const char*,
                       const char*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {
    // The folder and label are stored before the scripted-failure check, so tests can read them
    // even when creation fails.
    TheState->LastVideoTsFolder = Folder;
    TheState->LastVolumeLabel = VolumeLabel;
    if (uint8_t R = Answer("BurnLib_DVDVideo_Create", ExceptionText, ExceptionTextSize, SystemError, nullptr))
        return R;
    *DVDVideo = NewHandle("dvd", nullptr, nullptr);
    return 0;
}
BURNLIB_HANDLE GetTreePointer(BURNLIB_HANDLE DVDVideo) {
    Record("BurnLib_DVDVideo_GetTreePointer");
    // Derives a value that is never registered: handle 100 gives 1100.
    return DVDVideo + 1000;
}
void DVDVideoDestroy(BURNLIB_HANDLE DVDVideo) {
    Record("BurnLib_DVDVideo_Destroy");
    std::lock_guard<std::mutex> G(HandleLock);
    if (Handles.erase(DVDVideo)) --TheState->OpenHandles;
}

uint32_t GetImageFile(BURNLIB_HANDLE, char* Path, uint32_t Size) {
    Record("BurnLib_Recorder_GetImageFile");
    const std::string& Image = TheScript.ImageFile;
    // Copies only when the buffer has room for the terminator: a 9-character path needs a Size of
    // at least 10. The length is returned in every case.
    if (Path && Size > Image.size()) std::memcpy(Path, Image.c_str(), Image.size() + 1);
    return static_cast<uint32_t>(Image.size());
}

// The table is positional, so its order must match the member order of TBurnLibCalls.
const TBurnLibCalls Calls_ = {
    GetVersion,         UpStartEx,       FindDevice,      GetDeviceNameByDeviceAddress,
    SetFastReadTOC,     Create,          CreateEx,        Destroy,
    GetDeviceInformation, GetSupportedMediaFormats, GetSupportedMediaFormatsExEx, GetInsertedDiscType,
    GetDiscFreeSpace,   TestUnitReady,   ProbeWriteModes, ProbeReadModes,
    GetDiscInformation, GetTrackInformation, GetTOCInformation, GetRPC,
    GetDiscUsedSpace,   GetSpeeds,       SetSpeeds,       GetBUP,
    SetBUP,             SendOPC,         LockMedium,      ReleaseMedium,
    Eject,              Load,            Blank,           TrackAtOnceFromTree,
    CloseSession,       Cancel,          VideoCD,         SuperVideoCD,
    DVDVideoCreate,     GetTreePointer,  DVDVideoDestroy, GetImageFile,
};

}  // namespace

TScript& Script() { return TheScript; }
TState& State() { return *TheState; }

void Install() {
    // The script goes back to defaults, with one drive "CDROM0" at the default address. The speeds
    // reset to 0, not to 0xFFFF.
    TheScript = TScript{};
    TheScript.Drives.push_back(TDrive{"CDROM0"});
    {
        std::lock_guard<std::mutex> G(TheState->Lock);
        TheState->Calls.clear();
    }
    TheState->Cancelled = false;
    TheState->Released = false;
    TheState->Burning = false;
    TheState->LastSetRead = TheState->LastSetWrite = 0;
    TheState->LastBlankType = -1;
    {
        std::lock_guard<std::mutex> G(HandleLock);
        Handles.clear();
        TheState->OpenHandles = 0;
    }
    // The table is handed over only after the script, state and handles are fresh.
    SetBurnLibCalls(&Calls_);
}

void Remove() { SetBurnLibCalls(nullptr); }

std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> G(TheState->Lock);
    // Returns a copy taken under the lock, which the caller can walk while other threads keep
    // recording.
    return TheState->Calls;
}

int CountOf(const std::string& Name) {
    int N = 0;
    // Counts exact name matches only.
    for (const std::string& C : Calls()) N += C == Name;
    return N;
}

void ReleaseBurn() {
    // The flag is set under the lock before notifying, so a burn about to wait cannot miss it.
    std::lock_guard<std::mutex> G(TheState->Lock);
    TheState->Released = true;
    TheState->Changed.notify_all();
}

}  // namespace fakeburn
