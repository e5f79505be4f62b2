/*
 * Checks that the chosen drive holds a blank, writable disc with enough room before a burn, and
 * builds the texts and options that burn uses. CheckDiscPresent deals with a missing or
 * non-writable disc and then hands over to CheckDiscUsable. CheckDiscUsable offers an erase for a
 * used rewritable disc and then checks free space. After each failed check the code ejects the
 * disc, tells the user through Host, calls Rescan and tests the same Disc once more; a second miss
 * ends the check with false. DvdVideoBurnOptions fills the options that TsbVideoBurnThread reads
 * for its DVD-Video path.
 */
#include "burning/burn_step.h"

#include "burning/burn_internal.h"
#include "core/globals.h"
#include "core/ui_texts.h"
#include "platform/commctl/commctrl.h"

namespace {

bool NoDisc(DISC_TYPE T) { return T == DISC_TYPE_UNKNOWN || T == DISC_TYPE_NO_MEDIA; }
// A disc counts as empty only when all of its bytes are free; a single used byte makes it
// non-empty.
bool Empty(const TsbDiscSpace& S) { return S.FreeBytes == S.TotalBytes; }

// Without a host box the answer is IDCANCEL, so any question asked through Box takes its cancel
// branch.
int Box(TsbDiscCheckHost& Host, const std::string& Text, const std::string& Caption, unsigned Flags) {
    return Host.MessageBox ? Host.MessageBox(Text, Caption, Flags) : IDCANCEL;
}

// Loads the tray before the host's rescan runs; the rescan is skipped when the host has none.
void Rescan(TsbBurner& Engine, TsbDiscCheckHost& Host) {
    Engine.LoadTray();
    if (Host.Rescan) Host.Rescan();
}

}  // namespace

bool CheckDiscPresent(TsbBurner& Engine, const TsbSelectedDisc& Disc, int64_t NeedSpace, TsbDiscCheckHost& Host) {
    if (NoDisc(Disc.Type)) {
        Engine.Eject();
        sbStatus(IDS_Main_MSG_InsertDesDisc, sbMsgInfo);
        Box(Host, IDS_Main_MSG_InsertDesDisc, IDS_main_MSG_Hint, MB_OK | MB_ICONERROR);
        Rescan(Engine, Host);
        if (NoDisc(Disc.Type)) return false;
    }
    if (!IsWritableMedia(Disc.Type)) {
        sbStatus(IDS_Main_MSG_NoWriteMedia, sbMsgInfo);
        Engine.Eject();
        Box(Host, IDS_Main_MSG_NoWriteMedia, IDS_main_MSG_Hint, MB_OK | MB_ICONERROR);
        Rescan(Engine, Host);
        if (!IsWritableMedia(Disc.Type)) return false;
    }
    return CheckDiscUsable(Engine, Disc, NeedSpace, Host);
}

bool CheckDiscUsable(TsbBurner& Engine, const TsbSelectedDisc& Disc, int64_t NeedSpace, TsbDiscCheckHost& Host) {
    bool Result = true;
    // A non-empty rewritable disc may be erased once the user agrees. Any other non-empty disc is
    // rejected unless the rescan finds it empty.
    if (!Empty(Disc.Space)) {
        if (IsRewritableMedia(Disc.Type)) {
            // Any answer but OK ejects the disc and fails, and that includes the IDCANCEL from a
            // host without a box.
            if (Box(Host, IDS_Main_NoEnoughSpaceToErase, IDS_main_MSG_Hint, MB_OKCANCEL) != IDOK) {
                Engine.Eject();
                sbStatus(IDS_Main_MSG_NonemptyDisc, sbMsgInfo);
                return false;
            }
            sbStatus(IDS_Main_NoEnoughSpaceYesErase, sbMsgInfo);
            sbStatus(IDS_Main_Info_EraseDisc, sbMsgInfo);
            if (Host.RunEraseDialog) Host.RunEraseDialog();
            Rescan(Engine, Host);
            // If space is still used after the erase dialog, Result becomes false but the space
            // check below still runs, so its messages may follow.
            if (!Empty(Disc.Space)) {
                sbStatus(IDS_Main_EreaseDiscNotEmpty, sbMsgInfo);
                Box(Host, IDS_Main_EreaseDiscNotEmpty, IDS_main_MSG_Hint, MB_OK | MB_ICONERROR);
                Engine.Eject();
                Result = false;
            }
        } else {
            Engine.Eject();
            Box(Host, IDS_Main_MSG_NonemptyDisc, IDS_main_MSG_Error, MB_OK | MB_ICONERROR);
            Rescan(Engine, Host);
            if (!Empty(Disc.Space)) {
                sbStatus(IDS_Main_MSG_NonemptyDisc, sbMsgInfo);
                return false;
            }
        }
    }
    // Equal sizes fail too: NeedSpace 100 with FreeBytes 100 counts as not enough.
    if (NeedSpace >= Disc.Space.FreeBytes) {
        Engine.Eject();
        sbStatus(IDS_Main_MSG_DiscSpaceNotEnough, sbMsgInfo);
        Box(Host, IDS_Main_MSG_DiscSpaceNotEnough, IDS_main_MSG_Error, MB_OK | MB_ICONERROR);
        Rescan(Engine, Host);
        if (NeedSpace >= Disc.Space.FreeBytes) return false;
    }
    return Result;
}

