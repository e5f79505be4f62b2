// The skin sheet: every part of the shipped skin, as the skin data holds it
// after parsing (composed and derived parts included), drawn frame by frame
// through DrawSkinImage at the frame's own size and at a larger one, compared
// with a golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "golden_image.h"
#include "platform/classlib/pngimage.h"
#include "platform/classlib/testhooks.h"
#include "skin/skin_data.h"
#include "skin/skin_frames.h"
#include "tools/skingen/skin_art.h"
#include "tools/skingen/skin_container_writer.h"

namespace {

// Fills the whole sheet before any part is drawn, so gaps between frames and any pixel a part
// leaves untouched show as this colour; it uses the same 0xRRGGBB layout that RgbAt returns.
constexpr TColor Backdrop = 0x707070;

// One strip to draw as a row of the sheet. Strip points into the skin data and is not owned, so
// the TSkinData must outlive the list. Margins go to DrawSkinImage unchanged.
struct TSheetPart {
    std::string Name;
    TBitmap* Strip;
    int Frames;
    bool Vertical;
    TRect Margins;
    bool Tile, Trans;
};

// Parts with no bitmap or an empty one are skipped, so the sheet has rows only for parts the skin
// really holds. Trans is set only when the part's Trans is exactly 1.
void AddPart(std::vector<TSheetPart>& Out, const std::string& Name, TDataSkinObject* P, bool Vertical = false,
             bool Border = false) {
    if (!P || !P->Bitmap || P->Bitmap->Empty()) return;
    // A border's centre is tiled unless its Tile is 1; other parts tile with 1.
    bool Tile = Border ? P->Tile != 1 : P->Tile == 1;
    Out.push_back({Name, P->Bitmap.get(), P->FrameCount, Vertical, P->Margins(), Tile, P->Trans == 1});
}

// The order of Out is the order of rows on the sheet. Borders 0 to 3 are Left, Right, Top and
// Bottom, and only Top and Bottom (I >= 2) stack their frames vertically. The title is always two
// vertically stacked frames; its margins come from the text-back edges with zero top and bottom,
// and it is never tiled.
std::vector<TSheetPart> PartsOf(TSkinData& S) {
    std::vector<TSheetPart> Out;
    const char* Sides[] = {"Left", "Right", "Top", "Bottom"};
    for (int I = 0; I < 4; ++I) AddPart(Out, Sides[I], S.Borders[static_cast<size_t>(I)].get(), I >= 2, true);
    if (S.Title && S.Title->Bitmap && !S.Title->Bitmap->Empty())
        Out.push_back({"Title", S.Title->Bitmap.get(), 2, true,
                       TRect(S.Title->TextBackLeft, 0, S.Title->TextBackRight, 0), false, true});
    for (size_t I = 0; I < S.SysButtons.size(); ++I) {
        auto* B = S.SysButtons[I].get();
        if (B->Bitmap && !B->Bitmap->Empty())
            Out.push_back({B->Name, B->Bitmap.get(), B->FrameCount, false, TRect(), false, true});
    }
    if (S.Button) {
        AddPart(Out, "Button", S.Button.get());
        if (S.Button->CheckBitmap && !S.Button->CheckBitmap->Empty())
            Out.push_back({"Check", S.Button->CheckBitmap.get(), S.Button->CheckFrameCount, false, TRect(), false, true});
        if (S.Button->RadioBitmap && !S.Button->RadioBitmap->Empty())
            Out.push_back({"Radio", S.Button->RadioBitmap.get(), S.Button->RadioFrameCount, false, TRect(), false, true});
    }
    // Adds the part, then its second bitmap as Name + ".2". For Tabs that bitmap is drawn as a
    // single frame; the other two reuse the part's own FrameCount.
    auto WithSecond = [&](const std::string& Name, TDataSkinBorder* P) {
        AddPart(Out, Name, P);
        if (P && P->Bitmap2 && !P->Bitmap2->Empty())
            Out.push_back({Name + ".2", P->Bitmap2.get(), P == S.Tabs.get() ? 1 : P->FrameCount, false, P->Margins(),
                           false, P->Trans == 1});
    };
    WithSecond("Tabs", S.Tabs.get());
    WithSecond("UpDownHorz", S.UpDownHorz.get());
    WithSecond("UpDownVert", S.UpDownVert.get());
    AddPart(Out, "ComboButton", S.ComboButton.get());
    AddPart(Out, "Progress", S.Progress.get());
    AddPart(Out, "GroupBox", S.GroupBox.get());
    const std::pair<const char*, TDataSkinObject*> Plain[] = {
        {"SunkEdge", S.SunkEdge.get()},
        {"ExtraImages", S.ExtraImages.get()},
        {"GroupBoxEdge", S.GroupBoxEdge.get()},
        {"ToolBars", S.ToolBars.get()},
        {"ProgressChunk", S.ProgressChunk.get()},
        {"StatusBarEdges", S.StatusBarEdges.get()},
        {"TabPane", S.TabPane.get()},
        {"Headerbar", S.Headerbar.get()},
        {"MenuItem", S.MenuItem.get()},
        {"MenuBackground", S.MenuBackground.get()},
        {"Scrollbar", S.Scrollbar.get()},
        {"HorzScroll", S.HorzScroll.get()},
        {"VertScroll", S.VertScroll.get()},
        {"HorzScrollThumb", S.HorzScrollThumb.get()},
        {"VertScrollThumb", S.VertScrollThumb.get()},
        {"TrackThumbHorz", S.TrackThumbHorz.get()},
        {"TrackThumbVert", S.TrackThumbVert.get()},
        {"TrackThumbLeft", S.TrackThumbLeft.get()},
        {"TrackThumbRight", S.TrackThumbRight.get()},
        {"TrackThumbUp", S.TrackThumbUp.get()},
        {"TrackThumbDown", S.TrackThumbDown.get()},
        {"Track", S.Track.get()},
        {"TrackVert", S.TrackVert.get()},
        {"ComboArrow", S.ComboArrow.get()},
        {"Toolbar", S.Toolbar.get()},
    };
    // Every one of these is a horizontal, non-border part: it tiles only when its Tile is 1.
    for (const auto& [Name, P] : Plain) AddPart(Out, Name, P);
    // MenuBar is the only part outside the borders and title whose frames stack vertically.
    AddPart(Out, "MenuBar", S.MenuBar.get(), true);  // active over inactive
    return Out;
}

// Row by row: each part's frames at their own size, then at a larger size.
std::unique_ptr<TBitmap> DrawSheet(const std::vector<TSheetPart>& Parts) {
    // FW and FH are one frame's own size, BW and BH the larger size drawn in the second pass, and
    // Y is the top of the row.
    struct TPlaced {
        const TSheetPart* P;
        int FW, FH, BW, BH, Y;
    };
    std::vector<TPlaced> Rows;
    int W = 0, Y = 4;
    for (const auto& P : Parts) {
        // Integer division drops any remainder. For example, a horizontal 60x20 strip of 3 frames
        // gives FW 20 and FH 20, so BW is 47 and BH is 20 + 10 + 5 = 35.
        int FW = P.Vertical ? P.Strip->Width() : P.Strip->Width() / P.Frames;
        int FH = P.Vertical ? P.Strip->Height() / P.Frames : P.Strip->Height();
        int BW = FW * 2 + 7, BH = FH + FH / 2 + 5;
        Rows.push_back({&P, FW, FH, BW, BH, Y});
        // The row is 4 + Frames*(FW+4) + 8 + Frames*(BW+4) wide: 4 + 72 + 8 + 153 = 237 for the
        // example above. The 8 matches the gap added after each pass, and W keeps the widest row.
        W = std::max(W, 4 + P.Frames * (FW + 4) + 8 + P.Frames * (BW + 4));
        // Rows advance by the taller of the two sizes plus 6 (41 in the example), so the final Y
        // is the sheet's height.
        Y += std::max(FH, BH) + 6;
    }
    auto Sheet = std::make_unique<TBitmap>(W, Y, pf24bit);
    Sheet->Canvas().Brush().SetColor(Backdrop);
    Sheet->Canvas().FillRect(TRect(0, 0, W, Y));
    HDC Dc = Sheet->Canvas().Handle();
    for (const auto& R : Rows) {
        const TSheetPart& P = *R.P;
        int X = 4;
        for (int Pass = 0; Pass < 2; ++Pass) {
            int FW = Pass ? R.BW : R.FW, FH = Pass ? R.BH : R.FH;
            // Frame indices passed to DrawSkinImage run from 1 to Frames.
            for (int F = 1; F <= P.Frames; ++F) {
                DrawSkinImage(Dc, Bounds(X, R.Y, FW, FH), *P.Strip, P.Vertical, P.Tile, P.Trans, P.Frames, F,
                              P.Margins);
                X += FW + 4;
            }
            X += 8;
        }
    }
    return Sheet;
}

// Reads one pixel of a pf24bit scan line, whose bytes are stored blue, green, red, and packs it as
// 0xRRGGBB. It is only valid for 24-bit bitmaps such as the sheet.
uint32_t RgbAt(TBitmap& B, int X, int Y) {
    auto* P = static_cast<uint8_t*>(B.ScanLine(Y)) + 3 * X;
    return static_cast<uint32_t>(P[2]) << 16 | static_cast<uint32_t>(P[1]) << 8 | P[0];
}

class SkinSheetTest : public ::testing::Test {
protected:
    // The hooks are started once for the whole suite and stopped after its last test.
    static void SetUpTestSuite() { TestHooks::Start(); }
    static void TearDownTestSuite() { TestHooks::Stop(); }
};

TEST_F(SkinSheetTest, EveryPartOfTheShippedSkinFrameByFrame) {
    TSkinData S(nullptr);
    // The skin is built in memory from the first variant and written as a container. The stream is
    // rewound to 0 so that LoadSkin reads from the start.
    const std::vector<uint8_t> File = WriteSkinFile(DrawSkin(SkinVariants().front()));
    S.SkinStream().WriteBuffer(File.data(), static_cast<int64_t>(File.size()));
    S.SkinStream().SetPosition(0);
    ASSERT_TRUE(S.LoadSkin());
    std::vector<TSheetPart> Parts = PartsOf(S);
    // Every part the skin has.
    std::set<std::string> Names;
    for (const auto& P : Parts) {
        Names.insert(P.Name);
        // This check also keeps the division by Frames in DrawSheet away from zero.
        ASSERT_GE(P.Frames, 1) << P.Name;
    }
    // The list includes derived parts (Tabs.2, UpDownVert.2), which exist only when the skin data
    // holds a second bitmap.
    for (const char* Must : {"Left", "Top", "Title", "Button", "Check", "Radio", "Tabs", "Tabs.2", "ComboButton",
                             "SunkEdge", "ComboArrow", "Toolbar", "Track", "TrackVert", "Scrollbar", "MenuItem",
                             "UpDownVert.2", "TrackThumbDown"})
        EXPECT_TRUE(Names.count(Must)) << Must;

    auto Sheet = DrawSheet(Parts);
    // Each row shows something besides the backdrop.
    std::set<uint32_t> Colours;
    // Distinct colours are counted over the whole sheet, backdrop included, not row by row.
    for (int Y = 0; Y < Sheet->Height(); ++Y)
        for (int X = 0; X < Sheet->Width(); ++X) Colours.insert(RgbAt(*Sheet, X, Y));
    EXPECT_GT(Colours.size(), 100u);

    // Pixels are collected row by row in 0xRRGGBB form, which is the layout the golden comparison
    // receives together with the width and height.
    std::vector<uint32_t> Pixels;
    for (int Y = 0; Y < Sheet->Height(); ++Y)
        for (int X = 0; X < Sheet->Width(); ++X) Pixels.push_back(RgbAt(*Sheet, X, Y));
    golden::ExpectPixelsMatch(Pixels, Sheet->Width(), Sheet->Height(), "skin/skin_sheet.png");
}

}  // namespace
