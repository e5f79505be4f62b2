// Step 1 of a run, as methods of the main window: the checks before a run and
// the conversion of the list in the conversion dialog, as many files side by
// side as the machine has processors, each ended file taken in list order.
// Step 2 is in main_menu_pictures.cpp.
#include <algorithm>

#include "core/globals.h"
#include "core/qem_utils.h"
#include "core/ui_texts.h"
#include "pipeline/authoring.h"
#include "pipeline/conversion.h"
#include "pipeline/converted_titles.h"
#include "pipeline/converter_parser.h"
#include "pipeline/failure_cause.h"
#include "pipeline/line_building.h"
#include "pipeline/processor_count.h"
#include "pipeline/progress_dialogs.h"
#include "pipeline/redirect.h"
#include "pipeline/run_folder.h"
#include "pipeline/source_list.h"
#include "controls/extra/gp_controls.h"
#include "platform/classlib/comctrls.h"
#include "platform/classlib/threads.h"
#include "platform/media/stream_times.h"
#include "platform/commctl/commctrl.h"
#include "platform/system/available_memory.h"
#include "platform/system/process.h"
#include "platform/system/timeline.h"
#include "platform/rtl/scope.h"
#include "platform/rtl/sysutils.h"
#include "ui/log_wnd.h"
#include "ui/main_form.h"

namespace {

void SetLabel(TLabel* Label, const std::string& Text) {
    if (Label) Label->SetCaption(Text);
}

void SetConversionBar(TGpProgressBar* Bar, int Percent) {
    if (Bar) Bar->SetPercent(static_cast<int16_t>(Percent));
}

std::string TimeText(double Span) { return FormatDateTime("h:nn:ss", Span); }

bool CancelQuestionOpen() { return frmProgress && frmProgress->CancelQuestionOpen; }

std::string PercentText(const std::string& Label, int Percent) { return Label + IntToStr(Percent) + "%"; }

// The batch percent and its two times on the conversion dialog.
void ShowBatchProgress(double Estimated, double Remaining, bool WithTimes) {
    if (!frmProgress) return;
    SetLabel(frmProgress->lblBatch, PercentText(STR_PROCESS_lblBatch, Options.BatchPercent));
    SetConversionBar(frmProgress->prgBatch, Options.BatchPercent);
    if (!WithTimes) return;
    SetLabel(frmProgress->lblEstimatedTimeText, TimeText(Estimated));
    SetLabel(frmProgress->lblRemainingTimeText, TimeText(Remaining));
}

bool PieceRunning(const std::unique_ptr<TConvertPiece>& Piece) { return Piece->Runner && Piece->Runner->Running(); }
// Running, or its output's check not answered yet: nothing of its title is
// taken before.
bool PieceUnsettled(const std::unique_ptr<TConvertPiece>& Piece) {
    return PieceRunning(Piece) || Piece->CheckTicket != 0;
}

// Ends a running piece for a reason of this program's own: its end then says
// nothing of its title.
void EndPieceForAnother(TConvertPiece& Piece) {
    Piece.EndedForAnother = true;
    Piece.Runner->KillProcess(0);
}

// The program's log: a file's lines go in at once as it is taken, since the
// memo's text is written anew with every change.
void KeepInLog(const std::vector<std::string>& Lines) {
    if (Lines.empty() || !frmLog || !frmLog->mmoLog) return;
    std::string Text = frmLog->mmoLog->Text();
    for (const std::string& Line : Lines) Text += Line + "\r\n";
    frmLog->mmoLog->SetText(Text);
}

}  // namespace

// ---- Step 1: the conversion ---------------------------------------------------------------
void TfrmMain::actBurnExecute(TObject*) {
    // Pressed while files are still being added (the adding lets the window's
    // messages through): the Burn comes once the last of them is listed, and
    // takes them all (WMBurnAfterAdding).
    if (AddingFiles > 0) {
        BurnAfterAdding = true;
        return;
    }
    // The conversion runs in its dialog's loop: its end line comes when that loop has ended.
    timeline::Note("step-start convert");
    SetRunningState(true);
    PipelineCancelled = false;
    ForgetRunFailures();
    CheckBurnPreconditions();
    timeline::Note("step-end convert");
}

bool TfrmMain::CheckBurnPreconditions() {
    bool Ok = CheckConverter();
    if (Ok && (!lsvFiles || lsvFiles->Items().Count() == 0)) {
        Application->MessageBox(STR_MAIN_NoFilesToEncode, STR_Hint, MB_OK | MB_ICONWARNING);
        Ok = false;
    }
    if (Ok) Ok = CheckTempDir();
    // The menu pictures need a PAL or NTSC background, and the converter options
    // have no target for anything else: such a run would fail late or make a disc
    // no player reads, so it is refused before it starts.
    if (Ok && Options.VideoFormat != 0 && Options.VideoFormat != 1) {
        Application->MessageBox(Format(IDS_main_MSG_UnknownVideoFormat, {static_cast<int>(Options.VideoFormat)}),
                                STR_Hint, MB_OK | MB_ICONWARNING);
        Ok = false;
    }
    if (!Ok || !MakeRunFolder()) {
        SetRunningState(false);
        return false;
    }
    StartConversion();
    return true;
}

bool TfrmMain::CheckConverter() {
    if (FileExists(Options.ConverterFile)) return true;
    Application->MessageBox(Format(STR_MAIN_NoEncoder, {Options.ConverterFile}), STR_Hint, MB_OK | MB_ICONWARNING);
    return false;
}

bool TfrmMain::CheckTempDir() {
    if (Trim(Options.TempDir).empty()) {
        // A setting to make, as the other checks before a run: nothing is asked.
        Application->MessageBox(STR_MAIN_DirEmpty, STR_Hint, MB_OK | MB_ICONWARNING);
        return false;
    }
    if (DirectoryExists(Options.TempDir) || ForceDirectories(Options.TempDir)) return true;
    Application->MessageBox(WithCause(STR_MAIN_FailToCreate, ForceDirectoriesError(Options.TempDir)), STR_Hint,
                            MB_OK | MB_ICONERROR);
    return false;
}

bool TfrmMain::MakeRunFolder() {
    std::string Error;
    RunFolder = NewRunFolder(Error);
    if (!RunFolder) {
        Application->MessageBox(STR_MAIN_FailToCreate + std::string("\n\n") + Error, STR_Hint, MB_OK | MB_ICONERROR);
        return false;
    }
    Options.RunDir = RunFolder->Path();
    return true;
}

