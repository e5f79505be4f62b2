// An interlaced source keeps its fields in pieces as in one line: the title's
// fields are decided once from what its pictures carry (probed and read as
// the run reads them), and every line takes them. Each clip is 40 s of
// fields from 50 moments a second, each field's number drawn as a bar code,
// woven two to a frame in the source's order; its title is made in one line
// and in pieces and read back: the frames' flags, idet, and each frame's two
// fields read apart.
#include "pipeline/field_order.h"
#include "pipeline/source_list.h"
#include "title_pieces_fixture.h"

namespace {
using namespace titlepieces;

// A frame's two fields as their bar codes read: the number each field was
// drawn with; -1 where a field reads as none.
struct TFieldPair {
    int Top = -1, Bottom = -1;
    bool operator==(const TFieldPair&) const = default;
};

// Each frame's fields of File's picture: the bar code across the middle
// fifth, 16 columns of one bit each, read in the top lines and in the bottom
// lines apart, both from one decode.
std::vector<TFieldPair> ReadFields(const std::string& File) {
    const std::string Code = ",crop=iw:ih*0.16:0:ih*0.42,scale=16:1:flags=area,format=gray";
    const std::string BottomFile = File + ".bottom";
    bool Ok = false;
    const std::string Top =
        CommandOutput("ffmpeg -nostdin -v error -i '" + File + "' -filter_complex \"[0:v:0]split[t][b];[t]field=top" +
                          Code + "[top];[b]field=bottom" + Code + "[bottom]\" -map [top] -f rawvideo - -map [bottom] " +
                          "-f rawvideo '" + BottomFile + "'",
                      Ok);
    const std::string Bottom = ReadFileBytes(BottomFile);
    std::remove(BottomFile.c_str());
    if (!Ok) return {};
    std::vector<TFieldPair> Frames;
    for (const bool IsTop : {true, false}) {
        const std::string& Codes = IsTop ? Top : Bottom;
        Frames.resize(Codes.size() / 16);
        for (size_t I = 0; I < Frames.size(); ++I) {
            int Number = 0;
            for (size_t K = 0; K < 16; ++K) {
                const auto Level = static_cast<unsigned char>(Codes[16 * I + K]);
                if (Level > 64 && Level < 192) Number = -1;  // neither black nor white: no code
                if (Number >= 0 && Level >= 192) Number |= 1 << K;
            }
            (IsTop ? Frames[I].Top : Frames[I].Bottom) = Number;
        }
    }
    return Frames;
}

// How the decoder flags each frame of a title: "tff", "bff" or "progressive".
std::vector<std::string> FrameFlags(const std::string& File) {
    bool Ok = false;
    std::istringstream Out(
        CommandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                      "frame=interlaced_frame,top_field_first -of csv=p=0 '" +
                          File + "'",
                      Ok));
    std::vector<std::string> Flags;
    for (std::string Line; std::getline(Out, Line);)
        if (Line.size() >= 3 && Line[1] == ',')
            Flags.push_back(Line[0] == '0' ? "progressive" : Line[2] == '1' ? "tff" : "bff");
    return Ok ? Flags : std::vector<std::string>{};
}

struct TFieldsRow {
    const char* Name;
    const char* File;
    int Width, Height;    // of the fields drawn
    const char* Frame;    // the clip's frame they are scaled to by whole pixels; "": as drawn
    const char* Scan;     // the source's field order: "tff", "bff"
    std::string Options;  // the clip's codecs and container
};

void PrintTo(const TFieldsRow& Row, std::ostream* Out) { *Out << Row.Name; }

class FieldsRows : public TitlePieces, public ::testing::WithParamInterface<TFieldsRow> {
protected:
    // Clip as title Number as Convert makes it, its fields decided as the run
    // decides them: its pictures read after its probe, and every line of the
    // title given what they carry.
    std::string ConvertAsTheRunDecidesFields(const std::string& Clip, int Number, int Count) {
        TConvertJob Job;
        if (std::string Unread = CutAsTheRunDoes(Job, Clip, Number, Count); !Unread.empty()) return Unread;
        TFileItem Item;
        ProbeMediaFile(Clip, Item);
        if (FieldsToBeRead(Item)) DetectFieldOrder(Clip, Item);
        Job.Fields = SourceFieldOrder(Item);
        Job.SourceAspect = SourceDisplayAspect(Item);
        WriteConvertBatch(Job);
        Off.clear();
        Cut = Job.Pieces.size();
        for (const auto& Piece : Job.Pieces) {
            const std::string Batch = PieceBatchFile(Number, *Piece);
            if (std::string Failed = RunBatch(Batch); !Failed.empty()) return Failed;
            ReadLog(Job, Batch, Piece.get());
            if (PieceIsOff(Job, *Piece)) Off += OffPiece(Job, *Piece);
        }
        const std::string Failed = RunBatch(ConvertBatchFile(Number, TBatchPart::Title));
        DeleteConvertFiles(Job);
        return Failed;
    }
};

