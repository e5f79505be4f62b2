// The main window: file list, template preview, size meter, drive panel,
// menus and actions, the Languages menu, the locking of the window during a
// run, and the six private messages that carry a burn from step to step.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "burning/burn_engine.h"
#include "controls/extra/fp_browse.h"
#include "controls/skinned/sc_controls.h"
#include "controls/extra/gp_controls.h"
#include "core/multi_languages.h"
#include "platform/classlib/actnlist.h"
#include "platform/classlib/comctrls.h"
#include "platform/classlib/dialogs.h"
#include "platform/classlib/extctrls.h"
#include "platform/classlib/forms.h"
#include "platform/classlib/menus.h"
#include "platform/classlib/stdctrls.h"
#include "platform/classlib/threads.h"
#include "platform/system/owned_folder.h"
#include "pipeline/failure_cause.h"
#include "pipeline/field_order.h"
#include "pipeline/piece_checks.h"
#include "pipeline/source_list.h"
#include "pipeline/stream_times_reader.h"
#include "ui/qem_controls.h"

class TRedirector;
class TIEImageView;
struct TConvertJob;
struct TConvertPiece;

// The window's private protocol: each step of a run posts the next one.
// Numbers are kept as they were (burn is +5, authoring +6).
//   step                 message                number       handler            file
//   1 conversion         WM_CONVERT_NEXT        WM_USER + 1  WMConvertNext      main_conversion.cpp
//   2 menu pictures      WM_BUILD_MENU_IMAGES   WM_USER + 2  WMBuildMenuImages  main_menu_pictures.cpp
//   3 structure files    WM_BUILD_MENU_XML      WM_USER + 3  WMBuildMenuXml     main_authoring.cpp
//   4 menu videos        WM_BUILD_MENU_VIDEO    WM_USER + 4  WMBuildMenuVideo   main_authoring.cpp
//   5 DVD structure      WM_AUTHOR_DVD          WM_USER + 6  WMAuthorDvd        main_authoring.cpp
//   6 burn               WM_BURN_DISC           WM_USER + 5  WMBurnDisc         main_burn_step.cpp
// Within step 4, WM_MENU_PAGES_AGAIN (WM_USER + 7, WMMenuPagesAgain) starts the
// pages whose chain started ahead failed once the step had begun. Within step
// 1, WM_READ_ENDED (WM_USER + 9, WMReadEnded) starts the title waiting at its
// turn for a read of its file beside the window, once that read has ended or
// the wait's bound has passed (WM_CONVERT_NEXT: a file's place freed).
// Before a run, WM_BURN_AFTER_ADDING (WM_USER + 8, WMBurnAfterAdding) starts
// the Burn pressed while files were being added, once the last of them is listed.
// TfrmMain::WndProc (main_form.cpp) dispatches them through a table of the same rows.
constexpr UINT WM_CONVERT_NEXT = WM_USER + 1;
constexpr UINT WM_BUILD_MENU_IMAGES = WM_USER + 2;
constexpr UINT WM_BUILD_MENU_XML = WM_USER + 3;
constexpr UINT WM_BUILD_MENU_VIDEO = WM_USER + 4;
constexpr UINT WM_BURN_DISC = WM_USER + 5;
constexpr UINT WM_AUTHOR_DVD = WM_USER + 6;
constexpr UINT WM_MENU_PAGES_AGAIN = WM_USER + 7;
constexpr UINT WM_BURN_AFTER_ADDING = WM_USER + 8;
constexpr UINT WM_READ_ENDED = WM_USER + 9;

// The product's page and support address (Help menu and About box).
inline constexpr const char* ProductOnlinePage = "https://tessaro.example.org/";
inline constexpr const char* ProductSupportAddress = "support@tessaro.example.org";
inline constexpr const char* ProductVersion = "1.0.0";
inline constexpr const char* ProductCopyright = "Copyright (C) 2026 The Tessaro developers";

// Opens an address (the page, "mailto:" the support address) in the desktop's
// browser or mail program; raises, for the class library's error box, when
// none starts.
void OpenAddress(const std::string& Address);
// Opens a help file in the desktop's browser through the help loader; raises
// when the file is missing or no browser starts.
void ShowHelpFile(HWND Window, const std::string& File);
// Why a help file or an address did not open, from the help layer's answer.
std::string ViewerFailureText(const std::string& Target, DWORD Error);