void TfrmMain::StartConversion() {
    // The last run's runners go first: an end of theirs arriving during this
    // run would take this run's files for its own.
    DropMenuWorkAhead();
    // Out of their lists before they go: nothing their ends reach finds them.
    auto OldJobs = std::move(ConvertJobs);
    ConvertJobs.clear();
    OldJobs.clear();
    auto OldChains = std::move(MenuRedirectors);
    MenuRedirectors.clear();
    EndChains(OldChains);
    MenuVideosStopped = MenuVideoStepReached = false;
    ConvertResolving = ConvertQuestionOpen = ConvertStopped = MenuPicturesAfterWarning = false;
    EndStartsWait();
    TitleBufferNotes.clear();

    frmProgress->SetCaption(STR_PROCESS_BurnDVDStep1);
    frmProgress->ResetLabels();
    frmProgress->Finished = false;
    SetStatusText(STR_PROCESS_BurnDVDStep1);
    Application->ProcessMessages();

    Options.HadError = false;
    Options.TitleCount = lsvFiles->Items().Count();
    Options.DoneCount = 0;
    Options.FailedCount = 0;
    Options.OutputNumber = 0;
    ConvertQueue->Clear();
    Options.BatchBytes = 0;
    EndTimesWait();
    for (int I = 0; I < lsvFiles->Items().Count(); ++I) {
        TListItem* Item = lsvFiles->Items().Item(I);
        if (auto* Data = static_cast<TFileItem*>(Item->Data)) {
            Options.BatchBytes += StrToInt64Def(Data->FileSize, 0);
            // Read while the files before it convert, unless read as it was added.
            WantStreamTimes(Item->Caption(), *Data);
        }
        ConvertQueue->Add(Item->Caption());
    }
    ConvertJobs.resize(static_cast<size_t>(Options.TitleCount));
    Options.FileBytes = 0;
    Options.BatchDoneBytes = 0;
    Options.BatchProgressBytes = 0;
    Options.BatchPercent = 0;
    Options.BatchStartTime = Now();
    // Taken before anything of the run takes memory: the encoders then
    // running are not counted twice.
    const int64_t Available = AvailableMemoryBytes();
    RunSideBySide = EncodersAtOnce(UsableProcessorCount(), Available);
    RunMemoryBeyondPlaces = MemoryBeyondPlaces(UsableProcessorCount(), SideBySideLimit(), Available);

    // As many files at once as the machine has processors for. A file that
    // cannot start has been reported and the window unlocked: there is
    // nothing to wait for in the dialog.
    for (int Started = 0; Started < SideBySideLimit() && ConvertNextFile(); ++Started) {}
    if (ConvertStopped) {
        DeleteRunLeftovers();
        return;
    }
    frmProgress->ShowModal();

    if (RunningConversions() > 0) StopConversions();
    // A run that does not go on to its menu pictures ends here, and nothing of
    // it stays in the temporary folder. One that does has its converted files
    // as its titles (TakeConvertedFiles).
    if (PipelineCancelled || Options.DoneCount != Options.TitleCount) DeleteRunLeftovers();
    // When every file failed, the box that ended the run has said so.
    const bool NoneConverted = Options.DoneCount == 0 && Options.FailedCount == Options.TitleCount;
    if (Options.HadError && !NoneConverted)
        Application->MessageBox(STR_MAIN_AnErrorOccurred, STR_MAIN_Oops, MB_OK | MB_ICONWARNING);
    if (MenuPicturesAfterWarning && !PipelineCancelled) PostMessageA(Handle(), WM_BUILD_MENU_IMAGES, 0, 0);
    MenuPicturesAfterWarning = false;
}

int TfrmMain::SideBySideLimit() const {
    if (MaxSideBySide > 0) return MaxSideBySide;
    return RunSideBySide > 0 ? RunSideBySide : EncodersAtOnce();
}

int TfrmMain::MenuChainsAtOnce() const {
    // At the step, on every place. Ahead, a file converting holds a place of
    // the side-by-side bound; the chains take the places the ended files
    // leave, and one always runs, so the menu is never held behind the titles.
    if (MenuVideoStepReached) return SideBySideLimit();
    return std::max(1, SideBySideLimit() - RunningConversions());
}

int TfrmMain::RunningConversions() const {
    // Places of the side-by-side bound: a file's, or each of its pictures'
    // pieces' while they run (its sound's runs beside them, as its
    // thumbnail's does).
    int Count = 0;
    for (const auto& Job : ConvertJobs) {
        if (!Job) continue;
        int Pieces = 0;
        for (const auto& Piece : Job->Pieces)
            if (Piece->Index != TConvertPiece::Sound && PieceRunning(Piece)) ++Pieces;
        if (Pieces > 0)
            Count += Pieces;
        else if ((Job->Runner && Job->Runner->Running()) || (Job->ThumbnailRunner && Job->ThumbnailRunner->Running()) ||
                 std::any_of(Job->Pieces.begin(), Job->Pieces.end(), PieceRunning))
            ++Count;
    }
    return Count;
}

int64_t TfrmMain::MemoryLeft() const {
    if (RunMemoryBeyondPlaces < 0) return -1;
    // Each title converting is counted at the threads it was given until it ends.
    int64_t Left = RunMemoryBeyondPlaces;
    for (const auto& Job : ConvertJobs) {
        if (!Job || Job->Ended) continue;
        const auto Pictures = std::count_if(Job->Pieces.begin(), Job->Pieces.end(),
                                            [](const auto& P) { return P->Index != TConvertPiece::Sound; });
        Left -= BytesBeyondPlaces(UsableProcessorCount(), std::max<int>(1, static_cast<int>(Pictures)), Job->Threads,
                                  Job->DecodeThreads);
    }
    return std::max<int64_t>(0, Left);
}

std::vector<int64_t> TfrmMain::LengthsLeft() const {
    std::vector<int64_t> Lengths;
    // Those converting: what their converters have yet to read.
    for (const auto& Job : ConvertJobs)
        if (Job && !Job->Ended) {
            const int64_t Left =
                Job->DurationMs > 0 && Job->PositionMs > 0 ? Job->DurationMs - Job->PositionMs : Job->LengthMs;
            Lengths.push_back(Job->LengthMs > 0 ? std::max<int64_t>(1, Left) : 0);
        }
    // Those waiting (not started), this one among them.
    for (int I = 0; I < lsvFiles->Items().Count(); ++I) {
        if (I < static_cast<int>(ConvertJobs.size()) && ConvertJobs[static_cast<size_t>(I)]) continue;
        auto* Data = static_cast<TFileItem*>(lsvFiles->Items().Item(I)->Data);
        Lengths.push_back(Data ? PlayTimeToMs(Data->PlayTime) : 0);
    }
    return Lengths;
}

bool TfrmMain::ConvertNextFile() {
    // The first file waiting goes first, unless it waits for a read of its
    // own (its disk hangs): meanwhile the files after it whose reads have
    // ended take the free places, so that a stalled file holds only itself.
    PassedOverForTimes = PassedOverForStarts = false;
    for (int Position = 0; Position < ConvertQueue->Count(); ++Position)
        if (StartFile(Position)) return true;
    return false;
}

