// The DVD-Video image writer, checked with independent readers: isoinfo for the
// ISO 9660 side, udfinfo for the UDF side, and the layout rules of DVD-Video.
#include "platform/burnlib/dvdvideo_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "burnlib_test_util.h"
#include "platform/burnlib/burnlib.h"
#include "platform/rtl/sysutils.h"

using namespace burntest;
using burnlib::TDiscTime;
using burnlib::TDvdVideoImage;

namespace {

// One file of the test folder: the name it gets in VIDEO_TS, as given, and its length in bytes.
struct TFolderFile {
    const char* Name;
    size_t Size;
};

// A VIDEO_TS folder of pattern files (not playable: the layout is what counts here).
// Names are given in a scrambled order and partly in lower case, as a folder may hold them.
const TFolderFile kFolder[] = {
    {"VTS_01_0.BUP", 12288}, {"VIDEO_TS.IFO", 12288}, {"VTS_01_1.VOB", 2048 * 37 + 1000},
    {"vts_02_1.vob", 5000},  {"VIDEO_TS.BUP", 12288}, {"VTS_01_0.IFO", 20480},
    {"VTS_02_0.IFO", 6144},  {"VTS_02_0.BUP", 6144},  {"VIDEO_TS.VOB", 4096},
    {"VTS_01_2.VOB", 1},     {"notes.txt", 10},       {"VTS_01_0.VOB", 0},
};

// The order the files must have on the disc.
const char* const kDiscOrder[] = {"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP", "VTS_01_0.IFO",
                                  "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_01_2.VOB", "VTS_01_0.BUP",
                                  "VTS_02_0.IFO", "VTS_02_1.VOB", "VTS_02_0.BUP"};

// Each test gets its own temporary folder holding a VIDEO_TS folder built from kFolder, plus the
// contents of every file and one fixed recording time.
class DvdVideoImageTest : public ::testing::Test {
protected:
    // Both readers the checks run must be present; the second argument names the package that
    // provides each.
    void SetUp() override {
        REQUIRE_PROGRAM("isoinfo", "genisoimage");
        REQUIRE_PROGRAM("udfinfo", "udftools");
        videoTs = dir.Path() + "/VIDEO_TS";
        ASSERT_EQ(mkdir(videoTs.c_str(), 0755), 0);
        // The seed goes up by one per file, so no two pattern files share their bytes, and a file
        // read back in the wrong place fails the comparison.
        uint32_t seed = 1;
        for (const auto& f : kFolder) {
            auto data = Pattern(f.Size, seed++);
            WriteFile(videoTs + "/" + f.Name, data);
            // Keyed by the name as written, lower case included; tests that look a file up on the
            // disc turn the key into upper case first.
            contents[f.Name] = data;
        }
        // One fixed time for every image the fixture makes.
        time.Year = 2024, time.Month = 2, time.Day = 29, time.Hour = 13, time.Minute = 5, time.Second = 9;
        time.Millisecond = 250;
    }

    // Every call writes to the same out.iso, so a later call replaces the image of an earlier one,
    // as the label cases in the loop below rely on.
    std::string MakeImage(const std::string& label) {
        TDvdVideoImage image(videoTs, label, time);
        std::string iso = dir.Path() + "/out.iso";
        image.WriteToFile(iso);
        return iso;
    }

