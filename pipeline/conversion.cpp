#include "pipeline/conversion.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "core/globals.h"
#include "core/ui_texts.h"
#include "pipeline/converter_parser.h"
#include "pipeline/processor_count.h"
#include "pipeline/source_list.h"
#include "platform/system/process.h"
#include "platform/rtl/scope.h"
#include "platform/system/toolhelp.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shapes closer than this to the disc's are scaled to the full frame.
constexpr double ShapeTolerance = 0.05;

int EvenRound(double V) { return 2 * static_cast<int>(std::lround(V / 2)); }

}  // namespace

std::string ConverterOptions() {
    std::string s;
    if (Options.VideoFormat == 0) s += "-target pal-dvd ";
    else if (Options.VideoFormat == 1) s += "-target ntsc-dvd ";
    s += "-b " + IntToStr(Options.Quality) + "k ";
    if (Options.VideoAspect == 0) s += "-aspect 4:3 ";
    else if (Options.VideoAspect == 1) s += "-aspect 16:9 ";
    return s;
}

bool UsesDirectShowScript(const std::string& Source) {
    if (Options.UseDirectShow) return true;
    std::string ext = ExtractFileExt(Source);
    if (ext.empty() || !AvsExtList) return false;
    for (int i = 0; i < AvsExtList->Count(); ++i)
        if (AvsExtList->Get(i) == ext) return true;
    return false;
}

std::string ConvertBatchFile(int Number) { return Options.RunDir + "~convert-" + IntToStr(Number) + ".bat"; }

std::string DirectShowScriptFile(int Number) { return Options.RunDir + "DirectShow-" + IntToStr(Number) + ".avs"; }

void WriteDirectShowScript(const std::string& Source, int Number) {
    TStringList lines;
    lines.LoadFromFile(ProfileDir + "DirectShow.avs");
    for (int i = 0; i < lines.Count(); ++i)
        lines.Put(i, StringReplace(lines[i], "<%InputFile%>", Source, rfReplaceAll | rfIgnoreCase));
    lines.SaveToFile(DirectShowScriptFile(Number));
}

double SourceDisplayAspect(const TFileItem& Item) {
    double aspect = StrToFloatDef(Trim(Item.AspectRatio), 0);
    if (!(aspect > 0)) {
        // The frame's shape times its pixels' own: an anamorphic frame is wider than its size.
        const double w = StrToFloatDef(Trim(Item.Width), 0), h = StrToFloatDef(Trim(Item.Height), 0);
        double pixel = StrToFloatDef(Trim(Item.PixelAspect), 0);
        if (!(pixel > 0) || !std::isfinite(pixel)) pixel = 1;
        aspect = w > 0 && h > 0 ? w / h * pixel : 0;
    }
    if (!(aspect > 0) || !std::isfinite(aspect)) return 0;
    const long turn = std::lround(StrToFloatDef(Trim(Item.Rotation), 0));
    if (std::abs(turn % 180) == 90) aspect = 1 / aspect;
    return aspect;
}

namespace {

// The disc's frame and the box a source of SourceAspect takes in it, its
// height and top a multiple of Lines; false for a norm without a frame size.
// Within the tolerance (or for an unknown shape) the box is the whole frame.
bool PictureBox(double SourceAspect, int Lines, int& Width, int& Height, int& W, int& H, int& X, int& Y) {
    Width = 720;
    Height = 0;
    if (Options.VideoFormat == 0) Height = 576;
    else if (Options.VideoFormat == 1) Height = 480;
    if (!Height) return false;
    W = Width, H = Height, X = 0, Y = 0;
    double disc = 0;
    if (Options.VideoAspect == 0) disc = 4.0 / 3;
    else if (Options.VideoAspect == 1) disc = 16.0 / 9;
    if (!(disc > 0) || !(SourceAspect > 0) || !std::isfinite(SourceAspect)) return true;
    const double ratio = SourceAspect / disc;
    if (std::abs(ratio - 1) <= ShapeTolerance) return true;
    // The picture keeps the full width (wider source) or the full height
    // (narrower source); black fills the rest, split evenly.
    if (ratio > 1) H = std::max(Lines, Lines * static_cast<int>(std::lround(Height / ratio / Lines)));
    else W = std::max(2, EvenRound(Width * ratio));
    X = (Width - W) / 2 & ~1;
    Y = (Height - H) / 2 / Lines * Lines;
    return true;
}

std::string PadFilter(int Width, int Height, int X, int Y) {
    return ",pad=" + IntToStr(Width) + ":" + IntToStr(Height) + ":" + IntToStr(X) + ":" + IntToStr(Y);
}

}  // namespace

std::string ShapeFilter(double SourceAspect) {
    int width = 0, height = 0, w = 0, h = 0, x = 0, y = 0;
    if (!PictureBox(SourceAspect, 2, width, height, w, h, x, y) || (w == width && h == height)) return {};
    // An interlaced frame is scaled field by field (the scaler reads the
    // frame's own flag): scaled whole, its two fields would be mixed.
    return "-vf scale=" + IntToStr(w) + ":" + IntToStr(h) + ":interl=-1" + PadFilter(width, height, x, y) + " ";
}

std::string PictureOptions(double SourceAspect, TFieldOrder Fields) {
    if (Fields != TFieldOrder::TopFirst && Fields != TFieldOrder::BottomFirst) return ShapeFilter(SourceAspect);
    // Each field is scaled on its own, the converter's own scaler (which
    // scales whole frames) left nothing to do; 4:2:0 colour rows alternate
    // between the fields, so the box moves by whole pairs of them.
    int width = 0, height = 0, w = 0, h = 0, x = 0, y = 0;
    if (!PictureBox(SourceAspect, 4, width, height, w, h, x, y)) return {};
    std::string filter = "-vf setfield=" + std::string(Fields == TFieldOrder::TopFirst ? "tff" : "bff") +
                         ",scale=" + IntToStr(w) + ":" + IntToStr(h) + ":interl=1";
    if (w != width || h != height) filter += PadFilter(width, height, x, y);
    return filter + " -flags +ilme+ildct ";
}