bool TfrmMain::StartFile(int Position) {
    if (Position < 0 || Position >= ConvertQueue->Count()) return false;
    // The queue holds the files not started, in list order.
    int Index = -1;
    for (int I = 0, Waiting = 0; I < static_cast<int>(ConvertJobs.size()); ++I)
        if (!ConvertJobs[static_cast<size_t>(I)] && Waiting++ == Position) {
            Index = I;
            break;
        }
    if (Index < 0) return false;
    // Only the first waits for its reads; another is passed over while its own are under way.
    const bool MayWait = Position == 0;
    auto NewJob = std::make_unique<TConvertJob>();
    TConvertJob& Job = *NewJob;
    Job.Number = Index;
    Job.Source = ConvertQueue->Get(Position);
    Job.ToolSource = ToolSourceName(Job.Source, Index);
    Job.FileStartTime = Now();
    if (Index < lsvFiles->Items().Count())
        if (auto* Data = static_cast<TFileItem*>(lsvFiles->Items().Item(Index)->Data)) {
            Job.FileBytes = StrToInt64Def(Data->FileSize, 0);
            Job.SourceAspect = SourceDisplayAspect(*Data);
            // Its field order may still be read beside the window: its lines
            // start with the probe's, and nothing of it is taken until the
            // read has ended (TitleFieldsRead), which may make it again.
            Job.Fields = SourceFieldOrder(*Data);
            Job.FieldsPending = FieldOrderPending(Data);
            // Its read, still queued behind other files', begins now.
            if (Job.FieldsPending) PutFieldOrderReadFirst(Data);
            Job.LengthMs = PlayTimeToMs(Data->PlayTime);
            Job.ThumbnailMs = ThumbnailTimeMs(*Data);
        }
    // The processors follow the work: ffmpeg's threads are fixed as it
    // starts, so each title gets the share it will have near its end, among
    // the files still converting then (those at least half as long), up to
    // what one converter puts to use. A title that outlives the others ends
    // alone with that many; meanwhile the scheduler shares the processors
    // between all threads.
    const int AtEnd = FilesAtTitleEnd(Job.LengthMs, LengthsLeft(), SideBySideLimit());
    // A title that would leave processors idle is converted in pieces side
    // by side, on the places of the bound no file waits for: its share of the
    // processors near its end, a piece a processor.
    const int Processors = TitleProcessors > 0 ? TitleProcessors : UsableProcessorCount();
    const int Waiting = ConvertQueue->Count() - 1;
    const int Free = SideBySideLimit() - RunningConversions() - Waiting;
    const auto* Item = Index < lsvFiles->Items().Count()
                           ? static_cast<const TFileItem*>(lsvFiles->Items().Item(Index)->Data)
                           : nullptr;
    const int64_t ProbedMs = Item ? PlayTimeToMs(Item->VideoPlayTime) : 0;
    const double Pixels = Item ? SourcePixelsPerSecond(*Item) : 0;
    const int64_t TitleMs = ProbedMs > 0 ? ProbedMs : Job.LengthMs;
    if (Item && PiecesCanJoin() && !UsesDirectShowScript(Job.Source) &&
        TitlePieces(TitleMs, Processors / AtEnd, Free, Pixels) > 1) {
        // Only a title that would be cut needs its packets' times (the file
        // read once beside the window, nothing decoded): its cuts go on the
        // picture's own span, and it stays in one line where they cannot be
        // shown to hold the one line's frames, or were not read in time.
        std::shared_ptr<const media::TStreamTimes> Times;
        if (MayWait) {
            if (!TakeStreamTimes(Index, Job.Source, TitleMs, Times)) return false;
        } else if (TimesReader().Times(Job.Source, Times) == TStreamTimesReader::TState::Pending) {
            PassedOverForTimes = true;
            return false;
        }
        if (Times) {
            Job.Clock = TitleClock(*Times);
            Job.Pieces = CutTitle(*Times, TitlePieces(PicturePlayTimeMs(*Times), Processors / AtEnd, Free, Pixels));
        }
    }
    // A title whose packets were not read has its one line's clock from its
    // streams' starts: left to the converter, an mp4's or Matroska file's
    // zero is the file's start, and a track the title does not take that
    // starts first holds its first picture and adds silence. Only a regular
    // file's header is read (the reader looks), never one read through the script.
    if (!Job.Clock.Known && Item && !UsesDirectShowScript(Job.Source)) {
        std::shared_ptr<const media::TStreamTimes> Starts;
        if (MayWait) {
            if (!TakeStreamStarts(Index, Job.Source, Starts)) return false;
        } else if (StartsReader().Times(Job.Source, Starts) == TStreamTimesReader::TState::Pending) {
            PassedOverForStarts = true;
            return false;
        }
        if (Starts) Job.Clock = TitleClock(*Starts);
    }
    // Its own wait ends; the first file's goes on while another starts.
    if (MayWait || TimesWaitIndex == Index) EndTimesWait();
    if (MayWait || StartsWaitIndex == Index) EndStartsWait();
    const int PieceCount = static_cast<int>(std::count_if(Job.Pieces.begin(), Job.Pieces.end(), [](const auto& P) {
        return P->Index != TConvertPiece::Sound;
    }));
    Job.Threads = TitleThreads(Processors, AtEnd * std::max(1, PieceCount));
    Job.OneLineThreads = TitleThreads(Processors, AtEnd);
    if (Item) {
        // Decoding threads beyond a place's count only from the memory the places leave.
        Job.DecodeThreads = DecodeThreadsWithin(
            UsableProcessorCount(), std::max(1, PieceCount), Job.Threads,
            DecoderThreads(Job.Threads, Processors / (AtEnd * std::max(1, PieceCount)), Pixels), MemoryLeft());
        Job.OneLineDecodeThreads =
            DecodeThreadsWithin(UsableProcessorCount(), 1, Job.OneLineThreads,
                                DecoderThreads(Job.OneLineThreads, Processors / AtEnd, Pixels), MemoryLeft());
    }
    for (const auto& Piece : Job.Pieces) Piece->Run.Name = ExtractFileName(PieceBatchFile(Index, *Piece));
    Job.Run.Name = ExtractFileName(ConvertBatchFile(Index, TBatchPart::Title));
    Job.ThumbnailRun.Name = ExtractFileName(ConvertBatchFile(Index, TBatchPart::Thumbnail));
    ConvertQueue->Delete(Position);
    Options.OutputNumber = Index;
    ConvertJobs[static_cast<size_t>(Index)] = std::move(NewJob);

    // The title and the thumbnail each from a batch and a runner of their own,
    // side by side: the thumbnail reads only the source.
    auto NewRunner = [this, &Job, AtEnd](bool Thumbnail, TConvertPiece* Piece) {
        auto Runner = std::make_unique<TRedirector>();
        // The thumbnails, the menu made from them and its chains are the
        // run's path to its end while the titles convert: the titles that end
        // beside others run a class below them, so that they take what those
        // leave; the one that ends alone is the path itself.
        Runner->SetInititalPriority(Thumbnail ? MenuToolPriority(Options.ProcessPriority)
                                              : TitleToolPriority(Options.ProcessPriority, AtEnd));
        Runner->SetDefaultErrorMode(true);
        Runner->OnData = [this, &Job, Thumbnail, Piece](TObject*, const char* Buffer, int32_t Size) {
            ConverterOutput(Job, Buffer, Size, /*ErrorStream=*/false, Thumbnail, Piece);
        };
        Runner->OnErrorData = [this, &Job, Thumbnail, Piece](TObject*, const char* Buffer, int32_t Size) {
            ConverterOutput(Job, Buffer, Size, /*ErrorStream=*/true, Thumbnail, Piece);
        };
        Runner->OnTerminated = [this, &Job, Thumbnail, Piece](TObject*) { ConverterDone(Job, Thumbnail, Piece); };
        Runner->KillOnDestroy = true;
        return Runner;
    };
    Job.Runner = NewRunner(/*Thumbnail=*/false, nullptr);
    Job.ThumbnailRunner = NewRunner(/*Thumbnail=*/true, nullptr);
    for (const auto& Piece : Job.Pieces) Piece->Runner = NewRunner(/*Thumbnail=*/false, Piece.get());
    try {
        DeleteConvertFiles(Job);
        WriteConvertBatch(Job);
        // The thumbnail first: the menu made ahead waits for it, the title's longer work for nothing.
        Job.ThumbnailRunner->SetCommandline("\"" + ConvertBatchFile(Index, TBatchPart::Thumbnail) + "\"");
        Job.ThumbnailRunner->RunCommand();
        // In pieces, the title's batch joins them once they have all ended (PieceDone).
        for (const auto& Piece : Job.Pieces) {
            Piece->Runner->SetCommandline("\"" + PieceBatchFile(Index, *Piece) + "\"");
            Piece->Runner->RunCommand();
        }
        if (Job.Pieces.empty()) {
            Job.Runner->SetCommandline("\"" + ConvertBatchFile(Index, TBatchPart::Title) + "\"");
            Job.Runner->RunCommand();
        }
    } catch (const std::exception& E) {
        // A missing script template or a converter that cannot start would
        // otherwise leave the window locked behind a dialog that never ends.
        DeleteConvertFiles(Job);
        ConvertStopped = true;
        ConvertQueue->Clear();
        StopConversions();
        Application->MessageBox(E.what(), STR_Error, MB_OK | MB_ICONERROR);
        if (frmProgress && frmProgress->Visible()) {
            frmProgress->Finished = true;
            frmProgress->ModalResult = mrCancel;
        }
        SetRunningState(false);
        return false;
    }
    return true;
}

