#include "pipeline/title_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <span>
#include <vector>

#include "core/globals.h"
#include "platform/rtl/sysutils.h"

void DiscRate(int64_t& Num, int64_t& Den) {
    Num = Options.VideoFormat == 1 ? 30000 : 25;
    Den = Options.VideoFormat == 1 ? 1001 : 1;
}

std::string DiscRateText() {
    int64_t Num = 0, Den = 0;
    DiscRate(Num, Den);
    return IntToStr(Num) + (Den != 1 ? "/" + IntToStr(Den) : std::string());
}

TTitleClock TitleClock(const media::TStreamTimes& Times) {
    TTitleClock Clock;
    Clock.Known = true;
    Clock.Video = Times.VideoStream;
    Clock.Sound = Times.HasSound ? Times.SoundStream : -1;
    Clock.ZeroUs = Times.StartUs;
    int64_t Zero = INT64_MAX;
    for (const int64_t Start : {Times.VideoStartUs, Clock.Sound >= 0 ? Times.SoundStartUs : media::NoPacketTime})
        if (Start != media::NoPacketTime) Zero = std::min(Zero, Start);
    // No taken stream starts before the file does; a start rounded below it
    // is the file's.
    if (Zero != INT64_MAX) Clock.ZeroUs = std::max(Zero, Times.StartUs);
    // The converter takes the file's start off by itself.
    Clock.OffsetUs = -(Clock.ZeroUs - Times.StartUs + ClockLeadUs);
    return Clock;
}

std::string SecondsText(int64_t Us) {
    char Text[32];
    const uint64_t Abs = Us < 0 ? 0 - static_cast<uint64_t>(Us) : static_cast<uint64_t>(Us);
    std::snprintf(Text, sizeof Text, "%s%llu.%06llu", Us < 0 ? "-" : "",
                  static_cast<unsigned long long>(Abs / UsPerSecond),
                  static_cast<unsigned long long>(Abs % UsPerSecond));
    return Text;
}

std::string ClockOptions(const TTitleClock& Clock, bool Piece) {
    if (!Clock.Known && !Piece) return {};
    if (!Piece) return "-itsoffset " + SecondsText(Clock.OffsetUs) + " ";
    // The file's times kept: moved by the file's start as well.
    return "-copyts -itsoffset " + SecondsText(-((Clock.Known ? Clock.ZeroUs : 0) + ClockLeadUs)) + " ";
}

std::string StreamMaps(const TTitleClock& Clock, bool Picture, bool Sound) {
    if (!Clock.Known) return {};
    std::string Maps;
    if (Picture && Clock.Video >= 0) Maps += "-map 0:" + IntToStr(Clock.Video) + " ";
    if (Sound && Clock.Sound >= 0) Maps += "-map 0:" + IntToStr(Clock.Sound) + " ";
    return Maps;
}