bool SameFieldLines(TFieldOrder A, TFieldOrder B) {
    const auto Fields = [](TFieldOrder F) { return F == TFieldOrder::TopFirst || F == TFieldOrder::BottomFirst; };
    return A == B || (!Fields(A) && !Fields(B));
}

bool BatchCanHoldName(const std::string& Name) { return Name.find_first_of("\"\r\n") == std::string::npos; }

std::string ToolSourceName(const std::string& Source, int Number) {
    if (BatchCanHoldName(Source)) return Source;
    // The extension stays: the converter takes it as a hint for raw streams.
    std::string ext = ExtractFileExt(Source);
    if (!BatchCanHoldName(ext) || ext.find('/') != std::string::npos) ext.clear();
    return Options.RunDir + "src-" + IntToStr(Number) + ext;
}

void MakeSourceLink(const std::string& Source, const std::string& ToolSource) {
    if (ToolSource == Source) return;
    ::unlink(ToolSource.c_str());  // a link a crashed run left
    if (::symlink(Source.c_str(), ToolSource.c_str()) != 0)
        throw Exception(Format(IDS_main_MSG_CannotLinkSource, {ToolSource, std::string(std::strerror(errno))}));
}

int32_t ThumbnailTimeMs(int64_t PlayTimeMs, double FrameRate) {
    if (PlayTimeMs <= 0) return 1000;
    const double FrameMs = 1000.0 / (FrameRate > 0 ? FrameRate : 25.0);
    if (static_cast<double>(PlayTimeMs) < 2 * FrameMs) return 0;
    return static_cast<int32_t>(std::min<int64_t>(1000, PlayTimeMs / 2));
}

int32_t ThumbnailTimeMs(const TFileItem& Item) {
    const int64_t PictureMs = PlayTimeToMs(Item.VideoPlayTime);
    return ThumbnailTimeMs(PictureMs > 0 ? PictureMs : PlayTimeToMs(Item.PlayTime),
                           StrToFloatDef(Trim(Item.FrameRate), 0));
}

std::string ConvertBatchFile(int Number, TBatchPart Part) {
    return Part == TBatchPart::Title ? ConvertBatchFile(Number)
                                     : Options.RunDir + "~thumbnail-" + IntToStr(Number) + ".bat";
}

namespace {

// The converter, its access code and its input, as both lines start:
// "\"<converter>\" -p <code> -i \"<input>\" ", a line's input options before "-i".
std::string ConverterLineHead(const std::string& Source, int Number, const std::string& ToolSource,
                              const std::string& InputOptions) {
    const std::string input = UsesDirectShowScript(Source) ? DirectShowScriptFile(Number) : ToolSource;
    return "\"" + Options.ConverterFile + "\" -p " + ConverterAccessCode + " " + InputOptions + "-i \"" + input + "\" ";
}

// A title's threads as its converter's options: "-threads <n> " before the
// input for its decoder (DecodeThreads, else Threads), "-threads:v <n> " for
// its encoder; none for 0, the converter's own choice.
std::string DecodingOption(int Threads, int DecodeThreads) {
    const int Decoding = DecodeThreads > 0 ? DecodeThreads : Threads;
    return Decoding > 0 ? "-threads " + IntToStr(Decoding) + " " : "";
}

std::string EncodingOption(int Threads) { return Threads > 0 ? "-threads:v " + IntToStr(Threads) + " " : ""; }

}  // namespace

int TitleThreads(int Processors, int Files) {
    // The converter hands every frame through its main thread (the decoder's
    // output read, scaled, given to the encoder), so one title keeps two to
    // three processors busy however many threads it has. Three decoding
    // threads keep ahead of that thread; more of them, or more encoding
    // threads (each frame waits for all of them), only add threads waiting
    // for a processor: a 1080p title alone took 6 s with three of each
    // against 9 s with two, four or one a processor.
    return std::clamp(Processors / std::max(1, Files), 1, TitleThreadCap);
}

namespace {
// The source the thread counts and the pieces' length were measured on: 1080p
// at 25 frames a second.
constexpr double MeasuredPixelsPerSecond = 1920.0 * 1080 * 25;
}  // namespace

int DecoderThreads(int Threads, int Share, double PixelsPerSecond) {
    // Threads keep ahead of the main thread for a source of MeasuredPixelsPerSecond.
    if (Threads <= 0 || !(PixelsPerSecond > MeasuredPixelsPerSecond)) return Threads;
    const double Needed = std::ceil(Threads * PixelsPerSecond / MeasuredPixelsPerSecond);
    return static_cast<int>(std::clamp<double>(Needed, Threads, std::max(Threads, Share)));
}

double SourcePixelsPerSecond(const TFileItem& Item) {
    const double W = StrToFloatDef(Trim(Item.Width), 0), H = StrToFloatDef(Trim(Item.Height), 0),
                 Rate = StrToFloatDef(Trim(Item.FrameRate), 0);
    const double P = W * H * Rate;
    return P > 0 && std::isfinite(P) ? P : 0;
}

int FilesAtTitleEnd(int64_t LengthMs, std::span<const int64_t> LengthsMs, int SideBySide) {
    const auto Key = [](int64_t Ms) { return Ms > 0 ? Ms : INT64_MAX; };
    // Those still converting through the second half of its own: titles of
    // near lengths end together and share evenly, as they would with every
    // title on every processor, which is slower than an even share.
    const int64_t Half = Key(LengthMs) / 2;
    const auto Beside =
        std::count_if(LengthsMs.begin(), LengthsMs.end(), [&](int64_t Ms) { return Key(Ms) >= Half; });
    return static_cast<int>(std::clamp<int64_t>(Beside, 1, std::max(1, SideBySide)));
}