bool TfrmMain::MayBeCut(const std::string& Path, const TFileItem& File) const {
    const int64_t ProbedMs = PlayTimeToMs(File.VideoPlayTime);
    const int Processors = TitleProcessors > 0 ? TitleProcessors : UsableProcessorCount();
    // The most pieces a run could give it: every processor its own, on as many places.
    return !UsesDirectShowScript(Path) && TitlePieces(ProbedMs > 0 ? ProbedMs : PlayTimeToMs(File.PlayTime), Processors,
                                                      Processors, SourcePixelsPerSecond(File)) > 1;
}

TStreamTimesReader& TfrmMain::TimesReader() {
    if (!StreamTimesReader)
        StreamTimesReader = std::make_unique<TStreamTimesReader>(
            [this](const std::string& Path) { StreamTimesRead(Path); }, ReadStreamTimesCall, TimesReadLanes,
            TimesReadHeldMs, LookAtSourceCall);
    return *StreamTimesReader;
}

void TfrmMain::WantStreamTimes(const std::string& Path, const TFileItem& File) {
    // Only looks queued: the readers' threads look at the file, never this one.
    if (MayBeCut(Path, File)) TimesReader().Want(Path);
    if (!UsesDirectShowScript(Path)) StartsReader().Want(Path);
}

void TfrmMain::StreamTimesRead(const std::string&) {
    // The conversion waited for a file's times (the first file's, or one
    // passed over meanwhile): it goes on.
    if ((ConvertWaitsForTimes || PassedOverForTimes) && RunActive) PostMessageA(Handle(), WM_READ_ENDED, 0, 0);
}

bool TfrmMain::TakeStreamTimes(int Index, const std::string& Source, int64_t TitleMs,
                               std::shared_ptr<const media::TStreamTimes>& Times) {
    if (TimesReader().Times(Source, Times) != TStreamTimesReader::TState::Pending) return true;
    // Its bound has passed: the title goes in one line, and its read goes on for a later run.
    if (TimesWaitIndex == Index && TimesWaitOver) return true;
    if (TimesWaitIndex != Index) {
        EndTimesWait();
        TimesWaitIndex = Index;
        const int64_t Bound = TimesWaitBoundMs > 0 ? TimesWaitBoundMs : TimesWaitMs(TitleMs);
        SetTimer(Handle(), TimesWaitTimer, static_cast<UINT>(std::clamp<int64_t>(Bound, 1, INT32_MAX)),
                 /*lpTimerFunc=*/nullptr);
    }
    ConvertWaitsForTimes = true;
    return false;
}

TStreamTimesReader& TfrmMain::StartsReader() {
    if (!StreamStartsReader)
        StreamStartsReader = std::make_unique<TStreamTimesReader>(
            [this](const std::string& Path) { StreamStartsRead(Path); }, ReadStreamStartsCall, StartsReadLanes,
            StartsReadHeldMs, LookAtSourceCall);
    return *StreamStartsReader;
}

void TfrmMain::StreamStartsRead(const std::string&) {
    if ((ConvertWaitsForStarts || PassedOverForStarts) && RunActive) PostMessageA(Handle(), WM_READ_ENDED, 0, 0);
}

bool TfrmMain::TakeStreamStarts(int Index, const std::string& Source,
                                std::shared_ptr<const media::TStreamTimes>& Starts) {
    if (StartsReader().Times(Source, Starts) != TStreamTimesReader::TState::Pending) return true;
    if (StartsWaitIndex == Index && StartsWaitOver) return true;
    if (StartsWaitIndex != Index) {
        EndStartsWait();
        StartsWaitIndex = Index;
        const int64_t Bound = StartsWaitBoundMs > 0 ? StartsWaitBoundMs : StartsWaitMs;
        SetTimer(Handle(), StartsWaitTimer, static_cast<UINT>(std::clamp<int64_t>(Bound, 1, INT32_MAX)),
                 /*lpTimerFunc=*/nullptr);
    }
    ConvertWaitsForStarts = true;
    return false;
}