namespace {

constexpr media::TTimeBase Microseconds{1, UsPerSecond};

// A * B / C to the nearest whole number, halves away from zero: how the
// converter moves a time from one clock to another.
int64_t Rescale(int64_t A, int64_t B, int64_t C) {
    const __int128 Product = static_cast<__int128>(A) * B, Twice = 2 * static_cast<__int128>(C);
    const __int128 Q = Product >= 0 ? (2 * Product + C) / Twice : -((-2 * Product + C) / Twice);
    return static_cast<int64_t>(std::clamp<__int128>(Q, INT64_MIN + 1, INT64_MAX));
}

int64_t Rescale(int64_t T, media::TTimeBase From, media::TTimeBase To) {
    return Rescale(T, From.Num * To.Den, From.Den * To.Num);
}

// What each line adds to the file's times on a stream of that clock, in its
// ticks: the converter's offset (its start taken off, then the line's own) in
// microseconds, moved to the stream's clock.
int64_t LineOffset(const media::TStreamTimes& Times, media::TTimeBase Base) {
    return Rescale(TitleClock(Times).OffsetUs - Times.StartUs, Microseconds, Base);
}

// The disc's frame as a clock: a tick a frame (1/25 s, 1001/30000 s).
media::TTimeBase DiscFrame() {
    int64_t Num = 0, Den = 0;
    DiscRate(Num, Den);
    return {Den, Num};
}

// A frame of the picture as the title's lines decode it.
struct TShownFrame {
    int64_t Pts = 0;   // its time on the lines' clock, in its stream's ticks
    int64_t Slot = 0;  // the disc frame the converter's rate change gives it
    const media::TPacketTime* Packet = nullptr;
};

// Whether a stream's decoding times rise (Strictly: each above the one
// before) by at most MaxPictureGapUs at a time: a clock that jumps is
// corrected by the one-line converter, never by a piece. Packets without a
// decoding time are allowed only first (a Matroska file's before its first
// reordered picture).
bool SteadyClock(const std::vector<media::TPacketTime>& Packets, media::TTimeBase Base, bool Strictly) {
    const media::TPacketTime* Last = nullptr;
    for (const auto& P : Packets) {
        if (P.Dts == media::NoPacketTime) {
            if (Last) return false;
            continue;
        }
        if (Last) {
            const int64_t Step = P.Dts - Last->Dts;
            if (Step < 0 || (Strictly && Step == 0) || Rescale(Step, Base, Microseconds) > MaxPictureGapUs)
                return false;
        }
        Last = &P;
    }
    return true;
}

// The presentation times of the picture's packets, in the file's order, in
// its ticks: as the container stamps them, or, where some are missing (an
// MPEG program stream stamps only the pictures that open one of its
// packets), as the converter gives them: its decoder holds one reference
// picture back, so a picture without a time is shown at the decoding time of
// the packet being decoded as it comes out, a B-picture at its own and an I-
// or P-picture at the next I- or P-picture's (the last at the end of the last
// packet). False where that rule cannot be shown to hold: a packet without a
// decoding time or a picture type, frames of unequal lengths (repeated
// fields), or a stamped time the rule would not give. Derived: whether any
// was missing.
bool PresentationTimes(std::span<const media::TPacketTime> Packets, std::vector<int64_t>& Pts, bool& Derived) {
    Pts.clear();
    Derived = std::any_of(Packets.begin(), Packets.end(),
                          [](const media::TPacketTime& P) { return P.Pts == media::NoPacketTime; });
    if (!Derived) {
        for (const auto& P : Packets) Pts.push_back(P.Pts);
        return true;
    }
    if (Packets.empty() || Packets.front().Duration <= 0) return false;
    for (const auto& P : Packets)
        if (P.Dts == media::NoPacketTime || !P.PictureType || P.Duration != Packets.front().Duration) return false;
    Pts.resize(Packets.size());
    int64_t Next = Packets.back().Dts + Packets.back().Duration;  // where the next reference is decoded
    for (size_t I = Packets.size(); I-- > 0;) {
        const media::TPacketTime& P = Packets[I];
        const bool Reference = P.PictureType != 'B';
        Pts[I] = Reference ? Next : P.Dts;
        if (P.Pts != media::NoPacketTime && P.Pts != Pts[I]) return false;
        if (Reference) Next = P.Dts;
    }
    return true;
}

// The frames a decoder shows of the picture, as every line of the title
// meets them: from the first key frame in the file (nothing before it can be
// decoded whole; the decoders show none of it) and none shown before that
// key frame nor any the container marks to be dropped (before an mp4 edit
// list's start), in the order they are shown; and End, the slot after the last
// frame's, as the converter ends the picture (its last frame's time and
// length, each in microseconds, then on the stream's clock again, then on
// the disc's: a source that ends on half a disc frame ends on the next).
// False where a frame has no time, two share one, or frames lie further
// apart than MaxPictureGapUs; and where the times are derived and a picture
// after the first key frame is shown before it (an open GOP's leading
// pictures, which a decoder may show or drop).
bool ShownFrames(const media::TStreamTimes& Times, std::vector<TShownFrame>& Frames, int64_t& End) {
    Frames.clear();
    const media::TTimeBase Base = Times.VideoBase;
    if (Base.Num <= 0 || Base.Den <= 0) return false;
    const auto FirstKey =
        std::find_if(Times.Video.begin(), Times.Video.end(), [](const media::TPacketTime& P) { return P.Key; });
    if (FirstKey == Times.Video.end()) return false;
    std::vector<int64_t> Pts;
    bool Derived = false;
    if (!PresentationTimes({FirstKey, Times.Video.end()}, Pts, Derived)) return false;
    const int64_t Offset = LineOffset(Times, Base);
    const media::TTimeBase Frame = DiscFrame();
    for (size_t I = 0; I < Pts.size(); ++I) {
        const auto P = FirstKey + static_cast<ptrdiff_t>(I);
        if (P->Discard) continue;  // decoded for the pictures after it, never shown
        if (Pts[I] < Pts[0]) {
            if (Derived) return false;
            continue;
        }
        Frames.push_back({Pts[I] + Offset, Rescale(Pts[I] + Offset, Base, Frame), &*P});
    }
    if (Frames.empty()) return false;
    std::sort(Frames.begin(), Frames.end(), [](const TShownFrame& A, const TShownFrame& B) { return A.Pts < B.Pts; });
    for (size_t I = 1; I < Frames.size(); ++I)
        if (Frames[I].Pts == Frames[I - 1].Pts ||
            Rescale(Frames[I].Pts - Frames[I - 1].Pts, Base, Microseconds) > MaxPictureGapUs)
            return false;
    // A last frame without a length lasts as long as the one before it.
    const TShownFrame& Last = Frames.back();
    int64_t Length = Last.Packet->Duration;
    if (Length <= 0 && Frames.size() > 1) Length = Last.Pts - Frames[Frames.size() - 2].Pts;
    const int64_t EndUs = Rescale(Last.Pts, Base, Microseconds) + Rescale(Length, Base, Microseconds);
    End = Rescale(Rescale(EndUs, Microseconds, Base), Base, Frame);
    return true;
}

// The frame shown at disc frame Slot: the last one whose slot is Slot or
// before (a later frame of the same slot replaces an earlier one); before the
// first frame's slot, the first frame, which the lines' rate filter repeats
// back to the zero (fps's start_time: where a second frame has that slot too,
// the converter's own rate change would repeat that one).
const TShownFrame& FrameAt(const std::vector<TShownFrame>& Frames, int64_t Slot) {
    if (Slot < Frames.front().Slot) return Frames.front();
    const auto After = std::upper_bound(Frames.begin(), Frames.end(), Slot,
                                        [](int64_t S, const TShownFrame& F) { return S < F.Slot; });
    return *std::prev(After);
}

// A sound packet's time: its presentation time, else its decoding time.
int64_t SoundTime(const media::TPacketTime& P) { return P.Pts != media::NoPacketTime ? P.Pts : P.Dts; }

// The sound's start and end on the title's clock, in microseconds, and the
// length of its first packet; false when no packet has a time.
bool SoundSpan(const media::TStreamTimes& Times, int64_t& FromUs, int64_t& ToUs, int64_t& FirstUs) {
    const media::TTimeBase Base = Times.SoundBase;
    if (Base.Num <= 0 || Base.Den <= 0) return false;
    const int64_t Offset = LineOffset(Times, Base);
    const media::TPacketTime* First = nullptr;
    int64_t End = INT64_MIN;
    for (const auto& P : Times.Sound) {
        const int64_t At = SoundTime(P);
        if (At == media::NoPacketTime) continue;
        if (!First || At < SoundTime(*First)) First = &P;
        End = std::max(End, At + P.Duration);
    }
    if (!First) return false;
    FromUs = Rescale(SoundTime(*First) + Offset, Base, Microseconds);
    ToUs = Rescale(End + Offset, Base, Microseconds);
    FirstUs = Rescale(First->Duration, Base, Microseconds);
    return true;
}

// A sound piece's start and end may differ from the title's sound by its
// first packet's length (a decoder drops the samples an encoder put before
// the sound), and its end by what the resampler leaves alone (SoundFillUs)
// and the AC-3 encoder adds (its 256 samples' delay, and its last frame filled
// to 1536 samples).
constexpr int64_t SoundStartSlackUs = 1000, SoundLengthSlackUs = SoundFillUs + 5334 + 32000;

// A packet whose time is further than this from where the one before it ends
// starts a gap or an overlap. (Not added up over packets: a container's
// millisecond clock rounds each packet's length, and a Matroska file's sound
// at 44.1 kHz would seem to drift every few packets; a drift is seen at the
// stretches told every 10 s.)
constexpr int64_t SoundStepUs = 2000;
// Frames told from the packet before such a place for a second (a gap's
// silence is laid with one or two of them; sound that is not digital silence
// follows within it more often than within a few frames), elsewhere the packet
// before a place and three after it.
constexpr int64_t SoundStepWindowUs = UsPerSecond;
constexpr size_t SoundWindowAfter = 3;

// The stretches of the title's clock around which the sound's line tells its
// frames (TPiecePlan::SoundWindows): from its start, from each packet whose
// time is not where the one before it ends, every 10 s (every 1/256 of the sound
// on a longer one: a drift the packets' times do not show, a packet the
// decoder drops, is seen too) and at its end. False for a sound with more
// than MaxSoundSteps such packets.
bool SoundWindows(const media::TStreamTimes& Times, std::vector<std::pair<int64_t, int64_t>>& Windows) {
    Windows.clear();
    const media::TTimeBase Base = Times.SoundBase;
    const int64_t Offset = LineOffset(Times, Base);
    struct TSpan {
        int64_t FromUs, LengthUs;
    };
    std::vector<TSpan> Packets;
    for (const auto& P : Times.Sound) {
        const int64_t At = SoundTime(P);
        if (At != media::NoPacketTime)
            Packets.push_back({Rescale(At + Offset, Base, Microseconds), Rescale(P.Duration, Base, Microseconds)});
    }
    std::stable_sort(Packets.begin(), Packets.end(),
                     [](const TSpan& A, const TSpan& B) { return A.FromUs < B.FromUs; });
    if (Packets.empty()) return false;
    // Each place: its packet, and whether it is a step (told for a second).
    std::vector<std::pair<size_t, bool>> Places{{0, true}};
    const int64_t Spacing = std::max<int64_t>(10 * UsPerSecond, (Packets.back().FromUs - Packets.front().FromUs) / 256);
    int64_t NextTold = Packets[0].FromUs + Spacing;
    size_t Steps = 0;
    for (size_t I = 1; I < Packets.size(); ++I) {
        // A packet without a length goes on from the one before it.
        const TSpan& Before = Packets[I - 1];
        if (Before.LengthUs > 0 && std::llabs(Packets[I].FromUs - (Before.FromUs + Before.LengthUs)) > SoundStepUs) {
            Places.emplace_back(I, true);
            if (++Steps > MaxSoundSteps) return false;
        } else if (Packets[I].FromUs >= NextTold) {
            Places.emplace_back(I, false);
        }
        while (Packets[I].FromUs >= NextTold) NextTold += Spacing;
    }
    Places.emplace_back(Packets.size() - std::min(Packets.size(), SoundWindowAfter + 1), false);
    std::sort(Places.begin(), Places.end());
    for (const auto& [I, Step] : Places) {
        // A frame is told by its start: a millisecond's play either side.
        const int64_t From = Packets[I - std::min<size_t>(I, 1)].FromUs - 1000;
        const int64_t To = Step ? Packets[I].FromUs + SoundStepWindowUs
                                : Packets[std::min(Packets.size() - 1, I + SoundWindowAfter)].FromUs + 1000;
        if (!Windows.empty() && From <= Windows.back().second)
            Windows.back().second = std::max(Windows.back().second, To);
        else
            Windows.emplace_back(From, To);
    }
    return true;
}

}  // namespace

