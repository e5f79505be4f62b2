// Menu pages composed from the program's first template and made-up thumbnails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/globals.h"
#include "pipeline/authoring.h"
#include "pipeline/menu_images.h"
#include "platform/classlib/jpeg.h"
#include "platform/classlib/pngimage.h"

namespace fs = std::filesystem;

namespace {

class MenuImages : public ::testing::Test {
protected:
    void SetUp() override {
        saved = Options;
        dir = fs::temp_directory_path() / ("menu images " + std::to_string(::getpid()));
        fs::create_directories(dir);
        Options.RunDir = dir.string() + "/";
        Options.TemplateDir = std::string(TESSARO_APP_DIR) + "/template1/";
        Options.VideoFormat = 0;
        layout = ReadTemplateLayout(Options.TemplateDir + "dat.dat");
    }
    void TearDown() override {
        Options = saved;
        fs::remove_all(dir);
    }
    // A thumbnail of one flat colour, as the converter would leave it.
    void Thumb(int t, int r, int g, int b) {
        TBitmap bmp(150, 114, pf24bit);
        for (int y = 0; y < 114; ++y) {
            auto* p = static_cast<unsigned char*>(bmp.ScanLine(y));
            for (int x = 0; x < 150; ++x) {
                p[x * 3] = static_cast<unsigned char>(b);
                p[x * 3 + 1] = static_cast<unsigned char>(g);
                p[x * 3 + 2] = static_cast<unsigned char>(r);
            }
        }
        TJPEGImage j;
        j.Assign(bmp);
        j.SaveToFile(Options.RunDir + std::to_string(t) + ".jpg");
    }
    std::array<int, 3> JpegPixel(const std::string& file, int x, int y) {
        TJPEGImage j;
        j.LoadFromFile(file);
        TBitmap b;
        j.AssignTo(b);
        auto* p = static_cast<unsigned char*>(b.ScanLine(y)) + x * 3;
        return {p[2], p[1], p[0]};
    }
    static uint32_t PngRgb(const TPngImage& p, int x, int y) {
        const unsigned char* c = p.Pixel(x, y);
        return static_cast<uint32_t>(c[2]) << 16 | c[1] << 8 | c[0];
    }
    TOptions saved;
    fs::path dir;
    TTemplateLayout layout;
};

TEST_F(MenuImages, ThreeTitlesMakeTwoPagesWithButtonsAndMasks) {
    Thumb(0, 250, 10, 10);
    Thumb(1, 10, 250, 10);
    Thumb(2, 10, 10, 250);
    Options.TitleCount = 3;
    std::vector<int> progress;
    ASSERT_TRUE(BuildMenuImages([&](int v) { progress.push_back(v); }));
    EXPECT_EQ(progress, (std::vector<int>{0, 10, 20, 30, 40, 50, 40, 80, 60, 70, 80, 90, 100}));
    for (int t = 0; t < 3; ++t) EXPECT_FALSE(fs::exists(dir / (std::to_string(t) + ".jpg"))) << "thumbnail " << t;

    // Page 0 carries titles 0 and 1 at the template's button places, page 1 title 2 only.
    auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 12) return false;
        return true;
    };
    EXPECT_TRUE(
        near(JpegPixel(Options.RunDir + "menu_0.jpg", layout.Button1X + 75, layout.Button1Y + 57), {250, 10, 10}));
    EXPECT_TRUE(
        near(JpegPixel(Options.RunDir + "menu_0.jpg", layout.Button2X + 75, layout.Button2Y + 57), {10, 250, 10}));
    EXPECT_TRUE(
        near(JpegPixel(Options.RunDir + "menu_1.jpg", layout.Button1X + 75, layout.Button1Y + 57), {10, 10, 250}));
    EXPECT_FALSE(
        near(JpegPixel(Options.RunDir + "menu_1.jpg", layout.Button2X + 75, layout.Button2Y + 57), {10, 250, 10}));

    // Masks: black everywhere but the button shapes, blue in the select mask and red in the highlight mask.
    for (const char* kind : {"blue", "red"}) {
        uint32_t colour = std::string(kind) == "blue" ? 0x0000FF : 0xFF0000;
        TPngImage m0, m1;
        m0.LoadFromFile(Options.RunDir + "menu_0_mask_" + kind + ".png");
        m1.LoadFromFile(Options.RunDir + "menu_1_mask_" + kind + ".png");
        ASSERT_EQ(m0.Width(), 720);
        ASSERT_EQ(m0.Height(), 576);
        EXPECT_EQ(m0.TransparencyMode(), ptmNone);
        int fx = layout.Button1X - layout.DiffX, fy = layout.Button1Y - layout.DiffY;
        EXPECT_EQ(PngRgb(m0, fx, fy), colour) << kind;              // frame ring
        EXPECT_EQ(PngRgb(m0, fx + 80, fy + 60), 0u) << kind;        // inside the ring
        EXPECT_EQ(PngRgb(m0, layout.Button2X - layout.DiffX, layout.Button2Y - layout.DiffY), colour) << kind;
        EXPECT_EQ(PngRgb(m1, layout.Button2X - layout.DiffX, layout.Button2Y - layout.DiffY), 0u) << kind;
        EXPECT_EQ(PngRgb(m1, 0, 0), 0u) << kind;
        // every page gets the three navigation buttons' marks
        for (int x : {layout.FirstX, layout.PreX, layout.NextX})
            EXPECT_EQ(PngRgb(m1, x + layout.FirstWidth / 2, layout.FirstY + layout.FirstHeight - 4), colour) << kind;
        std::set<uint32_t> colours;
        for (int y = 0; y < 576; y += 3)
            for (int x = 0; x < 720; x += 3) colours.insert(PngRgb(m0, x, y));
        EXPECT_EQ(colours, (std::set<uint32_t>{0u, colour})) << kind;
    }
}