namespace {

// The sound laid from its first sample, each sample at its time: a gap in
// the packets' times (a drop-out, or a damaged packet the decoder dropped)
// filled with silence and an overlap dropped, from SoundFillUs off. Left to
// the encoder, a title's sound after a dropped frame was stamped by the
// samples counted and by the times at once, and played early by as much.
// Nothing is laid from the clock's zero: the converter builds its filters
// again where the sound's rate or channels change, and a resampler told to
// start there filled the time up to the change with silence once more.
std::string SoundLaying() { return "aresample=async=1:min_hard_comp=" + SecondsText(SoundFillUs); }

// The end of a branch that tells a piece's frames and drops the rest. The
// converters since 7.0 ask their filters for a frame at the end whose last
// frame is the oldest, and while that end waits they take the next input
// without passing on the frames ready for the encoder: such a branch held a
// 1080p piece's every frame back until its last told one (a third more
// processor time, 250 MB more memory). A frame once told is timed a million
// seconds on, past any title's end, so the branch is the oldest only before
// its first, which is the first to come (the piece's first frame, the first
// picture decoded, the sound's start).
std::string CheckEnd(bool Sound) { return Sound ? "asetpts=PTS+1e6/TB,anullsink" : "setpts=PTS+1e6/TB,nullsink"; }

// The option before a line's input that keeps its picture's filters where
// the picture changes its size mid-file (an HD channel's adverts in SD): built
// anew there, they lost the frame the rate change held, and the disc showed
// the first picture after the change a frame early. Every filter of a
// picture's line takes a frame of another size as it comes (the scaler sizes
// it to the disc's); a sound's filters cannot, and are built anew.
std::string PictureInputOptions() { return "-reinit_filter:v 0 "; }

// PictureOptions with Filters before the picture's own ("-vf <filters>,<its
// filters> [flags]").
std::string PictureWithFilters(const std::string& Filters, double SourceAspect, TFieldOrder Fields) {
    const std::string Picture = PictureOptions(SourceAspect, Fields);
    return Picture.rfind("-vf ", 0) == 0 ? "-vf " + Filters + "," + Picture.substr(4)
                                         : "-vf " + Filters + " " + Picture;
}

}  // namespace

std::string ConvertBatchText(const std::string& Source, int Number, const std::string& ToolSource,
                             double SourceAspect, TFieldOrder Fields, int Threads, int DecodeThreads,
                             const TTitleClock& Clock) {
    const std::string out = Options.RunDir + IntToStr(Number);
    // Files side by side share the processors: a decoder and an encoder of a
    // thread per processor each only add switching between them, and crowd out
    // the thumbnails and menu pages beside them.
    // The disc's frames are taken as a title in pieces takes them (the source
    // frame shown at each disc frame's time, on the title's clock, the first
    // repeated back to the zero): the converter's own rate change at its
    // output showed a 30 fps source two frames behind its sound. (A rate
    // filter told to start at the zero started again wherever the converter
    // built its filters anew, as where a picture changes its size: they are
    // kept, PictureInputOptions.)
    // Every stream of the file is copied to nothing first: the converters
    // since 6.1 take the start of the streams a file's outputs keep for its
    // zero, 5.1 the file's start, and a TS whose untaken track started a
    // second before the title's streams lost 23 frames of its picture.
    return ConverterLineHead(
               Source, Number, ToolSource,
               PictureInputOptions() + DecodingOption(Threads, DecodeThreads) + ClockOptions(Clock, /*Piece=*/false)) +
           "-ignore_unknown -map 0 -c copy -f null - " + StreamMaps(Clock, /*Picture=*/true, /*Sound=*/true) +
           ConverterOptions() + EncodingOption(Threads) +
           PictureWithFilters("fps=" + DiscRateText() + ":start_time=0", SourceAspect, Fields) + "-af " +
           SoundLaying() + " \"" + out + ".mpg\"\r\n";
}

int TitlePieces(int64_t LengthMs, int Processors, int FreePlaces, double PixelsPerSecond) {
    // One converter already keeps up to TitleThreadCap processors busy;
    // pieces pay for their cost (each decodes from a key frame before its
    // cut, the sound and the join run apart) only where the share is at
    // least twice that: two films on eight processors were no faster in pieces.
    if (LengthMs <= 0 || Processors < 2 * TitleThreadCap) return 1;
    // A piece's cost is mostly what it decodes before its first frame, which
    // grows with the source's pixels a second; a heavier source's converter
    // is bound by its decoder, which its own threads spread (DecoderThreads).
    const double Weight = std::max(1.0, PixelsPerSecond / MeasuredPixelsPerSecond);
    const auto ByLength = static_cast<int64_t>(static_cast<double>(LengthMs) / (static_cast<double>(MinPieceMs) * Weight));
    return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>({Processors, ByLength, FreePlaces})));
}