class TfrmMain : public TForm {
public:
    explicit TfrmMain(TComponent* AOwner);
    ~TfrmMain() override;

    // Components of the form file (null when the form does not hold one).
    TMainMenu* mnuMain = nullptr;
    TMenuItem *mniFile = nullptr, *mniFileAdd = nullptr, *mniFileDelete = nullptr, *mniFileUp = nullptr,
              *mniFileDown = nullptr, *mniFileBurn = nullptr, *mniFileExit = nullptr;
    TMenuItem *mniSettings = nullptr, *mniSettingsSettings = nullptr, *mniSettingsErase = nullptr,
              *mniSettingsBurnVideoTS = nullptr, *mniSettingsLine = nullptr, *mniSettingsLanguage = nullptr;
    TMenuItem *mniHelp = nullptr, *mniHelpContents = nullptr, *mniHelpQuickStart = nullptr,
              *mniHelpOnlineResources = nullptr, *mniHelpTechnicalSupport = nullptr, *mniHelpAbout = nullptr;
    TPopupMenu* mnuListView = nullptr;
    TMenuItem *mniAdd = nullptr, *mniDelete = nullptr, *mniUp = nullptr, *mniDown = nullptr, *mniClear = nullptr;
    TPanel* PanelTop = nullptr;
    TQemButton *btnAdd = nullptr, *btnRemove = nullptr, *btnUp = nullptr, *btnDown = nullptr, *btnSettings = nullptr,
               *btnHelp = nullptr, *btnChooseAnotherTemplate = nullptr, *btnBurn = nullptr;
    TQemLabel *lblDVDMenuTemp = nullptr, *lblShowLog = nullptr;
    TListView* lsvFiles = nullptr;
    TPanel* pnlLeft = nullptr;
    TPanel* pnlChooseButton = nullptr;
    TIEImageView* imgViewer = nullptr;
    TPanel* pnlSizebar = nullptr;
    TImage* imgSizeBar = nullptr;
    TGpProgressBar* prgSize = nullptr;
    TPanel* pnlBurner = nullptr;
    TLabel *lblWriters = nullptr, *lblBurningMode = nullptr, *lblSpeed = nullptr, *lblDiscLabel = nullptr;
    TComboBox *cmbDevice = nullptr, *cmbModes = nullptr, *cmbBurnSpeed = nullptr;
    TEdit* txtDiscLabel = nullptr;
    TButton* btnRefresh = nullptr;
    TscCheckBox *chkBufferProtect = nullptr, *ckbCloseDisc = nullptr, *chkEjectAfter = nullptr,
                *chkTestMode = nullptr, *ckbCDROMXA = nullptr, *ckbSOPC = nullptr;
    TscCheckBox* chkCreateNoMenuDVD = nullptr;
    TStatusBar* StatusBar = nullptr;
    TActionList* aclMain = nullptr;
    TAction *actAdd = nullptr, *actRemove = nullptr, *actClear = nullptr, *actUp = nullptr, *actDown = nullptr,
            *actBurn = nullptr, *actExit = nullptr, *actHelp = nullptr, *actSettings = nullptr,
            *actChoosetemplate = nullptr, *actAbout = nullptr, *actQuickStart = nullptr,
            *actOnlineResources = nullptr, *actContactTechnicalSupport = nullptr, *actPlaySource = nullptr,
            *ActErase = nullptr, *actBurnVideoTS = nullptr;
    TImageList* ImgListIcon = nullptr;
    TOpenDialog *dlgOpen = nullptr, *OpenDialogDVD = nullptr;
    TFpBrowseForFolder* FpBrowseForFolder = nullptr;

    // Set before the window is made: FormCreate then leaves the drive scan (with
    // its dialog), the burn options and the template preview to RunStartWork,
    // which runs once the window's first paint is done.
    static inline bool StartWorkAfterPaint = false;
    // True from FormCreate until that deferred work has finished.
    bool StartWorkPending = false;
    // The deferred start work; does nothing when none is pending.
    void RunStartWork();

