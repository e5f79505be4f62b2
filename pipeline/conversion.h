// The conversion step's files and its reading of the converter's output, apart
// from the windows that show it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pipeline/converter_parser.h"
#include "pipeline/failure_cause.h"
#include "pipeline/field_order.h"
#include "pipeline/piece_checks.h"
#include "pipeline/redirect.h"
#include "pipeline/title_plan.h"

class TFileItem;

// "-target pal-dvd -b 6400k -aspect 4:3 " for the current Options.
std::string ConverterOptions();

// A part of a title converted in pieces, as planned (TPiecePlan), with its
// run: each by a runner and a batch of its own beside the others.
struct TConvertPiece : TPiecePlan {
    int32_t PositionMs = 0;  // how far its converter came, by its output
    // Its encoder's own buffer model ran dry ("rc buffer underflow"), as many times.
    int BufferUnderflows = 0;
    // Its converter's last error line, as the user would be shown it: the
    // piece's failure (PieceFailure).
    std::string ErrorLine;
    TToolRun Run;
    std::string PendingOutput;
    std::unique_ptr<TRedirector> Runner;
    // This program ended it for a reason of its own (another piece failed or
    // was off, the title's fields were read otherwise): its end says nothing
    // of the title. Its runner's own kill (a pipe it could not read) is no
    // such end: that piece failed.
    bool EndedForAnother = false;
    // Ended, or to be ended, because the title's fields were read otherwise:
    // made again from its plan as cut once its run and its check are over.
    bool MakeAgain = false;
    // Its output's check runs beside the window (TPieceChecks): the piece
    // counts as running until the answer for this ticket is back; 0: none.
    int64_t CheckTicket = 0;
    // Its plan as cut, before its converter told anything: what it is made
    // again from.
    TPiecePlan Planned;
};

