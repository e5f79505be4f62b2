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
    // MPEG-1/2 and MPEG-4 part 2 video: the coding type of the one picture
    // the packet holds, 'I', 'P' (a reference shown after the pictures
    // decoded after it) or 'B'; 0 for another codec, none, a field picture,
    // or two pictures in one packet (packed B-frames).
    char PictureType = 0;
};

struct TStreamTimes {
    std::vector<TPacketTime> Video;  // the picture's packets in file order
    std::vector<TPacketTime> Sound;  // the sound's (the best audio stream), in file order
    TTimeBase VideoBase, SoundBase;
    // The file's start in microseconds (the earliest start of its streams),
    // as the converter takes it: the zero of a title's clock.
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
};

// Reads File's packet times, opened as the converter opens it; false, with
// Error, when it cannot be read. The result holds nothing of the file.
bool ReadStreamTimes(const std::string& File, TStreamTimes& Times, std::string& Error);

}  // namespace media