    // Locks the window for a run (Running) or unlocks it after one. While a
    // run goes on, a close request for the window is the run's Cancel and
    // dropped files are refused.
    void SetRunningState(bool Running);
    // The status bar's first panel (the step or the burn's message).
    void SetStatusText(const std::string& Text);
    bool RunActive = false;
    void BuildLanguagesMenu();
    void LanguageItemClick(TObject* Sender);
    void ApplyUITexts();

    // Published handlers, bound by name from the form file.
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormDestroy(TObject* Sender);
    void aclMainUpdate(TBasicAction* Action, bool& Handled);
    void actAddExecute(TObject* Sender);
    void actRemoveExecute(TObject* Sender);
    void actClearExecute(TObject* Sender);
    void actUpExecute(TObject* Sender);
    void actDownExecute(TObject* Sender);
    void actBurnExecute(TObject* Sender);
    void actExitExecute(TObject* Sender);
    void actHelpExecute(TObject* Sender);
    void actSettingsExecute(TObject* Sender);
    void actChoosetemplateExecute(TObject* Sender);
    void actAboutExecute(TObject* Sender);
    void actQuickStartExecute(TObject* Sender);
    void actOnlineResourcesExecute(TObject* Sender);
    void actContactTechnicalSupportExecute(TObject* Sender);
    void actPlaySourceExecute(TObject* Sender);
    void ActEraseExecute(TObject* Sender);
    void actBurnVideoTSExecute(TObject* Sender);
    void lsvFilesDblClick(TObject* Sender);
    void lsvFilesDragDrop(TObject* Sender, TObject* Source, int X, int Y);
    void lsvFilesDragOver(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept);
    void btnRefreshClick(TObject* Sender);
    void cmbDeviceChange(TObject* Sender);
    void chkCreateNoMenuDVDClick(TObject* Sender);
    void lblShowLogClick(TObject* Sender);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void PanelTopMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void pnlLeftMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void pnlSizebarMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void pnlBurnerMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void pnlChooseButtonMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void imgViewerMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    void WndProc(TMessage& Message) override;
    static constexpr UINT_PTR StartWorkTimer = 0x5357;  // "SW"
    bool StartWorkTimerSet = false;
    bool StartWorkRunning = false;