int64_t PicturePlayTimeMs(const media::TStreamTimes& Times) {
    std::vector<TShownFrame> Frames;
    int64_t End = 0;
    if (!ShownFrames(Times, Frames, End)) return 0;
    const int64_t FirstUs = Rescale(Frames.front().Pts, Times.VideoBase, Microseconds);
    return std::max<int64_t>(0, (Rescale(End, DiscFrame(), Microseconds) - FirstUs) / 1000);
}

std::vector<TPiecePlan> PlanPieces(const media::TStreamTimes& Times, int Count) {
    std::vector<TPiecePlan> Pieces;
    std::vector<TShownFrame> Frames;
    int64_t End = 0;
    if (Count < 2 || Times.VideoStreams != 1 || !SteadyClock(Times.Video, Times.VideoBase, /*Strictly=*/true) ||
        !SteadyClock(Times.Sound, Times.SoundBase, /*Strictly=*/false) || !ShownFrames(Times, Frames, End))
        return Pieces;
    int64_t SoundFromUs = 0, SoundToUs = 0, SoundFirstUs = 0;
    std::vector<std::pair<int64_t, int64_t>> Windows;
    if (Times.HasSound && (!SoundSpan(Times, SoundFromUs, SoundToUs, SoundFirstUs) || !SoundWindows(Times, Windows)))
        return Pieces;
    // The key frames the pieces may seek to, as shown (their times rise in the file's order).
    std::vector<const TShownFrame*> Keys;
    for (const auto& F : Frames)
        if (F.Packet->Key) {
            if (!Keys.empty() && (F.Packet < Keys.back()->Packet ||
                                  Rescale(F.Pts - Keys.back()->Pts, Times.VideoBase, Microseconds) > MaxKeyFrameGapUs))
                return Pieces;
            Keys.push_back(&F);
        }
    // The one line's frames run from the title's zero to the picture's end;
    // the cuts share out the picture's own span.
    const int64_t First = std::max<int64_t>(0, Frames.front().Slot);
    if (End - First < Count || End > INT32_MAX) return Pieces;
    const TTitleClock Clock = TitleClock(Times);
    // A frame tells a shift by a frame only from a side where the next frame
    // shows another picture (a picture of a source slower than the disc
    // fills two or three frames): a picture's first frame tells a piece late
    // by a frame or more, its last one a piece as early. Before the
    // picture's first frame the first piece repeats it back to the zero.
    const auto Changes = [&](int64_t Slot, int Side) {
        return &FrameAt(Frames, Slot + Side) != &FrameAt(Frames, Slot);
    };
    // Marks the frames that tell the piece from Cut to Next apart near one
    // end, searching from it by Step: its end frame, and the first whose
    // frame before, and the first whose frame after, shows another picture;
    // false where there is none.
    const auto Mark = [&](TPiecePlan& Piece, int64_t Cut, int64_t Next, int Step) {
        int64_t Late = -1, Early = -1;
        for (int64_t Slot = Step > 0 ? Cut : Next - 1; Slot >= Cut && Slot < Next && (Late < 0 || Early < 0);
             Slot += Step) {
            if (Late < 0 && Changes(Slot, -1)) Late = Slot;
            if (Early < 0 && Changes(Slot, 1)) Early = Slot;
        }
        if (Late < 0 || Early < 0) return false;
        for (const int64_t Slot : {Step > 0 ? Cut : Next - 1, Late, Early})
            if (std::none_of(Piece.Told.begin(), Piece.Told.end(),
                             [&](const TPiecePlan::TToldFrame& F) { return F.Frame == Slot - Cut; }))
                Piece.Told.push_back({static_cast<int32_t>(Slot - Cut), FrameAt(Frames, Slot).Pts});
        return true;
    };
    for (int I = 0; I < Count; ++I) {
        TPiecePlan Piece;
        Piece.Index = I;
        Piece.Clock = Clock;
        const int64_t Cut = I == 0 ? 0 : First + (End - First) * I / Count;
        const int64_t Next = I + 1 < Count ? First + (End - First) * (I + 1) / Count : End;
        Piece.FirstFrame = static_cast<int32_t>(Cut);
        Piece.EndFrame = I + 1 < Count ? static_cast<int32_t>(Next) : 0;
        Piece.Frames = static_cast<int32_t>(Next - Cut);
        // Its told frames show these pictures of the file, or it is off; a
        // piece none of whose frames tells a shift cannot be checked.
        if (!Mark(Piece, Cut, Next, 1) || !Mark(Piece, Cut, Next, -1)) return {};
        std::sort(Piece.Told.begin(), Piece.Told.end(),
                  [](const TPiecePlan::TToldFrame& A, const TPiecePlan::TToldFrame& B) { return A.Frame < B.Frame; });
        Piece.StartPts = Frames.front().Pts;
        if (I > 0) {
            // The frame shown at the cut is the last one whose slot is the
            // cut's or before: a key frame whose slot is, is that frame or
            // one before it. The converter takes SeekLeadUs off the time
            // asked, then lands on the key frame whose presentation time
            // (through an index) or on the packet whose decoding time (by a
            // search) is the last at or before it.
            const auto Key = std::upper_bound(Keys.begin(), Keys.end(), Cut,
                                              [](int64_t S, const TShownFrame* F) { return S < F->Slot; });
            if (Key == Keys.begin()) return {};
            Piece.StartPts = (*std::prev(Key))->Pts;
            for (auto K = Keys.begin(); K != std::prev(Key); ++K) Piece.EarlierKeys.push_back((*K)->Pts);
            const media::TPacketTime& Packet = *(*std::prev(Key))->Packet;
            // (An index of a container that stamps no presentation times,
            // as AVI, holds decoding times.)
            const int64_t At = Times.Indexed && Packet.Pts != media::NoPacketTime ? Packet.Pts : Packet.Dts;
            if (At != media::NoPacketTime)
                Piece.SeekUs =
                    std::max<int64_t>(0, Rescale(At, Times.VideoBase, Microseconds) - Times.StartUs + Times.SeekLeadUs);
        }
        Pieces.push_back(std::move(Piece));
    }
    if (Times.HasSound) {
        TPiecePlan Sound;
        Sound.Index = TPiecePlan::Sound;
        Sound.Clock = Clock;
        Sound.FromUs = SoundFromUs;
        Sound.ToUs = SoundToUs;
        Sound.SlackUs = SoundFirstUs + SoundStartSlackUs;
        Sound.SoundWindows = std::move(Windows);
        Pieces.push_back(std::move(Sound));
    }
    return Pieces;
}