// One file of the conversion batch, converted by a runner of its own beside
// the others: what it is handed, and what the converter's output said of it.
struct TConvertJob {
    int Number = 0;           // list position: the output is <Number>.mpg and .jpg
    std::string Source;       // the list entry's caption
    std::string ToolSource;   // what the converter is handed: Source, or its link
    double SourceAspect = 0;  // display aspect from the probe; 0 unknown
    TFieldOrder Fields = TFieldOrder::Unknown;  // the title's, every line's: its pictures' (SourceFieldOrder)
    // Its lines started before its pictures' fields were read, with the
    // probe's (Fields): nothing of it is taken (no join, no end of its one
    // line) until the read has ended. RemakeWhenEnded: the read decided other
    // fields while its one line ran, which was ended for it: it is made again
    // as it ends.
    bool FieldsPending = false, RemakeWhenEnded = false;
    int64_t FileBytes = 0;
    double FileStartTime = 0;
    int32_t ThumbnailMs = 1000;  // where the thumbnail is taken (ThumbnailTimeMs, or FirstDecodedFrame)
    int64_t LengthMs = 0;        // the source's play time from the probe; 0 unknown
    int Threads = 0;      // the title's decoding and encoding threads; 0: the converter's own choice
    int DecodeThreads = 0;  // its decoding threads where the source needs more (DecoderThreads); 0: Threads
    // A title converted in pieces side by side: its pictures' pieces and its
    // sound, each by a runner of its own; the title's batch then joins them
    // into <Number>.mpg. Empty: the title's batch converts it in one line.
    std::vector<std::unique_ptr<TConvertPiece>> Pieces;
    // A piece failed, held other frames than it was to make (PieceIsOff) or
    // found the video buffer short: the title is made again in one line,
    // once, with the threads it would have had so.
    bool PiecesOff = false;
    int OneLineThreads = 0, OneLineDecodeThreads = 0;
    // Why it was made again in one line (the first piece that failed or was
    // off, or the join's failure): told first when that line cannot start.
    std::string RemakeCause;
    // The pieces of a title made again in one line: their runners have ended,
    // but may still be on the stack that ended them.
    std::vector<std::unique_ptr<TConvertPiece>> EndedPieces;
    // From the converter's output. Each file starts with none, not with the
    // file before's: files convert side by side, each read by its own runner.
    std::string InputName;
    int32_t DurationMs = 0, PositionMs = 0, FilePercent = 0;
    bool Progress = false;     // the percent and FileRemaining are known
    double FileRemaining = 0;  // TDateTime span
    bool Failed = false;
    bool ThumbnailFailed = false;  // its thumbnail's error lines failed it
    bool Ended = false;            // both batches have ended
    // The multiplexer's "buffer underflow" lines about the picture while it
    // joined the pieces.
    int JoinUnderflows = 0;
    // The pictures the encoder found too big for the video buffer while it
    // converted the title in one line, which has no other line to fall back
    // on (TitleBufferNote).
    int TitleUnderflows = 0;
    std::string PendingOutput;
    // The converter's lines about damage of the source it survived
    // (IsConverterWarningLine), as the user is shown them: for the log.
    std::vector<std::string> Warnings;
    // Why it failed, as the converter said it: its last error line, else the
    // last line on its error stream.
    std::string ErrorLine, LastErrorStreamLine;
    // The last error line of the join of its pieces: the join's failure
    // (JoinRunFailure), which makes the title again in one line.
    std::string JoinErrorLine;
    // What its batch said of its tools' ends and how the batch ended, and,
    // once it has ended, why the file failed (ConversionFailure).
    TToolRun Run;
    std::string Cause;
    // The thumbnail's batch, run beside the title's by a runner of its own:
    // its lines tell failures, never the file's progress.
    TToolRun ThumbnailRun;
    std::string ThumbnailPendingOutput;
    std::unique_ptr<TRedirector> ThumbnailRunner;
    // The thumbnail's error lines: the file's once its batch has ended and is
    // not taken again (a retake starts without them).
    std::vector<std::string> ThumbnailErrorLines;
    // Error lines not shown yet: each is shown when the file is the batch's
    // current one, in the batch's order. A piece's are not: its failure makes
    // the title again in one line, whose own lines tell.
    std::vector<std::string> HeldErrorLines;
    std::unique_ptr<TRedirector> Runner;
    // The streams its lines take and their clock, from the file's packet
    // read; not known where the title was not read (its one line then leaves
    // both to the converter).
    TTitleClock Clock;
};
using TConvertJobs = std::vector<std::unique_ptr<TConvertJob>>;

// Whether Source is converted through the DirectShow script: UseDirectShow, or its
// extension (with the dot, letter case included) is one of AvsExtList.
bool UsesDirectShowScript(const std::string& Source);

// The batch and the DirectShow script of output number Number in the
// temporary folder: "~convert-<Number>.bat", "DirectShow-<Number>.avs". Its
// thumbnail has a batch of its own, "~thumbnail-<Number>.bat", run beside the
// title's: it reads only the source.
enum class TBatchPart { Title, Thumbnail };
std::string ConvertBatchFile(int Number);
std::string ConvertBatchFile(int Number, TBatchPart Part);
std::string DirectShowScriptFile(int Number);

// Writes DirectShowScriptFile(Number) from ProfileDir's template with every
// "<%InputFile%>" (any letter case) replaced by Source; raises when the
// template cannot be read.
void WriteDirectShowScript(const std::string& Source, int Number);

// The display aspect (width / height as shown) of a probed source: the probe's
// aspect ratio, sample aspect included, else width / height; a quarter turn
// swaps it. 0 when nothing reads.
double SourceDisplayAspect(const TFileItem& Item);

// The filter that keeps a source's shape on the disc's frame for the current
// VideoFormat and VideoAspect: a source more than 5 % wider than the disc is
// letterboxed, one more than 5 % narrower pillarboxed ("-vf scale=720:432,
// pad=720:576:0:72 ", ending with a blank); "" for a source within 5 %, an
// unknown aspect, or a norm without a frame size.
std::string ShapeFilter(double SourceAspect);