    // The source list and its size meter (main_sources.cpp).
    // Adds the files in order; those the extension test refuses are named
    // in one box at the end. A Burn pressed meanwhile (the window handles its
    // messages before each file's probe) waits until the last file is listed
    // or refused, and then takes them all (BurnAfterAdding).
    void AddMediaFiles(TStrings& Files);
    // Files are being added (nested adds counted); a Burn was pressed meanwhile.
    int AddingFiles = 0;
    bool BurnAfterAdding = false;
    // How an added file is probed (ProbeMediaFile; tests hold it).
    std::function<void(const std::string& Path, TFileItem& Item)> ProbeFileCall = ProbeMediaFile;
    // A file of a type the extension test refuses is skipped, and its path
    // appended to NotSupported when given.
    void AddMediaFile(const std::string& Path, std::vector<std::string>* NotSupported = nullptr);
    // The box's text naming the files refused, within the screen.
    std::string NotSupportedText(const std::vector<std::string>& Names);
    void UpdateSizeMeter();
    void DrawSizeScale(bool WithLines);
    double GetQualityFactor();
    // The chosen template's picture in the preview (program folder's preview/<N>.jpg).
    void ShowTemplatePreview(int32_t Index);
    // The probed files of the list items (an item's Data points into here).
    std::vector<std::unique_ptr<TFileItem>> FileItems;
    int DropTargetIndex = -1;
    // The fields of the files' pictures, read beside the window (the
    // list shows a file as soon as its probe answers): each read's file by
    // its ticket. A title whose turn comes before its read has ended starts
    // with the probe's fields and waits for the read to be taken
    // (TitleFieldsRead).
    std::unique_ptr<TFieldOrderReader> FieldOrderReader;
    // How a file's fields are read (tests hold it): taken as the reader is made.
    TFieldOrderReader::TReadCall ReadFieldOrderCall = ReadFieldOrder;
    std::map<int64_t, TFileItem*> FieldOrderReads;
    void ReadFieldOrderBeside(const std::string& Path, TFileItem& File);
    void FieldOrderRead(int64_t Ticket, const TFieldCounts* Counts);
    // File's read, when still queued, begins now (its title's turn has come).
    void PutFieldOrderReadFirst(const TFileItem* File);
    // Forgets the read of File (nullptr: of every file), which leaves the list.
    void ForgetFieldOrderRead(const TFileItem* File);
    bool FieldOrderPending(const TFileItem* File) const;
    // The titles started before their field order was read whose read has
    // ended: those the read leaves their fields are taken as they end; the
    // others are made again in one line with the fields read.
    void TitleFieldsRead();
    // The packets' times of the listed files that may be cut (MayBeCut),
    // read beside the window as they are added and as a run starts (each
    // file looked at again then, on the reader's threads); a title that would
    // be cut waits for its own read at its turn, up to TimesWaitMs, and is
    // converted in one line after that.
    std::unique_ptr<TStreamTimesReader> StreamTimesReader;
    // How a file's times are read (tests hold it): taken as the reader is made.
    TStreamTimesReader::TReadCall ReadStreamTimesCall = media::ReadStreamTimes;
    // How both readers look at a file's version (tests hold it): taken as each is made.
    TStreamTimesReader::TLookCall LookAtSourceCall = ReadFileVersion;
    // Whether the listed file could be cut in a run: TitlePieces on all the
    // processors the titles share and as many places, not through the script.
    bool MayBeCut(const std::string& Path, const TFileItem& File) const;
    // Reads the file's times beside the window when it may be cut, and its
    // streams' starts.
    void WantStreamTimes(const std::string& Path, const TFileItem& File);
    TStreamTimesReader& TimesReader();
    void StreamTimesRead(const std::string& Path);
    // A file after the queue's head was passed over while its times or its
    // streams' starts were read: that read's end lets it start.
    bool PassedOverForTimes = false, PassedOverForStarts = false;
    // The times of the file of list position Index at its turn (null: the
    // title goes in one line); false while it waits for them.
    bool TakeStreamTimes(int Index, const std::string& Source, int64_t TitleMs,
                         std::shared_ptr<const media::TStreamTimes>& Times);
    void EndTimesWait();
    // The conversion waits for the times of the file at list position
    // TimesWaitIndex, since its turn came; TimesWaitOver once its bound has passed.
    bool ConvertWaitsForTimes = false, TimesWaitOver = false;
    int TimesWaitIndex = -1;
    static constexpr UINT_PTR TimesWaitTimer = 0x5457;  // "TW"
    // Tests: the wait's bound in milliseconds in place of TimesWaitMs (0: that).
    int64_t TimesWaitBoundMs = 0;
    // The streams' starts of every listed regular file not read through the
    // script, from its header (media::ReadStreamStarts, the file opened and
    // probed as the converter opens it), read beside the window on threads
    // of their own as the file is added and as a run starts: a title whose
    // packets' times it does not take (not to be cut, or not read in time)
    // has its one line's clock from them, and waits for them at its turn, up
    // to StartsWaitMs.
    std::unique_ptr<TStreamTimesReader> StreamStartsReader;
    TStreamTimesReader::TReadCall ReadStreamStartsCall = media::ReadStreamStarts;
    TStreamTimesReader& StartsReader();
    void StreamStartsRead(const std::string& Path);
    // The starts of the file of list position Index at its turn (null:
    // unreadable, or not read within the bound: the one line left to the
    // converter's own choice and zero); false while it waits for them.
    bool TakeStreamStarts(int Index, const std::string& Source, std::shared_ptr<const media::TStreamTimes>& Starts);
    void EndStartsWait();
    // The conversion waits for the starts of the file at list position
    // StartsWaitIndex; StartsWaitOver once its bound has passed.
    bool ConvertWaitsForStarts = false, StartsWaitOver = false;
    int StartsWaitIndex = -1;
    static constexpr UINT_PTR StartsWaitTimer = 0x5354;  // "ST"
    // A header is read in well under a second. One that takes longer is held
    // by its disk (a stalled share), which holds the converter's own open of
    // the file alike; past this the title goes on the converter's own zero.
    // The files after it whose reads have ended start meanwhile.
    static constexpr int64_t StartsWaitMs = 10000;
    // Tests: the wait's bound in milliseconds in place of StartsWaitMs (0: that).
    int64_t StartsWaitBoundMs = 0;