int64_t GetVideoFolderSize(const std::string& OutputFolder) {
    std::string Folder = IncludeTrailingPathDelimiter(OutputFolder);
    int64_t Size = 0;
    // Either folder may be absent or differently cased. A missing folder adds nothing, so a folder
    // holding neither gives 0.
    for (const char* Name : {"VIDEO_TS", "AUDIO_TS"}) {
        std::string OnDisk = FindNameNoCase(Folder, Name);
        if (!OnDisk.empty()) Size += GetFolderSize(Folder + OnDisk);
    }
    return Size;
}

std::string sbBytesToMBText(int64_t Bytes) {
    // Megabytes with two decimals: 1,000,000 bytes is 0.9537 MB, times 100 rounds to 95, shown as
    // 0.95.
    return FloatToStr(static_cast<double>(Round(static_cast<double>(Bytes) / 1024 / 1024 * 100)) / 100);
}

std::string DiscSpaceText(DISC_TYPE DiscType, const TsbDiscSpace& Space) {
    return DiscTypeName(DiscType) + ", " + sbFormatText(IDS_Main_status_UsedSpace, {sbBytesToMBText(Space.UsedBytes)}) +
           ", " + sbFormatText(IDS_Main_status_FreeSpace, {sbBytesToMBText(Space.FreeBytes)});
}

void ReportBurnSpace(int64_t NeedSpace, const TsbDiscSpace& Space) {
    // Unlike sbBytesToMBText, these values go to the format unrounded.
    auto MB = [](int64_t Bytes) { return static_cast<double>(Bytes) / 1024 / 1024; };
    sbStatus(sbFormatText(IDS_Main_MSG_DVDSize, {MB(NeedSpace)}), sbMsgInfo);
    sbStatus(sbFormatText(IDS_Main_MSG_DVDDiscTotalSize, {MB(Space.TotalBytes)}), sbMsgInfo);
    sbStatus(sbFormatText(IDS_Main_MSG_DVDDiscFreeSize, {MB(Space.FreeBytes)}), sbMsgInfo);
    sbStatus(sbFormatText(IDS_Main_MSG_DVDDiscUsedSize, {MB(Space.UsedBytes)}), sbMsgInfo);
}

TsbVideoBurnOptions DvdVideoBurnOptions(const std::string& VideoTsFolder, const std::string& Label, TDateTime Stamp) {
    TsbVideoBurnOptions O;
    O.Used = true;
    // Kind 2 selects the DVD-Video branch of TsbVideoBurnThread::Execute.
    O.VideoKind = 2;
    O.VideoTsFolder = VideoTsFolder;
    O.VolumeLabel = Label;
    int Y, Mo, D, H, Mi, S, Ms;
    // The stamp is split into its date and time fields, and each is narrowed to 16 bits for the
    // library's create call.
    DecodeDate(Stamp, Y, Mo, D);
    DecodeTime(Stamp, H, Mi, S, Ms);
    O.Year = static_cast<uint16_t>(Y);
    O.Month = static_cast<uint16_t>(Mo);
    O.Day = static_cast<uint16_t>(D);
    O.Hour = static_cast<uint16_t>(H);
    O.Minute = static_cast<uint16_t>(Mi);
    O.Second = static_cast<uint16_t>(S);
    O.Millisecond = static_cast<uint16_t>(Ms);
    return O;
}