void TfrmMain::EndStartsWait() {
    if (StartsWaitIndex >= 0) KillTimer(Handle(), StartsWaitTimer);
    StartsWaitIndex = -1;
    ConvertWaitsForStarts = StartsWaitOver = false;
}

void TfrmMain::EndTimesWait() {
    if (TimesWaitIndex >= 0) KillTimer(Handle(), TimesWaitTimer);
    TimesWaitIndex = -1;
    ConvertWaitsForTimes = TimesWaitOver = false;
}

void TfrmMain::WMConvertNext(TMessage&) {
    if (PipelineCancelled || ConvertStopped || ConvertQuestionOpen) return;
    while (RunningConversions() < SideBySideLimit() && ConvertNextFile()) {}
}

// The title at its turn waited for a read of its file: it starts now, and
// those after it while places are free.
void TfrmMain::WMReadEnded(TMessage& Message) { WMConvertNext(Message); }

void TfrmMain::ConverterOutput(TConvertJob& Job, const char* Buffer, int32_t Size, bool ErrorStream, bool Thumbnail,
                               TConvertPiece* Piece) {
    const std::unique_ptr<TRedirector>& Runner = Piece ? Piece->Runner : Thumbnail ? Job.ThumbnailRunner : Job.Runner;
    const bool Exited = Runner && Runner->Exited();
    std::string& Pending = Piece ? Piece->PendingOutput : Thumbnail ? Job.ThumbnailPendingOutput : Job.PendingOutput;
    // A piece this program ended (another piece failed or was off, its
    // fields were read otherwise) says only how it was ended: no failure of
    // the file. One its own runner ended (a pipe it could not read) is heard.
    const bool EndedByUs = Piece && Piece->EndedForAnother;
    for (const TOutputLine& L : BuildOutputLines(Buffer, Size, Exited, Pending)) {
        const std::string Shown = ShownConverterLine(Job, L.Line, Piece, Thumbnail);
        (Piece ? Piece->Run : Thumbnail ? Job.ThumbnailRun : Job.Run).Note(Shown);
        if (ErrorStream) Job.LastErrorStreamLine = ShownConverterLine(Job, Trim(L.Line), Piece, Thumbnail);
        if (Thumbnail) {
            // Its times and durations are no progress of the file; its errors
            // are the file's unless it is taken again (ConverterDone).
            const TConverterNames Names = ConverterLineNames(Job, nullptr, /*Thumbnail=*/true);
            if (IsConverterErrorLine(L.Line, L.Predecessor, Names))
                Job.ThumbnailErrorLines.push_back(Shown);
            else if (IsConverterWarningLine(L.Line, Names))
                Job.ThumbnailRun.LastWarning = Trim(Shown);
            continue;
        }
        if (EndedByUs) continue;
        const TConverterLineResult Said = ParseConverterLine(Job, L.Line, L.Predecessor, Now(), Piece);
        // Damage it survives is kept for the log, not the file's failure;
        // the last tells why where the converter then gives up.
        if (Said.Warning) {
            Job.Warnings.push_back(Trim(Shown));
            (Piece ? Piece->Run : Job.Run).LastWarning = Trim(Shown);
        }
        if (!Said.Error) continue;
        // A piece's or the join's error line is its own failure, not yet the
        // file's: the title is then made again in one line, whose lines tell
        // (PieceDone, ConverterDone).
        if (Piece) {
            Piece->ErrorLine = ShownConverterLine(Job, Trim(L.Line), Piece);
            continue;
        }
        if (!Job.Pieces.empty()) {
            Job.JoinErrorLine = ShownConverterLine(Job, Trim(L.Line));
            continue;
        }
        Job.ErrorLine = ShownConverterLine(Job, Trim(L.Line), Piece);
        Job.HeldErrorLines.push_back(Shown);
    }
    ShowConversionProgress();
    // The current file's error lines are shown at once (its converter waits
    // until they are closed); a later file's when its turn comes.
    const int Current = Options.DoneCount + Options.FailedCount;
    // A line started before its fields were read tells once the read keeps it.
    if (Job.HeldErrorLines.empty() || ConvertResolving || Job.Number != Current || CancelQuestionOpen() ||
        Job.FieldsPending)
        return;
    ConvertResolving = true;
    ShowHeldErrorLines(Job);
    ConvertResolving = false;
    // Files that ended while the box was open are taken now.
    ResolveEndedFiles();
}

void TfrmMain::ShowHeldErrorLines(TConvertJob& Job) {
    while (!Job.HeldErrorLines.empty() && !PipelineCancelled && !ConvertStopped) {
        const std::string Line = Job.HeldErrorLines.front();
        Job.HeldErrorLines.erase(Job.HeldErrorLines.begin());
        Application->MessageBox(Line, STR_Error, MB_OK | MB_ICONINFORMATION);
    }
}

void TfrmMain::ShowConversionProgress() {
    if (!frmProgress) return;
    const double Moment = Now();
    SetLabel(frmProgress->lblElapsedTimeText, TimeText(Moment - Options.BatchStartTime));
    double Estimated = 0, Remaining = 0;
    if (MeasureBatchProgress(ConvertJobs, Moment, Estimated, Remaining))
        ShowBatchProgress(Estimated, Remaining, /*WithTimes=*/true);
    // The first file of the list that is not finished is the current one.
    const int Current = Options.DoneCount + Options.FailedCount;
    if (Current >= static_cast<int>(ConvertJobs.size()) || !ConvertJobs[static_cast<size_t>(Current)]) return;
    const TConvertJob& Job = *ConvertJobs[static_cast<size_t>(Current)];
    if (Job.Ended && !Job.Failed) {
        // Converted, and not taken yet while the cancel question is open: the
        // thumbnail's lines after the title are no progress of the file.
        SetLabel(frmProgress->lblStatus, PercentText(STR_PROCESS_lblStatus, 100));
        SetConversionBar(frmProgress->prgStatus, 100);
        SetLabel(frmProgress->lblSingleRemainingTimeText, TimeText(0));
    } else if (Job.Progress) {
        SetLabel(frmProgress->lblStatus, PercentText(STR_PROCESS_lblStatus, Job.FilePercent));
        SetConversionBar(frmProgress->prgStatus, Job.FilePercent);
        SetLabel(frmProgress->lblSingleRemainingTimeText, TimeText(Job.FileRemaining));
    }
    const std::string& Name = Job.InputName.empty() ? Job.Source : Job.InputName;
    SetLabel(frmProgress->lblWorking,
             Format(STR_PROCESS_lblWorking, {Current + 1, Options.TitleCount, ExtractFileName(Name)}));
}

