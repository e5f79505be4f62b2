// Reading a disc folder or image the way a player would see it: the titles
// lsdvd reads, and the menu pages and buttons from the titleset's IFO and
// menu VOB, for the tests of whole runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "pipeline/authoring.h"
#include "platform/rtl/sysutils.h"

namespace disc_reading {

inline std::vector<unsigned char> ReadBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline uint32_t Be32(const std::vector<unsigned char>& D, size_t P) {
    return static_cast<uint32_t>(D[P]) << 24 | D[P + 1] << 16 | D[P + 2] << 8 | D[P + 3];
}
inline uint16_t Be16(const std::vector<unsigned char>& D, size_t P) {
    return static_cast<uint16_t>(D[P] << 8 | D[P + 1]);
}

// Program chains with cells in the titleset's first menu language unit: its
// menu pages (the builder adds a chain without cells of its own); 0 without
// menus, -1 when the file is unreadable.
inline int MenuPageCount(const std::string& VtsIfo) {
    const auto D = ReadBytes(VtsIfo);
    if (D.size() < 0x100 || std::string(D.begin(), D.begin() + 12) != "DVDVIDEO-VTS") return -1;
    const size_t Ut = static_cast<size_t>(Be32(D, 0xD0)) * 2048;
    if (Ut == 0) return 0;
    if (Ut + 16 > D.size()) return -1;
    const size_t Pgcit = Ut + Be32(D, Ut + 12);
    if (Pgcit + 2 > D.size()) return -1;
    int Pages = 0;
    for (int I = 0; I < Be16(D, Pgcit); ++I) {
        const size_t Entry = Pgcit + 8 + 8 * static_cast<size_t>(I);
        if (Entry + 8 > D.size()) return -1;
        const size_t Pgc = Pgcit + Be32(D, Entry + 4);
        if (Pgc + 4 > D.size()) return -1;
        if (D[Pgc + 3] > 0) ++Pages;
    }
    return Pages;
}

struct TButtonRect {
    int X0, Y0, X1, Y1;
    bool operator<(const TButtonRect& O) const { return std::tie(X0, Y0, X1, Y1) < std::tie(O.X0, O.Y0, O.X1, O.Y1); }
    bool operator==(const TButtonRect& O) const = default;
};

// The highlight buttons of each menu VOB (by VOB id) from the navigation packs
// of the titleset's menu file.
inline std::map<int, std::vector<TButtonRect>> MenuButtons(const std::string& MenuVob) {
    std::map<int, std::vector<TButtonRect>> Out;
    const auto D = ReadBytes(MenuVob);
    for (size_t S = 0; S + 2048 <= D.size(); S += 2048) {
        const unsigned char* P = D.data() + S;
        // Pack header, system header, then the PCI packet (private stream 2, substream 0).
        if (!(P[0] == 0 && P[1] == 0 && P[2] == 1 && P[3] == 0xBA)) continue;
        if (!(P[0x26] == 0 && P[0x27] == 0 && P[0x28] == 1 && P[0x29] == 0xBF && P[0x2C] == 0)) continue;
        const size_t Pci = S + 0x2D;
        const int VobId = Be16(D, S + 0x407 + 24);
        const size_t Hli = Pci + 96;
        if (Be16(D, Hli) == 0 || Out.count(VobId)) continue;  // no highlight, or already read
        const int Count = D[Hli + 17];
        std::vector<TButtonRect> Buttons;
        for (int B = 0; B < Count; ++B) {
            // After the general part (22 bytes) and the colour table (24 bytes).
            const size_t Bi = Hli + 46 + 18 * static_cast<size_t>(B);
            const uint32_t X = D[Bi] << 16 | D[Bi + 1] << 8 | D[Bi + 2];
            const uint32_t Y = D[Bi + 3] << 16 | D[Bi + 4] << 8 | D[Bi + 5];
            Buttons.push_back({static_cast<int>(X >> 12 & 0x3FF), static_cast<int>(Y >> 12 & 0x3FF),
                               static_cast<int>(X & 0x3FF), static_cast<int>(Y & 0x3FF)});
        }
        Out[VobId] = Buttons;
    }
    return Out;
}

// The buttons a menu page of Titles (1 or 2) titles has, where the template
// puts them: the titles' buttons, then first, previous and next.
inline std::vector<TButtonRect> PageButtons(const TTemplateLayout& L, int Titles) {
    auto Rect = [](int X, int Y, int W, int H) { return TButtonRect{X, Y, X + W, Y + H}; };
    std::vector<TButtonRect> Out = {Rect(L.Button1X, L.Button1Y, TitleButtonWidth, TitleButtonHeight)};
    if (Titles == 2) Out.push_back(Rect(L.Button2X, L.Button2Y, TitleButtonWidth, TitleButtonHeight));
    Out.push_back(Rect(L.FirstX, L.FirstY, L.FirstWidth, L.FirstHeight));
    Out.push_back(Rect(L.PreX, L.PreY, L.FirstWidth, L.FirstHeight));
    Out.push_back(Rect(L.NextX, L.NextY, L.FirstWidth, L.FirstHeight));
    return Out;
}

// " (x0,y0)-(x1,y1)" for each button, for messages.
inline std::string ButtonsText(const std::vector<TButtonRect>& V) {
    std::string S;
    for (const auto& B : V) S += Format(" (%d,%d)-(%d,%d)", {B.X0, B.Y0, B.X1, B.Y1});
    return S;
}

inline std::string RunOutput(const std::string& Cmd) {
    std::string Out;
    if (FILE* P = popen(Cmd.c_str(), "r")) {
        char Buf[4096];
        size_t N;
        while ((N = fread(Buf, 1, sizeof Buf, P)) > 0) Out.append(Buf, N);
        pclose(P);
    }
    return Out;
}

struct TLsdvdTitle {
    double Seconds = 0;
    std::string Format, Aspect;
};

// The titles lsdvd reads from a disc folder, in order.
inline std::vector<TLsdvdTitle> LsdvdTitles(const std::string& Folder, std::string& Raw) {
    Raw = RunOutput("lsdvd -v '" + Folder + "' 2>/dev/null");
    std::vector<TLsdvdTitle> Titles;
    std::istringstream In(Raw);
    std::string Line;
    while (std::getline(In, Line)) {
        // "Title: 01, Length: 00:00:02.000 ..." and, below it, "... Format: PAL, Aspect ratio: 4/3, ...".
        const size_t TitleAt = Line.find("Title: "), FormatAt = Line.find("Format: ");
        int No = 0, H = 0, Min = 0, S = 0, Ms = 0;
        char Format[16] = {}, Aspect[16] = {};
        if (TitleAt != std::string::npos &&
            std::sscanf(Line.c_str() + TitleAt, "Title: %d, Length: %d:%d:%d.%d", &No, &H, &Min, &S, &Ms) == 5) {
            TLsdvdTitle T;
            T.Seconds = H * 3600 + Min * 60 + S + Ms / 1000.0;
            Titles.push_back(T);
        } else if (!Titles.empty() && FormatAt != std::string::npos &&
                   std::sscanf(Line.c_str() + FormatAt, "Format: %15[A-Za-z0-9_], Aspect ratio: %15[0-9/]", Format,
                               Aspect) == 2) {
            Titles.back().Format = Format;
            Titles.back().Aspect = Aspect;
        }
    }
    return Titles;
}

}  // namespace disc_reading