    // The drive panel.
    void RefreshDevices(bool WithDialog);
    void SelectDevice(int Index);
    void ShowDiscSpace();
    void ShowBurnOptions();
    void ApplyBurnOptions();
    // The erase dialog, modal; from the burn step it keeps the disc in and
    // closes by itself after a successful erase.
    void RunEraseDialog(bool FromBurnStep);
    // The speed list from the engine's write speeds, keeping the position
    // while it is in range.
    void FillSpeedList();

    // The event hub's handlers while this window drives the engine. Called on
    // the burn or scan worker they hand their values to the GUI thread.
    void BurnProgress(TObject* Sender, int Percent);
    void BurnBuffer(TObject* Sender, int Percent);
    void BurnStatus(const std::string& Text, int Kind);

    // Private state of a run (public for the step handlers of other units and tests).
    // The conversion's files by list position, each with its runner; a file
    // not started yet has none. Made anew for each run.
    std::vector<std::unique_ptr<TConvertJob>> ConvertJobs;
    // The menu pages' runners by page, made anew for each run.
    std::vector<std::unique_ptr<TRedirector>> MenuRedirectors;
    // How many conversions or menu pages run side by side: 0 for as many as
    // the processors the program may use and the memory available hold
    // (EncodersAtOnce, taken as the run starts into RunSideBySide).
    int MaxSideBySide = 0, RunSideBySide = 0;
    // The memory the bound leaves beyond its places as the run starts
    // (MemoryBeyondPlaces; -1 unknown): what titles given more decoding
    // threads than a place counts take theirs from.
    int64_t RunMemoryBeyondPlaces = -1;
    // The processors the titles share, by which their threads and pieces are
    // counted: 0 for those the program may use (UsableProcessorCount).
    int TitleProcessors = 0;
    std::unique_ptr<TRedirector> AuthorRedirector;
    std::unique_ptr<TQemMultiLanguages> Languages;
    std::string OutputFolder;
    // The DVD_DISC<n> folder this run's structure step made; it goes, with the
    // run's other files, when the run ends (Burn VIDEO_TS makes none).
    std::string RunDiscFolder;
    // The run's own folder inside the temporary folder (Options.RunDir), made
    // as the run starts; it goes with everything in it when the run ends.
    std::unique_ptr<TOwnedFolder> RunFolder;
    std::unique_ptr<TStringList> ConvertQueue;
    bool PipelineCancelled = false;
    std::unique_ptr<TsbBurner> Burner;
    int32_t DeviceNumber = 0;
    TsbDiscSpace SelectedDiscSpace;
    DISC_TYPE SelectedDiscType = DISC_TYPE_UNKNOWN;
    int64_t NeedSpace = 0;
    int32_t TaoModeIndex = -1, SaoModeIndex = -1, DaoPqModeIndex = -1, DaoRawModeIndex = -1;
    // The first line in which the DVD-structure builder said why it failed;
    // the burn step's question about an unusable folder tells it.
    std::string ToolFailure;
    // What a failed tool left unusable: the menu videos, or the DVD structure
    // (whose folder the burn step checks again).
    enum class TToolFailureKind { MenuVideo, DiscStructure };
    // The kinds the user went on after in this run ("still continue"): each
    // is asked once, a failure of another kind asks again.
    std::set<TToolFailureKind> AcceptedToolFailures;
    // The files of the list whose conversion failed and which the user let
    // go: not on the disc, and named in the finished box.
    std::vector<std::string> LeftOutFiles;
    // What is told of the titles kept although their video buffer runs short
    // (TitleBufferNote), in list order: in the finished box.
    std::vector<std::string> TitleBufferNotes;
    // Per menu page: the unfinished end of its batch's error stream, what its
    // batch said of its tools, and why the page failed ("" when it did not).
    std::vector<std::string> MenuErrorPending, MenuPageFailure;
    std::vector<TToolRun> MenuRuns;
    // What the DVD-structure builder said of its failures, and how it ended.
    TToolRun AuthorRun;
    int MenuPagesStarted = 0, MenuPagesEnded = 0;
    // Pages whose chain failed, or could not start, ahead: step 4 makes them again.
    std::vector<int> MenuPagesAgain;
    // Per menu page: its current chain was started ahead, before step 4.
    std::vector<bool> MenuPageStartedAhead;
    // The step dialog's loop ended while pages ran: their ends go no further.
    bool MenuVideosStopped = false;
    // The conversion batch: ended files are taken in list order (a box of
    // theirs is open while Resolving); no file starts while the continue
    // question is open or after the user stopped there.
    bool ConvertResolving = false, ConvertQuestionOpen = false, ConvertStopped = false;
    // Every file ended, some let go: the menu pictures wait for the run's warning to close.
    bool MenuPicturesAfterWarning = false;
    // Set in FormDestroy before the run's queues and runners go: a step's
    // message that comes after is dropped.
    bool RunTornDown = false;
    // Steps 2 to 4 need only the thumbnails and the template: once every
    // file's thumbnail is there and none has failed, their work starts while
    // the titles still convert, and each step, reached in its turn with its
    // dialog, takes what was done ahead (or waits for it). What fails ahead is
    // done again at its step, which tells why; a file that fails drops it all,
    // as its numbers are no longer the disc's. Off: every step does its own
    // work at its turn.
    bool MenuWorkAhead = true;
    struct TMenuAhead {
        bool Started = false;            // this run's work ahead began
        std::unique_ptr<TThread> Worker;  // the menu pictures' worker started ahead
        bool Composing = false;          // ... and still running
        bool PicturesWanted = false;     // step 2 waits for it
        bool PicturesReady = false;      // the pictures are written
        bool FilesReady = false;         // the subpicture files and dvd.xml are written
        bool BatchesReady = false;       // the pages' batches too (PrepareMenuPages)
        bool VideosStarted = false;      // the pages' chains run (MenuRedirectors)
        bool VideosStartFailed = false;  // a chain could not start: the rest wait for step 4
    } MenuAhead;
    // Step 4 has been reached: the pages' ends go on to the DVD structure.
    bool MenuVideoStepReached = false;
    // DeleteRunLeftovers is under way.
    bool RunEnding = false;
    // How long the chains ended by the run's end are waited for, all together.
    static constexpr DWORD ChainEndWaitMs = 5000;
    // Tests: told as that wait begins (true), every chain killed, and as it ends (false).
    std::function<void(bool Begins)> OnChainsEndWait;

