// A title's plan: the clock every line of it reads the file on, its cut into
// pieces converted side by side, and the checks that each piece made what it
// was to. Read from the file's packet times, apart from the batches and the
// converter's progress.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/stream_times.h"

constexpr int64_t UsPerSecond = 1000000;
// Microseconds as the converter reads seconds: "-0.500000", "12.040000".
std::string SecondsText(int64_t Us);

// The disc's frame rate as a fraction: PAL 25, NTSC 30000/1001.
void DiscRate(int64_t& Num, int64_t& Den);
// The disc's frame rate as the converter reads it: "25", "30000/1001".
std::string DiscRateText();

// Every line of a title (its one line, its pieces, its sound) takes the same
// streams, named (the converter's own choice, media::ChooseStreams: a piece
// probing the file after its seek could weigh them otherwise), and reads them
// on one clock, whose zero is a microsecond before the earliest start of
// those streams: a stream the title does not take would otherwise start it
// with its own lead. Given an offset that makes the zero the file's start,
// the converter moves a transport stream's zero to the earliest start of the
// streams a line keeps, so a picture's line would be timed from the picture
// and a sound's from the sound; the microsecond keeps it from that. A piece
// keeps the file's own times (-copyts, after its seek too) and moves them by
// the whole offset itself: told to take the file's start off them
// (-start_at_zero), the converters since 6.1 take off the start of the
// streams the line keeps.
constexpr int64_t ClockLeadUs = 1;
struct TTitleClock {
    bool Known = false;          // from the file's packet read; else the converter's own choice and zero
    int Video = -1, Sound = -1;  // the streams taken, by their index in the file; -1: not named
    int64_t ZeroUs = 0;          // the title's zero on the file's clock, microseconds
    int64_t OffsetUs = 0;        // what each line adds to the file's times to put it there
};
TTitleClock TitleClock(const media::TStreamTimes& Times);
// The options before a line's input that put it on Clock ("" for a one line
// whose clock is not known: the converter then takes its own zero); Piece: a
// piece's or the sound's, which keeps the file's times, after its seek too.
std::string ClockOptions(const TTitleClock& Clock, bool Piece);
// The options that name the line's streams: the picture, the sound, or both;
// "" for a clock not known.
std::string StreamMaps(const TTitleClock& Clock, bool Picture, bool Sound);

// A part of a title converted in pieces, as planned: one piece's picture, or
// the whole title's sound.
struct TPiecePlan {
    static constexpr int Sound = -1;
    int Index = 0;           // 0, 1, ... in the picture's order; Sound for the sound
    int32_t FirstFrame = 0;  // its first frame on the disc's frame rate
    int32_t EndFrame = 0;    // the frame after its last; 0: to the picture's end
    int32_t Frames = 0;      // the frames it is to make, to its picture's end included
    int64_t SeekUs = 0;      // where its converter seeks on the file's clock (microseconds); 0: none
    // What it must have made (PieceIsOff): a picture's piece, the source
    // pictures of its told frames (below); the sound, a start at FromUs and
    // an end at ToUs on the title's clock (microseconds), each within
    // SlackUs.
    int64_t FromUs = 0, ToUs = 0, SlackUs = 0;
    // What its converter told of the sound: the time of its first sample.
    int64_t ShownFromUs = media::NoPacketTime;
    // The sound: the stretches of the title's clock (microseconds) where its
    // line tells the frames it decoded, and the frames it laid (as many
    // samples from its start) a little either side; what it told of them.
    struct TToldSound {
        uint32_t Sum = 0;  // the samples' checksum
        int64_t Samples = 0;
        int64_t FromUs = 0, ToUs = 0;
    };
    std::vector<std::pair<int64_t, int64_t>> SoundWindows;
    std::vector<TToldSound> ToldDecoded, ToldLaid;
    TTitleClock Clock;  // the title's streams and clock
    // A picture's piece is known by its frames' pictures, each picture by
    // its time on the lines' clock (in its stream's ticks) and its pixels'
    // checksum. Its line tells, after the rate change, the checksum of each
    // told frame (counted from its first), and before it, the time and
    // checksum of each picture decoded at one of their pictures' times, and
    // of the first picture decoded: a frame shows the picture it was to
    // where a picture decoded at that picture's time has its checksum. A
    // picture of a source slower than the disc fills two or three frames,
    // so a piece a frame off still shows it at most of them: its first and
    // last frames are told, and near each end the first (or last) frame
    // whose frame before shows another picture (it tells a piece late) and
    // the same whose frame after does (early).
    struct TToldFrame {
        int32_t Frame = 0;
        int64_t Pts = 0;     // its picture's time
        uint32_t Sum = 0;    // the checksum told of the frame
        bool Shown = false;  // whether it was told
    };
    std::vector<TToldFrame> Told;
    // The pictures told decoded: each one's time, checksum and whether its
    // decoder took it for a key frame; the first decoded is the first told.
    struct TDecodedPicture {
        int64_t Pts = 0;
        uint32_t Sum = 0;
        bool Key = false;
    };
    std::vector<TDecodedPicture> Decoded;
    // The start of a picture's line told without its checksum, held until
    // the rest comes (NoteToldFrame); "" none.
    std::string CutLine;
    // The first picture its line is to decode, by its time: the first
    // piece's, the picture's first shown (StartPts); a later piece's, the key
    // frame its seek lands on (StartPts) or one before it (EarlierKeys: a
    // seek through an ASF file's index lands a few early), or one up to the
    // first where its decoder does not take it for a key frame (it may show
    // the pictures coded after a key frame and shown before it). Its clock is
    // the title's where its first picture is one of these: each picture is
    // known by its time alone, so a line on a clock moved by whole frames
    // gives every frame a picture of its time.
    int64_t StartPts = 0;
    std::vector<int64_t> EarlierKeys;  // in order
};