int64_t CountPictures(const std::string& File) {
    FILE* In = std::fopen(File.c_str(), "rb");
    if (!In) return -1;
    // A picture starts with the code 00 00 01 00, which nothing else in the
    // stream can hold; the last three bytes of a read go before the next one,
    // so that a code across two reads is seen once.
    int64_t Count = 0;
    constexpr size_t Carry = 3;
    std::vector<unsigned char> Buffer(Carry + (1 << 20), 0xFF);
    for (size_t N; (N = std::fread(Buffer.data() + Carry, 1, Buffer.size() - Carry, In)) > 0;) {
        const unsigned char* Begin = Buffer.data();
        const unsigned char* End = Begin + Carry + N;
        for (const unsigned char* P = Begin + 2; P + 1 < End;) {
            const auto* One = static_cast<const unsigned char*>(std::memchr(P, 1, static_cast<size_t>(End - 1 - P)));
            if (!One) break;
            if (One[-2] == 0 && One[-1] == 0 && One[1] == 0) ++Count;
            P = One + 1;
        }
        std::memmove(Buffer.data(), End - Carry, Carry);
    }
    const bool Failed = std::ferror(In) != 0;
    std::fclose(In);
    return Failed ? -1 : Count;
}

bool ReadCodedFields(const std::string& File, TCodedFields& Coded) {
    FILE* In = std::fopen(File.c_str(), "rb");
    if (!In) return false;
    // From a start code's 0x01: itself, the code and the five bytes of a
    // picture coding extension that hold its flags. A start code is read
    // once, with all of these in hand (but at the end); the bytes not read
    // yet, and the two zeros before them, go before the next read.
    constexpr size_t Head = 7;
    TCodedFields Read;
    enum class TPicture { None, Open, Progressive, TopFirst, BottomFirst, Other } Picture = TPicture::None;
    const auto EndPicture = [&] {
        if (Picture == TPicture::None) return;
        ++Read.Pictures;
        if (Picture == TPicture::Open || Picture == TPicture::Progressive)
            ++Read.Progressive;
        else if (Picture == TPicture::TopFirst)
            ++Read.TopFirst;
        else if (Picture == TPicture::BottomFirst)
            ++Read.BottomFirst;
        Picture = TPicture::None;
    };
    std::vector<unsigned char> Buffer(1 << 20);
    size_t Kept = 0, From = 2;
    for (bool Last = false; !Last;) {
        const size_t N = std::fread(Buffer.data() + Kept, 1, Buffer.size() - Kept, In);
        Last = N == 0;
        const size_t Size = Kept + N;
        const size_t Limit = Last ? Size : (Size >= Head ? Size - Head + 1 : 0);
        for (size_t P = From; P < Limit;) {
            const auto* One = static_cast<const unsigned char*>(std::memchr(Buffer.data() + P, 1, Limit - P));
            if (!One) break;
            const size_t At = static_cast<size_t>(One - Buffer.data());
            P = At + 1;
            if (Buffer[At - 2] != 0 || Buffer[At - 1] != 0 || At + 1 >= Size) continue;
            const unsigned char* Code = One + 1;
            if (*Code == 0x00) {
                EndPicture();
                Picture = TPicture::Open;
            } else if (*Code == 0xB5 && Picture == TPicture::Open && Size - At >= Head && (Code[1] >> 4) == 8) {
                // Its structure (3: a frame), top field first, and progressive frame.
                const bool Frame = (Code[3] & 3) == 3, TopFirst = (Code[4] & 0x80) != 0,
                           Progressive = (Code[5] & 0x80) != 0;
                Picture = !Frame        ? TPicture::Other
                          : Progressive ? TPicture::Progressive
                          : TopFirst    ? TPicture::TopFirst
                                        : TPicture::BottomFirst;
            }
        }
        const size_t Drop = std::max(From, Limit) - 2;
        std::memmove(Buffer.data(), Buffer.data() + Drop, Size - Drop);
        Kept = Size - Drop;
        From = 2;
    }
    EndPicture();
    const bool Failed = std::ferror(In) != 0;
    std::fclose(In);
    if (Failed) return false;
    Coded = Read;
    return true;
}

