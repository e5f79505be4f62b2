// The main window's source list: adding (dialog and drops), removing, ordering,
// playing, and the size meter under the list.
#include "ui/main_sources.h"

#include <algorithm>
#include <vector>

#include "core/globals.h"
#include "core/qem_utils.h"
#include "core/ui_texts.h"
#include "imaging/io/ieformats.h"
#include "imaging/io/ieimageio.h"
#include "imaging/views/ieimageview.h"
#include "pipeline/field_order.h"
#include "pipeline/template_chooser.h"
#include "platform/commctl/commctrl.h"
#include "platform/system/shell.h"
#include "ui/main_form.h"
#include "platform/rtl/scope.h"

namespace {

// Caption, image, sub-items and data of Source into Dest.
void CopyListItem(TListItem* Dest, TListItem* Source) {
    Dest->SetCaption(Source->Caption());
    Dest->SetImageIndex(Source->ImageIndex());
    Dest->SubItems().Assign(Source->SubItems());
    Dest->Data = Source->Data;
    Dest->Update();
}

TFileItem* ItemFile(TListItem* Item) { return Item ? static_cast<TFileItem*>(Item->Data) : nullptr; }

// An adding of files under way: the last to end starts the Burn pressed
// meanwhile, from the message loop, on every file it listed.
class TAddingFiles {
public:
    explicit TAddingFiles(TfrmMain& Form) : FForm(Form) { ++FForm.AddingFiles; }
    ~TAddingFiles() {
        if (--FForm.AddingFiles > 0 || !FForm.BurnAfterAdding) return;
        FForm.BurnAfterAdding = false;
        PostMessageA(FForm.Handle(), WM_BURN_AFTER_ADDING, 0, 0);
    }
    TAddingFiles(const TAddingFiles&) = delete;
    TAddingFiles& operator=(const TAddingFiles&) = delete;

private:
    TfrmMain& FForm;
};

}  // namespace

void SelectListItem(TListView* List, int Index) {
    if (!List || List->Items().Count() == 0) return;
    List->ClearSelection();
    if (Index >= List->Items().Count()) Index = List->Items().Count() - 1;
    if (Index < 0) Index = 0;
    TListItem* Item = List->Items().Item(Index);
    Item->MakeVisible(false);
    Item->SetSelected(true);
    Item->SetFocused(true);
}

void MoveListItem(TListView* List, TListItem* Item, bool Up) {
    if (!List || !Item) return;
    const int Index = Item->Index();
    const int Count = List->Items().Count();
    if (Up && Index == 0) return;
    if (!Up && Index == Count - 1) return;
    List->Items().BeginUpdate();
    TListItem* NewItem = List->Items().Insert(Up ? Index - 1 : Index + 2);
    CopyListItem(NewItem, Item);
    List->ClearSelection();
    NewItem->SetSelected(true);
    NewItem->SetFocused(true);
    Item->Delete();
    List->Items().EndUpdate();
    NewItem->MakeVisible(false);
}

// ---- Adding -------------------------------------------------------------------------------
void TfrmMain::AddMediaFiles(TStrings& Files) {
    // Files the user chose that the extension test refuses are named in one
    // box after the others were added, so that none goes without a word.
    TAddingFiles Adding(*this);
    std::vector<std::string> NotSupported;
    for (int I = 0; I < Files.Count(); ++I) AddMediaFile(Files[I], &NotSupported);
    if (NotSupported.empty()) return;
    Application->MessageBox(NotSupportedText(NotSupported), STR_Error, MB_OK | MB_ICONINFORMATION);
}