// The sound's line fills a gap in its packets' times with silence, and drops
// what overlaps, once its samples are this far off their times: within a
// frame of the disc's (33.4 ms at NTSC), so the sound stays in step, and above
// one AC-3 frame (32 ms), as an MPEG program stream's reader puts a packet
// whose time it fills in a frame late, the next one at its own time. A
// drop-out shorter than this is closed until the sound's lead reaches it;
// millisecond clocks put a packet up to 1.5 ms off.
constexpr int64_t SoundFillUs = 33000;
// What the sound's line tells of the frames it laid reaches this far either
// side of the stretches whose decoded frames it tells.
constexpr int64_t SoundLaidMarginUs = 500000;

// A source whose picture has no frame for longer than this, or whose clock
// moves by more at once, is not cut: what a piece's converter makes of such a
// stretch cannot be told before it runs.
constexpr int64_t MaxPictureGapUs = 2000000;
// Nor one whose key frames lie further apart: each piece would decode up to
// two of these spans before its cut. (The usual encoders' longest span, 250
// frames, is 10.4 s at 23.976 frames a second.)
constexpr int64_t MaxKeyFrameGapUs = 15000000;
// The picture's length in milliseconds as its packets' times give it (its
// first frame's start to its last frame's end); 0 when they give none.
int64_t PicturePlayTimeMs(const media::TStreamTimes& Times);
// The pieces of a title from a source of those packet times, in Count
// pictures' pieces and, when it has sound, the sound: cut at whole frames of
// the disc's rate over the picture's own span (from its first key frame, the
// first picture a decoder shows) on the title's clock, the frame slots and
// the picture's end rounded from the stream's own ticks as the converter
// rounds them; each piece with the frames it is to make, the times of the
// pictures it is to show at its told frames (TPiecePlan::Told), and a seek
// that lands on the last key frame at or before its first frame; the sound with its start and end
// on the title's clock and the stretches its line tells. None (the title in
// one line) for Count under 2, or where the times do not show that the pieces
// hold the frames the one line takes: a picture or a sound with a gap or a
// jump of their clock over MaxPictureGapUs, times missing (but a Matroska
// file's leading decoding times, and presentation times derived as the
// converter's decoder gives them) or out of order, no key frame, key frames
// over MaxKeyFrameGapUs apart, a piece no frame of which can be told apart,
// more than one picture, or a sound with more than MaxSoundSteps packets not
// where the one before ends (its line tells its frames after each of them:
// see PieceIsOff).
constexpr size_t MaxSoundSteps = 128;
std::vector<TPiecePlan> PlanPieces(const media::TStreamTimes& Times, int Count);

// The pictures in an MPEG video elementary stream (its picture start codes);
// -1 when the file cannot be read.
int64_t CountPictures(const std::string& File);
// How the pictures of an MPEG video elementary stream are coded, from each
// picture's coding extension: progressive frames (those without one, as
// MPEG-1's, too), frames of two fields top first and bottom first, and the
// others (field pictures); false when the file cannot be read.
struct TCodedFields {
    int64_t Pictures = 0, Progressive = 0, TopFirst = 0, BottomFirst = 0;
};
bool ReadCodedFields(const std::string& File, TCodedFields& Coded);
// The sound's piece is written with its times this much later than the
// title's clock: its container holds no time before zero, and the AC-3
// encoder starts its first frame 256 samples before the first sample. The join
// takes it off again, so the title holds the sound's frames at the times the
// one line gives them.
constexpr int64_t SoundPieceDelayUs = UsPerSecond;
// Where the sound's piece written to File ends on the title's clock (its last
// packet's end), in microseconds; -1 when it cannot be read.
int64_t SoundEndUs(const std::string& File);
// Notes what a piece's converter tells in Line: a picture's, the checksum of
// each told frame, and the time, checksum and key flag of each picture it
// decoded at those frames' pictures' times and of its first (what every
// converter's showinfo prints: 7.x no longer prints a frame's place in the
// file); the sound's, of the frames it decoded and laid in its stretches (the
// first decoded one's time its first sample's). A picture's line cut by
// another thread's line before its checksum (7.x) is taken whole once its
// rest comes under the filter's name.
void NoteToldFrame(TPiecePlan& Piece, const std::string& Line);
// Whether a converted piece, written to Output, is not what it was to make,
// so that the title joined from it would not be the one line's: a picture's
// piece of another count of pictures, whose first picture decoded is not one
// its seek may land on, or a told frame of which does not show the source
// picture it was to (a piece on another clock keeps its count); the sound, one
// that does not start or end as the title's sound, or that laid a frame it
// decoded elsewhere than at its time (a gap closed, an overlap kept), as far
// as its told frames can be told apart by their samples (digital silence
// cannot).
bool PieceIsOff(const TPiecePlan& Piece, const std::string& Output);
