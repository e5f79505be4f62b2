// Whether a source is interlaced and which field comes first: from what the
// probe says, else from ffmpeg's idet counts.
#include <gtest/gtest.h>

#include <ostream>

#include "core/globals.h"
#include "pipeline/field_order.h"
#include "pipeline/source_list.h"

void PrintTo(TFieldOrder Fields, std::ostream* Out) {
    const char* Names[] = {"unknown", "progressive", "top first", "bottom first"};
    *Out << Names[static_cast<int>(Fields)];
}

namespace {

TFileItem Probed(const char* ScanType, const char* ScanOrder, const char* VideoCount = "1") {
    TFileItem Item;
    Item.VideoCount = VideoCount;
    Item.ScanType = ScanType;
    Item.ScanOrder = ScanOrder;
    return Item;
}

TEST(FieldOrder, TheProbesScanTypeAndOrderDecide) {
    const auto U = TFieldOrder::Unknown, P = TFieldOrder::Progressive, T = TFieldOrder::TopFirst,
               B = TFieldOrder::BottomFirst;
    const struct {
        const char* ScanType;
        const char* ScanOrder;
        TFieldOrder Fields;
        bool Open;  // idet is asked
    } Cases[] = {
        {"Interlaced", "TFF", T, false},            // an HDV or AVCHD camera
        {"Interlaced", "BFF", B, false},            // DV
        {"MBAFF", "TFF", T, false},                 // H.264 coding fields and frames in one picture
        {"Progressive", "", P, false},              // a phone
        {"Progressive", "2:3 Pulldown", P, false},  // film flagged for NTSC: whole pictures
        {"Progressive", "TFF", T, false},           // fields in their order, whatever the scan type says
        {" Interlaced ", " BFF ", B, false},        // blanks round them
        {"Interlaced", "", T, true},                // fields without their order: idet, else top first
        {"Mixed", "", T, true},
        {"", "", U, true},  // the probe says nothing: idet
        {"", "BFF", B, false},
    };
    for (const auto& C : Cases) {
        const TFileItem Item = Probed(C.ScanType, C.ScanOrder);
        EXPECT_EQ(SourceFieldOrder(Item), C.Fields) << C.ScanType << "/" << C.ScanOrder;
        EXPECT_EQ(FieldOrderOpen(Item), C.Open) << C.ScanType << "/" << C.ScanOrder;
    }
    // Sound alone asks nothing of its pictures.
    EXPECT_FALSE(FieldOrderOpen(Probed("", "", "")));
    EXPECT_FALSE(FieldOrderOpen(Probed("", "", "0")));
}

TEST(FieldOrder, IdetsCountsFillInWhatTheProbeLeftOpen) {
    const char* Output =
        "Input #0, matroska,webm, from 'a.webm':\n"
        "[Parsed_idet_0 @ 0x55d0] Repeated Fields: Neither:    50 Top:     0 Bottom:     0\n"
        "[Parsed_idet_0 @ 0x55d0] Single frame detection: TFF:    30 BFF:     1 Progressive:     9 Undetermined:    "
        "10\n"
        "[Parsed_idet_0 @ 0x55d0] Multi frame detection: TFF:    44 BFF:     2 Progressive:     4 Undetermined:     "
        "0\n";
    TFieldCounts Counts;
    ASSERT_TRUE(ReadFieldCounts(Output, Counts));
    EXPECT_EQ(Counts.Tff, 44);
    EXPECT_EQ(Counts.Bff, 2);
    EXPECT_EQ(Counts.Progressive, 4);
    for (const char* Bad : {"", "Conversion failed!\n", "Multi frame detection: TFF: x BFF: 1 Progressive: 2\n",
                            "Multi frame detection: TFF: -3 BFF: 1 Progressive: 2\n"}) {
        TFieldCounts Left{7, 8, 9};
        EXPECT_FALSE(ReadFieldCounts(Bad, Left)) << Bad;
        EXPECT_EQ(Left.Tff, 7) << Bad;
    }

    const struct {
        const char* ScanType;  // as probed
        TFieldCounts Counts;
        const char* NewType;
        const char* NewOrder;
    } Cases[] = {
        {"", {44, 2, 4}, "Interlaced", "TFF"},
        {"", {3, 40, 7}, "Interlaced", "BFF"},
        {"", {5, 5, 40}, "Progressive", ""},
        {"", {10, 10, 20}, "Progressive", ""},  // no more interlaced than progressive
        {"", {0, 0, 0}, "", ""},                // nothing read: still open
        {"Interlaced", {0, 30, 20}, "Interlaced", "BFF"},
        {"Interlaced", {2, 1, 47}, "Interlaced", "TFF"},  // the probe's fields stay; idet gives their order
        {"Interlaced", {0, 0, 50}, "Interlaced", ""},     // no order read: top first
    };
    for (const auto& C : Cases) {
        TFileItem Item = Probed(C.ScanType, "");
        ApplyFieldCounts(C.Counts, Item);
        EXPECT_EQ(Item.ScanType, C.NewType) << C.ScanType << " " << C.Counts.Tff << "/" << C.Counts.Bff;
        EXPECT_EQ(Item.ScanOrder, C.NewOrder) << C.ScanType << " " << C.Counts.Tff << "/" << C.Counts.Bff;
    }
}

TEST(FieldOrder, AConverterThatReadsNothingLeavesTheFieldsOpen) {
    const TOptions Saved = Options;
    for (const char* Converter : {"/nonexistent/moxilon.dll", "/bin/true", "/bin/false"}) {
        Options.ConverterFile = Converter;
        TFileItem Item = Probed("", "");
        DetectFieldOrder("/v/clip.webm", Item);
        EXPECT_EQ(Item.ScanType, "") << Converter;
        EXPECT_EQ(Item.ScanOrder, "") << Converter;
        EXPECT_EQ(SourceFieldOrder(Item), TFieldOrder::Unknown) << Converter;
    }
    Options = Saved;
}

}  // namespace