// The box names each file on a line of its own, its line breaks shown as the
// Open dialog's list shows them; as many as the box holds within the work
// area of the main window's monitor, then how many more there are.
std::string TfrmMain::NotSupportedText(const std::vector<std::string>& Names) {
    const int Count = static_cast<int>(Names.size());
    const auto Text = [&](int Shown) {
        std::string Lines;
        for (int I = 0; I < Shown; ++I) Lines += "\r\n" + ControlsAsPictures(Names[static_cast<size_t>(I)]);
        if (Shown < Count) Lines += "\r\n" + Format(IDS_main_MSG_AddingNotSupportedMore, {Count - Shown});
        return Format(IDS_main_MSG_AddingNotSupported, {Lines});
    };
    // The box takes the skin's frame, as the main window does; the main
    // window's holds its menu bar too, so the room is counted short, never long.
    RECT Window{}, Client{};
    GetWindowRect(Handle(), &Window);
    GetClientRect(Handle(), &Client);
    MONITORINFO Monitor{};
    Monitor.cbSize = sizeof Monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &Monitor)) return Text(Count);
    const int Room = (Monitor.rcWork.bottom - Monitor.rcWork.top) - ((Window.bottom - Window.top) - Client.bottom);
    const auto Fits = [&](int Shown) {
        return MessageBoxClientSizeA(Handle(), Text(Shown).c_str(), MB_OK | MB_ICONINFORMATION).cy <= Room;
    };
    if (Fits(Count)) return Text(Count);
    // The most names that fit, fewer than all: at least none, with the count.
    int Low = 0, High = Count - 1;
    while (Low < High) {
        const int Mid = (Low + High + 1) / 2;
        if (Fits(Mid))
            Low = Mid;
        else
            High = Mid - 1;
    }
    return Text(Low);
}

void TfrmMain::AddMediaFile(const std::string& Path, std::vector<std::string>* NotSupported) {
    TAddingFiles Adding(*this);
    Application->ProcessMessages();
    if (!lsvFiles || !FileExists(Path)) return;
    if (!IsSupportedExtension(ExtractFileExt(Path))) {
        if (NotSupported) NotSupported->push_back(Path);
        return;
    }
    // Captions are compared with letter case: on Linux "a.avi" and "A.avi" are two files.
    for (int I = 0; I < lsvFiles->Items().Count(); ++I)
        if (lsvFiles->Items().Item(I)->Caption() == Path) return;

    auto File = std::make_unique<TFileItem>();
    File->FileName = ExtractFileName(Path);
    File->FilePath = ExtractFilePath(Path);
    ProbeFileCall(Path, *File);
    const std::string* Refusal = ProbeRefusal(*File);
    if (Refusal) {
        Application->MessageBox(Format(*Refusal, {Path}), STR_Error, MB_OK | MB_ICONINFORMATION);
        return;
    }

    TListItem* Item = lsvFiles->Items().Add();
    Item->SetCaption(File->FilePath + File->FileName);
    Item->SetImageIndex(0);
    TStrings& Sub = Item->SubItems();
    for (const std::string* Value :
         {&File->Format, &File->PlayTime, &File->FileSize, &File->VideoCodec, &File->Width, &File->Height,
          &File->VideoBitrate, &File->AspectRatio, &File->FrameRate, &File->AudioCodec, &File->AudioBitRate,
          &File->Channels, &File->SamplingRate, &File->AudioCount, &File->VideoCount, &File->CompleteName})
        Sub.Add(*Value);
    Item->Data = File.get();
    Item->Update();
    if (FieldsToBeRead(*File)) ReadFieldOrderBeside(Path, *File);
    // A title that may be cut has its packets' times read now, not at its turn in a run.
    WantStreamTimes(Item->Caption(), *File);
    FileItems.push_back(std::move(File));
}

void TfrmMain::ReadFieldOrderBeside(const std::string& Path, TFileItem& File) {
    if (!FieldOrderReader)
        FieldOrderReader = std::make_unique<TFieldOrderReader>(
            [this](int64_t Ticket, const TFieldCounts* Counts) { FieldOrderRead(Ticket, Counts); },
            ReadFieldOrderCall);
    FieldOrderReads[FieldOrderReader->Add(Path, FieldsReadWithIdet(File))] = &File;
}

