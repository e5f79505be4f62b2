// What a file's first pictures carry of their fields, read by decoding them
// here: the decoded frames' own flags, as the converter's showinfo tells them.
#pragma once

#include <functional>
#include <string>

namespace media {

struct TFrameFlags {
    int Frames = 0;                     // pictures decoded
    int TopFirst = 0, BottomFirst = 0;  // flagged two fields, in that order
    int Progressive = 0;                // flagged whole
    // The stream's own parameters (its codec's, as the libraries read them
    // from its first pictures' headers) say its pictures are whole.
    bool StreamProgressive = false;
};

// Decodes the first pictures of Path's first video stream (the one the
// converter's "-map 0:v:0" takes), on one decoding thread, counting each
// one's flags into Flags: Most of them, fewer when the file ends first, or
// until Enough holds after a picture or Stop does (asked between packets, and
// by a read of the file that waits). False (Error saying why) when the file
// cannot be opened, holds no video stream or the libraries decode none of it;
// Flags then counts what was decoded before.
bool ReadFrameFlags(const std::string& Path, int Most, const std::function<bool(const TFrameFlags&)>& Enough,
                    const std::function<bool()>& Stop, TFrameFlags& Flags, std::string& Error);

}  // namespace media