// The bar passes every fixed value in order, and a page's value comes only once
// that page's three pictures are on disk (and before the next page's are), so the
// bar moves with the work and nothing else.
TEST_F(MenuImages, TheBarPassesItsValuesInOrderAsThePagesAreWritten) {
    const struct {
        int titles;
        std::vector<int> values;  // by hand: 0..50, (80 div pages) * (p + 1), 60..100
    } cases[] = {
        {1, {0, 10, 20, 30, 40, 50, 80, 60, 70, 80, 90, 100}},
        {4, {0, 10, 20, 30, 40, 50, 40, 80, 60, 70, 80, 90, 100}},
        {5, {0, 10, 20, 30, 40, 50, 26, 52, 78, 60, 70, 80, 90, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.titles);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        for (int t = 0; t < c.titles; ++t) Thumb(t, 40 * t, 100, 200);
        Options.TitleCount = c.titles;
        const int pages = (c.titles + 1) / 2;
        auto pageWritten = [&](int p) {
            const std::string n = std::to_string(p);
            return fs::exists(dir / ("menu_" + n + ".jpg")) && fs::exists(dir / ("menu_" + n + "_mask_blue.png")) &&
                   fs::exists(dir / ("menu_" + n + "_mask_red.png"));
        };
        std::vector<int> values;
        std::vector<int> pagesOnDisk;  // per value: how many pages were written when it came
        ASSERT_TRUE(BuildMenuImages([&](int v) {
            values.push_back(v);
            int n = 0;
            while (n < pages && pageWritten(n)) ++n;
            pagesOnDisk.push_back(n);
        }));
        EXPECT_EQ(values, c.values);
        ASSERT_EQ(pagesOnDisk.size(), c.values.size());
        for (size_t i = 0; i < pagesOnDisk.size(); ++i) {
            const int want = i < 6 ? 0 : static_cast<int>(std::min<size_t>(i - 5, pages));
            EXPECT_EQ(pagesOnDisk[i], want) << "at value " << values[i] << " (#" << i << ")";
        }
    }
}

TEST_F(MenuImages, AMissingThumbnailFailsAndStillDeletesTheOthers) {
    Thumb(0, 200, 200, 200);
    Thumb(2, 200, 200, 200);
    Options.TitleCount = 3;
    std::string Failure;
    EXPECT_FALSE(BuildMenuImages(nullptr, &Failure));
    EXPECT_FALSE(fs::exists(dir / "0.jpg"));
    EXPECT_FALSE(fs::exists(dir / "2.jpg"));
    EXPECT_FALSE(fs::exists(dir / "menu_1.jpg"));
    // The failure names the picture and why it could not be read.
    const std::string Missing = Options.RunDir + "1.jpg";
    EXPECT_NE(Failure.find(Missing), std::string::npos) << Failure;
    EXPECT_NE(Failure.find(std::strerror(ENOENT)), std::string::npos) << Failure;
}

// Whatever picture fails, its name and the reason come back, once.
TEST_F(MenuImages, AFailedPictureIsNamedWithItsReason) {
    const fs::path Template = dir / "template";
    fs::copy(Options.TemplateDir, Template);
    Options.TemplateDir = Template.string() + "/";
    const struct {
        const char* File;  // in the template
        bool Cut;          // cut to its first bytes (else missing)
    } Cases[] = {
        {"frame.png", false}, {"next_mask_red.png", false}, {"bg_pal.jpg", true}, {"frame_mask_blue.png", true}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.File);
        fs::remove_all(Template);
        fs::copy(std::string(TESSARO_APP_DIR) + "/template1/", Template);
        const std::string Picture = Options.TemplateDir + C.File;
        if (C.Cut)
            fs::resize_file(Picture, 40);
        else
            fs::remove(Picture);
        Thumb(0, 9, 9, 9);
        Options.TitleCount = 1;
        std::string Failure;
        EXPECT_FALSE(BuildMenuImages(nullptr, &Failure));
        EXPECT_EQ(Failure.rfind(Picture, 0) == 0 || Failure.find("\"" + Picture + "\"") != std::string::npos, true)
            << Failure;
        const size_t First = Failure.find(Picture);
        EXPECT_EQ(Failure.find(Picture, First + 1), std::string::npos) << Failure;
        if (!C.Cut) {
            EXPECT_NE(Failure.find(std::strerror(ENOENT)), std::string::npos) << Failure;
        }
        EXPECT_GT(Failure.size(), Picture.size() + 4) << Failure;
    }
}

TEST_F(MenuImages, NtscUsesItsOwnBackgroundsAndOtherFormatsNone) {
    Options.VideoFormat = 1;
    EXPECT_EQ(MenuBackgroundFile(), Options.TemplateDir + "bg_ntsc.jpg");
    EXPECT_EQ(MenuBackgroundMaskFile(), Options.TemplateDir + "bg_ntsc_mask.png");
    Thumb(0, 1, 2, 3);
    Options.TitleCount = 1;
    ASSERT_TRUE(BuildMenuImages(nullptr));
    TJPEGImage page;
    page.LoadFromFile(Options.RunDir + "menu_0.jpg");
    EXPECT_EQ(page.Height(), 480);
    Options.VideoFormat = 3;
    EXPECT_EQ(MenuBackgroundFile(), "");
    Thumb(0, 1, 2, 3);
    EXPECT_FALSE(BuildMenuImages(nullptr));
}

}  // namespace
