// The times a file's container stamps on its picture's and its sound's
// packets, read without decoding them: what a converter seeking into the
// file and taking its frames by their times will meet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

constexpr int64_t NoPacketTime = INT64_MIN;

// A stream's clock: its times count Num/Den seconds.
struct TTimeBase {
    int64_t Num = 1, Den = 1000000;
};

// A packet as the file holds it: its times in its stream's own ticks, as the
// container stamps them (NoPacketTime where it has none), and where it starts
// in the file (-1 unknown), by which a converter's decoded picture is known.
struct TPacketTime {
    int64_t Pts = NoPacketTime, Dts = NoPacketTime, Duration = 0;
    int64_t Pos = -1;
    bool Key = false;
    // The container marks it to be decoded but not shown (a picture before an
    // mp4 edit list's start: its decoder drops it).
    bool Discard = false;
    // MPEG-1/2 and MPEG-4 part 2 video: the coding type of the one picture
    // the packet holds, 'I', 'P' (a reference shown after the pictures
    // decoded after it) or 'B'; 0 for another codec, none, a field picture,
    // or two pictures in one packet (packed B-frames).
    char PictureType = 0;
};

struct TStreamTimes {
    std::vector<TPacketTime> Video;  // the picture's packets in file order
    std::vector<TPacketTime> Sound;  // the sound's, in file order, as its decoder gives it (below)
    TTimeBase VideoBase, SoundBase;
    // The file's start in microseconds (the earliest start of its streams),
    // as the converter takes it: where its seeks count from.
    int64_t StartUs = 0;
    // How much earlier than asked the converter seeks in this file: it takes
    // 3/23 s off a seek in a container that seeks on decoding times when a
    // stream shows its pictures in another order.
    int64_t SeekLeadUs = 0;
    int VideoStreams = 0;  // pictures the file holds, cover pictures not counted
    bool HasSound = false;
    // The container seeks through an index of its key frames, so a seek to a
    // key frame's presentation time lands on it; else it searches its
    // decoding times and lands on the packet at or before the time asked.
    bool Indexed = false;
    // The picture and the sound the converter takes from the file by itself
    // (ChooseStreams), by their index in it; Sound -1 where it takes none.
    int VideoStream = -1, SoundStream = -1;
    // Their starts in microseconds (each stream's start time, as the
    // converter reads it); NoPacketTime where unknown.
    int64_t VideoStartUs = NoPacketTime, SoundStartUs = NoPacketTime;
};

// A stream as the converter weighs it when no stream is named: its kind, its
// pixels or channels, and whether it is the file's default, a cover picture,
// or had packets while the file was probed.
struct TStreamChoice {
    enum class TKind { Other, Video, Audio } Kind = TKind::Other;
    int64_t Pixels = 0;
    int Channels = 0;
    bool Default = false, Cover = false, Probed = false;
};
// The streams the converter takes into a DVD's program stream by itself: the
// picture of the most pixels, the sound of the most channels (one that had
// packets while probed, then the default, weighs above either; a cover
// picture least), the first of equals; -1 where it takes none.
void ChooseStreams(const std::vector<TStreamChoice>& Streams, int& Video, int& Sound);

// Reads what File's header and the converter's probe of it tell, opened as the
// converter opens it: the streams it takes by itself and their starts, the
// file's start, their clocks, all of TStreamTimes but the packets (Video and
// Sound stay empty), nothing of the file read beyond the probe; false, with
// Error, when it cannot be opened so or holds no picture.
bool ReadStreamStarts(const std::string& File, TStreamTimes& Times, std::string& Error);

// Reads File's packet times, opened as the converter opens it, of the streams
// it takes by itself: a sound packet the container marks to be dropped (before
// an edit list's start) is left out, and one whose first or last samples are
// to be skipped is shortened by them, as its decoder drops them (a picture's
// is kept, marked Discard: its decoding starts there); false, with
// Error, when it cannot be read. The result holds nothing of the file.
bool ReadStreamTimes(const std::string& File, TStreamTimes& Times, std::string& Error);

// The span of File's packets on its clock, in microseconds: the earliest
// packet's time and the latest end of one (its time and length); false, with
// Error, when the file cannot be read or holds no timed packet.
bool ReadPacketSpan(const std::string& File, int64_t& FromUs, int64_t& ToUs, std::string& Error);

}  // namespace media