int64_t SoundEndUs(const std::string& File) {
    int64_t FromUs = 0, ToUs = 0;
    std::string Unread;
    if (!media::ReadPacketSpan(File, FromUs, ToUs, Unread)) return -1;
    return ToUs - SoundPieceDelayUs;
}

namespace {

// Whether the sound laid a frame it decoded elsewhere than at that frame's
// time. A frame is known in what was laid by its samples (the resampler lays
// the samples of one frame decoded as one frame, at times one frame later, or
// with the silence it fills a gap with), so only frames whose samples are told
// once on each side are compared (not digital silence); in each stretch told
// at most two frames may go unfound, those laid with a gap's silence.
bool SoundLaidOff(const TPiecePlan& Piece) {
    using TKey = std::pair<uint32_t, int64_t>;
    std::map<TKey, int> Decoded;
    std::map<TKey, std::pair<int, int64_t>> Laid;  // how often told; where the last told ends
    for (const auto& F : Piece.ToldDecoded) ++Decoded[{F.Sum, F.Samples}];
    for (const auto& F : Piece.ToldLaid) {
        auto& L = Laid[{F.Sum, F.Samples}];
        ++L.first;
        L.second = F.ToUs;
    }
    // Each stretch's unfound frames (the stretches lie apart, in order).
    const auto& Windows = Piece.SoundWindows;
    std::vector<int> Unfound(Windows.size());
    for (const auto& F : Piece.ToldDecoded) {
        const auto W = std::upper_bound(Windows.begin(), Windows.end(), F.FromUs,
                                        [](int64_t At, const std::pair<int64_t, int64_t>& S) { return At < S.first; });
        if (W == Windows.begin() || F.FromUs > std::prev(W)->second || Decoded.at({F.Sum, F.Samples}) != 1) continue;
        const auto L = Laid.find({F.Sum, F.Samples});
        if (L == Laid.end()) {
            if (++Unfound[static_cast<size_t>(std::prev(W) - Windows.begin())] > 2) return true;
            continue;
        }
        if (L->second.first == 1 && std::llabs(L->second.second - F.ToUs) > SoundFillUs + 1000) return true;
    }
    return false;
}

}  // namespace

