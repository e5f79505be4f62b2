#include "burning/writer_choice.h"

#include <cassert>

#include "core/globals.h"
#include "core/sb_eventer.h"
#include "core/ui_texts.h"
#include "platform/commctl/commctrl.h"

void RefreshWriters(const TsbWriterChoice& C, bool WithDialog) {
    if (sbCallBackEventer) sbCallBackEventer->DoMessage(IDS_Main_Info_RefreshDevice, sbMsgInfo);
    TsbDeviceFinder& Finder = *C.Engine.DeviceFinder;
    Finder.Transport = Options.IsWin9x ? ttAspi : ttSpti;
    Finder.InfoText = IDS_Main_Info_FindDevice;
    Finder.FindDevices(WithDialog);
    Finder.ListWriters(C.List.Items());
    const int Count = C.List.Items().Count();
    if (C.DeviceNumber <= 0) C.DeviceNumber = Count;
    if (C.DeviceNumber > 0 && C.DeviceNumber <= Count) {
        SelectWriter(C, C.DeviceNumber - 1);
    } else if (Count > 0) {
        // The engine must hold the writer the list shows, so the last one is
        // chosen fully, not only in the list.
        C.DeviceNumber = Count;
        SelectWriter(C, Count - 1);
    } else {
        // The writer used before is gone: its handle and disc must not be
        // used for a burn or an erase.
        C.Engine.CloseDevice();
        C.SelectedDiscType = DISC_TYPE_NO_MEDIA;
        C.SelectedDiscSpace = TsbDiscSpace{};
        C.MessageBox(IDS_Main_MSG_NoFindDevice, IDS_main_MSG_Hint, MB_OK);
    }
}

void SelectWriter(const TsbWriterChoice& C, int Index) {
    assert(Index >= 0 && Index < C.List.Items().Count());
    C.List.SetItemIndex(Index);
    auto* E = static_cast<TsbDeviceItem*>(C.List.Items().GetObject(Index));
    TsbBurner& B = C.Engine;
    B.UseDevice(*E);
    C.SelectedDiscSpace = E->DiscSpace;
    C.SelectedDiscType = E->DiscType;
    if (B.WriteSpeeds->Count() > 0) {
        C.SpeedFactor = B.WriteSpeeds->GetItem(0)->SpeedInPoint;
        C.Speed = B.WriteSpeeds->GetItem(0)->SpeedInSize;
    }
    // The list shown is the engine's list: a position read back later must
    // name the speed the user saw.
    if (C.ShowSpeeds) C.ShowSpeeds();
}
