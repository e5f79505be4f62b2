// The titles step 1 hands on when files failed: the converted files' titles
// and thumbnails, numbered from 0 in list order without gaps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/ui_texts.h"
#include "pipeline/converted_titles.h"
#include "platform/rtl/sysutils.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

void Put(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary);
    Out << Text;
}

// Every file of Folder by name, with what it holds.
std::map<std::string, std::string> Contents(const std::string& Folder) {
    std::map<std::string, std::string> Out;
    for (const auto& E : fs::directory_iterator(Folder)) {
        std::ifstream In(E.path(), std::ios::binary);
        Out[E.path().filename().string()] = std::string(std::istreambuf_iterator<char>(In), {});
    }
    return Out;
}

TEST(ConvertedTitles, TheConvertedFilesBecomeTitlesFromZeroInListOrder) {
    struct TCase {
        const char* What;
        int Files;
        std::vector<int> Converted;
    };
    const TCase Cases[] = {
        {"every file converted", 3, {0, 1, 2}},
        {"the first failed", 3, {1, 2}},
        {"the middle one failed", 3, {0, 2}},
        {"the last failed", 3, {0, 1}},
        {"only the last converted", 3, {2}},
        {"gaps of one and two", 7, {1, 3, 6}},
        // Two digits: "12" must not be taken for "1" and "2".
        {"past ten", 13, {0, 10, 12}},
    };
    InitUITexts();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TTempFolder Run("converted-titles");
        const std::string Folder = Run.Slashed();
        // Each converted file's title and thumbnail say whose they are; a
        // failed file's are gone, as its end deleted them.
        for (int N : C.Converted) {
            Put(Folder + IntToStr(N) + ".mpg", "title of file " + IntToStr(N));
            Put(Folder + IntToStr(N) + ".jpg", "thumbnail of file " + IntToStr(N));
        }
        std::string Why;
        ASSERT_TRUE(NumberConvertedTitles(Folder, C.Converted, Why)) << Why;
        EXPECT_EQ(Why, "");
        std::map<std::string, std::string> Want;
        for (size_t T = 0; T < C.Converted.size(); ++T) {
            Want[std::to_string(T) + ".mpg"] = "title of file " + IntToStr(C.Converted[T]);
            Want[std::to_string(T) + ".jpg"] = "thumbnail of file " + IntToStr(C.Converted[T]);
        }
        EXPECT_EQ(Contents(Folder), Want);
    }
}

// A file that cannot be renamed is named with the system's reason, and the
// caller ends the run: nothing is said to have worked.
TEST(ConvertedTitles, AFileThatCannotBeRenamedIsNamedWithTheReason) {
    InitUITexts();
    TTempFolder Run("converted-titles");
    const std::string Folder = Run.Slashed();
    Put(Folder + "2.mpg", "title");  // its thumbnail is missing
    std::string Why;
    EXPECT_FALSE(NumberConvertedTitles(Folder, {2}, Why));
    EXPECT_EQ(Why, Format(IDS_main_MSG_CannotNumberTitle,
                          {Folder + "2.jpg", Folder + "0.jpg", std::string(std::strerror(ENOENT))}));
}

}  // namespace