void TfrmMain::PieceDone(TConvertJob& Job, TConvertPiece& Piece) {
    if (Piece.Runner) Piece.Run.TakeEnd(*Piece.Runner);
    if (PipelineCancelled || ConvertStopped) {
        // No join after a stop: the title's side has ended with its last piece.
        if (std::none_of(Job.Pieces.begin(), Job.Pieces.end(), PieceRunning)) Job.Run.Ended = true;
        return;
    }
    if (Piece.MakeAgain) {
        // Made with fields the read found otherwise (TitleFieldsRead): made
        // again with them, unless the title goes in one line meanwhile.
        if (!Job.PiecesOff && !Job.Failed && MakePieceAgain(Job, Piece)) return;
    } else if (!Piece.EndedForAnother && !Job.PiecesOff) {
        // A piece ended by this program (for another) says nothing of the
        // title. One that did not make its part (its converter failed on what
        // it read: a damaged stretch, its error rate passed within the piece;
        // or it was ended from outside, or by its runner), that holds other
        // frames than it was to make, or whose encoder found the video buffer
        // short (a join there would run it dry) is never joined: the title is
        // made again in one line, which alone says whether it fails,
        // whichever piece ends first.
        std::string Cause = PieceFailure(Job, Piece);
        if (Cause.empty() && Piece.BufferUnderflows > 0) Cause = JoinFailure(Job);
        if (!Cause.empty()) {
            Job.RemakeCause = Cause;
            Job.PiecesOff = true;
        } else {
            // What it holds is read from its whole output, beside the window:
            // it counts as running until the answer is back (PieceChecked).
            if (!PieceChecks)
                PieceChecks = std::make_unique<TPieceChecks>(
                    [this](int64_t Ticket, bool Off) { PieceChecked(Ticket, Off); }, CheckPieceCall);
            Piece.CheckTicket = PieceChecks->Check(Piece, PieceOutputFile(Job.Number, Piece), Job.Fields);
        }
    }
    PiecesGoOn(Job);
}

void TfrmMain::PieceChecked(int64_t Ticket, bool Off) {
    for (const auto& Held : ConvertJobs) {
        if (!Held) continue;
        TConvertJob& Job = *Held;
        const auto It = std::find_if(Job.Pieces.begin(), Job.Pieces.end(),
                                     [Ticket](const auto& P) { return P->CheckTicket == Ticket; });
        if (It == Job.Pieces.end()) continue;
        TConvertPiece& Piece = **It;
        Piece.CheckTicket = 0;
        // After a stop nothing is taken: the run's end deletes what it made.
        if (PipelineCancelled || ConvertStopped) return;
        if (Piece.MakeAgain) {
            if (!Job.PiecesOff && !Job.Failed && MakePieceAgain(Job, Piece)) return;
        } else if (Off && !Job.PiecesOff) {
            Job.RemakeCause = PieceOffCause(Piece);
            Job.PiecesOff = true;
        }
        PiecesGoOn(Job);
        FileRunsEnded(Job, /*Thumbnail=*/false);
        return;
    }
    // Not found: a piece of an earlier run, or of a title since made in one line.
}

void TfrmMain::PiecesGoOn(TConvertJob& Job) {
    if (Job.Failed || Job.PiecesOff) {
        // The title cannot be whole: the other pieces end now, no check's
        // answer is waited for, and it is made in one line once they have
        // ended, or fails with its thumbnail.
        for (const auto& Other : Job.Pieces) {
            if (PieceRunning(Other)) EndPieceForAnother(*Other);
            Other->CheckTicket = 0;
        }
    }
    if (std::any_of(Job.Pieces.begin(), Job.Pieces.end(), PieceUnsettled)) return;
    if (Job.Failed) {
        Job.Run.Ended = true;
        return;
    }
    if (Job.PiecesOff) {
        RemakeTitleInOneLine(Job);
        return;
    }
    // Joined once its fields are known: the read may make its pieces again.
    if (!Job.FieldsPending) JoinPieces(Job);
}

bool TfrmMain::MakePieceAgain(TConvertJob& Job, TConvertPiece& Piece) {
    ResetPiece(Job, Piece);
    try {
        WritePieceBatch(Job, Piece);
        // Its own runner again: a run started from its end is supported there.
        Piece.Runner->SetCommandline("\"" + PieceBatchFile(Job.Number, Piece) + "\"");
        Piece.Runner->RunCommand();
    } catch (const std::exception& E) {
        // A piece that cannot start failed: the title goes in one line.
        Job.RemakeCause = E.what();
        Job.PiecesOff = true;
        return false;
    }
    return true;
}

void TfrmMain::JoinPieces(TConvertJob& Job) {
    try {
        Job.Runner->SetCommandline("\"" + ConvertBatchFile(Job.Number, TBatchPart::Title) + "\"");
        Job.Runner->RunCommand();
    } catch (const std::exception& E) {
        Job.ErrorLine = E.what();
        Job.Run.Ended = true;
    }
}

bool TfrmMain::RemakeTitleInOneLine(TConvertJob& Job) {
    if (PipelineCancelled || ConvertStopped || !Job.Runner) return false;
    // On the run's timeline with its cause: a title made twice costs its pieces' time.
    timeline::Note("title-remade " + std::to_string(Job.Number) + " " +
                   (Job.RemakeCause.empty() ? std::string("-") : Job.RemakeCause));
    DropPieces(Job);
    Job.Threads = Job.OneLineThreads;
    Job.DecodeThreads = Job.OneLineDecodeThreads;
    // The file's percent and time left are the one line's, from its start: its
    // pieces' no longer stand for anything made.
    Job.FilePercent = 0;
    Job.FileRemaining = 0;
    Job.PositionMs = 0;
    // The one line says again what its pieces, or the line before it, said
    // of the source; a failure of that line was its own (the title's
    // thumbnail has not failed: it is not made again then).
    Job.Failed = false;
    Job.Warnings.clear();
    Job.ErrorLine.clear();
    Job.HeldErrorLines.clear();
    Job.TitleUnderflows = 0;
    Job.FileStartTime = Now();
    Job.PendingOutput.clear();
    const std::string Name = Job.Run.Name;
    Job.Run = TToolRun{};
    Job.Run.Name = Name;
    try {
        WriteTitleBatch(Job);
        // Its own runner again, where the join ran: a run started from its end is supported there.
        Job.Runner->SetCommandline("\"" + ConvertBatchFile(Job.Number, TBatchPart::Title) + "\"");
        Job.Runner->RunCommand();
    } catch (const std::exception& E) {
        // Why it was made again comes first: the pieces it replaces are gone.
        Job.ErrorLine = Job.RemakeCause.empty()
                            ? std::string(E.what())
                            : Format(UITextOrDefault(IDS_Cause_RemakeFailed), {Job.RemakeCause, std::string(E.what())});
        Job.Run.Ended = true;
        return false;
    }
    return true;
}

