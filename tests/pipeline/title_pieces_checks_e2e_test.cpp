// The checks of a piece: what a piece on another clock, a piece a picture
// late among pictures sharing places, a piece a disc frame off in a source
// slower than the disc and a join that runs the video buffer dry look like,
// and that each is found; and a one line that runs the buffer dry keeps its
// title and says so.
#include "title_pieces_fixture.h"

namespace {
using namespace titlepieces;

// Line as the middle piece's (the one cut at both ends) would be made from the
// disc frames By after its own: its cut and the start its frames are counted
// from moved together, as a clock or a cut off by whole frames moves them;
// another line as it is.
std::string MiddlePieceMoved(std::string Line, int By) {
    long long From = 0, To = 0;
    const size_t At = Line.find("trim=start_pts=");
    if (At == std::string::npos ||
        std::sscanf(Line.c_str() + At, "trim=start_pts=%lld:end_pts=%lld", &From, &To) != 2 || From == 0)
        return Line;
    const std::string Counted = ",setpts=PTS-" + std::to_string(From) + ",";
    const size_t End = Line.find(Counted, At);
    if (End == std::string::npos) return Line;
    return Line.replace(At, End + Counted.size() - 1 - At,
                        "trim=start_pts=" + std::to_string(From + By) + ":end_pts=" + std::to_string(To + By) +
                            ",setpts=PTS-" + std::to_string(From + By));
}

// What counting a piece's pictures cannot see: a transport stream read by
// lines that leave its zero to the converter (told to take the file's start
// off, it takes the earliest start of the streams a line keeps) gives pieces
// of the right count, of pictures 0.8 s late where the sound starts first,
// and a sound timed from its own start where it starts last. Each such piece
// is off by the first picture it decoded and its told frames' pictures, or
// by its sound's start.
TEST_F(TitlePieces, APieceOnAnotherClockIsOffThoughItsCountIsRight) {
    const auto OwnZero = [](std::string Line) {
        const size_t At = Line.find("-itsoffset ");
        const size_t End = At == std::string::npos ? At : Line.find(' ', At + 11);
        return End == std::string::npos ? Line : Line.replace(At, End + 1 - At, "-start_at_zero ");
    };
    const struct {
        const char* Name;
        const char* Picture;  // the clip's picture and sound as they start
        const char* Sound;
    } Cases[] = {
        {"the sound first", ",trim=start=0.8", ""},
        {"the sound last", "", ",atrim=start=0.5"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Clip = Tmp / "clock.ts";
        // Each frame is one shade: drawn 2 x 2 and stretched, the very pixels.
        const std::string Make =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=black:s=2x2:r=25:d=12 -f lavfi -i "
            "\"aevalsrc='if(lt(mod(t,1),0.02),0.8*sin(2*PI*1000*t),0)':s=48000:d=12\" -filter_complex "
            "\"[0:v]geq=lum='if(mod(N,25),16,235)':cb=128:cr=128,scale=176:132:flags=neighbor,setsar=1" +
            std::string(C.Picture) + "[v];[1:a]anull" + C.Sound +
            "[a]\" -map [v] -map [a] -pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 50 -c:a mp2 "
            "-fps_mode passthrough -f mpegts '" +
            Clip + "'";
        ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
        // On the title's clock every piece is what it was to make.
        ASSERT_EQ(Convert(Clip, 0, 3), "");
        EXPECT_EQ(Off, "");
        ASSERT_EQ(Convert(Clip, 1, 3, OwnZero), "");
        std::istringstream Lines(Off);
        std::vector<std::string> Offs;
        for (std::string Line; std::getline(Lines, Line);) Offs.push_back(Line);
        if (C.Picture[0]) {
            // Pieces 0 and 1 hold their counts, of other pictures: each picture
            // decoded 0.8 s (within a frame) before its time on the title's clock.
            ASSERT_GE(Offs.size(), 2u) << Off;
            for (size_t I = 0; I < 2; ++I) {
                int Made = -1, Planned = -2;
                long long Decoded = 0, Landed = 0;
                ASSERT_EQ(std::sscanf(Offs[I].c_str(), "%*d: %d frames of %d, first decoded at %lld of %lld", &Made,
                                      &Planned, &Decoded, &Landed),
                          4)
                    << Offs[I];
                EXPECT_EQ(Made, Planned) << Offs[I];
                EXPECT_NEAR(static_cast<double>(Landed - Decoded), 72000, 3600) << Offs[I];  // 90 kHz ticks
            }
        } else {
            ASSERT_EQ(Offs.size(), 1u) << Off;
            EXPECT_EQ(Offs[0].rfind("sound: from ", 0), 0u) << Off;
        }
        std::remove((Tmp / "0.mpg").c_str());
        std::remove((Tmp / "1.mpg").c_str());
    }
}

// A low-rate WMV holds its pictures three to five a packet, each sharing its
// place with its neighbours. A middle piece a picture late (its cut a frame
// early at both ends) holds as many frames, most of the same places; the
// frames that tell it apart show other pictures.
TEST_F(TitlePieces, APieceAPictureLateAmongPicturesSharingPlacesIsOff) {
    const std::string Clip = Tmp / "shared.wmv";
    // Each line is one shade across: drawn two pixels wide and stretched, the very pixels.
    const std::string Make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=black:s=2x132:r=25:d=12 -f lavfi -i "
        "\"aevalsrc='if(lt(mod(t,1),0.02),0.8*sin(2*PI*1000*t),0)':s=48000:d=12\" -filter_complex "
        "\"[0:v]geq=lum='if(lt(floor(Y/12),10),if(mod(floor(N/pow(2,floor(Y/12))),2),235,16),235)':cb=128:cr=128,"
        "scale=176:132:flags=neighbor,setsar=1[v]\" "
        "-map [v] -map 1:a -pix_fmt yuv420p -c:v wmv2 -b:v 200k -g 50 -c:a mp3 '" +
        Clip + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
    ASSERT_EQ(Convert(Clip, 0, 3), "");
    ASSERT_EQ(Cut, 4u);
    EXPECT_EQ(Off, "");
    // The middle piece made from the frames before its own.
    ASSERT_EQ(Convert(Clip, 1, 3, [](std::string Line) { return MiddlePieceMoved(std::move(Line), -1); }), "");
    EXPECT_EQ(Off.rfind("1: 100 frames of 100, ", 0), 0u) << Off;
    EXPECT_EQ(Off.find('\n'), Off.size() - 1) << Off;
}

// Full-range noise: the encoder reaches its quantiser's ceiling and its
// pictures still do not fit the video buffer. The one line has nothing to
// fall back on: its title is whole and plays, and what its encoder said is
// what the user is told, not a failure: how many of its pictures were too big
// (the multiplexer's lines count its packs, many to a picture).
TEST_F(TitlePieces, AOneLineWhoseEncoderRunsTheBufferDryKeepsItsTitleAndSaysSo) {
    const std::string Clip = Tmp / "noise.mp4";
    const std::string Make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"nullsrc=s=720x576:r=25:d=1,geq=lum='random(1)*255':"
        "cb='random(2)*255':cr='random(3)*255',format=yuv420p\" -c:v libx264 -preset ultrafast -crf 20 '" +
        Clip + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
    TConvertJob Job;
    ASSERT_EQ(CutAsTheRunDoes(Job, Clip, 0, 1), "");
    ASSERT_TRUE(Job.Pieces.empty());
    WriteConvertBatch(Job);
    const std::string Batch = ConvertBatchFile(0, TBatchPart::Title);
    ASSERT_EQ(RunBatch(Batch), "");
    ReadLog(Job, Batch, nullptr);
    EXPECT_FALSE(Job.Failed);
    EXPECT_GT(Job.TitleUnderflows, 0);
    EXPECT_LE(Job.TitleUnderflows, 25);
    EXPECT_EQ(TitleBufferNote(Job).rfind("The title of \"" + Clip + "\" is kept", 0), 0u) << TitleBufferNote(Job);
    EXPECT_EQ(Brightness(Tmp / "0.mpg").size(), 25u) << "the title whole";
}

// A clip that turns to heavy noise 0.12 s before a cut. Each piece's encoder
// keeps its own model of the DVD's video buffer; where a piece assumed the
// buffer its encoder starts a title with, its first pictures took what the
// hard frames before the cut had left no room for. The joined stream must keep
// the buffer, its GOP time codes run on across the cuts, and a join that does
// not keep it is found by the multiplexer and is the title's failure.
TEST_F(TitlePieces, AHardSceneJustBeforeACutKeepsTheVideoBufferAtTheJoin) {
    const std::string Clip = Tmp / "noise.mp4";
    const std::string Make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"testsrc2=s=320x240:r=25:d=12,"
        "noise=alls=60:allf=t+u:enable='gte(t,3.88)'\" -f lavfi -i sine=d=12 -c:v libx264 -preset ultrafast -qp 12 "
        "-g 50 -pix_fmt yuv420p -c:a aac -shortest '" +
        Clip + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;

    // Converts the clip in three pieces (cut at 4 s and 8 s) as title Number,
    // each piece's line changed by Edit, and reads every batch's output as the
    // run reads it; then the buffer over the pieces' pictures one after another.
    const auto Convert = [this, &Clip](TConvertJob& Job, int Number,
                                       const std::function<std::string(std::string)>& Edit,
                                       TVideoBufferReport& Buffer) {
        if (std::string Unread = CutAsTheRunDoes(Job, Clip, Number, 3); !Unread.empty()) return Unread;
        if (Job.Pieces.size() != 4) return std::string("not cut in three pieces");
        WriteConvertBatch(Job);
        std::vector<std::string> Pictures;
        for (const auto& Piece : Job.Pieces) {
            const std::string Batch = PieceBatchFile(Number, *Piece);
            const std::string Line = Edit(ReadFileBytes(Batch));
            std::ofstream(Batch, std::ios::binary) << Line;
            const std::string Failed = RunBatch(Batch);
            if (!Failed.empty()) return Failed;
            ReadLog(Job, Batch, Piece.get());
            Piece->Run.Ended = Piece->Run.EndKnown = true;
            if (Piece->Index != TConvertPiece::Sound) Pictures.push_back(PieceOutputFile(Number, *Piece));
        }
        const std::string Join = ConvertBatchFile(Number, TBatchPart::Title);
        const std::string Failed = RunBatch(Join);
        ReadLog(Job, Join, nullptr);
        Job.Run.Ended = Job.Run.EndKnown = true;
        Buffer = ModelVideoBuffer(Pictures);
        return Failed;
    };

    TConvertJob Job;
    TVideoBufferReport Buffer;
    const auto AsWritten = [](std::string Line) { return Line; };
    ASSERT_EQ(Convert(Job, 1, AsWritten, Buffer), "");
    EXPECT_EQ(Buffer.Error, "");
    EXPECT_EQ(Buffer.Pictures, 300);
    EXPECT_EQ(Buffer.BufferBits, 1835008);
    EXPECT_EQ(Buffer.Underflows, 0) << "picture " << Buffer.First.Picture << " at " << Buffer.First.Seconds << " s, "
                                    << Buffer.First.Bits << " bits short";
    EXPECT_EQ(JoinFailure(Job), "");

    // Every GOP's time code (its header's hours, minutes, seconds, pictures)
    // is its first frame's place in the title, across the joins too.
    std::string Joined;
    for (int Index = 0; Index < 3; ++Index) Joined += ReadFileBytes(Tmp / ("1-" + std::to_string(Index) + ".m2v"));
    int Frame = 0;
    std::vector<int> Coded;
    for (size_t At = Joined.find(std::string("\0\0\1", 3)); At != std::string::npos && At + 8 <= Joined.size();
         At = Joined.find(std::string("\0\0\1", 3), At + 3)) {
        const auto Byte = [&](size_t I) { return static_cast<uint32_t>(static_cast<uint8_t>(Joined[At + I])); };
        if (Byte(3) == 0x00) ++Frame;
        if (Byte(3) != 0xB8) continue;
        const uint32_t Code = Byte(4) << 17 | Byte(5) << 9 | Byte(6) << 1 | Byte(7) >> 7;
        const int Time =
            static_cast<int>(((Code >> 19 & 31) * 3600 + (Code >> 13 & 63) * 60 + (Code >> 6 & 63)) * 25 + (Code & 63));
        EXPECT_EQ(Time, Frame) << "the GOP of frame " << Frame;
        Coded.push_back(Frame);
    }
    EXPECT_EQ(Frame, 300);
    for (const int Cut : {100, 200}) EXPECT_NE(std::find(Coded.begin(), Coded.end(), Cut), Coded.end()) << Cut;

    // The later pieces assuming the buffer their encoder starts a title with.
    const std::string Assumed = " -rc_init_occupancy 360000 -rc_max_vbv_use 1 ";
    const auto Fresh = [&Assumed](std::string Line) {
        const size_t At = Line.find(Assumed);
        return At == std::string::npos ? Line : Line.replace(At, Assumed.size(), " ");
    };
    ASSERT_NE(ReadFileBytes(Tmp / "~convert-1-1.bat").find(Assumed), std::string::npos);
    TConvertJob Short;
    ASSERT_EQ(Convert(Short, 2, Fresh, Buffer), "");
    EXPECT_GT(Buffer.Underflows, 0);
    EXPECT_EQ(Buffer.First.Picture, 100);
    const std::string Cause = JoinFailure(Short);
    EXPECT_EQ(Cause.rfind("the join underflows the video buffer", 0), 0u) << Cause;
    EXPECT_EQ(ConversionFailure(Short), Cause);
}

// A 12 fps source on a PAL disc shows its pictures over two disc frames, one
// in twelve over three, so a middle piece a disc frame late or early shows
// the same pictures at most of its frames: at both its ends where they fall
// on a picture's later frames (8 s: cut at frames 66 and 133, each a
// picture's second) or on its earlier ones (7 s: 58 and 116, each a
// picture's first). The frames that tell it apart show other pictures.
TEST_F(TitlePieces, APieceADiscFrameOffInASourceSlowerThanTheDiscIsOff) {
    const struct {
        const char* Name;
        int Seconds;
        int Shift;  // disc frames its pictures are taken from after their own
        int Frames;
    } Cases[] = {
        {"a disc frame late", 8, -1, 67},
        {"a disc frame early", 7, 1, 58},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Clip = Tmp / "slow.mp4";
        const std::string Make = MakeSource("12", C.Seconds, "", "", Mp4, Clip);
        ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
        ASSERT_EQ(Convert(Clip, 0, 3), "");
        ASSERT_EQ(Cut, 4u);
        EXPECT_EQ(Off, "");
        // The middle piece made from other frames.
        ASSERT_EQ(Convert(Clip, 1, 3, [&C](std::string Line) { return MiddlePieceMoved(std::move(Line), C.Shift); }),
                  "");
        const std::string Count = std::to_string(C.Frames);
        EXPECT_EQ(Off.rfind("1: " + Count + " frames of " + Count + ", ", 0), 0u) << Off;
        EXPECT_EQ(Off.find('\n'), Off.size() - 1) << Off;
        std::remove((Tmp / "0.mpg").c_str());
        std::remove((Tmp / "1.mpg").c_str());
    }
}
}  // namespace