bool PieceIsOff(const TPiecePlan& Piece, const std::string& Output) {
    if (Piece.Index == TPiecePlan::Sound) {
        // Where the title's sound starts and ends: a sound timed from another
        // zero than the pictures' is off by as much at both ends.
        if (Piece.ShownFromUs == media::NoPacketTime || std::llabs(Piece.ShownFromUs - Piece.FromUs) > Piece.SlackUs)
            return true;
        const int64_t End = SoundEndUs(Output);
        return End < 0 || std::llabs(End - Piece.ToUs) > Piece.SlackUs + SoundLengthSlackUs || SoundLaidOff(Piece);
    }
    if (Piece.Frames <= 0) return false;
    // Its clock: the first picture decoded is one its seek may land on.
    if (Piece.Decoded.empty()) return true;
    const TPiecePlan::TDecodedPicture& First = Piece.Decoded.front();
    const bool Landed = Piece.Index == 0 ? First.Pts == Piece.StartPts
                        : First.Key
                            ? First.Pts == Piece.StartPts ||
                                  std::binary_search(Piece.EarlierKeys.begin(), Piece.EarlierKeys.end(), First.Pts)
                            : First.Pts <= Piece.StartPts;
    if (!Landed) return true;
    // Which pictures its told frames show: a piece read on another clock, or
    // a frame off, holds as many frames, of other pictures.
    for (const auto& Told : Piece.Told) {
        const auto Picture = std::find_if(Piece.Decoded.begin(), Piece.Decoded.end(),
                                          [&](const TPiecePlan::TDecodedPicture& P) { return P.Pts == Told.Pts; });
        if (!Told.Shown || Picture == Piece.Decoded.end() || Picture->Sum != Told.Sum) return true;
    }
    return CountPictures(Output) != Piece.Frames;
}