// The picture's options of the conversion line for a source of that aspect
// and those fields. An interlaced source is scaled field by field to the
// disc's frame whatever its shape, letterboxed or pillarboxed as ShapeFilter
// does (its bars a multiple of 4 lines, so each field keeps its own lines and
// colour rows), and encoded interlaced in its own field order ("-vf setfield=
// tff,scale=720:576:interl=1 -flags +ilme+ildct "); any other source is given
// ShapeFilter(SourceAspect). "" for a norm without a frame size.
std::string PictureOptions(double SourceAspect, TFieldOrder Fields);
// Whether two field orders give a title the same lines (PictureOptions, and
// the pieces' check): fields in the same order, or none.
bool SameFieldLines(TFieldOrder A, TFieldOrder B);

// Whether a name can stand between the double quotes of a batch line (and of
// the script's source line): no double quote, no line break.
bool BatchCanHoldName(const std::string& Name);

// The name the converter is handed for Source as output number Number: Source
// itself when the batch can hold it, else RunDir + "src-<Number><ext>", a
// symbolic link to it that the caller makes (MakeSourceLink).
std::string ToolSourceName(const std::string& Source, int Number);
// Makes the link ToolSourceName answered (when it is one); raises when it
// cannot be made.
void MakeSourceLink(const std::string& Source, const std::string& ToolSource);

// Where the thumbnail of a picture of PlayTimeMs (0: unknown) is taken: at 1 s,
// or at half the play time when that comes first, since a seek past the last
// picture makes the converter write no picture and still succeed; at the
// first frame when the picture is shorter than two frames of FrameRate
// (pictures a second; 0: unknown, 25 taken), as half of one frame lies past
// that frame's start.
int32_t ThumbnailTimeMs(int64_t PlayTimeMs, double FrameRate = 0);
// The same for a probed source: from its video stream's own length (its
// sound may go on after the picture has ended), else the file's.
int32_t ThumbnailTimeMs(const TFileItem& Item);

// The line of the title's batch for Source as output number Number: the
// disc's frames taken from the title's zero as a piece takes them (the
// source frame shown at each one's time), then PictureOptions.
// ToolSource is what the converter reads (Source, or its link); SourceAspect
// and Fields as for PictureOptions; Threads (0: none given) for the
// decoder ("-threads N" before the input) and the video encoder ("-threads:v N");
// Clock the title's streams and clock (ClockOptions, StreamMaps).
std::string ConvertBatchText(const std::string& Source, int Number, const std::string& ToolSource, double SourceAspect,
                             TFieldOrder Fields = TFieldOrder::Unknown, int Threads = 0, int DecodeThreads = 0,
                             const TTitleClock& Clock = {});

// The decoding threads of a title given Threads, for a source of
// PixelsPerSecond (0: unknown) with Share processors its own: Threads keep
// ahead of the main thread for a 1080p source of 25 pictures a second; a
// heavier source (a phone's 3840x2160 HEVC) needs as many more as it has
// pixels a second, up to its share of the processors, as its decoder, not
// the main thread, then bounds the title.
int DecoderThreads(int Threads, int Share, double PixelsPerSecond);
// A probed source's pixels a second (width x height x frame rate); 0 unknown.
double SourcePixelsPerSecond(const TFileItem& Item);

