#include "video_encoder_args.h"

namespace video_encoder {

namespace {

// One option of mpeg2enc's that the menu encode knows, by its short and long name.
struct TOption {
    char Short;
    const char* Long;
};
constexpr TOption kOptions[] = {{'f', "format"}, {'n', "video-norm"},   {'o', "output"},
                                {'a', "aspect"}, {'M', "multi-thread"}, {'v', "verbose"}};

// The short name of args[i] and its value (taken from args[i] or args[i + 1],
// in which case i moves on); 0 for anything that is not one of those options.
char TakeOption(const std::vector<std::string>& args, std::size_t& i, std::string& value) {
    const std::string& a = args[i];
    char name = 0;
    std::string attached;
    bool hasAttached = false;
    if (a.size() >= 2 && a[0] == '-' && a[1] != '-') {
        for (const TOption& o : kOptions)
            if (a[1] == o.Short) name = o.Short;
        hasAttached = a.size() > 2;
        if (hasAttached) attached = a.substr(2);
    } else if (a.rfind("--", 0) == 0) {
        const std::size_t eq = a.find('=');
        const std::string longName = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        for (const TOption& o : kOptions)
            if (longName == o.Long) name = o.Short;
        hasAttached = eq != std::string::npos;
        if (hasAttached) attached = a.substr(eq + 1);
    }
    if (!name) return 0;
    if (hasAttached) {
        value = attached;
    } else {
        if (i + 1 >= args.size()) return 0;
        value = args[++i];
    }
    return name;
}

}  // namespace

bool ReadMenuEncode(const std::vector<std::string>& args, TMenuEncode& out) {
    TMenuEncode e;
    bool dvd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string value;
        switch (TakeOption(args, i, value)) {
            case 'f': dvd = value == "8"; break;
            case 'n':
                e.Norm = value.size() == 1 && (value[0] == 'p' || value[0] == 'n' || value[0] == 's') ? value[0] : 0;
                break;
            case 'o': e.Output = value; break;
            case 'a': e.Aspect = value == "2" ? 2 : value == "3" ? 3 : 0; break;
            case 'M':
            case 'v': break;
            default: return false;
        }
    }
    // A name holding '%' asks mpeg2enc to number the segments of a split stream.
    if (!dvd || !e.Norm || !e.Aspect || e.Output.empty() || e.Output.find('%') != std::string::npos) return false;
    out = e;
    return true;
}

std::vector<std::string> FastEncoderArguments(const TMenuEncode& e) {
    const bool ntsc = e.Norm == 'n';
    // The sequence display extension's video_format: 1 PAL, 2 NTSC, 3 SECAM.
    const char* videoFormat = ntsc ? "2" : e.Norm == 's' ? "3" : "1";
    return {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-nostats", "-f", "yuv4mpegpipe", "-i",
            "pipe:0", "-an", "-sn", "-dn", "-c:v", "mpeg2video", "-threads", "1", "-s", ntsc ? "720x480" : "720x576",
            "-r", ntsc ? "30000/1001" : "25", "-pix_fmt", "yuv420p", "-aspect", e.Aspect == 3 ? "16:9" : "4:3",
            "-video_format", videoFormat,
            // Interlace-capable coding keeps the sequence non-progressive, as DVD
            // players expect; closed GOPs of at most 15 (PAL) or 18 (NTSC) frames,
            // each with its sequence header; the DVD buffer and peak rate.
            "-flags", "+ildct+cgop", "-sc_threshold", "1000000000", "-top", "1", "-g", ntsc ? "18" : "15", "-bf", "2",
            "-b:v", "6000k", "-maxrate", "9000k", "-minrate", "0", "-bufsize", "1835008", "-f", "mpeg2video", "-y",
            "file:" + e.Output};
}

std::vector<std::string> EncoderArguments(const std::vector<std::string>& args) {
    TMenuEncode e;
    if (ReadMenuEncode(args, e)) return FastEncoderArguments(e);
    std::vector<std::string> out{"mpeg2enc"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

}  // namespace video_encoder