void TfrmMain::FieldOrderRead(int64_t Ticket, const TFieldCounts* Counts) {
    const auto It = FieldOrderReads.find(Ticket);
    if (It == FieldOrderReads.end()) return;
    if (Counts) ApplyFieldCounts(*Counts, *It->second);
    FieldOrderReads.erase(It);
    // A title started before its read ended takes what it found.
    TitleFieldsRead();
}

void TfrmMain::ForgetFieldOrderRead(const TFileItem* File) {
    for (auto It = FieldOrderReads.begin(); It != FieldOrderReads.end();) {
        if (File && It->second != File) {
            ++It;
            continue;
        }
        if (FieldOrderReader) FieldOrderReader->Forget(It->first);
        It = FieldOrderReads.erase(It);
    }
}

void TfrmMain::PutFieldOrderReadFirst(const TFileItem* File) {
    if (!FieldOrderReader) return;
    for (const auto& [Ticket, Read] : FieldOrderReads)
        if (Read == File) FieldOrderReader->PutFirst(Ticket);
}

void TfrmMain::WMBurnAfterAdding(TMessage&) {
    // Another adding began meanwhile: the Burn waits for it too.
    if (AddingFiles > 0) {
        BurnAfterAdding = true;
        return;
    }
    if (!RunActive && actBurn && actBurn->Enabled()) actBurn->Execute();
}

bool TfrmMain::FieldOrderPending(const TFileItem* File) const {
    return std::any_of(FieldOrderReads.begin(), FieldOrderReads.end(),
                       [File](const auto& Read) { return Read.second == File; });
}

void TfrmMain::actAddExecute(TObject*) {
    // Up to the size meter's end: a Burn pressed meanwhile never runs inside its warning.
    TAddingFiles Adding(*this);
    if (dlgOpen && lsvFiles) {
        dlgOpen->Options.Include(ofAllowMultiSelect);
        // A typed name that is not there gets the dialog's own box.
        dlgOpen->Options.Include(ofFileMustExist);
        dlgOpen->InitialDir = Options.LastOpenDir;
        if (dlgOpen->Execute() && dlgOpen->Files().Count() > 0) {
            AddMediaFiles(dlgOpen->Files());
            SelectListItem(lsvFiles, lsvFiles->Items().Count());
            Options.LastOpenDir = ExtractFilePath(dlgOpen->Files()[0]);
            if (dlgOpen->Files().Count() > 1) dlgOpen->FileName.clear();
        }
    }
    UpdateSizeMeter();
}

void TfrmMain::WMDropFiles(TMessage& Message) {
    HDROP Drop = reinterpret_cast<HDROP>(Message.WParam);
    // The list is the running run's: files come when it has ended.
    if (RunActive) {
        DragFinish(Drop);
        return;
    }
    TAddingFiles Adding(*this);
    BeginBusyCursor();
    {
        rtl::TScopeExit FinishDrop([&] {
            UpdateSizeMeter();
            EndBusyCursor();
            DragFinish(Drop);
        });
        const UINT Count = DragQueryFileA(Drop, 0xFFFFFFFF, /*lpszFile=*/nullptr, 0);
        TStringList Files;
        for (UINT I = 0; I < Count; ++I) {
            // Each name is read at its own length: long paths are not cut.
            const UINT Length = DragQueryFileA(Drop, I, /*lpszFile=*/nullptr, 0);
            std::string Name(Length + 1, '\0');
            Name.resize(DragQueryFileA(Drop, I, Name.data(), Length + 1));
            if (!DirectoryExists(Name)) Files.Add(Name);
        }
        AddMediaFiles(Files);
    }
    if (lsvFiles) SelectListItem(lsvFiles, lsvFiles->Items().Count());
}

