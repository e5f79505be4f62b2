// A title's sound across the joins of its pieces: the joined title is the
// whole title in step, a sound that lost packets keeps its gaps, and every
// line takes the picture and sound the converter takes by itself.
#include "title_pieces_fixture.h"

namespace {
using namespace titlepieces;

TEST_F(TitlePieces, TheJoinedTitleIsTheWholeTitleWithItsSoundInStep) {
    REQUIRE_PROGRAM("dvdauthor", "dvdauthor");
    REQUIRE_PROGRAM("lsdvd", "lsdvd");
    // 12 s at 25 frames a second: a white frame at every whole second, and a
    // beep of 20 ms at every whole second.
    const std::string Clip = Tmp / "flashes.mp4";
    const std::string Make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=black:s=320x240:r=25:d=12 -f lavfi -i "
        "\"aevalsrc='if(lt(mod(t,1),0.02),0.8*sin(2*PI*1000*t),0)':s=48000:d=12\" -filter_complex "
        "\"[0:v]geq=lum='if(eq(mod(N,25),0),235,16)':cb=128:cr=128[v]\" -map [v] -map 1:a -c:v libx264 "
        "-preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -shortest '" +
        Clip + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;

    ASSERT_EQ(Convert(Clip, 0, 1), "");  // the one converter's title
    ASSERT_EQ(Convert(Clip, 1, 3), "");  // three pieces: frames 0-99, 100-199, 200 on
    ASSERT_EQ(Cut, 4u);
    EXPECT_EQ(Off, "");
    const std::string Whole = Tmp / "0.mpg", Joined = Tmp / "1.mpg";

    // The join only multiplexes: the title's streams are the pieces' bytes,
    // nothing encoded a second time.
    const auto Stream = [&](const char* Map, const char* Format) {
        const std::string Out = Tmp / (std::string("back.") + Format);
        const std::string Cmd = std::string("ffmpeg -nostdin -v quiet -y -i '") + Joined + "' -map " + Map +
                                " -c copy -f " + Format + " '" + Out + "'";
        return std::system(Cmd.c_str()) == 0 ? ReadFileBytes(Out) : Cmd + " failed";
    };
    ASSERT_FALSE(Pictures.empty());
    EXPECT_TRUE(Stream("0:v", "mpeg2video") == Pictures) << "the join changed the pictures";
    const std::string SoundPiece = Tmp / "sound.nut";
    std::ofstream(SoundPiece, std::ios::binary) << Sound;
    bool Ok = false;
    const std::string PieceFrames =
        CommandOutput("ffmpeg -nostdin -v quiet -i '" + SoundPiece + "' -c copy -f ac3 -", Ok);
    EXPECT_TRUE(Stream("0:a", "ac3") == PieceFrames) << "the join changed the sound";
    // Its frames where the one line's multiplexer puts its own, against the
    // picture (90 kHz ticks from the picture's start).
    const auto SoundTimes = [](const std::string& Title) {
        bool Ok = false;
        const double Picture = std::atof(
            CommandOutput(
                "ffprobe -v error -select_streams v -show_entries stream=start_time -of csv=p=0 '" + Title + "'", Ok)
                .c_str());
        std::istringstream In(CommandOutput(
            "ffprobe -v error -select_streams a -show_entries packet=pts_time -of csv=p=0 '" + Title + "'", Ok));
        std::vector<long> Ticks;
        for (std::string Line; std::getline(In, Line);)
            if (!Line.empty()) Ticks.push_back(std::lround((std::atof(Line.c_str()) - Picture) * 90000));
        return Ticks;
    };
    const std::vector<long> WholeSound = SoundTimes(Whole), JoinedSound = SoundTimes(Joined);
    ASSERT_FALSE(WholeSound.empty());
    EXPECT_EQ(JoinedSound.size(), WholeSound.size());
    for (size_t I = 0; I < std::min(JoinedSound.size(), WholeSound.size()); ++I)
        if (JoinedSound[I] != WholeSound[I]) {
            ADD_FAILURE() << "sound frame " << I << " at " << JoinedSound[I] << " of the picture's 90 kHz ticks, "
                          << WholeSound[I] << " in one line";
            break;
        }

    const auto WholeFrames = Brightness(Whole), JoinedFrames = Brightness(Joined);
    ASSERT_EQ(WholeFrames.size(), 300u);
    EXPECT_EQ(JoinedFrames.size(), WholeFrames.size()) << "frames lost or repeated";

    // Every flash and beep within a frame of each other, on both sides of each join.
    std::vector<double> Flashes;
    for (size_t I = 0; I < JoinedFrames.size(); ++I)
        if (JoinedFrames[I].second > 100 && (I == 0 || JoinedFrames[I - 1].second <= 100))
            Flashes.push_back(JoinedFrames[I].first);
    const std::vector<double> Sounds = Beeps(Joined);
    ASSERT_EQ(Flashes.size(), 12u);
    ASSERT_EQ(Sounds.size(), 12u);
    for (size_t I = 0; I < Flashes.size(); ++I)
        EXPECT_LE(std::abs(Flashes[I] - Sounds[I]), 0.040)
            << "second " << I << ": flash at " << Flashes[I] << " s, beep at " << Sounds[I] << " s";

    // Decoded whole without an error. The null output's note that two of the
    // sound's times (rounded to the program stream's 90 kHz clock) are equal
    // comes for the one converter's title alike, at the same times: no error
    // of the title.
    const auto DecodeErrors = [](const std::string& File) {
        bool Ok = false;
        std::istringstream In(CommandOutput("ffmpeg -nostdin -v error -i '" + File + "' -f null - 2>&1", Ok));
        std::string Errors, Notes;
        for (std::string Line; std::getline(In, Line);)
            (Line.find("non monotonically increasing dts to muxer in stream") != std::string::npos ? Notes : Errors) +=
                Line.substr(Line.find(']') + 1) + "\n";
        return std::vector<std::string>{Ok ? "" : "ffmpeg failed\n", Errors, Notes};
    };
    const auto WholeDecode = DecodeErrors(Whole), JoinedDecode = DecodeErrors(Joined);
    EXPECT_EQ(JoinedDecode[0] + JoinedDecode[1], "");
    EXPECT_EQ(JoinedDecode[2], WholeDecode[2]);

    // A DVD reader reads the joined title as long as the source: as the one
    // converter's title, which holds a frame of the source's last 40 ms.
    const auto Length = [this](const std::string& Title, const std::string& Name) {
        const std::string Disc = Tmp / Name;
        const std::string Author = "VIDEO_FORMAT=PAL dvdauthor -o '" + Disc + "' -t '" + Title +
                                   "' >/dev/null 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o '" + Disc +
                                   "' -T >/dev/null 2>&1";
        bool Ok = std::system(Author.c_str()) == 0;
        const std::string Listing = Ok ? CommandOutput("lsdvd '" + Disc + "' 2>/dev/null", Ok) : "";
        const size_t At = Listing.find("Length: ");
        return At == std::string::npos ? Author + "\n" + Listing : Listing.substr(At + 8, 12);
    };
    const std::string WholeLength = Length(Whole, "disc0"), JoinedLength = Length(Joined, "disc1");
    EXPECT_EQ(JoinedLength, WholeLength);
    EXPECT_TRUE(JoinedLength == "00:00:12.000" || JoinedLength == "00:00:12.040") << JoinedLength;
    // And as a player's navigation reads it: the source's 12 s, within a frame.
    const double WholeNav = NavigationLength(Tmp / "disc0"), JoinedNav = NavigationLength(Tmp / "disc1");
    EXPECT_NEAR(JoinedNav, WholeNav, 0.001);
    EXPECT_NEAR(JoinedNav, 12.0, 0.041);
}

const TSourceRow Sound[] = {
    // A broadcast's reception drop-outs: 43 ms of sound lost five times,
    // the times of what is left kept. The one line lays the sound by its
    // times, gaps and all.
    {"a TS whose sound lost 40 ms five times", 0, "25", 20, "",
     ",aselect='not(between(t,2.5,2.54)+between(t,6.5,6.54)+between(t,10.5,10.54)+between(t,14.5,14.54)+"
     "between(t,18.5,18.54))'",
     Ts, "ts", 3, true},
    // The converter takes the first of two mono tracks; the second, of a
    // higher bit rate and another sample rate, starts 0.5 s later and
    // beeps on the half seconds.
    {"an MPEG-TS with two sound tracks of other rates and starts", 0, "25", 20, "",
     "[s];[s]asplit[s1][s2];[s2]adelay=500,atrim=start=0.5,aresample=44100[b];[s1]anull",
     Ts + " -map [b] -b:a:0 128k -b:a:1 256k", "ts", 3, true},
};

TEST_P(SourceRows, HoldsTheSourcesFramesAtTheDiscsRateInStepWithItsSound) { CheckSourceRow(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Sound, SourceRows, ::testing::ValuesIn(Sound), RowTestName);

// The streams the packet read holds and every line of a title names are
// those the converter takes of the file by itself: its sound check would
// otherwise hold the sound piece to another track, and a one line could take
// another picture or sound than the pieces.
TEST_F(TitlePieces, ATitleTakesTheStreamsTheConverterTakesByItself) {
    const std::string V = "-f lavfi -i testsrc=s=176x144:r=25:d=2 ", Big = "-f lavfi -i testsrc=s=352x288:r=25:d=2 ";
    const auto Sine = [](const char* Layout, const char* Rate) {
        return std::string("-f lavfi -i \"sine=d=2:r=") + Rate + ",aformat=channel_layouts=" + Layout + "\" ";
    };
    const std::string H264 = "-c:v libx264 -preset ultrafast ";
    const struct {
        const char* Name;
        std::string Inputs, Maps, Options, Extension;
    } Cases[] = {
        {"a mono track before a stereo one", V + Sine("mono", "48000") + Sine("stereo", "48000"),
         "-map 0 -map 1 -map 2", H264 + "-c:a mp2", "ts"},
        {"two mono tracks, the second at a higher bit rate and another sample rate",
         V + Sine("mono", "48000") + Sine("mono", "44100"), "-map 0 -map 1 -map 2",
         H264 + "-c:a mp2 -b:a:0 128k -b:a:1 256k", "ts"},
        {"a stereo track before 5.1 and a stereo one",
         V + Sine("stereo", "48000") + Sine("5.1", "48000") + Sine("stereo", "48000"), "-map 0 -map 1 -map 2 -map 3",
         H264 + "-c:a ac3", "ts"},
        {"the second of two stereo tracks the default", V + Sine("stereo", "48000") + Sine("stereo", "48000"),
         "-map 0 -map 1 -map 2", H264 + "-c:a aac -disposition:a:0 0 -disposition:a:1 default", "mkv"},
        {"a small default picture before a larger one", V + Big + Sine("stereo", "48000"), "-map 0 -map 1 -map 2",
         H264 + "-c:a aac", "mkv"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Clip = Tmp / ("streams." + C.Extension);
        const std::string Make =
            "ffmpeg -nostdin -loglevel error -y " + C.Inputs + C.Maps + " " + C.Options + " '" + Clip + "'";
        ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
        // The converter's own choice, as its mapping tells it.
        bool Ok = false;
        std::istringstream Told(CommandOutput(
            "ffmpeg -nostdin -i '" + Clip + "' -target pal-dvd -t 0.2 -y '" + Tmp / "streams.mpg" + "' 2>&1", Ok));
        ASSERT_TRUE(Ok);
        std::vector<int> Taken;
        for (std::string Line; std::getline(Told, Line);)
            if (int Stream = -1, End = 0;
                std::sscanf(Line.c_str(), "  Stream #0:%d -> #0:%n", &Stream, &End) == 1 && End > 0)
                Taken.push_back(Stream);
        ASSERT_EQ(Taken.size(), 2u);
        media::TStreamTimes Times;
        std::string Unread;
        ASSERT_TRUE(media::ReadStreamTimes(Clip, Times, Unread)) << Unread;
        EXPECT_EQ(Times.VideoStream, Taken[0]);
        EXPECT_EQ(Times.SoundStream, Taken[1]);
        const TTitleClock Clock = TitleClock(Times);
        EXPECT_EQ(StreamMaps(Clock, true, true),
                  "-map 0:" + std::to_string(Taken[0]) + " -map 0:" + std::to_string(Taken[1]) + " ");
    }
}
}  // namespace