namespace {

// The rate the target's video buffer fills at (its maxrate), bits a second.
constexpr int64_t DiscBufferRate = 9000000;

// The options that start a piece after the first from a state of the video
// buffer that the piece before surely leaves: the pieces run side by side, so
// none can start from the state the one before really ends in. A piece's
// encoder never lets its own model of the buffer run dry, and that model
// stays at or below the real buffer as long as it starts so; after its last
// picture the buffer then holds at least what one frame's time fills. The
// next piece's model assumes no more (its default, three quarters of the
// buffer, made a joined title run dry at a cut where the picture turned hard
// just before it), and its first pictures may take all of that, not the
// third it would otherwise leave them (coarse first frames after each cut).
// "" for the first piece, which starts as the one line does, and for a norm
// without the target's buffer.
std::string PieceBufferOptions(const TConvertPiece& Piece) {
    if (Piece.FirstFrame <= 0 || (Options.VideoFormat != 0 && Options.VideoFormat != 1)) return {};
    int64_t Num = 0, Den = 0;
    DiscRate(Num, Den);
    return "-rc_init_occupancy " + IntToStr(DiscBufferRate * Den / Num) + " -rc_max_vbv_use 1 ";
}

// "-gop_timecode hh:mm:ss:ff " for the piece's first frame, counted as the
// one line's encoder counts its own from the title's start (whole frames a
// second, 25 or 30, no numbers dropped), so the time codes run on across a cut.
std::string PieceTimecode(const TConvertPiece& Piece) {
    int64_t Num = 0, Den = 0;
    DiscRate(Num, Den);
    const int64_t PerSecond = (Num + Den / 2) / Den, Frame = Piece.FirstFrame;
    char Text[64];
    std::snprintf(Text, sizeof Text, "-gop_timecode %02lld:%02lld:%02lld:%02lld ",
                  static_cast<long long>(Frame / (PerSecond * 3600) % 24),
                  static_cast<long long>(Frame / (PerSecond * 60) % 60), static_cast<long long>(Frame / PerSecond % 60),
                  static_cast<long long>(Frame % PerSecond));
    return Text;
}

std::string PieceName(int Number, const TConvertPiece& Piece) {
    return IntToStr(Number) + "-" + (Piece.Index == TConvertPiece::Sound ? std::string("sound") : IntToStr(Piece.Index));
}

}  // namespace

std::vector<std::unique_ptr<TConvertPiece>> CutTitle(const media::TStreamTimes& Times, int Count) {
    std::vector<std::unique_ptr<TConvertPiece>> Pieces;
    for (const TPiecePlan& Plan : PlanPieces(Times, Count)) {
        auto Piece = std::make_unique<TConvertPiece>();
        static_cast<TPiecePlan&>(*Piece) = Plan;
        Piece->Planned = Plan;
        Pieces.push_back(std::move(Piece));
    }
    return Pieces;
}

bool PiecesCanJoin() {
    // The join names its pieces in one input, split at '|'.
    return Options.RunDir.find('|') == std::string::npos;
}

std::string PieceBatchFile(int Number, const TConvertPiece& Piece) {
    return Options.RunDir + "~convert-" + PieceName(Number, Piece) + ".bat";
}

std::string PieceOutputFile(int Number, const TConvertPiece& Piece) {
    return Options.RunDir + PieceName(Number, Piece) + (Piece.Index == TConvertPiece::Sound ? ".nut" : ".m2v");
}

std::string PieceBatchText(const std::string& Source, int Number, const std::string& ToolSource, double SourceAspect,
                           TFieldOrder Fields, int Threads, const TConvertPiece& Piece, int DecodeThreads) {
    const std::string Out = " \"" + PieceOutputFile(Number, Piece) + "\"\r\n";
    if (Piece.Index == TConvertPiece::Sound) {
        // Laid as the one line lays it (SoundLaying; the resampler's own
        // default, 0.1 s, closed shorter gaps and played all after them
        // early), its frames kept with their times, which the join gives the
        // title as the one line's multiplexer does (a raw stream lays them
        // one after another from the zero, and a sound changing its rate or
        // channels, which the converter lays with filters built anew, lost
        // its step there). The frames decoded in its stretches and those laid
        // about them are told, by their samples (PieceIsOff).
        std::string Decoded, Laid;
        for (const auto& [From, To] : Piece.SoundWindows) {
            Decoded += (Decoded.empty() ? "" : "+") + std::string("between(t,") + SecondsText(From) + "," +
                       SecondsText(To) + ")";
            Laid += (Laid.empty() ? "" : "+") + std::string("between(t,") + SecondsText(From - SoundLaidMarginUs) +
                    "," + SecondsText(To + SoundLaidMarginUs) + ")";
        }
        if (Decoded.empty()) Decoded = Laid = "0";
        // Both sides as two channels, as the disc's: the converters since 7.0
        // mix a sound of more down to them inside the resampler that lays it,
        // 5.1 only at its end.
        const std::string Told = ",aformat=sample_fmts=flt:channel_layouts=stereo,ashowinfo@";
        return ConverterLineHead(Source, Number, ToolSource, ClockOptions(Piece.Clock, /*Piece=*/true)) +
               StreamMaps(Piece.Clock, /*Picture=*/false, /*Sound=*/true) + "-vn " + ConverterOptions() +
               "-af asplit[o][c];[c]aselect='" + Decoded + "'" + Told + "decoded," + CheckEnd(/*Sound=*/true) + ";[o]" +
               SoundLaying() + ",asplit[l][t];[t]aselect='" + Laid + "'" + Told + "laid," + CheckEnd(/*Sound=*/true) +
               ";[l]anull -output_ts_offset " + SecondsText(SoundPieceDelayUs) + " -f nut" + Out;
    }
    // The seek lands on a key frame at or before the piece's first frame,
    // and every frame decoded from there goes on: an accurate seek would drop
    // the frame shown at the cut when it starts before the seek's time.
    std::string Input = PictureInputOptions() + DecodingOption(Threads, DecodeThreads);
    if (Piece.SeekUs > 0) Input += "-ss " + SecondsText(Piece.SeekUs) + " -noaccurate_seek ";
    // The disc's frames on the title's clock, from the first frame decoded
    // after a seek, or from the zero as the one line's (the first picture
    // repeated back to it), and this piece's cut from them at whole frames,
    // counted from its first. Nothing in them starts from the first frame
    // that reaches them where the converter could build its filters anew
    // mid-file: a picture's filters are kept (PictureInputOptions).
    std::string Cut = "fps=" + DiscRateText() + (Piece.SeekUs > 0 ? "" : ":start_time=0") +
                      ",trim=start_pts=" + IntToStr(Piece.FirstFrame);
    if (Piece.EndFrame > 0) Cut += ":end_pts=" + IntToStr(Piece.EndFrame);
    Cut += ",setpts=PTS-" + IntToStr(Piece.FirstFrame);
    // Its told frames are told by their pixels' checksums, and so are the
    // pictures decoded at their pictures' times, and the first picture
    // decoded (PieceIsOff); the others pass untouched. Each is summed at the
    // size its filters were built for (scale=iw:ih): kept across a change of
    // the picture's size, showinfo would sum a frame that shrank past its end.
    std::string Told, Decoded = "eq(n,0)";
    std::vector<int64_t> Pictures;
    for (const auto& F : Piece.Told) {
        Told += (Told.empty() ? "eq(pts," : "+eq(pts,") + IntToStr(F.Frame) + ")";
        if (std::find(Pictures.begin(), Pictures.end(), F.Pts) == Pictures.end()) Pictures.push_back(F.Pts);
    }
    for (const int64_t Pts : Pictures) Decoded += "+eq(pts," + IntToStr(Pts) + ")";
    // That branch ends after the last of those pictures, as the cut ends the
    // other: the converter reads the file for as long as a branch takes frames.
    const int64_t Last = Pictures.empty() ? 0 : *std::max_element(Pictures.begin(), Pictures.end());
    Cut = "split[p][d];[d]trim=end_pts=" + IntToStr(Last + 1) + ",select='" + Decoded +
          "',scale=iw:ih,showinfo@decoded," + CheckEnd(/*Sound=*/false) + ";[p]" + Cut + ",split[o][c];[c]select='" +
          Told + "',scale=iw:ih,showinfo@told," + CheckEnd(/*Sound=*/false) + ";[o]null";
    // The cut goes before the picture's own filters.
    const std::string Picture = PictureWithFilters(Cut, SourceAspect, Fields);
    // No B-frames (the target's own default, said here as the join relies on
    // it): each piece's first GOP refers to nothing before it.
    return ConverterLineHead(Source, Number, ToolSource, Input + ClockOptions(Piece.Clock, /*Piece=*/true)) +
           StreamMaps(Piece.Clock, /*Picture=*/true, /*Sound=*/false) + "-an " + ConverterOptions() +
           EncodingOption(Threads) + "-bf 0 " + PieceBufferOptions(Piece) + PieceTimecode(Piece) + Picture +
           " -f mpeg2video" + Out;
}