    // Steps 1 and 2 of a run (main_conversion.cpp, main_menu_pictures.cpp): the
    // checks before a run, the conversion of the list (files side by side) and the menu pictures.
    bool CheckBurnPreconditions();
    bool CheckConverter();
    bool CheckTempDir();
    // Makes the run's own folder; false, with a box naming the reason, when it cannot.
    bool MakeRunFolder();
    void StartConversion();
    // Starts the queue's head beside the running conversions, or while the
    // head waits for a read of its own, the first file after it whose reads
    // have ended; false when none could start.
    bool ConvertNextFile();
    // Starts the file at Position in the queue (the files not started, in
    // list order); only the head waits for its reads, bounded.
    bool StartFile(int Position);
    // The lengths left of the files not ended: those not started yet and
    // those converting (FilesAtTitleEnd).
    std::vector<int64_t> LengthsLeft() const;
    // What of RunMemoryBeyondPlaces the titles converting leave (-1 unknown).
    int64_t MemoryLeft() const;
    // Output of a file's title batch, or of its thumbnail's (Thumbnail), or of
    // one of its pieces' (Piece), and each one's end.
    void ConverterOutput(TConvertJob& Job, const char* Buffer, int32_t Size, bool ErrorStream, bool Thumbnail,
                         TConvertPiece* Piece = nullptr);
    void ConverterDone(TConvertJob& Job, bool Thumbnail, TConvertPiece* Piece = nullptr);
    // A piece's end: a failed one ends the others, one that ran whole has
    // its output checked beside the window (PieceChecked), one ended for the
    // title's fields is made again (MakePieceAgain); then PiecesGoOn.
    void PieceDone(TConvertJob& Job, TConvertPiece& Piece);
    // The checks of the pieces' outputs, each on a thread beside the window:
    // a piece counts as running until its answer is back.
    std::unique_ptr<TPieceChecks> PieceChecks;
    // How a piece's output is checked (tests hold it): taken as the checks are made.
    TPieceChecks::TCheckCall CheckPieceCall = PieceOutputIsOff;
    // A check's answer (GUI thread): the piece of that ticket, if it is still waited for, goes on.
    void PieceChecked(int64_t Ticket, bool Off);
    // Once no piece of the job runs or is checked: the title is joined, made
    // again in one line (a piece failed or was off), or ends failed (its
    // thumbnail); while one does, a failure ends the others.
    void PiecesGoOn(TConvertJob& Job);
    // Makes an ended piece again from its plan as cut, with the title's
    // fields; false when it cannot start (the title then goes in one line).
    bool MakePieceAgain(TConvertJob& Job, TConvertPiece& Piece);
    // Joins the ended pieces (the title's batch).
    void JoinPieces(TConvertJob& Job);
    // The file's end once its title and its thumbnail have ended, and its
    // fields are known: its outputs checked, its place given to the next.
    void FileRunsEnded(TConvertJob& Job, bool Thumbnail);
    // Makes a title again in one line once its pieces (and a join), or its
    // one line, have ended, when they did not make the title the one line
    // makes with its fields: its pieces and what they wrote go, and the
    // title's batch converts it from the source, told to nobody. False when
    // it is not made again (the run stopping), or when it cannot start: then
    // the title's cause is set.
    bool RemakeTitleInOneLine(TConvertJob& Job);
    // Starts the ended thumbnail batch again from the first frame decoded when
    // its seek left no picture; false when it is not taken again.
    bool RetakeThumbnail(TConvertJob& Job);
    // Takes the ended files at the head of the list in order: their held error
    // lines, the continue question of a failed one, the batch's end.
    void ResolveEndedFiles();
    void ShowHeldErrorLines(TConvertJob& Job);
    // The dialog's file and batch figures from the jobs: the first unfinished
    // file is the current one.
    void ShowConversionProgress();
    // Ends every running conversion of the run (their ends delete their files).
    void StopConversions();
    int RunningConversions() const;
    int SideBySideLimit() const;
    // How many menu pages' chains may run at once now: at their step, the
    // side-by-side bound; ahead, the places of it the files still converting
    // leave, at least 1. StartMenuPages' one rule.
    int MenuChainsAtOnce() const;
    void ConversionCancelled(TObject* Sender);
    // The conversion's end: the files that converted go on as titles 0, 1, ...
    // in list order, the others into LeftOutFiles. False when the run ended
    // here (with a box saying why).
    bool TakeConvertedFiles();
    // Ends the conversion with Text in an error box: nothing more starts, the
    // dialog closes, the window is unlocked.
    void EndConversionWithError(const std::string& Text);
    // The user answered the conversion's cancel question with Cancel: the
    // ended files held back meanwhile are taken.
    void ConversionGoesOn(TObject* Sender);
    // A close request for the window while a run goes on.
    void CloseRequestDuringRun();
    void MenuImageThreadDone(TObject* Sender);
    // Starts steps 2 to 4's work ahead when every thumbnail is there and no
    // file has failed (main_menu_pictures.cpp).
    void StartMenuWorkAhead();
    void MenuAheadPicturesDone(TObject* Sender);
    // Starts the menu pictures' worker of step 2 (not ahead).
    void StartMenuPicturesWorker();
    // Step 2 takes the pictures done ahead: the thumbnails go, step 3 follows.
    void TakeMenuPicturesAhead();
    // Starts the pages' chains, their batches written, while the titles
    // convert (main_authoring.cpp); a chain that cannot start, or fails, is
    // made again at step 4.
    void StartMenuVideosAhead();
    // Whatever was done ahead no longer counts: its worker is waited for, its
    // chains end (not when step 4 has taken them or stops them itself).
    void DropMenuWorkAhead();
    // Ends the chains handed over (unheard) and waits, bounded, for each to
    // end, then lets their runners go; the lists they came from are already
    // empty, so nothing reached meanwhile finds them.
    void EndChains(std::vector<std::unique_ptr<TRedirector>>& Chains);
    void DeleteTempDvdFolders();
    // Whatever way a run ends: every file it left in the temporary folder and
    // its disc folder, the disc or image being written by then; then the run's
    // own folder (another copy's runs are left alone).
    void DeleteRunLeftovers();
    // Ends every menu page's chain still running; their ends delete the run's files.
    void StopMenuVideos();
    // How many menu pages' chains are running.
    int RunningMenuPages() const;

protected:
    // The six steps; each tests PipelineCancelled first.
    virtual void WMConvertNext(TMessage& Message);
    virtual void WMBuildMenuImages(TMessage& Message);
    virtual void WMBuildMenuXml(TMessage& Message);
    virtual void WMBuildMenuVideo(TMessage& Message);
    virtual void WMBurnDisc(TMessage& Message);
    virtual void WMAuthorDvd(TMessage& Message);
    void WMMenuPagesAgain(TMessage& Message);
    void WMBurnAfterAdding(TMessage& Message);
    void WMReadEnded(TMessage& Message);
    virtual void WMDropFiles(TMessage& Message);