void TfrmMain::TitleFieldsRead() {
    if (!RunActive || PipelineCancelled || ConvertStopped || !lsvFiles) return;
    // By place: a box a title's end opens may let another read end meanwhile.
    for (size_t I = 0; I < ConvertJobs.size(); ++I) {
        if (!ConvertJobs[I] || !ConvertJobs[I]->FieldsPending || ConvertJobs[I]->RemakeWhenEnded ||
            ConvertJobs[I]->Ended)
            continue;
        TConvertJob& Job = *ConvertJobs[I];
        const auto* Item = Job.Number < lsvFiles->Items().Count()
                               ? static_cast<const TFileItem*>(lsvFiles->Items().Item(Job.Number)->Data)
                               : nullptr;
        if (Item && FieldOrderPending(Item)) continue;
        // No item: nothing was read, and the probe's word stands.
        const TFieldOrder Read = Item ? SourceFieldOrder(*Item) : Job.Fields;
        const bool Ran =
            (Job.Runner && Job.Runner->Running()) || std::any_of(Job.Pieces.begin(), Job.Pieces.end(), PieceUnsettled);
        if (SameFieldLines(Read, Job.Fields) || Job.ThumbnailFailed) {
            // Its lines are the ones the read gives (or it fails with its
            // thumbnail whatever they make): taken as they end.
            Job.FieldsPending = false;
            if (Ran) continue;
            // Its ended pieces were held from their join; failed (its
            // thumbnail), it has none.
            if (!Job.Pieces.empty()) PiecesGoOn(Job);
            FileRunsEnded(Job, /*Thumbnail=*/false);
            if (PipelineCancelled || ConvertStopped) return;
            continue;
        }
        Job.Fields = Read;
        Job.RemakeCause = UITextOrDefault(IDS_Cause_FieldsRead);
        if (!Job.Pieces.empty()) {
            // Made again with the cut it had: each picture's piece from its
            // plan with the fields read, those running ended first (PieceDone
            // makes them again), those being checked once their answer is
            // back (PieceChecked); its sound, whose line has no fields, is
            // kept. A title whose piece failed or was off goes in one line.
            Job.FieldsPending = false;
            for (const auto& Piece : Job.Pieces) {
                if (Job.PiecesOff || Job.Failed) break;
                if (Piece->Index == TConvertPiece::Sound) continue;
                Piece->MakeAgain = true;
                if (PieceRunning(Piece))
                    EndPieceForAnother(*Piece);
                else if (Piece->CheckTicket == 0)
                    MakePieceAgain(Job, *Piece);
            }
            PiecesGoOn(Job);
            FileRunsEnded(Job, /*Thumbnail=*/false);
            if (PipelineCancelled || ConvertStopped) return;
            continue;
        }
        // Nothing its one line made is usable: it ends now, and the title is
        // made again with the fields read.
        if (Ran) {
            // Its end makes it again (ConverterDone).
            Job.RemakeWhenEnded = true;
            Job.Runner->KillProcess(0);
            continue;
        }
        Job.FieldsPending = false;
        if (!RemakeTitleInOneLine(Job)) FileRunsEnded(Job, /*Thumbnail=*/false);
        if (PipelineCancelled || ConvertStopped) return;
    }
}

void TfrmMain::ConverterDone(TConvertJob& Job, bool Thumbnail, TConvertPiece* Piece) {
    if (Piece) {
        PieceDone(Job, *Piece);
    } else if (Thumbnail) {
        if (Job.ThumbnailRunner) Job.ThumbnailRun.TakeEnd(*Job.ThumbnailRunner);
        if (RetakeThumbnail(Job)) return;
        if (!Job.ThumbnailErrorLines.empty()) {
            Job.Failed = Job.ThumbnailFailed = true;
            Job.ErrorLine = Trim(Job.ThumbnailErrorLines.back());
            for (std::string& Line : Job.ThumbnailErrorLines) Job.HeldErrorLines.push_back(std::move(Line));
            Job.ThumbnailErrorLines.clear();
        }
    } else if (Job.Runner) {
        Job.Run.TakeEnd(*Job.Runner);
        // Ended for fields the read found otherwise: made again with them.
        if (Job.RemakeWhenEnded) {
            Job.RemakeWhenEnded = Job.FieldsPending = false;
            if (!Job.ThumbnailFailed && RemakeTitleInOneLine(Job)) return;
        }
        // A join that failed (a disk with room for the title, not for it
        // beside its pieces), or that the multiplexer found short of the video
        // buffer, is not burnt as it is: the title is made again in one line,
        // which alone says whether it fails.
        if (!Job.Pieces.empty() && !Job.Failed && Job.ErrorLine.empty() && !PipelineCancelled && !ConvertStopped) {
            std::string Cause = JoinRunFailure(Job);
            if (Cause.empty()) Cause = JoinFailure(Job);
            if (!Cause.empty()) {
                Job.RemakeCause = Cause;
                if (RemakeTitleInOneLine(Job)) return;
            }
        }
    }
    FileRunsEnded(Job, Thumbnail);
}

void TfrmMain::FileRunsEnded(TConvertJob& Job, bool Thumbnail) {
    // The file has ended once both its batches have (in pieces: once the
    // join has, or its last piece when there is no join), and once its
    // fields are known, unless the run stops.
    const bool Stopped = PipelineCancelled || ConvertStopped;
    if (!Job.Run.Ended || !Job.ThumbnailRun.Ended || (Job.FieldsPending && !Stopped)) {
        if (Thumbnail) StartMenuWorkAhead();
        return;
    }
    // Whatever its output said, a file is converted only when its batch ran
    // to its end and left a whole title and thumbnail (read before its
    // pieces' files go).
    if (!Stopped) Job.Cause = ConversionFailure(Job);
    DeleteConvertFiles(Job);
    Job.Ended = true;
    // A cancelled or stopped batch ends here: a terminated converter asks
    // nothing and starts nothing, and what the run wrote until then goes.
    if (Stopped) {
        DeleteRunLeftovers();
        return;
    }
    if (!Job.Cause.empty()) {
        Job.Failed = true;
        DeleteConvertedFile(Job.Number);
    }
    // Its place is free for the next file, started once this has returned.
    if (ConvertQueue->Count() > 0) PostMessageA(Handle(), WM_CONVERT_NEXT, 0, 0);
    ResolveEndedFiles();
    StartMenuWorkAhead();
    // The title's processors go to the pages made ahead.
    if (MenuAhead.VideosStarted) StartMenuPages();
}