std::string JoinBatchText(int Number, const std::vector<std::unique_ptr<TConvertPiece>>& Pieces) {
    std::string Pictures, Sound;
    for (const auto& Piece : Pieces) {
        if (Piece->Index == TConvertPiece::Sound)
            Sound =
                "-itsoffset " + SecondsText(-SoundPieceDelayUs) + " -i \"" + PieceOutputFile(Number, *Piece) + "\" ";
        else
            Pictures += (Pictures.empty() ? "" : "|") + PieceOutputFile(Number, *Piece);
    }
    // MPEG-2 elementary streams joined byte by byte; the frames' times come
    // from the rate, each presented as decoded (no B-frames), from the
    // title's zero; the sound's are its own on the title's clock, kept as
    // they are (the converter would otherwise start each input at zero). The
    // target (the disc's multiplex) goes before "-c copy": it also names the
    // encoders, and after it would encode every frame a second time.
    const std::string Target = Options.VideoFormat == 1 ? "-target ntsc-dvd " : "-target pal-dvd ";
    return "\"" + Options.ConverterFile + "\" -p " + ConverterAccessCode + " -copyts -f mpegvideo -framerate " +
           DiscRateText() + " -i \"concat:" + Pictures + "\" " + Sound + Target + "-c copy -bsf:v setts=pts=DTS \"" +
           Options.RunDir + IntToStr(Number) + ".mpg\"\r\n";
}

std::string ThumbnailBatchText(const std::string& Source, int Number, const std::string& ToolSource,
                               int32_t ThumbnailMs) {
    // The seek is the output's: the converter decodes from the start and keeps
    // the first frame at or after the time, as its clock counts from the file's
    // start. A seek before the input decoded from the key frame before the
    // time instead, but where frames lack their own time (a program stream's)
    // the frames after that seek are timed by guess and it kept the frame
    // before; the time is a second at most, little to decode.
    // One decoding thread: the picture is a few frames' work, and it runs
    // beside the titles' converters, which already keep every processor busy.
    // One frame is asked for, not a thousandth of a second: where the seek
    // falls between two frames (a WebM clip's millisecond clock, say) the
    // first frame after it lies further on and such a span would write none.
    std::string Seek;
    if (ThumbnailMs != FirstDecodedFrame) {
        char seek[32];
        std::snprintf(seek, sizeof seek, "-ss %02d.%03d ", ThumbnailMs / 1000, ThumbnailMs % 1000);
        Seek = seek;
    }
    return ConverterLineHead(Source, Number, ToolSource, "-threads 1 ") + " -y -f image2 " + Seek +
           "-frames:v 1 -s 150x114  \"" +
           Options.RunDir + IntToStr(Number) + ".jpg\"\r\n";
}