// ---- Editing ------------------------------------------------------------------------------
namespace {
// Frees the probed file of an item that leaves the list.
void ReleaseFileItem(std::vector<std::unique_ptr<TFileItem>>& Store, TListItem* Item) {
    TFileItem* File = ItemFile(Item);
    auto It = std::find_if(Store.begin(), Store.end(), [File](const auto& P) { return P.get() == File; });
    if (It != Store.end()) Store.erase(It);
}
}  // namespace

void TfrmMain::actRemoveExecute(TObject*) {
    if (lsvFiles && lsvFiles->SelCount() > 0) {
        int Lowest = -1;
        for (int I = lsvFiles->Items().Count() - 1; I >= 0; --I) {
            TListItem* Item = lsvFiles->Items().Item(I);
            if (!Item->Selected()) continue;
            ForgetFieldOrderRead(ItemFile(Item));
            if (StreamTimesReader) StreamTimesReader->Forget(Item->Caption());
            if (StreamStartsReader) StreamStartsReader->Forget(Item->Caption());
            ReleaseFileItem(FileItems, Item);
            Item->Delete();
            Lowest = I;
        }
        SelectListItem(lsvFiles, Lowest);
    }
    UpdateSizeMeter();
}

void TfrmMain::actClearExecute(TObject*) {
    if (lsvFiles) lsvFiles->Items().Clear();
    ForgetFieldOrderRead(/*File=*/nullptr);
    if (StreamTimesReader) StreamTimesReader->ForgetAll();
    if (StreamStartsReader) StreamStartsReader->ForgetAll();
    FileItems.clear();
    UpdateSizeMeter();
}

void TfrmMain::actUpExecute(TObject*) {
    if (lsvFiles) MoveListItem(lsvFiles, lsvFiles->Selected(), /*Up=*/true);
}

void TfrmMain::actDownExecute(TObject*) {
    if (lsvFiles) MoveListItem(lsvFiles, lsvFiles->Selected(), /*Up=*/false);
}

void TfrmMain::lsvFilesDragOver(TObject*, TObject* Source, int X, int Y, TDragState, bool& Accept) {
    Accept = Source && Source == lsvFiles;
    // The item under the pointer stays the drop target while the pointer is
    // over the empty part of the list.
    if (Accept)
        if (TListItem* Item = lsvFiles->GetItemAt(X, Y)) DropTargetIndex = Item->Index();
}

void TfrmMain::lsvFilesDragDrop(TObject*, TObject*, int X, int Y) {
    if (!lsvFiles) return;
    TListItem* Under = lsvFiles->GetItemAt(X, Y);
    int Target = Under ? Under->Index() : DropTargetIndex;
    DropTargetIndex = -1;
    TListItem* Focused = lsvFiles->ItemFocused();
    if (Target < 0 || Target >= lsvFiles->Items().Count() || !Focused) return;
    lsvFiles->Items().BeginUpdate();
    TListItem* NewItem = lsvFiles->Items().Insert(Under ? Target : Target + 1);
    CopyListItem(NewItem, Focused);
    Focused->Delete();
    lsvFiles->Items().EndUpdate();
}

void TfrmMain::actPlaySourceExecute(TObject*) {
    TFileItem* File = lsvFiles ? ItemFile(lsvFiles->Selected()) : nullptr;
    if (File) OpenWithShell(AddTrailingBackslash(File->FilePath) + File->FileName);
}

void TfrmMain::lsvFilesDblClick(TObject* Sender) { actPlaySourceExecute(Sender); }

// ---- The size meter -----------------------------------------------------------------------
double TfrmMain::GetQualityFactor() { return Options.Quality / 100.0; }