// The decoding and encoding threads of a title that ends among Files files
// converting side by side on Processors processors (itself counted): its share
// of them, at least 1 and at most the 3 a converter puts to use (a title that
// ends alone takes those).
int TitleThreads(int Processors, int Files);
// How many files still convert when a title of LengthMs nears its end, itself
// counted: of LengthsMs, the lengths left of the files not ended (its own
// among them), those at least half as long as its own (still converting
// through the second half of it), at most SideBySide. A length of 0 is
// unknown and counts as the longest.
int FilesAtTitleEnd(int64_t LengthMs, std::span<const int64_t> LengthsMs, int SideBySide);
// A thumbnail taken from the first frame the converter decodes, without a seek.
inline constexpr int32_t FirstDecodedFrame = -1;
// How many pieces a title of LengthMs (0: unknown) from a source of
// PixelsPerSecond (0: unknown) is converted in, side by side: one a processor
// of its share, Processors (a converter hands every frame through its main
// thread, so pieces of a thread or two keep the processors busier than fewer
// of more threads); each at least MinPieceMs long (a piece's start, its seek
// and its join cost about a second), as many times longer as the source has
// more pixels a second than 1080p at 25; at most FreePlaces (the converters
// that fit beside the others); one where the share is under twice what one
// converter keeps busy (TitleThreadCap).
constexpr int64_t MinPieceMs = 20000;
int TitlePieces(int64_t LengthMs, int Processors, int FreePlaces, double PixelsPerSecond);
// PlanPieces, each piece with a run of its own.
std::vector<std::unique_ptr<TConvertPiece>> CutTitle(const media::TStreamTimes& Times, int Count);
// Whether a title can be converted in pieces in this run: the join able to
// name the pieces (no '|' in the folder).
bool PiecesCanJoin();
std::string PieceBatchFile(int Number, const TConvertPiece& Piece);
std::string PieceOutputFile(int Number, const TConvertPiece& Piece);
// A piece's line: the picture from frame FirstFrame up to EndFrame of the
// title's frame sequence on the disc's rate (the source read on its own clock
// from the key frame its seek lands on, every frame decoded kept, so that
// every piece's frames are those of the whole), with the title's options, its
// rate control and closed GOPs, its GOP time codes counted from the title's
// start; a piece after the first assumes the video buffer holds only what one
// frame's time fills, all that the piece before surely leaves; its converter
// tells the places of the pictures it makes first and last. Or the whole
// title's sound, from the clock's zero, its first sample's time told.
std::string PieceBatchText(const std::string& Source, int Number, const std::string& ToolSource, double SourceAspect,
                           TFieldOrder Fields, int Threads, const TConvertPiece& Piece, int DecodeThreads = 0);
// The title's batch of a title in pieces: its pictures' pieces joined in order
// and multiplexed with its sound into <Number>.mpg, nothing encoded again.
std::string JoinBatchText(int Number, const std::vector<std::unique_ptr<TConvertPiece>>& Pieces);
// The line of the thumbnail's batch, which runs beside the title's: the frame
// at ThumbnailMs ("-ss 01.000", after the input; none for FirstDecodedFrame),
// 150 x 114, into <Number>.jpg.
std::string ThumbnailBatchText(const std::string& Source, int Number, const std::string& ToolSource,
                               int32_t ThumbnailMs);
