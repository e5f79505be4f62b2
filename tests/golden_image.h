// Golden pictures: every test that compares a picture with a PNG under tests/data
// goes through here. The comparison is pixel for pixel (red, green and blue).
// A missing golden is a failure, as is a changed picture; only a run with
// TESSARO_UPDATE_GOLDENS=1 writes missing or changed goldens, on purpose, for
// the developer to look at and check in. CI never sets it.
//
// The goldens are what Debian 12 draws. Another release's fonts and FreeType
// draw some text otherwise; its own pictures of those goldens (only of those)
// lie under tests/data/releases/<ID>-<VERSION_ID>/, as /etc/os-release names
// the release, and are compared there in place of the common ones.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/screen/headless.h"

namespace golden {

// The variable that lets a run write goldens.
inline constexpr const char* UpdateVariable = "TESSARO_UPDATE_GOLDENS";

inline bool Updating() {
    const char* V = std::getenv(UpdateVariable);
    return V && std::strcmp(V, "1") == 0;
}

// The release the common goldens are drawn on.
inline constexpr const char* ReferenceRelease = "debian-12";

// This system's release as /etc/os-release names it ("debian-13"); "" when it does not.
inline const std::string& ThisRelease() {
    static const std::string Release = [] {
        std::ifstream In("/etc/os-release");
        std::string Line, Id, Version;
        const auto Value = [](std::string V) {
            if (V.size() >= 2 && (V.front() == '"' || V.front() == '\'') && V.back() == V.front())
                V = V.substr(1, V.size() - 2);
            return V;
        };
        while (std::getline(In, Line)) {
            if (Line.rfind("ID=", 0) == 0) Id = Value(Line.substr(3));
            if (Line.rfind("VERSION_ID=", 0) == 0) Version = Value(Line.substr(11));
        }
        return Id.empty() ? std::string() : Version.empty() ? Id : Id + "-" + Version;
    }();
    return Release;
}

// Where this release keeps its own picture of a golden: "" on the reference
// release (and on one that does not name itself), whose pictures are the common ones.
inline std::string ReleasePath(const std::string& RelativePath) {
    if (ThisRelease().empty() || ThisRelease() == ReferenceRelease) return {};
    return std::string(TESSARO_TEST_DATA) + "/releases/" + ThisRelease() + "/" + RelativePath;
}

// tests/data/releases/<release>/<RelativePath> where this release has its own
// picture, else tests/data/<RelativePath>.
inline std::string Path(const std::string& RelativePath) {
    const std::string Own = ReleasePath(RelativePath);
    if (!Own.empty() && std::filesystem::exists(Own)) return Own;
    return std::string(TESSARO_TEST_DATA) + "/" + RelativePath;
}

// A scratch file for a picture as drawn, kept when it differs so it can be looked at.
inline std::string ScratchPath(const std::string& RelativePath, const char* Kind) {
    static int Calls = 0;
    const std::string Stem = std::filesystem::path(RelativePath).stem().string();
    return (std::filesystem::path(::testing::TempDir()) /
            (Stem + "." + Kind + "_" + std::to_string(::getpid()) + "_" + std::to_string(++Calls) + ".png"))
        .string();
}

inline std::string HowToWrite() {
    return std::string("; run the test with ") + UpdateVariable + "=1 to write it, look at it, and check it in";
}

// Reads a golden for a test that compares in its own way (a part of a window, a
// picture read back from an X server); the failure names the path when it is missing.
inline ::testing::AssertionResult Load(const std::string& RelativePath, std::vector<uint32_t>& Pixels, int& Width,
                                       int& Height) {
    const std::string File = Path(RelativePath);
    if (!std::filesystem::exists(File))
        return ::testing::AssertionFailure() << "golden image " << File << " is missing" << HowToWrite();
    if (!LoadPixelsPng(File, Pixels, Width, Height))
        return ::testing::AssertionFailure() << "golden image " << File << " cannot be read";
    return ::testing::AssertionSuccess();
}

// Names the place of a differing pixel in a failure (a cell of a contact sheet, say).
using TDescribe = std::function<std::string(int X, int Y)>;

// Compares Width x Height pixels (0x00RRGGBB, rows StridePixels apart) with
// the golden at Path(RelativePath), every pixel. Missing or different: a failure naming
// the golden, the first differing pixel and where the drawn picture was saved;
// with TESSARO_UPDATE_GOLDENS=1 the golden is written instead.
inline void ExpectPixelsMatch(const uint32_t* Pixels, int Width, int Height, int StridePixels,
                              const std::string& RelativePath, const TDescribe& Describe = nullptr) {
    ASSERT_NE(Pixels, nullptr) << RelativePath << ": nothing was drawn";
    ASSERT_GT(Width, 0) << RelativePath;
    ASSERT_GT(Height, 0) << RelativePath;
    const std::string File = Path(RelativePath);
    std::vector<uint32_t> Want;
    int WW = 0, WH = 0;
    const bool Exists = std::filesystem::exists(File);
    const bool Read = Exists && LoadPixelsPng(File, Want, WW, WH);
    size_t Diff = 0;
    int FirstX = -1, FirstY = -1;
    if (Read && WW == Width && WH == Height)
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                if ((Pixels[static_cast<size_t>(Y) * StridePixels + X] & 0xFFFFFF) !=
                    (Want[static_cast<size_t>(Y) * WW + X] & 0xFFFFFF)) {
                    if (!Diff) FirstX = X, FirstY = Y;
                    ++Diff;
                }
    const bool Same = Read && WW == Width && WH == Height && Diff == 0;
    if (Same) return;
    if (Updating()) {
        // Off the reference release, what differs goes to the release's own picture.
        const std::string Own = ReleasePath(RelativePath);
        const std::string Written = Own.empty() ? File : Own;
        std::filesystem::create_directories(std::filesystem::path(Written).parent_path());
        ASSERT_TRUE(SavePixelsPng(Written, Pixels, Width, Height, StridePixels)) << "cannot write " << Written;
        std::printf("golden image %s: %s\n", Written == File && Exists ? "rewritten" : "written", Written.c_str());
        return;
    }
    const std::string Drawn = ScratchPath(RelativePath, "drawn");
    const bool Kept = SavePixelsPng(Drawn, Pixels, Width, Height, StridePixels);
    const std::string Seen = Kept ? "; the picture drawn is at " + Drawn : "";
    if (!Exists) {
        ADD_FAILURE() << "golden image " << File << " is missing" << HowToWrite() << Seen;
    } else if (!Read) {
        ADD_FAILURE() << "golden image " << File << " cannot be read" << Seen;
    } else if (WW != Width || WH != Height) {
        ADD_FAILURE() << "the picture is " << Width << "x" << Height << ", its golden image " << File << " is " << WW
                      << "x" << WH << Seen;
    } else {
        ADD_FAILURE() << Diff << " pixels differ from the golden image " << File << ", the first at " << FirstX << ","
                      << FirstY << (Describe ? " (" + Describe(FirstX, FirstY) + ")" : std::string()) << Seen
                      << "; if the change is meant, run with " << UpdateVariable << "=1 and check the golden in";
    }
}

inline void ExpectPixelsMatch(const std::vector<uint32_t>& Pixels, int Width, int Height,
                              const std::string& RelativePath, const TDescribe& Describe = nullptr) {
    ASSERT_EQ(Pixels.size(), static_cast<size_t>(Width) * Height) << RelativePath;
    ExpectPixelsMatch(Pixels.data(), Width, Height, Width, RelativePath, Describe);
}

// Takes a picture through Save (which writes a PNG to the path it is given) and
// compares it as ExpectPixelsMatch does.
template <typename SaveFn>
inline void ExpectShotMatches(SaveFn Save, const std::string& RelativePath) {
    const std::string Shot = ScratchPath(RelativePath, "shot");
    ASSERT_TRUE(Save(Shot)) << "cannot take the picture for " << RelativePath;
    std::vector<uint32_t> Pixels;
    int W = 0, H = 0;
    const bool Read = LoadPixelsPng(Shot, Pixels, W, H);
    std::remove(Shot.c_str());
    ASSERT_TRUE(Read) << "cannot read the picture taken for " << RelativePath;
    ExpectPixelsMatch(Pixels, W, H, RelativePath);
}

}  // namespace golden