void TfrmMain::UpdateSizeMeter() {
    if (!lsvFiles || !prgSize) return;
    if (lsvFiles->Items().Count() == 0) {
        prgSize->SetWidth(0);
        return;
    }
    int64_t Total = 0;
    for (int I = 0; I < lsvFiles->Items().Count(); ++I)
        if (TFileItem* File = ItemFile(lsvFiles->Items().Item(I))) Total += PlayTimeToMs(File->PlayTime);
    const TSizeEstimate E = EstimateSize(Total, Options.Quality);
    prgSize->SetBarColorStop(E.BarColor);
    // The warning comes on every update while the estimate stays above a DVD-5.
    if (E.Warn) Application->MessageBox(IDS_main_MSG_NotEnoughSpace, IDS_main_MSG_Warning, MB_OK | MB_ICONEXCLAMATION);
    prgSize->SetWidth(E.BarWidth);
}

void TfrmMain::DrawSizeScale(bool WithLines) {
    if (!imgSizeBar || !prgSize) return;
    TBitmap& Bmp = imgSizeBar->Picture().Bitmap();
    if (Bmp.Width() != imgSizeBar->Width() || Bmp.Height() != imgSizeBar->Height()) {
        Bmp.SetSize(imgSizeBar->Width(), imgSizeBar->Height());
        Bmp.Canvas().Brush().SetColor(clWhite);
        Bmp.Canvas().FillRect(TRect(0, 0, Bmp.Width(), Bmp.Height()));
    }
    TCanvas& C = Bmp.Canvas();
    const TColor Ink = RGB(68, 68, 62);
    C.Font().SetName("Tahoma");
    C.Font().SetSize(8);
    C.Font().SetColor(Ink);
    C.Brush().SetColor(clWhite);
    C.Pen().SetColor(Ink);
    C.Pen().SetWidth(1);
    for (int I = 0; I <= 21; ++I) {
        const int X = 10 + 19 * I;
        if (I % 4 != 0) {
            if (WithLines) {
                C.MoveTo(X, 0);
                C.LineTo(X, 8);
            }
            continue;
        }
        if (WithLines) {
            C.MoveTo(X, 0);
            C.LineTo(X, 20);
        }
        const std::string Label = std::to_string(250 * I) + STR_MB;
        const int Centre = I == 0 ? X + 2 : X;
        C.TextOut(Centre - C.TextWidth(Label) / 2, 20, Label);
    }
    if (WithLines) {
        C.Pen().SetWidth(3);
        C.Pen().SetColor(RGB(218, 17, 5));
        C.MoveTo(348, 0);
        C.LineTo(348, 20);
        C.Pen().SetColor(RGB(247, 200, 10));
        C.MoveTo(333, 0);
        C.LineTo(333, 20);
    }
    imgSizeBar->Invalidate();
    prgSize->SetWidth(1);
}

// ---- The menu template ----------------------------------------------------------------------
void TfrmMain::ShowTemplatePreview(int32_t Index) {
    if (!imgViewer) return;
    const std::string Path = AppDir + "preview/" + std::to_string(Index) + ".jpg";
    // The file formats are registered on first use, as for the chooser's grid.
    if (RegisteredFormatCount() == 0) IEIOStartup();
    // A missing or broken preview leaves the view empty instead of ending the
    // start-up or the choice with an exception.
    try {
        if (FileExists(Path)) {
            imgViewer->LoadFromFileIO(Path);
            if (!imgViewer->IO()->Aborting) return;
        }
    } catch (const Exception&) {
        // A preview the readers refuse is shown as a missing one: the view is cleared below.
    }
    imgViewer->ClearImage();
}

void TfrmMain::actChoosetemplateExecute(TObject*) {
    // The preview's double-click comes here too, past the action: only where
    // the action itself may run.
    if (!frmTemplate || (actChoosetemplate && !actChoosetemplate->Enabled())) return;
    frmTemplate->FillTemplateGrid();
    if (frmTemplate->ShowModal() != mrOk) return;
    frmTemplate->StoreTemplateIndex();
    ShowTemplatePreview(Options.TemplateIndex);
    Options.TemplateDir = AddTrailingBackslash(AppDir + "template" + std::to_string(Options.TemplateIndex));
}