bool TfrmMain::RetakeThumbnail(TConvertJob& Job) {
    // A seek that lands past a stream's only key frame (a short transport
    // stream, say) decodes nothing: the picture is taken again, once, from the
    // first frame decoded, so that only a picture that cannot be decoded at all
    // fails the file.
    if (Job.ThumbnailMs == FirstDecodedFrame || Job.ThumbnailRun.Killed || PipelineCancelled || ConvertStopped ||
        !Job.ThumbnailRunner || !ThumbnailMissing(Job))
        return false;
    // The second try starts clean: what the first said is no longer the file's.
    TToolRun First = std::move(Job.ThumbnailRun);
    std::vector<std::string> FirstErrors = std::move(Job.ThumbnailErrorLines);
    Job.ThumbnailRun = TToolRun{};
    Job.ThumbnailRun.Name = First.Name;
    Job.ThumbnailErrorLines.clear();
    Job.ThumbnailPendingOutput.clear();
    Job.ThumbnailMs = FirstDecodedFrame;
    try {
        WriteThumbnailBatch(Job);
        // Its own runner again: a run started from its end is supported there.
        Job.ThumbnailRunner->RunCommand();
    } catch (const std::exception&) {
        // The first attempt's failure is told.
        Job.ThumbnailRun = std::move(First);
        Job.ThumbnailErrorLines = std::move(FirstErrors);
        return false;
    }
    return true;
}

void TfrmMain::ResolveEndedFiles() {
    // A box of the batch is open: the call that opened it goes on after it.
    if (ConvertResolving) return;
    // The cancel question: its answer decides whether anything is taken.
    if (CancelQuestionOpen()) {
        ShowConversionProgress();
        return;
    }
    ConvertResolving = true;
    rtl::TScopeExit Resolved([this] { ConvertResolving = false; });
    for (;;) {
        if (PipelineCancelled || ConvertStopped) return;
        const int Current = Options.DoneCount + Options.FailedCount;
        if (Current >= static_cast<int>(ConvertJobs.size()) || !ConvertJobs[static_cast<size_t>(Current)]) break;
        TConvertJob& Job = *ConvertJobs[static_cast<size_t>(Current)];
        // The dialog names each file as its turn comes, however soon it is taken.
        ShowConversionProgress();
        // A line started before its fields were read tells once the read keeps it.
        if (!Job.FieldsPending) ShowHeldErrorLines(Job);
        if (PipelineCancelled || ConvertStopped) return;
        if (!Job.Ended) break;
        KeepInLog(Job.Warnings);
        Job.Warnings.clear();
        if (!Job.Failed) {
            // A title kept although its one line found the video buffer short
            // is no failure, nor passed over in silence: told with the run's
            // end, as no box may hold a run that goes on.
            if (std::string Note = TitleBufferNote(Job); !Note.empty()) TitleBufferNotes.push_back(std::move(Note));
            ++Options.DoneCount;
            if (Options.DoneCount == Options.TitleCount && frmProgress) {
                SetLabel(frmProgress->lblBatch, PercentText(STR_PROCESS_lblBatch, 100));
                SetConversionBar(frmProgress->prgStatus, 100);
                frmProgress->SetCaption(STR_MAIN_EncodingFinished);
            }
        } else {
            Options.HadError = true;
            ++Options.FailedCount;
            // The titles after it move up: the menu done ahead no longer fits.
            DropMenuWorkAhead();
            // Why: the converter's error line, how its tool ended, or what of its output is missing.
            const std::string Cause = Job.Cause.empty() ? Job.LastErrorStreamLine : Job.Cause;
            // The last file, and none converted: going on could make no disc.
            if (Options.DoneCount == 0 && Options.FailedCount == Options.TitleCount) {
                EndConversionWithError(WithCause(Format(IDS_main_MSG_NoFileConverted, {Job.Source}), Cause));
                return;
            }
            ConvertQuestionOpen = true;
            const int Answer =
                Application->MessageBox(WithCause(Format(IDS_main_MSG_ConverFileError, {Job.Source}), Cause),
                                        IDS_main_MSG_Error, MB_OKCANCEL | MB_ICONSTOP);
            ConvertQuestionOpen = false;
            if (PipelineCancelled) return;
            if (Answer == IDCANCEL) {
                // The batch stops at this file: the files converting beside it end too.
                ConvertStopped = true;
                ConvertQueue->Clear();
                StopConversions();
                SetRunningState(false);
                return;
            }
            if (ConvertQueue->Count() > 0) PostMessageA(Handle(), WM_CONVERT_NEXT, 0, 0);
        }
        if (Options.DoneCount + Options.FailedCount == Options.TitleCount) {
            if (!TakeConvertedFiles()) return;
            if (frmProgress) {
                frmProgress->Finished = true;
                frmProgress->ModalResult = mrOk;
            }
            // After a file was let go, the run's warning comes first
            // (StartConversion), and the next step once it is closed: posted
            // now, it would run inside that box's loop.
            if (Options.HadError)
                MenuPicturesAfterWarning = true;
            else
                PostMessageA(Handle(), WM_BUILD_MENU_IMAGES, 0, 0);
            return;
        }
    }
    ShowConversionProgress();
}

bool TfrmMain::TakeConvertedFiles() {
    std::vector<int> Converted;
    LeftOutFiles.clear();
    for (const auto& Job : ConvertJobs) {
        if (!Job) continue;
        if (Job->Failed)
            LeftOutFiles.push_back(Job->Source);
        else
            Converted.push_back(Job->Number);
    }
    if (LeftOutFiles.empty()) return true;
    // The later steps number titles, menu buttons and pages from 0 without
    // gaps: a file the user let go must leave none.
    std::string Why;
    if (!NumberConvertedTitles(Options.RunDir, Converted, Why)) {
        EndConversionWithError(Why);
        return false;
    }
    Options.TitleCount = static_cast<int32_t>(Converted.size());
    Options.OutputNumber = Options.TitleCount - 1;
    return true;
}

void TfrmMain::EndConversionWithError(const std::string& Text) {
    ConvertStopped = true;
    ConvertQueue->Clear();
    Application->MessageBox(Text, IDS_main_MSG_Error, MB_OK | MB_ICONSTOP);
    if (frmProgress && frmProgress->Visible()) {
        frmProgress->Finished = true;
        frmProgress->ModalResult = mrCancel;
    }
    SetRunningState(false);
}

void TfrmMain::StopConversions() {
    bool Any = false;
    for (const auto& Job : ConvertJobs) {
        if (!Job) continue;
        std::vector<TRedirector*> Runners{Job->Runner.get(), Job->ThumbnailRunner.get()};
        for (const auto& Piece : Job->Pieces) Runners.push_back(Piece->Runner.get());
        for (TRedirector* Runner : Runners)
            if (Runner && Runner->Running()) {
                Runner->KillProcess(0);
                Any = true;
            }
    }
    // Ending a batch ends what it started; leftovers are looked for among this
    // program's own processes only.
    if (Any) KillProcessesByName(ExtractFileName(Options.ConverterFile));
    for (const auto& Job : ConvertJobs)
        if (Job) DeleteConvertFiles(*Job);
}

void TfrmMain::ConversionGoesOn(TObject*) { ResolveEndedFiles(); }

void TfrmMain::ConversionCancelled(TObject*) {
    PipelineCancelled = true;
    SetRunningState(false);
}