namespace {

// The value after " <Name>:" in a filter's line about a frame ("pts:   4324 "
// gives "4324"); "" when the line has none.
std::string FrameValue(const std::string& Line, const std::string& Name) {
    const size_t At = Line.find(" " + Name + ":");
    if (At == std::string::npos) return {};
    const size_t From = Line.find_first_not_of(' ', At + Name.size() + 2);
    if (From == std::string::npos) return {};
    return Line.substr(From, Line.find(' ', From) - From);
}

}  // namespace

void NoteToldFrame(TPiecePlan& Piece, const std::string& Line) {
    char* End = nullptr;
    if (Piece.Index == TPiecePlan::Sound) {
        // "[ashowinfo@decoded @ 0x...] n:0 pts:<samples> ... rate:<r> nb_samples:<n> checksum:<hex> ...".
        const bool Decoded = Line.find("[ashowinfo@decoded ") != std::string::npos;
        if (!Decoded && Line.find("[ashowinfo@laid ") == std::string::npos) return;
        const std::string Pts = FrameValue(Line, "pts"), Rate = FrameValue(Line, "rate"),
                          Samples = FrameValue(Line, "nb_samples"), Sum = FrameValue(Line, "checksum");
        TPiecePlan::TToldSound Frame;
        const long long At = std::strtoll(Pts.c_str(), &End, 10);
        if (Pts.empty() || *End != 0) return;
        const long long PerSecond = std::strtoll(Rate.c_str(), &End, 10);
        if (Rate.empty() || *End != 0 || PerSecond <= 0) return;
        Frame.Samples = std::strtoll(Samples.c_str(), &End, 10);
        if (Samples.empty() || *End != 0 || Frame.Samples <= 0) return;
        const unsigned long Checksum = std::strtoul(Sum.c_str(), &End, 16);
        if (Sum.empty() || *End != 0 || Checksum > UINT32_MAX) return;
        Frame.Sum = static_cast<uint32_t>(Checksum);
        // Counted in samples on the title's clock.
        Frame.FromUs = Rescale(At, UsPerSecond, PerSecond);
        Frame.ToUs = Rescale(At + Frame.Samples, UsPerSecond, PerSecond);
        if (!Decoded) {
            Piece.ToldLaid.push_back(Frame);
            return;
        }
        if (Piece.ToldDecoded.empty()) Piece.ShownFromUs = Frame.FromUs;
        Piece.ToldDecoded.push_back(Frame);
        return;
    }
    // "[showinfo@told @ 0x...] n:   0 pts:     82 ... iskey:0 type:P checksum:84045DA4 ...": a
    // told frame, its time its count from the piece's first; "[showinfo@decoded @ ...]": a
    // picture decoded, its time on the lines' clock.
    const size_t Tap = Line.find("[showinfo@");
    const size_t TapEnd = Tap == std::string::npos ? Tap : Line.find("] ", Tap);
    if (TapEnd == std::string::npos) return;
    const std::string Name = Line.substr(Tap, TapEnd + 1 - Tap);
    // showinfo writes a frame's line in several calls, and the converters
    // since 7.0 log from a thread each (the filters', the encoder's, the
    // progress line's): another's line may come between the frame's time
    // and its checksum, which then goes on in a line of its own under the
    // filter's name. The frame's start is held until its rest comes; the
    // next frame's start ends a wait.
    std::string Head = Line;
    if (Line.compare(TapEnd + 2, 9, "checksum:") == 0) {
        if (Piece.CutLine.empty() || Piece.CutLine.compare(Piece.CutLine.find("[showinfo@"), Name.size(), Name) != 0)
            return;
        Head = std::move(Piece.CutLine) + " " + Line.substr(TapEnd + 2);
        Piece.CutLine.clear();
    } else if (Line.compare(TapEnd + 2, 2, "n:") == 0) {
        Piece.CutLine.clear();
        if (Line.find(" checksum:", TapEnd) == std::string::npos) {
            Piece.CutLine = Line;
            return;
        }
    }
    const bool Decoded = Name.rfind("[showinfo@decoded ", 0) == 0;
    if (!Decoded && Name.rfind("[showinfo@told ", 0) != 0) return;
    const std::string Pts = FrameValue(Head, "pts"), Sum = FrameValue(Head, "checksum"),
                      Key = FrameValue(Head, "iskey");
    const long long At = std::strtoll(Pts.c_str(), &End, 10);
    if (Pts.empty() || *End != 0) return;
    const unsigned long Checksum = std::strtoul(Sum.c_str(), &End, 16);
    if (Sum.empty() || *End != 0 || Checksum > UINT32_MAX) return;
    if (Decoded) {
        Piece.Decoded.push_back({At, static_cast<uint32_t>(Checksum), Key == "1"});
        return;
    }
    for (auto& Told : Piece.Told)
        if (Told.Frame == At) {
            Told.Sum = static_cast<uint32_t>(Checksum);
            Told.Shown = true;
        }
}