TEST_P(FieldsRows, PiecesAndTheOneLineKeepTheSourcesFields) {
    const TFieldsRow& R = GetParam();
    const std::string Clip = Tmp / R.File;
    // 40 s of 50 moments a second: field N with its number in 16 columns
    // across the middle fifth, and a bar that moves a 90th of the width from
    // one field to the next (so that idet sees them apart); woven two to a
    // frame, the earlier in the source's first field; a tone. Every line of
    // the code's rows (0.4 to 0.6 of the height, less one) is alike, as is
    // every line of the bar's rows above and below them: one line of each is
    // drawn and repeated, the very pixels of the field drawn line by line at
    // a hundredth of the cost.
    const int CodeFrom = (2 * R.Height + 4) / 5, CodeTo = (3 * R.Height - 5) / 5;
    const auto Lines = [](int Line, int Count) {
        return "crop=iw:1:0:" + std::to_string(Line) + ",scale=iw:" + std::to_string(Count) + ":flags=neighbor";
    };
    const std::string Picture =
        "color=black:s=" + std::to_string(R.Width) +
        "x2:r=50:d=40,format=yuv444p,geq=lum='if(Y\\,if(mod(floor(N/pow(2\\,floor(X*16/W)))\\,2)\\,235\\,16)"
        "\\,if(lt(abs(X-mod(N*W/90\\,W))\\,W/60)\\,235\\,16))':cb=128:cr=128,split=3[above][code][below];[above]" +
        Lines(0, CodeFrom) + "[a];[code]" + Lines(1, CodeTo - CodeFrom + 1) + "[c];[below]" +
        Lines(0, R.Height - CodeTo - 1) + "[b];[a][c][b]vstack=3,format=yuv420p,setsar=1" +
        (*R.Frame ? std::string(",scale=") + R.Frame + ":flags=neighbor" : std::string()) +
        ",setdar=4/3,interlace=scan=" + R.Scan + ":lowpass=0";
    const std::string Make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"" + Picture +
                             "\" -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=40 -ac 2 " + R.Options +
                             " -shortest '" + Clip + "'";
    ASSERT_EQ(std::system(Make.c_str()), 0) << Make;
    const std::vector<TFieldPair> Source = ReadFields(Clip);
    ASSERT_EQ(Source.size(), 1000u);
    const bool TopFirst = std::string(R.Scan) == "tff";
    for (const size_t I : {size_t{0}, size_t{999}})
        ASSERT_EQ(TopFirst ? Source[I].Top : Source[I].Bottom, static_cast<int>(2 * I)) << "source frame " << I;

    ASSERT_EQ(ConvertAsTheRunDecidesFields(Clip, 0, 1), "");  // the one line
    ASSERT_EQ(ConvertAsTheRunDecidesFields(Clip, 1, 2), "");
    EXPECT_EQ(Cut, 3u) << "two pieces and the sound";
    EXPECT_EQ(Off, "");

    std::vector<TFieldPair> Read[2];
    std::vector<std::string> Flags[2];
    for (const int Title : {0, 1}) {
        const std::string File = Tmp / (std::to_string(Title) + ".mpg");
        SCOPED_TRACE(Title == 0 ? "the one line" : "the pieces");
        // idet over 200 frames reads fields in the source's order.
        bool Ok = false;
        const std::string Idet = CommandOutput(
            "ffmpeg -nostdin -hide_banner -i '" + File + "' -an -frames:v 200 -vf idet -f null - 2>&1", Ok);
        TFieldCounts Counts;
        ASSERT_TRUE(ReadFieldCounts(Idet, Counts, /*Idet=*/true)) << Idet;
        EXPECT_GE((TopFirst ? Counts.Tff : Counts.Bff) * 10, 200 * 9)
            << "idet: TFF " << Counts.Tff << ", BFF " << Counts.Bff << ", progressive " << Counts.Progressive;
        // Every frame the source's, flagged in its order: the field the flag
        // shows first is the earlier.
        Flags[Title] = FrameFlags(File);
        Read[Title] = ReadFields(File);
        ASSERT_EQ(Read[Title].size(), Source.size());
        ASSERT_EQ(Flags[Title].size(), Source.size());
        int Wrong = 0;
        for (size_t I = 0; I < Source.size(); ++I) {
            const TFieldPair& F = Read[Title][I];
            const bool FlaggedTop = Flags[Title][I] == "tff";
            const int First = FlaggedTop ? F.Top : F.Bottom, Second = FlaggedTop ? F.Bottom : F.Top;
            if ((Flags[Title][I] != R.Scan || F != Source[I] || Second != First + 1) && Wrong++ < 3)
                ADD_FAILURE() << "frame " << I << " flagged " << Flags[Title][I] << ": top field " << F.Top
                              << ", bottom " << F.Bottom << "; the source's top " << Source[I].Top << ", bottom "
                              << Source[I].Bottom;
        }
    }
    // The pieces make the one line's fields, flagged alike.
    EXPECT_TRUE(Read[0] == Read[1]) << "the fields differ";
    EXPECT_TRUE(Flags[0] == Flags[1]) << "the flags differ";
}

const TFieldsRow Rows[] = {
    // MiniDV, bottom field first, with PCM sound: drawn at half its size.
    {"DvAviBottomFirst", "dv.avi", 360, 288, "720:576", "bff", "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le"},
    // Coded bottom field first; its stream reads as top first.
    {"H264Mp4BottomFirst", "bff.mp4", 384, 288, "", "bff",
     "-c:v libx264 -preset veryfast -flags +ildct+ilme -top 0 -g 25 -b:v 2M -c:a aac"},
    {"Mpeg2TsBottomFirst", "bff.ts", 384, 288, "", "bff",
     "-c:v mpeg2video -flags +ilme+ildct -top 0 -b:v 3M -g 12 -bf 2 -c:a ac3 -b:a 192k -f mpegts"},
    {"Mpeg2TsTopFirst", "tff.ts", 384, 288, "", "tff",
     "-c:v mpeg2video -flags +ilme+ildct -top 1 -b:v 3M -g 12 -bf 2 -c:a ac3 -b:a 192k -f mpegts"},
};

INSTANTIATE_TEST_SUITE_P(Sources, FieldsRows, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<TFieldsRow>& I) { return std::string(I.param.Name); });

}  // namespace