    // Ends of the XML, menu-video and DVD-structure steps (GUI thread).
    void MenuXmlThreadDone(TObject* Sender);
    // Runs one page's chain beside the others; false when it cannot start
    // (at step 4 the run has then ended with the reason; ahead the page waits
    // for step 4).
    bool StartMenuPage(int Page);
    // Starts the pages waiting (fresh ones, and at step 4 those to make
    // again) on the processors free; false when one could not start at the
    // step (the run has then ended).
    bool StartMenuPages();
    // Writes the menu batches and makes the pages' runners' places (throws
    // when a batch cannot be written).
    void PrepareMenuPages(int Pages);
    void MenuPageDone(int Page);
    void MenuBatchDone();
    void AuthorOutput(TObject* Sender, const char* Buffer, int32_t Size);
    void AuthorDone(TObject* Sender);
    // Keeps Line as ToolFailure when it is the first that says why a tool failed.
    void NoteToolFailure(const std::string& Line);
    // A tool's run of steps 4 or 5 failed for Cause: the unusable-folder
    // question, at once. True to go on (OK, or a failure of the same Kind
    // answered so in this run); false when the user ended the run there (its
    // step dialog closes).
    bool ContinueAfterToolFailure(TToolFailureKind Kind, const std::string& Cause);
    // A new run or burn: no tool has failed, no file is left out.
    void ForgetRunFailures();
    // A step that cannot go on: the reason in a box, the step dialog closed and
    // the window unlocked.
    void EndRunWithError(const std::string& Text);
    // The burn step's end, early or not: the step dialog closed and the window
    // unlocked.
    void EndBurnStep();
    // Writes the VIDEO_TS folder once the folder and the disc have passed their
    // checks; false when the step ended before the burn.
    bool RunBurnStep();

private:
    // Drags the window as by its caption.
    void DragWindow();
    void OpenWithShell(const std::string& Target);
    // A burn of a VIDEO_TS folder runs with its dialog modeless, so the
    // window stays enabled: the drive panel and the Languages menu are locked
    // for as long as it runs (switching either mid-burn would reopen the drive
    // or reset the texts).
    void LockForModelessBurn(bool Locked);
};

extern TfrmMain* frmMain;

// The priority option of the child processes on the runner's scale: 1 gives
// 2, 2 gives 3, 3 gives 4, anything else 1.
uint8_t MenuToolPriority(uint8_t ProcessPriority);
// A title's converter, by the files still converting at its end
// (FilesAtEnd): one that ends alone runs in the class of the run's other
// tools; the others a class below them (thumbnails, menu chains): 5 (below
// normal) where those get 2, 2 where 3, 3 where 4, 1 where 1.
uint8_t TitleToolPriority(uint8_t ProcessPriority, int FilesAtEnd);
// Sets the step dialog's bar when the dialog exists.
void SetStepBar(int Percent);
uint8_t AuthorToolPriority(uint8_t ProcessPriority);

// Registers the application's own classes for the form files.
void RegisterApplicationClasses();