// Writes the job's two batches (and its script and the source's link when
// needed), and its pieces' batches when it has pieces.
void WriteConvertBatch(const TConvertJob& Job);
// Writes one piece's batch, with the job's fields and threads.
void WritePieceBatch(const TConvertJob& Job, const TConvertPiece& Piece);
// Sets a piece back to its plan as cut, its run and what its converter told
// forgotten, its output gone: ready to be made again.
void ResetPiece(const TConvertJob& Job, TConvertPiece& Piece);
// Rewrites the title's batch of a job whose pieces have gone (DropPieces) as
// the one line.
void WriteTitleBatch(const TConvertJob& Job);
// Deletes the ended pieces' batches and what they and the join wrote, and
// moves them to EndedPieces: the title's batch then converts it in one line.
void DropPieces(TConvertJob& Job);
// Writes the job's thumbnail batch alone, at the job's ThumbnailMs.
void WriteThumbnailBatch(const TConvertJob& Job);
// Whether the job's ended thumbnail batch left no usable thumbnail.
bool ThumbnailMissing(const TConvertJob& Job);
// Why the ended piece failed (its converter's error line, its run, or its
// output missing or cut); "" when it converted its part.
std::string PieceFailure(const TConvertJob& Job, const TConvertPiece& Piece);
// Why the ended join of a title in pieces cannot be burnt as it is: the video
// buffer underflows where a piece begins or runs (its encoder found its own
// model of the buffer short, which stays below the real one only while it
// never does, from the state every piece leaves), or the multiplexer found it
// late while joining; "" when neither said so.
std::string JoinFailure(const TConvertJob& Job);
// Why the ended join of a title in pieces did not make the title: its
// converter's error line, else what ToolRunFailure says of its run and the
// title; "" when it made it.
std::string JoinRunFailure(const TConvertJob& Job);
// PieceOutputIsOff of the job's piece, by what it wrote, for the job's fields.
bool PieceIsOff(const TConvertJob& Job, const TConvertPiece& Piece);
// Why the piece that is off is, told where the title made again in one line
// cannot start.
std::string PieceOffCause(const TConvertPiece& Piece);
// What the user is told, with the run's end, of a title kept although its
// video buffer runs short in it: the one line, which has nothing to fall back
// on, found pictures too big for the buffer (its encoder at its quantiser's
// ceiling); "" when it did not.
std::string TitleBufferNote(const TConvertJob& Job);
// Why the ended job's file failed: its converter's error line (with what is
// free when it tells of a full disk), else what ToolRunFailure says of the
// title's batch and the title, a tool that ended badly there with how far it
// came ("ffmpeg ended by signal 9 (Killed) after 36.8 s of 60.0 s"), else
// JoinFailure, else what it says of the thumbnail's batch and the thumbnail;
// "" when the file was converted.
std::string ConversionFailure(const TConvertJob& Job);
// Deletes the title and thumbnail of output number Number: a failed file's
// leave nothing cut that a later step could take.
void DeleteConvertedFile(int Number);
// Deletes the job's two batches, its script and its source's link, and its
// pieces' batches and what they wrote.
void DeleteConvertFiles(const TConvertJob& Job);
// What a line of the job's converter may name (TConverterNames): the source
// (its link where it has one) and the title (<Number>.mpg); a piece's
// (Piece), the source and the piece's file; the thumbnail's (Thumbnail), the
// source and <Number>.jpg; the join's (a job in pieces, neither), its inputs as
// its line names them ("concat:<pictures' pieces>", the sound's piece) and the
// source as well, and the title.
TConverterNames ConverterLineNames(const TConvertJob& Job, const TConvertPiece* Piece, bool Thumbnail);
// A converter line as the user is shown it: in the plain wording of any
// version (PlainConverterLine over ConverterLineNames), the source's link,
// where there is one, named by the source's own name; a line of one of its
// pieces (Piece) names that piece's file as the title (<Number>.mpg).
std::string ShownConverterLine(const TConvertJob& Job, const std::string& Line, const TConvertPiece* Piece = nullptr,
                               bool Thumbnail = false);

// What one converter line changed, for the conversion dialog.
struct TConverterLineResult {
    bool Progress = false;  // the file's percent and remaining time were computed
    bool Error = false;     // the line reports a failure; show it
    bool Warning = false;   // damage the converter survives (IsConverterWarningLine); keep it
};

// Applies one line of the converter's output to its job (input name,
// duration, position, percent, remaining time, failure). Now is the current time.
// A line of one of its pieces (Piece) moves the job by what its pictures'
// pieces have converted together (the frames each has made: the time the
// converter of a piece that seeks tells lags behind them), and its error
// fails the piece, not the job;
// a line of the join of a job in pieces tells only failures, the join's,
// those of its inputs as well (ConverterLineNames).
TConverterLineResult ParseConverterLine(TConvertJob& Job, const std::string& Line, const std::string& Predecessor,
                                        double Now, TConvertPiece* Piece = nullptr);

// The batch's progress over all its files: an ended file counts whole, a
// running one by its percent. Sets Options.BatchDoneBytes (the ended files),
// Options.BatchProgressBytes and, when both it and Options.BatchBytes are not
// 0, Options.BatchPercent (rounded, at most 100); true then, with the batch's
// estimated total and remaining time (TDateTime spans from
// Options.BatchStartTime to Now).
bool MeasureBatchProgress(const TConvertJobs& Jobs, double Now, double& Estimated, double& Remaining);

// Terminates (exit code 0) every process below this one (started by it, or by
// what it started) whose program file name or full program path equals Name,
// letter case ignored; the outcome of the last termination (false when there was
// none). A process of that name that this program did not start is left alone.
bool KillProcessesByName(const std::string& Name);
