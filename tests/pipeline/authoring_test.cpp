/*
 * Tests the disc-authoring step against fixed paths. It covers the subpicture page XML built from
 * a template layout, the dvdauthor XML with and without menus, and the menu batch lines per page,
 * including how errors from a page's own batch are reported against menu.bat. It also covers the
 * builder's progress percent read from its output, the numbering of new disc folders, and reading
 * a layout file. The fixture points the global Options and AppDir at /t/ and /a/, so every
 * expected string follows from those values.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>
#include <fstream>

#include "core/globals.h"
#include "core/ui_texts.h"
#include "pipeline/authoring.h"

namespace fs = std::filesystem;

namespace {

// Sets global Options, AppDir and a layout before each test so command lines and XML can be
// spelled out literally; TearDown puts back the values saved before the test.
class Authoring : public ::testing::Test {
protected:
    void SetUp() override {
        InitUITexts();  // the messages' English texts
        saved = Options;
        Options.RunDir = "/t/";
        Options.ResourcesDir = "/a/resources/";
        AppDir = "/a/";
        Options.StillEncoderFile = "/a/stillpress.dll";
        Options.VideoEncoderFile = "/a/vidpack.dll";
        Options.MultiplexerFile = "/a/plexora.dll";
        Options.SubpictureMuxerFile = "/a/plexora2.dll";
        Options.AuthoringToolFile = "/a/authora.dll";
        Options.VideoFormat = 0;
        // Two title buttons plus first, pre and next navigation buttons; only First is given a
        // width and height.
        layout.Button1X = 100;
        layout.Button1Y = 80;
        layout.Button2X = 400;
        layout.Button2Y = 80;
        layout.FirstX = 10;
        layout.FirstY = 400;
        layout.FirstWidth = 90;
        layout.FirstHeight = 40;
        layout.PreX = 110;
        layout.PreY = 400;
        layout.NextX = 210;
        layout.NextY = 401;
    }
    void TearDown() override {
        Options = saved;
        AppDir = savedApp;
    }
    TOptions saved;
    // Initialised when the fixture is constructed, before SetUp runs, so it holds the AppDir the
    // test found.
    std::string savedApp = AppDir;
    TTemplateLayout layout;
};

// Title buttons come out 160 by 124 from their corner (100,80 to 260,204), while first, pre and
// next all take First's 90 by 40; next at 210,401 ends at 300,441.
TEST_F(Authoring, PageXmlWithOneAndTwoTitles) {
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<subpictures>\r\n<stream>\r\n"
        "<spu transparent=\"000000\" highlight=\"/t/menu_1_mask_red.png\" force=\"yes\" start=\"00:00:00.00\" "
        "select=\"/t/menu_1_mask_blue.png\">\r\n"
        "<button x0=\"100\" y0=\"80\" x1=\"260\" y1=\"204\"  name=\"Button1\" />\r\n";
    const std::string second = "<button x0=\"400\" y0=\"80\" x1=\"560\" y1=\"204\"  name=\"Button2\" />\r\n";
    const std::string tail =
        "<button x0=\"10\" y0=\"400\" x1=\"100\" y1=\"440\"  name=\"first\" />\r\n"
        "<button x0=\"110\" y0=\"400\" x1=\"200\" y1=\"440\"  name=\"pre\" />\r\n"
        "<button x0=\"210\" y0=\"401\" x1=\"300\" y1=\"441\"  name=\"next\" />\r\n"
        "</spu>\r\n</stream>\r\n</subpictures>\r\n";
    // The second argument decides whether Button2 is written: false leaves a page with a single
    // title button.
    EXPECT_EQ(PageXmlText(1, false, layout), head + tail);
    EXPECT_EQ(PageXmlText(1, true, layout), head + second + tail);
}

// Three titles make two pages: menu 1 (menu_final_0) holds titles 1 and 2, menu 2 holds title 3.
// Menus count from 1 and files from 0; pre on the first page stays on menu 1, and next on the last
// page stays on menu 2.
TEST_F(Authoring, DvdXmlWithMenusForThreeTitles) {
    const std::string vob = "<vob chapters=\"15:00,30:00,45:00,1:00:00,1:15:00,1:30:00,1:45:00,2:00:00\" file=\"/t/";
    const std::string want =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<dvdauthor jumppad=\"1\">\r\n<vmgm>\r\n<menus>\r\n<pgc>\r\n"
        "<vob file=\"/a/resources/empty.mpg\"/>\r\n<pre>jump titleset 1 menu;</pre>\r\n</pgc>\r\n</menus>\r\n"
        "</vmgm>\r\n<titleset>\r\n<menus>\r\n"
        "<pgc>\r\n<button name=\"Button1\">jump title 1;</button>\r\n<button name=\"Button2\">jump title 2;</button>\r\n"
        "<button name=\"first\">jump menu 1;</button>\r\n<button name=\"pre\">jump menu 1;</button>\r\n"
        "<button name=\"next\">jump menu 2;</button>\r\n<vob pause=\"inf\" file=\"/t/menu_final_0.mpg\"/>\r\n</pgc>\r\n"
        "<pgc>\r\n<button name=\"Button1\">jump title 3;</button>\r\n"
        "<button name=\"first\">jump menu 1;</button>\r\n<button name=\"pre\">jump menu 1;</button>\r\n"
        "<button name=\"next\">jump menu 2;</button>\r\n<vob pause=\"inf\" file=\"/t/menu_final_1.mpg\"/>\r\n</pgc>\r\n"
        "</menus>\r\n<titles>\r\n"
        "<pgc>\r\n" + vob + "0.mpg\"/>\r\n<post>call vmgm menu 1;</post>\r\n</pgc>\r\n"
        "<pgc>\r\n" + vob + "1.mpg\"/>\r\n<post>call vmgm menu 1;</post>\r\n</pgc>\r\n"
        "<pgc>\r\n" + vob + "2.mpg\"/>\r\n<post>call vmgm menu 1;</post>\r\n</pgc>\r\n"
        "</titles>\r\n</titleset>\r\n</dvdauthor>\r\n";
    // Every title has chapter marks every 15 minutes up to 2 hours and returns through vmgm menu
    // 1, whose pre jumps into the titleset menu.
    EXPECT_EQ(MenuDvdXmlText(3), want);
    // One title: one page whose pre and next both stay on menu 1.
    std::string one = MenuDvdXmlText(1);
    EXPECT_NE(one.find("<button name=\"pre\">jump menu 1;</button>\r\n<button name=\"next\">jump menu 1;</button>"),
              std::string::npos);
    EXPECT_EQ(one.find("Button2"), std::string::npos);
}

// Without menus the main menu jumps straight to title 1, each title's post goes on to the next,
// and the last goes back to title 1.
TEST_F(Authoring, DvdXmlWithoutMenusChainsTheTitles) {
    const std::string vob = "<vob chapters=\"15:00,30:00,45:00,1:00:00,1:15:00,1:30:00,1:45:00,2:00:00\" file=\"/t/";
    std::string want =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<dvdauthor jumppad=\"1\">\r\n<vmgm>\r\n<menus>\r\n<pgc>\r\n"
        "<vob file=\"/a/resources/empty.mpg\"/>\r\n<pre>jump title 1;</pre>\r\n</pgc>\r\n</menus>\r\n</vmgm>\r\n"
        "<titleset>\r\n<titles>\r\n";
    // NoMenuDvdXmlText(4) is expected to hold five titles, 0.mpg to 4.mpg, so t == 4 is the one
    // that wraps round.
    for (int t = 0; t < 5; ++t)
        want += "<pgc>\r\n" + vob + std::to_string(t) + ".mpg\"/>\r\n<post>jump title " +
                std::to_string(t == 4 ? 1 : t + 2) + ";</post>\r\n</pgc>\r\n";
    want += "</titles>\r\n</titleset>\r\n</dvdauthor>\r\n";
    EXPECT_EQ(NoMenuDvdXmlText(4), want);
}

TEST_F(Authoring, AnNtscDiscGetsAnNtscMainMenu) {
    Options.VideoFormat = 1;
    // Both XML builders are expected to take the main menu's empty.mpg from the ntsc subfolder
    // when VideoFormat is 1.
    for (const std::string& Xml : {MenuDvdXmlText(3), NoMenuDvdXmlText(2)}) {
        EXPECT_NE(Xml.find("<vob file=\"/a/resources/ntsc/empty.mpg\"/>\r\n"), std::string::npos) << Xml;
        EXPECT_EQ(Xml.find("resources/empty.mpg"), std::string::npos) << Xml;
    }
    // The builder's progress still knows the main menu's line.
    EXPECT_EQ(AuthorLineProgress("STAT: Processing /a/resources/ntsc/empty.mpg...", 3), 100);
    Options.VideoFormat = 0;
}

// Format 0 gives 25 fps and norm p, format 1 gives 29.97 and n; format 2 and aspect 2 give empty
// options. Each page is three lines: the still encoder piped into the video encoder, the
// multiplexer adding silence.mp2, then the subpicture muxer reading the page's XML.
TEST_F(Authoring, MenuBatchForOneAndThreePagesInBothNormsAndAspects) {
    auto page = [](int p, const char* rate, const char* norm, const char* aspect) {
        std::string n = std::to_string(p);
        return "\"/a/stillpress.dll\" -n 50 -I p -f " + std::string(rate) + " -j \"/t/menu_" + n +
               ".jpg\" | \"/a/vidpack.dll\" -n " + norm + " -f 8 -a " + aspect + " -o \"/t/menu_back_" + n +
               ".m2v\"\r\n" + "\"/a/plexora.dll\" -f 8 -o \"/t/menu_" + n + ".mpg\" \"/t/menu_back_" + n +
               ".m2v\" \"/a/resources/silence.mp2\"\r\n" + "\"/a/plexora2.dll\" \"/t/" + n + ".xml\" < \"/t/menu_" + n +
               ".mpg\" > \"/t/menu_final_" + n + ".mpg\"\r\n";
    };
    // The encoder's aspect codes: 2 is 4:3, 3 is 16:9.
    Options.VideoAspect = 0;
    EXPECT_EQ(MenuBatchText(1), page(0, "25", "p", "2"));
    Options.VideoFormat = 1;
    Options.VideoAspect = 1;
    EXPECT_EQ(MenuBatchText(3),
              page(0, "29.97", "n", "3") + page(1, "29.97", "n", "3") + page(2, "29.97", "n", "3"));
    // Each page runs from a batch of its own holding exactly its lines.
    for (int P = 0; P < 3; ++P) {
        EXPECT_EQ(MenuPageBatchText(P), page(P, "29.97", "n", "3"));
        EXPECT_EQ(MenuPageBatchFile(P), "/t/menu_" + std::to_string(P) + ".bat");
    }
    Options.VideoFormat = 2;
    EXPECT_EQ(MenuFrameRate(), "");
    EXPECT_EQ(MenuNorm(), "");
    Options.VideoAspect = 2;
    EXPECT_EQ(MenuAspectOption(), "");
}

// What the command processor says about a page's batch reads as it would for
// menu.bat, whose lines those are; other lines stay as they are.
TEST_F(Authoring, APageBatchsLinesAreToldAsMenuBatLines) {
    struct {
        int Page;
        std::string Line, Shown;
    } Cases[] = {
        {0, "/t/menu_0.bat:1: cannot run \"/a/stillpress.dll\": No such file or directory",
         "/t/menu.bat:1: cannot run \"/a/stillpress.dll\": No such file or directory"},
        {1, "/t/menu_1.bat:2: cannot open \"/t/menu_1.mpg\": Permission denied",
         "/t/menu.bat:5: cannot open \"/t/menu_1.mpg\": Permission denied"},
        {4, "/t/menu_4.bat:3: cannot run \"x\": gone", "/t/menu.bat:15: cannot run \"x\": gone"},
        {1, "/t/menu_10.bat:1: cannot run \"x\": gone", "/t/menu_10.bat:1: cannot run \"x\": gone"},
        {2, "/t/menu_1.bat:1: cannot run \"x\": gone", "/t/menu_1.bat:1: cannot run \"x\": gone"},
        {1, "/t/menu_1.bat: cannot read the batch file: gone", "/t/menu_1.bat: cannot read the batch file: gone"},
        {1, "/t/menu_1.bat:x: y", "/t/menu_1.bat:x: y"},
        {1, "**ERROR: [mpeg2enc] Could not read YUV4MPEG2 header",
         "**ERROR: [mpeg2enc] Could not read YUV4MPEG2 header"},
    };
    for (const auto& C : Cases) EXPECT_EQ(MenuBatchLine(C.Line, C.Page), C.Shown) << C.Line;
}

// The &, < and > in RunDir must be written as entities inside the attribute value.
TEST_F(Authoring, PathsWithMarkupCharactersStayValidXml) {
    Options.RunDir = "/home/me/Tom & Jerry <1>/";
    std::string x = PageXmlText(0, false, layout);
    EXPECT_NE(x.find("highlight=\"/home/me/Tom &amp; Jerry &lt;1&gt;/menu_0_mask_red.png\""), std::string::npos);
    EXPECT_EQ(x.find("Tom & Jerry"), std::string::npos);
}

// With 4 titles, processing title N's file gives (N + 1) * 25, so 0.mpg is 25 and 3.mpg is 100.
// The authoring tool's start line gives 20 and the main menu's empty.mpg gives 100. A line naming
// no known file, a title past the count or another folder gives -1.
TEST_F(Authoring, BuilderProgress) {
    Options.RunDir = "/t/";
    struct {
        const char* line;
        int bar;
    } cases[] = {
        {"DVDAuthor::dvdauthor, version 0.7.2.", -1},
        {"running /a/authora.dll -o x", 20},
        {"STAT: Processing /t/1.mpg...", 50},
        {"STAT: Processing /t/0.mpg...", 25},
        {"STAT: Processing /t/3.mpg...", 100},
        {"STAT: Processing /t/11.mpg...", -1},
        {"STAT: Processing /other/1.mpg...", -1},
        {"STAT: Processing /a/resources/empty.mpg...", 100},
    };
    for (const auto& c : cases) EXPECT_EQ(AuthorLineProgress(c.line, 4), c.bar) << c.line;
}

TEST_F(Authoring, NewDiscFolderTakesTheFirstFreeNumber) {
    // The process id in the name keeps concurrent runs in separate folders.
    fs::path base = fs::temp_directory_path() / ("disc folders " + std::to_string(::getpid()));
    fs::create_directories(base / "DVD_DISC1");
    fs::create_directories(base / "DVD_DISC2");
    // A plain file named DVD_DISC3 uses up that number just as a folder would, so DVD_DISC4 is
    // next.
    std::ofstream(base / "DVD_DISC3") << "a file";
    EXPECT_EQ(NewDiscFolder(base.string()), (base / "DVD_DISC4").string());
    EXPECT_TRUE(fs::is_directory(base / "DVD_DISC4"));
    // A trailing separator on the base gives the same form of path; the result is 5 because 4 now
    // exists.
    EXPECT_EQ(NewDiscFolder(base.string() + "/"), (base / "DVD_DISC5").string());
    // A dangling link holds the next name: no folder, and the reason says which and why.
    fs::create_symlink(base / "gone" / "away", base / "DVD_DISC6");
    // Why starts with a value so the test shows that the call overwrites it.
    std::string Why = "untouched";
    EXPECT_EQ(NewDiscFolder(base.string(), &Why), "");
    EXPECT_EQ(Why, "Cannot make the disc folder " + (base / "DVD_DISC6").string() + ": " + std::strerror(EEXIST));
    fs::remove_all(base);
}

TEST_F(Authoring, TemplateLayoutReadsEveryValueAndZeroForMissingOnes) {
    fs::path dir = fs::temp_directory_path() / ("layout " + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Binary mode keeps the \r\n endings. The file has a space around one '=', a [Diff] section,
    // no [Button2] section and a non-numeric x under [Next].
    std::ofstream(dir / "dat.dat", std::ios::binary)
        << "[Button1]\r\nx=100\r\ny = 80\r\n[Diff]\r\nx=5\r\ny=5\r\n[First]\r\nx=1\r\ny=2\r\nwidth=90\r\nheight=40\r\n"
           "[Next]\r\nx=abc\r\n";
    TTemplateLayout l = ReadTemplateLayout((dir / "dat.dat").string());
    EXPECT_EQ(l.Button1X, 100);
    EXPECT_EQ(l.Button1Y, 80);
    // A section absent from the file leaves its values at 0.
    EXPECT_EQ(l.Button2X, 0);
    EXPECT_EQ(l.DiffX, 5);
    EXPECT_EQ(l.FirstWidth, 90);
    EXPECT_EQ(l.FirstHeight, 40);
    // A value that is not a number reads as 0.
    EXPECT_EQ(l.NextX, 0);
    fs::remove_all(dir);
}

}  // namespace