    TempDir dir;
    std::string videoTs;
    std::map<std::string, std::vector<uint8_t>> contents;
    TDiscTime time;
};

// Besides the file contents, this test checks the ISO side's volume id, its block size, and that
// the volume size times 2048 equals the image file's length.
TEST_F(DvdVideoImageTest, IsoSideCarriesLabelAndEveryFileByteForByte) {
    std::string iso = MakeImage("Holiday 2024");
    int rc;
    std::string d = RunTool("isoinfo -d -i " + Quote(iso), rc);
    ASSERT_EQ(rc, 0) << d;
    // Letters are upper-cased and the space becomes an underscore: "Holiday 2024" must read as
    // HOLIDAY_2024.
    EXPECT_NE(d.find("Volume id: HOLIDAY_2024"), std::string::npos) << d;
    EXPECT_NE(d.find("Logical block size is: 2048"), std::string::npos) << d;
    // The volume size covers the whole file.
    EXPECT_EQ(NumberAfter(d, "Volume size is: ") * 2048, int64_t(ReadFile(iso).size())) << d;

    for (const auto& [name, data] : contents) {
        // notes.txt is not a DVD-Video name, so the image leaves it out and there is nothing to
        // extract.
        if (name == "notes.txt") continue;
        // Names go onto the disc in upper case, so "vts_02_1.vob" is extracted as VTS_02_1.VOB.
        const std::string upper = UpperCase(name);
        std::string out = dir.Path() + "/x_" + upper;
        // The ";1" is the ISO 9660 version suffix that isoinfo needs in the path; the file's bytes
        // go to a file of their own.
        RunTool("isoinfo -i " + Quote(iso) + " -x " + Quote("/VIDEO_TS/" + upper + ";1") + " > " + Quote(out), rc);
        ASSERT_EQ(rc, 0) << upper;
        EXPECT_EQ(ReadFile(out), data) << upper;
    }
}

// The image is not written before the checks on Files(); its placement is already fixed when it is
// built.
TEST_F(DvdVideoImageTest, FilesAreContiguousInDvdOrderAndForeignNamesAreLeftOut) {
    TDvdVideoImage image(videoTs, "ORDER", time);
    // There are 11 files: the 12 of kFolder less notes.txt.
    ASSERT_EQ(image.Files().size(), std::size(kDiscOrder));
    uint32_t next = 0;
    for (size_t i = 0; i < image.Files().size(); ++i) {
        const auto& f = image.Files()[i];
        EXPECT_EQ(f.Name, kDiscOrder[i]);
        // An empty file such as VTS_01_0.VOB has no sector to check and does not move the running
        // end.
        if (f.Size == 0) continue;
        EXPECT_GE(f.Sector, next) << f.Name;
        // next is 0 only before the first file with data, so contiguity is checked from the second
        // such file on.
        if (next) {
            EXPECT_EQ(f.Sector, next) << f.Name << " does not follow its predecessor";
        }
        // The end in whole sectors: VTS_01_1.VOB has 2048 * 37 + 1000 = 76776 bytes, and (76776 +
        // 2047) / 2048 = 38 sectors; a file of 1 byte still takes one sector.
        next = f.Sector + uint32_t((f.Size + 2047) / 2048);
    }
    EXPECT_EQ(image.IgnoredNames(), std::vector<std::string>{"notes.txt"});

    // The ISO listing agrees on the extents: VIDEO_TS.IFO is the first data on the disc.
    std::string iso = dir.Path() + "/o.iso";
    // Written from the same image object, so its listing must match the sectors that were checked
    // above.
    image.WriteToFile(iso);
    int rc;
    std::string l = RunTool("isoinfo -l -i " + Quote(iso), rc);
    ASSERT_EQ(rc, 0) << l;
    // Names missing from the listing read as 0 through operator[], which fails the comparison for
    // any file that has data.
    std::map<std::string, uint32_t> extent = IsoExtents(l);
    for (const auto& f : image.Files())
        if (f.Size) {
            EXPECT_EQ(extent[f.Name], f.Sector) << f.Name << "\n" << l;
        }
}

// udfinfo reports key=value lines; this test needs the label as given, UDF revision 1.02 and
// 2048-byte blocks.
TEST_F(DvdVideoImageTest, UdfSideIsReadableAsUdf102WithTheLabel) {
    std::string iso = MakeImage("Holiday 2024");
    int rc;
    std::string u = RunTool("udfinfo " + Quote(iso), rc);
    ASSERT_EQ(rc, 0) << u;
    EXPECT_NE(u.find("label=Holiday 2024"), std::string::npos) << u;
    EXPECT_NE(u.find("udfrev=1.02"), std::string::npos) << u;
    EXPECT_NE(u.find("blocksize=2048"), std::string::npos) << u;
}

// Each case gives the label, the ISO volume id it must become and the UDF volume id it must keep.
TEST_F(DvdVideoImageTest, LabelsBecomeIsoIdentifiersAndStayWholeInUdf) {
    struct Case {
        std::string label, iso, udf;
    };
    // Non-ASCII characters and spaces become underscores on the ISO side, which is also cut to 32
    // characters; UDF keeps the label whole, and an empty label gives DVD_VIDEO on both sides.
    const Case cases[] = {
        {"Holiday 2024", "HOLIDAY_2024", "Holiday 2024"},
        {"\xE6\x9D\xB1\xE4\xBA\xAC Trip", "___TRIP", "\xE6\x9D\xB1\xE4\xBA\xAC Trip"},  // 16-bit UDF names
        {"Caf\xC3\xA9", "CAF_", "Caf\xC3\xA9"},
        {"A very long disc label that does not fit", "A_VERY_LONG_DISC_LABEL_THAT_DOES",
         "A very long disc label that does not fit"},
        {"", "DVD_VIDEO", "DVD_VIDEO"},
    };
    for (const Case& c : cases) {
        std::string iso = MakeImage(c.label);
        int rc;
        std::string d = RunTool("isoinfo -d -i " + Quote(iso), rc);
        // The trailing "\n" makes the match exact, so an identifier with extra characters after
        // the expected ones fails.
        EXPECT_NE(d.find("Volume id: " + c.iso + "\n"), std::string::npos) << c.label << "\n" << d;
        std::string u = RunTool("udfinfo " + Quote(iso), rc);
        // lvid is udfinfo's logical volume identifier, which must hold the whole label, non-ASCII
        // text included.
        EXPECT_NE(u.find("lvid=" + c.udf + "\n"), std::string::npos) << c.label << "\n" << u;
    }
}

// The bytes are read through the test's own UDF reader, so this side is checked apart from the ISO
// directory.
TEST_F(DvdVideoImageTest, UdfSideGivesEveryFileByteForByte) {
    std::string iso = MakeImage("udf");
    auto files = ReadUdfFolder(iso, "VIDEO_TS");
    // notes.txt is left out of the UDF directory as well, so the count equals that of kDiscOrder.
    EXPECT_EQ(files.size(), std::size(kDiscOrder));
    for (const auto& [name, data] : contents) {
        if (name == "notes.txt") continue;
        const std::string upper = UpperCase(name);
        EXPECT_EQ(files[upper], data) << upper;
    }
    // An AUDIO_TS folder read through the UDF side yields no files.
    EXPECT_TRUE(ReadUdfFolder(iso, "AUDIO_TS").empty());
}

// Files go where their IFO files say (players seek by those sector numbers);
// positions that cannot be right are not followed.
TEST(DvdVideoPlacementTest, FollowsTheIfoSectorNumbers) {
    // This test needs no fixture: it builds its own VIDEO_TS folder with two IFO headers that
    // carry sector numbers.
    TempDir dir;
    const std::string v = dir.Path() + "/VIDEO_TS";
    ASSERT_EQ(mkdir(v.c_str(), 0755), 0);
    // The IFO numbers are big-endian: the most significant byte goes first.
    auto put32 = [](std::vector<uint8_t>& b, size_t o, uint32_t x) {
        for (int i = 0; i < 4; ++i) b[o + i] = uint8_t(x >> (24 - 8 * i));
    };
    // Two sectors: the header in sector 0 and the title search table in sector 1, at byte 2048.
    std::vector<uint8_t> vmg(4096, 0);
    std::memcpy(vmg.data(), "DVDVIDEO-VMG", 12);
    put32(vmg, 0x0C, 20);  // last sector of the video manager
    put32(vmg, 0xC4, 1);   // title search table in sector 1
    // Entries of the table are 12 bytes long and start 8 bytes in: the first at 2048 + 8 and the
    // second at 2048 + 20, each with its title set number at +6 and its start sector at +8.
    vmg[2048 + 1] = 2;     // two titles
    vmg[2048 + 8 + 6] = 1;
    put32(vmg, 2048 + 8 + 8, 24);  // title set 1 starts 24 sectors after VIDEO_TS.IFO
    vmg[2048 + 20 + 6] = 2;
    // Title set 2's start is far beyond its files, so the expected layout shows it placed end to
    // end after title set 1 instead.
    put32(vmg, 2048 + 20 + 8, 9999999);  // not believable
    std::vector<uint8_t> vts(4096, 0);
    std::memcpy(vts.data(), "DVDVIDEO-VTS", 12);
    put32(vts, 0x0C, 40);  // last sector of the title set
    put32(vts, 0xC4, 5);   // title VOBs 5 sectors after the IFO
    // VTS_02_0.IFO is pattern bytes without a header, so title set 2 has no offsets to follow;
    // VIDEO_TS.VOB and VTS_01_0.VOB are absent.
    const std::pair<const char*, std::vector<uint8_t>> files[] = {{"VIDEO_TS.IFO", vmg},
                                                                  {"VIDEO_TS.BUP", vmg},
                                                                  {"VTS_01_0.IFO", vts},
                                                                  {"VTS_01_1.VOB", Pattern(20480, 1)},
                                                                  {"VTS_01_2.VOB", Pattern(5000, 2)},
                                                                  {"VTS_01_0.BUP", vts},
                                                                  {"VTS_02_0.IFO", Pattern(4096, 3)},
                                                                  {"VTS_02_1.VOB", Pattern(100, 4)}};
    for (auto& [name, data] : files) WriteFile(v + "/" + name, data);

    TDiscTime t;
    TDvdVideoImage image(v, "PLACED", t);
    std::map<std::string, uint32_t> at;
    // Offsets are counted from VIDEO_TS.IFO, so the test does not depend on where the image starts
    // its data.
    for (auto& f : image.Files()) at[f.Name] = f.Sector - image.Files()[0].Sector;
    // Traced: VIDEO_TS.IFO takes sectors 0 to 1. Its header's last sector 20 puts the 2-sector BUP
    // at 19. Title set 1 is at 24 and its VOBs at 24 + 5 = 29; 20480 bytes make 10 sectors, so
    // VTS_01_2.VOB is at 39. Its last sector 24 + 40 = 64 puts the BUP at 63. Title set 2 follows
    // at 65, and its 2-sector IFO puts the VOB at 67.
    const std::pair<const char*, uint32_t> expected[] = {
        {"VIDEO_TS.IFO", 0},  {"VIDEO_TS.BUP", 19}, {"VTS_01_0.IFO", 24}, {"VTS_01_1.VOB", 29},
        {"VTS_01_2.VOB", 39}, {"VTS_01_0.BUP", 63}, {"VTS_02_0.IFO", 65}, {"VTS_02_1.VOB", 67}};
    for (auto& [name, sector] : expected) EXPECT_EQ(at[name], sector) << name;

    // The gaps are zeros and every file still reads back whole.
    std::string iso = dir.Path() + "/p.iso";
    image.WriteToFile(iso);
    auto bytes = ReadFile(iso);
    // VIDEO_TS.IFO has 4096 bytes, so the gap begins 2 sectors after it.
    const size_t gap = size_t(image.Files()[0].Sector + 2) * 2048;  // after VIDEO_TS.IFO
    // Sectors 2 to 18, the 17 before VIDEO_TS.BUP at 19, must be all zeros.
    EXPECT_TRUE(std::all_of(bytes.begin() + gap, bytes.begin() + gap + 17 * 2048, [](uint8_t b) { return b == 0; }));
    auto udf = ReadUdfFolder(iso, "VIDEO_TS");
    // Each file must read back whole at its placed sector, the gaps notwithstanding.
    for (auto& [name, data] : files) EXPECT_TRUE(udf[name] == data) << name;
}

// Two refusals: a folder without VIDEO_TS.IFO, and a folder that does not exist, whose system
// error must be ENOENT.
TEST_F(DvdVideoImageTest, FolderWithoutVideoTsIfoIsRefused) {
    ASSERT_EQ(unlink((videoTs + "/VIDEO_TS.IFO").c_str()), 0);
    try {
        TDvdVideoImage image(videoTs, "X", time);
        // Reached only when the constructor returns, which this case must not do.
        FAIL() << "no error";
    } catch (const burnlib::EBurnLibError& e) {
        EXPECT_EQ(e.Code, BURNLIB_ERROR_SOURCE);
        EXPECT_NE(std::string(e.what()).find("VIDEO_TS.IFO"), std::string::npos) << e.what();
    }
    try {
        TDvdVideoImage image(dir.Path() + "/missing", "X", time);
        FAIL() << "no error";
    } catch (const burnlib::EBurnLibError& e) {
        EXPECT_EQ(e.Code, BURNLIB_ERROR_SOURCE);
        EXPECT_EQ(e.SysError, ENOENT);
    }
}

// The image takes the file sizes when it is built; VTS_01_1.VOB is then rewritten shorter, so the
// write runs out of data for it.
TEST_F(DvdVideoImageTest, FileShrinkingDuringTheWriteFailsInsteadOfPadding) {
    TDvdVideoImage image(videoTs, "X", time);
    WriteFile(videoTs + "/VTS_01_1.VOB", Pattern(100, 9));
    std::string iso = dir.Path() + "/short.iso";
    try {
        image.WriteToFile(iso);
        FAIL() << "no error";
    } catch (const burnlib::EBurnLibError& e) {
        EXPECT_EQ(e.Code, BURNLIB_ERROR_SOURCE);
        EXPECT_NE(std::string(e.what()).find("VTS_01_1.VOB"), std::string::npos) << e.what();
    }
    // A failed write must remove the output file, not leave a short image behind.
    EXPECT_FALSE(Exists(iso)) << "a partial image was left";
}

// ByteSize must equal the length of the written file, and Read after Rewind must give the same
// bytes again.
TEST_F(DvdVideoImageTest, ReadsInAnyChunkSizeGiveTheSameImage) {
    TDvdVideoImage image(videoTs, "Chunks", time);
    std::string iso = dir.Path() + "/whole.iso";
    image.WriteToFile(iso);
    auto whole = ReadFile(iso);
    ASSERT_EQ(int64_t(whole.size()), image.ByteSize());
    image.Rewind();
    // 7777 is no multiple of 2048, so reads end in the middle of sectors and the next read must go
    // on from there.
    std::vector<uint8_t> pieces, buf(7777);
    while (size_t n = image.Read(buf.data(), buf.size())) pieces.insert(pieces.end(), buf.begin(), buf.begin() + n);
    EXPECT_TRUE(pieces == whole);
}

// A first read works; after Cancel, the next read raises BURNLIB_ERROR_CANCELLED.
TEST_F(DvdVideoImageTest, CancelMakesTheNextReadFail) {
    TDvdVideoImage image(videoTs, "X", time);
    std::vector<uint8_t> buf(4096);
    image.Read(buf.data(), buf.size());
    image.Cancel();
    try {
        image.Read(buf.data(), buf.size());
        FAIL() << "no error";
    } catch (const burnlib::EBurnLibError& e) {
        EXPECT_EQ(e.Code, BURNLIB_ERROR_CANCELLED);
    }
}

}  // namespace