namespace {

void WriteBatch(const std::string& File, const std::string& Text) {
    TFileStream f(File, fmCreate);
    f.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

// What the job's ended thumbnail batch left wrong; empty when its picture is there.
std::string ThumbnailFailure(const TConvertJob& Job) {
    const TToolOutput Thumbnail[] = {
        {Options.RunDir + IntToStr(Job.Number) + ".jpg", TOutputKind::Jpeg, UITextOrDefault(IDS_Cause_Thumbnail)}};
    return ToolRunFailure(Job.ThumbnailRun, Thumbnail, Options.RunDir);
}

}  // namespace

void WriteThumbnailBatch(const TConvertJob& Job) {
    const std::string tool = Job.ToolSource.empty() ? Job.Source : Job.ToolSource;
    WriteBatch(ConvertBatchFile(Job.Number, TBatchPart::Thumbnail),
               ThumbnailBatchText(Job.Source, Job.Number, tool, Job.ThumbnailMs));
}

bool ThumbnailMissing(const TConvertJob& Job) { return !ThumbnailFailure(Job).empty(); }

void WriteTitleBatch(const TConvertJob& Job) {
    const std::string tool = Job.ToolSource.empty() ? Job.Source : Job.ToolSource;
    WriteBatch(ConvertBatchFile(Job.Number, TBatchPart::Title),
               Job.Pieces.empty() ? ConvertBatchText(Job.Source, Job.Number, tool, Job.SourceAspect, Job.Fields,
                                                     Job.Threads, Job.DecodeThreads, Job.Clock)
                                  : JoinBatchText(Job.Number, Job.Pieces));
}

void DropPieces(TConvertJob& Job) {
    for (auto& Piece : Job.Pieces) {
        DeleteFile(PieceBatchFile(Job.Number, *Piece));
        DeleteFile(PieceOutputFile(Job.Number, *Piece));
        Job.EndedPieces.push_back(std::move(Piece));
    }
    Job.Pieces.clear();
    DeleteFile(Options.RunDir + IntToStr(Job.Number) + ".mpg");
}

void WriteConvertBatch(const TConvertJob& Job) {
    const std::string tool = Job.ToolSource.empty() ? Job.Source : Job.ToolSource;
    MakeSourceLink(Job.Source, tool);
    if (UsesDirectShowScript(Job.Source)) WriteDirectShowScript(tool, Job.Number);
    WriteTitleBatch(Job);
    WriteThumbnailBatch(Job);
    for (const auto& Piece : Job.Pieces) WritePieceBatch(Job, *Piece);
}

void WritePieceBatch(const TConvertJob& Job, const TConvertPiece& Piece) {
    const std::string tool = Job.ToolSource.empty() ? Job.Source : Job.ToolSource;
    WriteBatch(PieceBatchFile(Job.Number, Piece), PieceBatchText(Job.Source, Job.Number, tool, Job.SourceAspect,
                                                                 Job.Fields, Job.Threads, Piece, Job.DecodeThreads));
}

void ResetPiece(const TConvertJob& Job, TConvertPiece& Piece) {
    DeleteFile(PieceOutputFile(Job.Number, Piece));
    static_cast<TPiecePlan&>(Piece) = Piece.Planned;
    Piece.PositionMs = 0;
    Piece.BufferUnderflows = 0;
    Piece.ErrorLine.clear();
    const std::string Name = Piece.Run.Name;
    Piece.Run = TToolRun{};
    Piece.Run.Name = Name;
    Piece.PendingOutput.clear();
    Piece.EndedForAnother = Piece.MakeAgain = false;
    Piece.CheckTicket = 0;
}

std::string PieceFailure(const TConvertJob& Job, const TConvertPiece& Piece) {
    if (!Piece.ErrorLine.empty()) return Piece.ErrorLine + FreeSpaceNote(Piece.ErrorLine, Options.RunDir);
    const TToolOutput Part[] = {
        {PieceOutputFile(Job.Number, Piece), TOutputKind::File, UITextOrDefault(IDS_Cause_Title)}};
    return ToolRunFailure(Piece.Run, Part, Options.RunDir);
}

namespace {

// Where a piece starts in the title, in seconds.
double PieceStartSeconds(const TConvertPiece& Piece) {
    int64_t Num = 0, Den = 0;
    DiscRate(Num, Den);
    return static_cast<double>(Piece.FirstFrame) * static_cast<double>(Den) / static_cast<double>(Num);
}

}  // namespace

std::string JoinFailure(const TConvertJob& Job) {
    // A title made again in one line has no join, whatever one before it said.
    if (Job.Pieces.empty()) return {};
    // The first piece's too: once its model has run dry it stays above the
    // real buffer, and the next piece's start assumes more than is there.
    for (const auto& Piece : Job.Pieces)
        if (Piece->Index != TConvertPiece::Sound && Piece->BufferUnderflows > 0)
            return Format(UITextOrDefault(IDS_Cause_PieceUnderflow),
                          {PieceStartSeconds(*Piece), Piece->BufferUnderflows});
    if (Job.JoinUnderflows > 0) return Format(UITextOrDefault(IDS_Cause_JoinUnderflow), {Job.JoinUnderflows});
    return {};
}

std::string JoinRunFailure(const TConvertJob& Job) {
    if (!Job.JoinErrorLine.empty()) return Job.JoinErrorLine + FreeSpaceNote(Job.JoinErrorLine, Options.RunDir);
    const TToolOutput Title[] = {
        {Options.RunDir + IntToStr(Job.Number) + ".mpg", TOutputKind::ProgramStream, UITextOrDefault(IDS_Cause_Title)}};
    return ToolRunFailure(Job.Run, Title, Options.RunDir);
}

bool PieceIsOff(const TConvertJob& Job, const TConvertPiece& Piece) {
    return PieceOutputIsOff(Piece, PieceOutputFile(Job.Number, Piece), Job.Fields);
}

std::string PieceOffCause(const TConvertPiece& Piece) {
    return Piece.Index == TConvertPiece::Sound
               ? UITextOrDefault(IDS_Cause_SoundOff)
               : Format(UITextOrDefault(IDS_Cause_PieceOff), {PieceStartSeconds(Piece)});
}

std::string TitleBufferNote(const TConvertJob& Job) {
    if (!Job.Pieces.empty() || Job.TitleUnderflows <= 0) return {};
    return Format(UITextOrDefault(IDS_main_MSG_TitleBufferShort), {Job.Source, Job.TitleUnderflows});
}

std::string ConversionFailure(const TConvertJob& Job) {
    if (!Job.ErrorLine.empty()) return Job.ErrorLine + FreeSpaceNote(Job.ErrorLine, Options.RunDir);
    // A piece that failed is the title's failure, the others being ended for
    // it (a piece its own runner ended failed).
    for (const auto& Piece : Job.Pieces) {
        if (Piece->EndedForAnother) continue;
        std::string Cause = PieceFailure(Job, *Piece);
        if (!Cause.empty()) return Cause;
    }
    const std::string Out = Options.RunDir + IntToStr(Job.Number);
    const TToolOutput Title[] = {{Out + ".mpg", TOutputKind::ProgramStream, UITextOrDefault(IDS_Cause_Title)}};
    std::string Cause = ToolRunFailure(Job.Run, Title, Options.RunDir);
    if (Cause.empty()) Cause = JoinFailure(Job);
    if (Cause.empty()) return ThumbnailFailure(Job);
    // A title cut short: how far the converter came.
    const std::string& End = Job.Run.FirstEnd;
    if (Job.Run.FirstEndBatchLine == 1 && Job.PositionMs > 0 && !End.empty() && Cause.rfind(End, 0) == 0) {
        char Where[64];
        if (Job.DurationMs > 0)
            std::snprintf(Where, sizeof Where, " after %.1f s of %.1f s", Job.PositionMs / 1000.0,
                          Job.DurationMs / 1000.0);
        else
            std::snprintf(Where, sizeof Where, " after %.1f s", Job.PositionMs / 1000.0);
        Cause.insert(End.size(), Where);
    }
    return Cause;
}

void DeleteConvertedFile(int Number) {
    DeleteFile(Options.RunDir + IntToStr(Number) + ".mpg");
    DeleteFile(Options.RunDir + IntToStr(Number) + ".jpg");
}

void DeleteConvertFiles(const TConvertJob& Job) {
    for (const auto& Piece : Job.Pieces) {
        DeleteFile(PieceBatchFile(Job.Number, *Piece));
        DeleteFile(PieceOutputFile(Job.Number, *Piece));
    }
    DeleteFile(ConvertBatchFile(Job.Number, TBatchPart::Title));
    DeleteFile(ConvertBatchFile(Job.Number, TBatchPart::Thumbnail));
    DeleteFile(DirectShowScriptFile(Job.Number));
    // Only ever our own link: a source the batch could hold is never one.
    const std::string& tool = Job.ToolSource;
    struct stat st{};
    if (!tool.empty() && tool != Job.Source && ::lstat(tool.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(tool.c_str());
}

TConverterNames ConverterLineNames(const TConvertJob& Job, const TConvertPiece* Piece, bool Thumbnail) {
    const std::string& Tool = Job.ToolSource.empty() ? Job.Source : Job.ToolSource;
    const std::string Out = Options.RunDir + IntToStr(Job.Number);
    if (Thumbnail) return {{Tool}, Out + ".jpg"};
    if (Piece) return {{Tool}, PieceOutputFile(Job.Number, *Piece)};
    // The one line's title is its second output, after the copy to nothing.
    if (Job.Pieces.empty()) return {{Tool}, Out + ".mpg", 1};
    // The join's inputs in JoinBatchText's order.
    std::string Pictures, Sound;
    for (const auto& P : Job.Pieces)
        if (P->Index == TConvertPiece::Sound)
            Sound = PieceOutputFile(Job.Number, *P);
        else
            Pictures += (Pictures.empty() ? "" : "|") + PieceOutputFile(Job.Number, *P);
    TConverterNames Names{{"concat:" + Pictures}, Out + ".mpg"};
    if (!Sound.empty()) Names.Inputs.push_back(Sound);
    Names.Inputs.push_back(Tool);
    return Names;
}

std::string ShownConverterLine(const TConvertJob& Job, const std::string& Line, const TConvertPiece* Piece,
                               bool Thumbnail) {
    const std::string& tool = Job.ToolSource;
    std::string Shown = PlainConverterLine(Line, ConverterLineNames(Job, Piece, Thumbnail));
    if (!tool.empty() && tool != Job.Source) Shown = StringReplace(Shown, tool, Job.Source, rfReplaceAll);
    // The user knows the title, not the parts it is made of.
    if (Piece)
        Shown = StringReplace(Shown, PieceOutputFile(Job.Number, *Piece), Options.RunDir + IntToStr(Job.Number) + ".mpg",
                              rfReplaceAll);
    return Shown;
}

namespace {

// The frames a converter's progress line ("frame=  250 fps=...") says it made,
// as the time they take at the disc's rate; false for any other line.
bool PieceFramesMs(const std::string& Line, int64_t& Ms) {
    if (Line.rfind("frame=", 0) != 0) return false;
    size_t At = 6;
    while (At < Line.size() && Line[At] == ' ') ++At;
    int64_t Frames = -1;
    while (At < Line.size() && Line[At] >= '0' && Line[At] <= '9' && Frames < INT32_MAX)
        Frames = (Frames < 0 ? 0 : Frames * 10) + (Line[At++] - '0');
    if (Frames < 0) return false;
    int64_t Num = 0, Den = 0;
    DiscRate(Num, Den);
    Ms = Frames * 1000 * Den / Num;
    return true;
}

}  // namespace

// The multiplexer's line about the picture's stream: with no streams chosen,
// the converter puts the picture first.
constexpr const char* PictureUnderflow = "buffer underflow st=0 ";

TConverterLineResult ParseConverterLine(TConvertJob& Job, const std::string& Line, const std::string& Predecessor,
                                        double Now, TConvertPiece* Piece) {
    TConverterLineResult r;
    // The join reads the pieces, not the source: its times are no progress.
    const bool Source = Job.Pieces.empty() || Piece;
    if (Source && Line.find("Input #0, ") != std::string::npos) {
        std::string name = TextBetween(Line, "from '", "':");
        if (name != "N/A") {
            Job.InputName = name;
            // The user sees the source, never the script or the link in its stead.
            if (ExtractFileExt(Job.InputName) == ".avs" || (!Job.ToolSource.empty() && Job.InputName == Job.ToolSource))
                Job.InputName = Job.Source;
        }
    }
    if (Source && Line.rfind("  Duration: ", 0) == 0) {
        std::string rest = Line.substr(11);
        size_t comma = rest.find(',');
        std::string value = Trim(comma == std::string::npos ? rest : rest.substr(0, comma));
        if (value != "N/A") Job.DurationMs = static_cast<int32_t>(DurationToMs(value));
    }
    // A picture's piece has come as far as the frames it has made: where it
    // keeps its file's times (a piece that seeks), its converter counts the
    // time it tells from where it first told one, not from the piece's start,
    // and lagged by seconds (7.1's stayed at 0 for a short piece). The title
    // has come as far as its pictures' pieces together (the sound's time is
    // the sound's).
    int64_t ms = 0;
    if (Piece && Piece->Index != TConvertPiece::Sound) {
        if (PieceFramesMs(Line, ms)) {
            Piece->PositionMs = static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));
            int64_t Sum = 0;
            for (const auto& P : Job.Pieces)
                if (P->Index != TConvertPiece::Sound) Sum += P->PositionMs;
            Job.PositionMs = static_cast<int32_t>(std::min<int64_t>(Sum, INT32_MAX));
        }
    } else if (!Piece && Source && Line.find(" time=") != std::string::npos &&
               ReadTimeValue(TextBetween(Line, " time=", " "), ms)) {
        Job.PositionMs = static_cast<int32_t>(ms);
    }
    if (Job.DurationMs != 0 && Job.PositionMs != 0) {
        r.Progress = Job.Progress = true;
        Job.FilePercent = static_cast<int32_t>(
            std::min<int64_t>(100, Round(static_cast<double>(Job.PositionMs) / Job.DurationMs * 100)));
        double fileElapsed = Now - Job.FileStartTime;
        double fileTotal = Job.DurationMs * fileElapsed / Job.PositionMs;
        Job.FileRemaining = fileTotal - fileElapsed;
    }
    if (Piece) NoteToldFrame(*Piece, Line);
    // The buffer of the picture running dry (no error lines: the tool goes
    // on): an encoder's own model, once for each picture too big for it; the
    // multiplexer's while joining, which has no encoder. Its lines about
    // other streams, and its packs in the one line, are no pictures.
    if (Line.find("rc buffer underflow") != std::string::npos) {
        if (Piece)
            ++Piece->BufferUnderflows;
        else if (Source)
            ++Job.TitleUnderflows;
    } else if (!Source && Line.find(PictureUnderflow) != std::string::npos) {
        ++Job.JoinUnderflows;
    }
    // The join's lines are read against its own inputs as well: a read of a
    // piece that fails ends that input, and the converter exits 0.
    const TConverterNames Names = ConverterLineNames(Job, Piece, /*Thumbnail=*/false);
    if (IsConverterErrorLine(Line, Predecessor, Names)) {
        if (!Piece && Job.Pieces.empty()) Job.Failed = true;
        r.Error = true;
    } else {
        r.Warning = IsConverterWarningLine(Line, Names);
    }
    return r;
}

bool MeasureBatchProgress(const TConvertJobs& Jobs, double Now, double& Estimated, double& Remaining) {
    int64_t done = 0, progress = 0;
    for (const auto& Job : Jobs) {
        if (!Job) continue;
        if (Job->Ended)
            done += Job->FileBytes;
        else
            progress += Job->FileBytes * Job->FilePercent / 100;
    }
    Options.BatchDoneBytes = done;
    Options.BatchProgressBytes = done + progress;
    if (Options.BatchProgressBytes == 0 || Options.BatchBytes == 0) return false;
    Options.BatchPercent = static_cast<int32_t>(
        std::min<int64_t>(100, Round(static_cast<double>(Options.BatchProgressBytes) / Options.BatchBytes * 100)));
    const double elapsed = Now - Options.BatchStartTime;
    Estimated = Options.BatchBytes * elapsed / Options.BatchProgressBytes;
    Remaining = Estimated - elapsed;
    return true;
}

bool KillProcessesByName(const std::string& Name) {
    // Only what this program started: a process of the same name that another
    // program (or a second copy of this one) started is none of ours to end.
    // Each is held from the walk on, so that its id cannot pass to another
    // process before it is named and ended.
    std::unordered_map<DWORD, HANDLE> ours;
    for (const TProcessLink& L : DescendantProcesses(GetCurrentProcessId()))
        if (HANDLE h = OpenDescendantProcess(L)) ours.emplace(L.Pid, h);
    rtl::TScopeExit closeOurs([&ours] {
        for (const auto& [pid, h] : ours) CloseHandle(h);
    });
    if (ours.empty()) return false;
    bool result = false;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (!snap || snap == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 pe{};
    pe.dwSize = sizeof(pe);
    for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) {
        auto held = ours.find(pe.th32ProcessID);
        if (held == ours.end()) continue;
        bool match = SameText(pe.szExeFile, Name);
        if (!match) {
            HANDLE mods = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pe.th32ProcessID);
            if (mods && mods != INVALID_HANDLE_VALUE) {
                MODULEENTRY32 me32{};
                me32.dwSize = sizeof(me32);
                if (Module32First(mods, &me32)) match = SameText(me32.szExePath, Name);
                CloseHandle(mods);
            }
        }
        // Still running after its name was read: the name was its own.
        if (!match || WaitForSingleObject(held->second, 0) != WAIT_TIMEOUT) continue;
        result = TerminateProcess(held->second, 0) != 0;
    }
    CloseHandle(snap);
    return result;
}
