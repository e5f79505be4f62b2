// The skin description read into the parts of TSkinData, and the parts the
// component derives from them.
#include <algorithm>
#include <cctype>

#include "platform/system/module.h"
#include "platform/win/winuser.h"
#include "skin/skin_bitmaps.h"
#include "skin/skin_data.h"
#include "skin/skin_frames.h"
#include "skin/skin_ini.h"
#include "skin/skin_reader.h"

namespace {

// Upper-cases only the ASCII letters a to z, so section names compare without regard to case;
// other bytes pass through unchanged.
std::string UpperAscii(std::string S) {
    for (char& C : S)
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
    return S;
}

// False when S is shorter than Prefix, because compare then sees fewer characters than Prefix has;
// an empty Prefix matches every S.
bool StartsWith(const std::string& S, const std::string& Prefix) { return S.compare(0, Prefix.size(), Prefix) == 0; }

}  // namespace

// Trace for "255,128,0": 255 is stored as red at the comma, 128 as green at the second comma, and
// the trailing 0 is taken as blue, giving 255 + 256 * 128 = 33023. A fourth number is dropped, and
// a text of only spaces trims to empty and yields 0.
TColor ParseSkinColour(const std::string& Text) {
    const std::string T = Trim(Text);
    int Channels[3] = {0, 0, 0};
    int Stored = 0;
    int Number = 0;  // kept modulo 256: only the channel's low byte counts
    bool Collecting = false;
    for (char C : T) {
        if (C >= '0' && C <= '9') {
            // Reducing at each digit gives the same low byte as reducing the whole number: "300"
            // runs 3, 30, 44, and 300 modulo 256 is 44.
            Number = (Number * 10 + (C - '0')) % 256;
            Collecting = true;
        } else if (Collecting) {
            // Numbers after the third channel are read but discarded.
            if (Stored < 3) Channels[Stored++] = Number;
            Number = 0;
            Collecting = false;
        }
    }
    // A last number without a separator after it counts only as blue.
    if (Collecting && Stored == 2) Channels[Stored++] = Number;
    // Red sits in the low byte and blue in the third, the byte order TColor uses for RGB values.
    return Channels[0] + 256 * Channels[1] + 65536 * Channels[2];
}

// Only a missing or empty value falls back to Default; any other text, even one without digits, is
// parsed and may give black.
TColor TSkinData::ReadColourText(const std::string& Text, TColor Default) {
    return Text.empty() ? Default : ParseSkinColour(Text);
}

// Both readers go straight to the INI text, so they are usable only between the start and end of a
// load, while FIni is set.
std::string TSkinData::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) {
    return FIni->ReadString(Section, Key, Default);
}

int TSkinData::ReadInteger(const std::string& Section, const std::string& Key, int Default) {
    return FIni->ReadInteger(Section, Key, Default);
}

// The order of steps matters: colours come before buttons and parts, whose second colours default
// to ColButtonText. Parts are read before SetFrameCounts fixes their frame counts, and the combo
// strip is built before BuildComboArrow checks for its Style 2. Borders are read before ColFrame
// is sampled from the top one.
void TSkinData::ParseSkin() {
    TStringList Sections;
    FIni->ReadSections(&Sections);
    FSections.clear();
    for (int i = 0; i < Sections.Count(); ++i) FSections.push_back(Sections[i]);

    ReadFrameBorders();
    ReadColours();
    ReadSysButtons();
    ReadButtons();
    ReadTitle();
    ReadSectionParts();
    SetFrameCounts();
    if (SunkEdge && ComboButton) BuildComboFrames();
    BuildComboArrow();
    BuildToolbarPart();
    ColFrame = SampleFrameColour();

    // Resetting the owned brush replaces the one made for any earlier skin with a brush of the new
    // face colour.
    FaceBrush.Reset(CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(ColButtonFace))));
    // The section list is valid only while parsing; clearing it here keeps a later parse from
    // seeing stale names.
    FSections.clear();
    SkinEmpty = false;
}

// Every entry of Borders is dereferenced, so all four must exist before a skin is parsed. Each key
// is the border's name plus a suffix, all in the Personality section.
void TSkinData::ReadFrameBorders() {
    const std::string S = "Personality";
    for (auto& B : Borders) {
        const std::string& N = B->Name;
        // Left and right borders take the two values as top and bottom heights; top and bottom
        // borders take them as left and right widths, and the other pair is zeroed.
        const bool Side = B.get() == Borders[bsLeft].get() || B.get() == Borders[bsRight].get();
        const int First = ReadInteger(S, N + "TopHeight", 0), Second = ReadInteger(S, N + "BotHeight", 0);
        if (Side) {
            B->TopHeight = First;
            B->BottomHeight = Second;
            B->LeftWidth = B->RightWidth = 0;
        } else {
            B->LeftWidth = First;
            B->RightWidth = Second;
            B->TopHeight = B->BottomHeight = 0;
        }
        B->FrameCount = ReadInteger(S, N + "Frame", 1);
        // Tile is capped at 1 rather than reset, so 2 becomes 1 and negative values pass through.
        B->Tile = std::min(ReadInteger(S, N + "Stretch", 1), 1);
        B->Trans = ReadInteger(S, N + "Trans", 1);
        LoadSkinBitmap(*B->Bitmap, ReadString(S, N));
    }
}

// Any colour the skin omits falls back to the matching system colour, except Menubar, which
// follows the button face just read.
void TSkinData::ReadColours() {
    const std::string S = "Colours";
    auto Colour = [&](const char* Key, TColor Default) { return ReadColourText(ReadString(S, Key), Default); };
    ColWindowText = Colour("WindowText", SysColor(COLOR_WINDOWTEXT));
    ColButtonFace = Colour("ButtonFace", SysColor(COLOR_BTNFACE));
    ColHilightText = Colour("HilightText", SysColor(COLOR_HIGHLIGHTTEXT));
    ColHilight = Colour("Hilight", SysColor(COLOR_HIGHLIGHT));
    ColMenubar = Colour("Menubar", ColButtonFace);
    ColMenu = Colour("Menu", SysColor(COLOR_MENU));
    ColMenuText = Colour("MenuText", SysColor(COLOR_MENUTEXT));
    ColButtonText = Colour("ButtonText", SysColor(COLOR_BTNTEXT));
    ColButtonHilight = Colour("ButtonHilight", SysColor(COLOR_BTNHIGHLIGHT));
    ColButtonLight = Colour("Buttonlight", SysColor(COLOR_BTNHIGHLIGHT));
    ColButtonShadow = Colour("ButtonShadow", SysColor(COLOR_BTNSHADOW));
    ColButtonDkShadow = Colour("ButtonDkShadow", SysColor(COLOR_3DDKSHADOW));
    ColMenuBarText = Colour("MenuBarText", SysColor(COLOR_MENUTEXT));
    ColTitleTextActive = Colour("TitleTextActive", SysColor(COLOR_CAPTIONTEXT));
    ColTitleTextNoActive = Colour("TitleTextNoActive", SysColor(COLOR_INACTIVECAPTIONTEXT));
    SectionColours.clear();
    // Each section whose upper-cased name begins with COLOUR, other than COLOURS itself, adds one
    // colour from its "color" key, in section order; an absent key gives the system window-text
    // colour.
    for (const auto& Section : FSections) {
        const std::string U = UpperAscii(Section);
        if (StartsWith(U, "COLOUR") && U != "COLOURS")
            SectionColours.push_back(ReadColourText(ReadString(Section, "color"), SysColor(COLOR_WINDOWTEXT)));
    }
}

// Rebuilds the caption button list from the sections named BUTTON followed by something other than
// the four excluded names, then appends three fixed entries that ReadMDIButtons fills in.
void TSkinData::ReadSysButtons() {
    SysButtons.clear();
    bool Remembered = false;
    int RememberedX = 0, RememberedY = 0;
    for (const auto& Section : FSections) {
        const std::string U = UpperAscii(Section);
        if (!StartsWith(U, "BUTTON") || U == "BUTTON" || U == "BUTTONS" || U == "BUTTON.RADIO" ||
            U == "BUTTON.CHECKBOX")
            continue;
        // A button with Action -1 is kept only when its Visibility is present and 0; without the
        // key the -1 default drops it.
        if (ReadInteger(Section, "Action", 0) == -1 && ReadInteger(Section, "Visibility", -1) != 0) continue;
        auto B = std::make_unique<TDataSkinSysButton>(U);
        B->Action = ReadInteger(Section, "Action", 0);
        B->Align = ReadInteger(Section, "Align", 0);
        B->XCoord = ReadInteger(Section, "Xcoord", 0);
        B->YCoord = ReadInteger(Section, "Ycoord", 0);
        B->Visibility = ReadInteger(Section, "Visibility", 0);
        B->Visibility1 = ReadInteger(Section, "Visibility1", B->Action == -1 ? -1 : 0);
        B->CombineOp = ReadInteger(Section, "CombineOp", -1);
        B->FrameCount = ReadInteger(Section, "frame", 0);
        LoadSkinBitmap(*B->Bitmap, ReadString(Section, "ButtonImage"));
        // The place of the latest Action 1 button with Visibility 2 is remembered for any Action 4
        // button in a later section.
        if (B->Action == 1 && B->Visibility == 2) {
            Remembered = true;
            RememberedX = B->XCoord;
            RememberedY = B->YCoord;
        }
        // Without such a button before it, an Action 4 button keeps its own place.
        if (B->Action == 4 && Remembered) {
            B->XCoord = RememberedX;
            B->YCoord = RememberedY;
        }
        // Frame counts are guessed only when the section gives none. A 57 x 19 image has ratio 3.0
        // and gets 3 frames; a 114 x 19 image has ratio 6.0 and gets 6.
        if (B->FrameCount == 0) {
            B->FrameCount = 6;
            if (!B->Bitmap->Empty())
                B->FrameCount = static_cast<double>(B->Bitmap->Width()) / B->Bitmap->Height() <= 3.8 ? 3 : 6;
            if (B->Action < 0) B->FrameCount = 6;
            // Action 3 and 11 buttons lose their image only when no frame count was given.
            if (B->Action == 3 || B->Action == 11) B->Bitmap->SetSize(0, 0);
        }
        SysButtons.push_back(std::move(B));
    }
    // These three entries are always the last ones, which ReadMDIButtons relies on when it takes
    // the final three.
    for (int Action : {7, 8, 9}) {
        auto B = std::make_unique<TDataSkinSysButton>("");
        B->Action = Action;
        B->Align = 100;
        B->Visibility = 100;
        B->Visibility1 = 100;
        B->FrameCount = 4;
        SysButtons.push_back(std::move(B));
    }
    ReadMDIButtons();
}

// With no image named, the three entries keep empty bitmaps and their place at 0.
void TSkinData::ReadMDIButtons() {
    const std::string Image = ReadString("MDICONTROLS", "Image");
    if (Image.empty()) return;
    TBitmap Source;
    LoadSkinBitmap(Source, Image);
    // The image holds twelve equal cells, four for each of the three buttons; button i copies
    // cells 4i to 4i+3.
    const int W = Source.Width() / 12;
    const size_t First = SysButtons.size() - 3;
    for (int i = 0; i < 3; ++i) {
        auto& B = *SysButtons[First + static_cast<size_t>(i)];
        B.Bitmap->SetSize(W * 4, Source.Height());
        if (W > 0 && Source.Height() > 0)
            B.Bitmap->Canvas().CopyRect(TRect(0, 0, W * 4, Source.Height()), Source.Canvas(),
                                        TRect(4 * W * i, 0, 4 * W * i + W * 4, Source.Height()));
        // For a 16-pixel cell the three buttons sit at 60, 40 and 20.
        B.XCoord = (W + 4) * (3 - i);
    }
}

// A Tile above 1 is reset to 0 here, unlike the cap used for borders, so 2 becomes 0.
void TSkinData::ReadButtons() {
    const std::string S = "Buttons";
    auto& B = *Button;
    B.LeftWidth = ReadInteger(S, "LeftWidth", 0);
    B.RightWidth = ReadInteger(S, "RightWidth", 0);
    B.TopHeight = ReadInteger(S, "TopHeight", 0);
    B.BottomHeight = ReadInteger(S, "BottomHeight", 0);
    B.Trans = ReadInteger(S, "Trans", 0);
    B.Tile = ReadInteger(S, "Tile", 0);
    if (B.Tile > 1) B.Tile = 0;
    LoadSkinBitmap(*B.Bitmap, ReadString(S, "Bitmap"));
    LoadSkinBitmap(*B.CheckBitmap, ReadString(S, "CheckButton"));
    LoadSkinBitmap(*B.RadioBitmap, ReadString(S, "RadioButton"));
    B.NormalColour = ReadInteger(S, "NormalColour", -1);
    B.MouseOverColour = ReadInteger(S, "MouseOverColour", -1);
    B.PressedColour = ReadInteger(S, "PressedColour", -1);
    B.RadioFrameCount = ReadInteger(S, "RadioButtonFrame", 0);
    B.CheckFrameCount = ReadInteger(S, "CheckButtonFrame", 0);
    const std::string N2 = ReadString(S, "NormalColour2"), M2 = ReadString(S, "MouseOverColour2"),
                      P2 = ReadString(S, "PressedColour2");
    // The flags keep whether each second colour was given, since the fallback to ColButtonText
    // cannot be told apart from a stated colour afterwards.
    B.HasNormalColour2 = !N2.empty();
    B.HasMouseOverColour2 = !M2.empty();
    B.HasPressedColour2 = !P2.empty();
    B.NormalColour2 = ReadColourText(N2, ColButtonText);
    B.MouseOverColour2 = ReadColourText(M2, ColButtonText);
    B.PressedColour2 = ReadColourText(P2, ColButtonText);
}

// The title's margins carry text placement: the left width is the horizontal text shift, the top
// height the vertical shift and the right width the right clip.
void TSkinData::ReadTitle() {
    const std::string S = "Personality";
    auto& T = *Title;
    LoadSkinBitmap(*T.Bitmap, ReadString(S, "TextBack"));
    T.LeftWidth = ReadInteger(S, "TextShift", 0);
    T.TopHeight = ReadInteger(S, "TextShiftVert", 0);
    T.RightWidth = ReadInteger(S, "TextRightClip", 0);
    T.BottomHeight = 0;
    T.TextAlignment = ReadInteger(S, "TextAlignment", 0);
    T.TextBackground = ReadInteger(S, "Textbackground", 0);
    T.TextBackLeft = ReadInteger(S, "TXTBackleft", 0);
    T.TextBackRight = ReadInteger(S, "TXTBackRight", 0);
    T.FontHeight = ReadInteger("Fonts", "FontHeight", 14);
    auto TextColour = [&](const std::string& Prefix) {
        const int R = ReadInteger(S, Prefix + "R", -1), G = ReadInteger(S, Prefix + "G", -1),
                  B = ReadInteger(S, Prefix + "B", -1);
        // All three channels must be present and non-negative, or the colour is clNone. R 300, G
        // 0, B 10 give 44 + 65536 * 10 = 655404.
        return R >= 0 && G >= 0 && B >= 0 ? (R % 256) + 256 * (G % 256) + 65536 * (B % 256) : clNone;
    };
    T.ActiveTextColour = TextColour("ActiveText");
    T.InactiveTextColour = TextColour("InActiveText");
}

// Keys common to every plain section part. Colour2 values fall back to ColButtonText and, unlike
// Button, keep no record of being present; the Frame value read here is later replaced by
// SetFrameCounts for most parts.
void TSkinData::ReadPart(TDataSkinObject& P, const std::string& S, const std::string& ImageKey) {
    P.Style = ReadInteger(S, "Style", 0);
    P.LeftWidth = ReadInteger(S, "LeftWidth", 0);
    P.RightWidth = ReadInteger(S, "RightWidth", 0);
    P.TopHeight = ReadInteger(S, "TopHeight", 0);
    P.BottomHeight = ReadInteger(S, "BottomHeight", 0);
    P.FrameCount = ReadInteger(S, "Frame", 0);
    P.Trans = ReadInteger(S, "Trans", 0);
    P.Tile = ReadInteger(S, "Tile", 0);
    if (P.Tile > 1) P.Tile = 0;
    P.NormalColour = ReadInteger(S, "NormalColour", -1);
    P.MouseOverColour = ReadInteger(S, "MouseOverColour", -1);
    P.PressedColour = ReadInteger(S, "PressedColour", -1);
    P.NormalColour2 = ReadColourText(ReadString(S, "NormalColour2"), ColButtonText);
    P.MouseOverColour2 = ReadColourText(ReadString(S, "MouseOverColour2"), ColButtonText);
    P.PressedColour2 = ReadColourText(ReadString(S, "PressedColour2"), ColButtonText);
    LoadSkinBitmap(*P.Bitmap, ReadString(S, ImageKey));
}

// The glyph image is loaded only when its key has a value; otherwise Bitmap2 is left as it was.
void TSkinData::ReadPartWithGlyph(TDataSkinBorder& P, const std::string& S, const std::string& ImageKey,
                                  const std::string& GlyphKey) {
    const int32_t Frames = P.FrameCount;
    ReadPart(P, S, ImageKey);
    P.FrameCount = Frames;  // this reader has no Frame key
    const std::string Glyph = ReadString(S, GlyphKey);
    if (!Glyph.empty()) LoadSkinBitmap(*P.Bitmap2, Glyph);
}

// Reads no frame count and no colours; the progress frame count is set from Style later.
void TSkinData::ReadProgressPart(TDataSkinBorder& P, const std::string& S, const std::string& ImageKey) {
    P.Style = ReadInteger(S, "Style", 0);
    P.LeftWidth = ReadInteger(S, "LeftWidth", 0);
    P.RightWidth = ReadInteger(S, "RightWidth", 0);
    P.TopHeight = ReadInteger(S, "TopHeight", 0);
    P.BottomHeight = ReadInteger(S, "BottomHeight", 0);
    P.Trans = ReadInteger(S, "Trans", 0);
    P.Tile = std::min(ReadInteger(S, "Tile", 0), 1);
    LoadSkinBitmap(*P.Bitmap, ReadString(S, ImageKey));
}

// The frame count held before reading is restored after the shared read, as for glyph parts.
void TSkinData::ReadBoxLabelPart(TDataSkinBoxLabel& P, const std::string& S, const std::string& ImageKey) {
    const int32_t Frames = P.FrameCount;
    ReadPart(P, S, ImageKey);
    P.FrameCount = Frames;
    P.BackgroundAlignment = ReadInteger(S, "BackgroundAlignment", 0);
    P.BackgroundLeftShift = ReadInteger(S, "BackgroundLeftShift", 0);
    P.BackgroundRightShift = ReadInteger(S, "BackgroundRightShift", 0);
}

// The menu bar keys live in the Personality section and default to 1; its heights are always zero.
void TSkinData::ReadMenuBar(TDataSkinObject& P, const std::string& S, const std::string& ImageKey) {
    P.TopHeight = P.BottomHeight = 0;
    P.Tile = std::min(ReadInteger(S, "TileMenu", 1), 1);
    P.LeftWidth = ReadInteger(S, "TileLeftMenu", 1);
    P.RightWidth = ReadInteger(S, "TileRightMenu", 1);
    LoadSkinBitmap(*P.Bitmap, ReadString(S, ImageKey));
}

// Builds a part from the bitmap resource of the running module, with 3-pixel margins on every side
// and a single frame; SetFrameCounts does not touch it.
std::unique_ptr<TDataSkinObject> TSkinData::LoadBuiltInPart(const std::string& Name) {
    auto P = std::make_unique<TDataSkinObject>(Name);
    P->Bitmap->LoadFromResourceName(GetModuleHandleA(nullptr), Name);
    P->LeftWidth = P->TopHeight = P->RightWidth = P->BottomHeight = 3;
    P->Tile = 0;
    P->FrameCount = 1;
    return P;
}

// Each part is dropped first, so a part the new skin lacks stays nil rather than keeping the
// previous skin's data.
void TSkinData::ReadSectionParts() {
    // A part exists only while its image key has a value.
    auto Has = [&](const std::string& S, const std::string& Key) { return !ReadString(S, Key).empty(); };
    auto Plain = [&](std::unique_ptr<TDataSkinObject>& M, const std::string& S) {
        M.reset();
        if (!Has(S, "Image")) return;
        M = std::make_unique<TDataSkinObject>(S);
        ReadPart(*M, S, "Image");
    };
    auto Glyph = [&](std::unique_ptr<TDataSkinBorder>& M, const std::string& S, const std::string& GlyphKey) {
        M.reset();
        if (!Has(S, "Image")) return;
        M = std::make_unique<TDataSkinBorder>(S);
        ReadPartWithGlyph(*M, S, "Image", GlyphKey);
    };

    // The progress bar is keyed on "Bitmap" rather than "Image".
    Progress.reset();
    if (Has("Progress", "Bitmap")) {
        Progress = std::make_unique<TDataSkinBorder>("Progress");
        ReadProgressPart(*Progress, "Progress", "Bitmap");
    }
    Plain(ProgressChunk, "Progress.Chunk");
    MenuBar.reset();
    // The menu bar lives in the Personality section, so that section name is the part's name.
    if (Has("Personality", "menuBar")) {
        MenuBar = std::make_unique<TDataSkinObject>("Personality");
        ReadMenuBar(*MenuBar, "Personality", "menuBar");
    }
    Plain(GroupBoxEdge, "GroupBoxEdge");
    GroupBox.reset();
    if (Has("GroupBox", "Image")) {
        GroupBox = std::make_unique<TDataSkinBoxLabel>("GroupBox");
        ReadBoxLabelPart(*GroupBox, "GroupBox", "Image");
    }
    Glyph(Tabs, "Tabs", "Border");
    Plain(StatusBarEdges, "StatusBarEdges");
    Plain(TabPane, "Tab.Pane");
    if (TabPane) {
        // Tab pane margins are capped at 4 pixels each.
        TabPane->LeftWidth = std::min(TabPane->LeftWidth, 4);
        TabPane->TopHeight = std::min(TabPane->TopHeight, 4);
        TabPane->RightWidth = std::min(TabPane->RightWidth, 4);
        TabPane->BottomHeight = std::min(TabPane->BottomHeight, 4);
    }
    Plain(ToolBars, "ToolBars");
    Glyph(ComboButton, "ComboButton", "****");
    Plain(SunkEdge, "SunkEdge");
    // No skin names the combo button's second image: it is the first one mirrored.
    if (ComboButton && !ComboButton->Bitmap->Empty()) {
        // The copy is forced to 24 bits before mirroring.
        ComboButton->Bitmap2->Assign(*ComboButton->Bitmap);
        ComboButton->Bitmap2->SetPixelFormat(pf24bit);
        MirrorBitmapHorizontally(*ComboButton->Bitmap2);
    }
    Plain(ExtraImages, "ExtraImages");
    Plain(Headerbar, "Headerbar");
    Plain(MenuItem, "MenuItem");
    Plain(MenuBackground, "MenuBackground");
    Plain(Scrollbar, "Scrollbar");
    Plain(HorzScroll, "HorzScroll");
    Plain(VertScroll, "VertScroll");
    Plain(HorzScrollThumb, "HorzScrollThumb");
    Plain(VertScrollThumb, "VertScrollThumb");
    Plain(TrackThumbHorz, "Trackbar.ThumbHorz");
    Plain(TrackThumbVert, "Trackbar.ThumbVert");
    Plain(TrackThumbLeft, "Trackbar.ThumbLeft");
    Plain(TrackThumbRight, "Trackbar.ThumbRight");
    Plain(TrackThumbUp, "Trackbar.ThumbUp");
    Plain(TrackThumbDown, "Trackbar.ThumbDown");
    Glyph(UpDownHorz, "UpDown.Horz", "GlyphImage");
    Glyph(UpDownVert, "UpDown.Vert", "GlyphImage");
    Plain(Track, "Track");
    // The track parts always exist after parsing: a skin without them gets the built-in images.
    if (!Track) Track = LoadBuiltInPart("TRACK");
    Plain(TrackVert, "TRACKVERT");
    if (!TrackVert) TrackVert = LoadBuiltInPart("TRACKVERT");
}

// Fixed frame counts replace whatever Frame values the sections gave. Only the header bar keeps a
// stated count, and the scroll thumbs read a FrameCount key with default 3; absent parts are
// skipped.
void TSkinData::SetFrameCounts() {
    Button->FrameCount = 5;
    auto Derived = [](TBitmap& B) {
        // A 52 x 13 image gives 4 frames and a 128 x 16 image 8; anything below 4 is raised to 4,
        // so 32 x 16 also gives 4.
        const int U = B.Height() < 16 ? 13 : 16;
        return std::max(B.Width() / U, 4);
    };
    if (Button->RadioFrameCount == 0) Button->RadioFrameCount = Derived(*Button->RadioBitmap);
    if (Button->CheckFrameCount == 0) Button->CheckFrameCount = Derived(*Button->CheckBitmap);
    Title->FrameCount = 2;
    auto Set = [](auto& Part, int Count) {
        if (Part) Part->FrameCount = Count;
    };
    // A progress part with a non-zero Style has one frame, otherwise two.
    if (Progress) Progress->FrameCount = Progress->Style != 0 ? 1 : 2;
    Set(MenuBar, 2);
    Set(GroupBoxEdge, 2);
    Set(GroupBox, 1);
    Set(Tabs, 5);
    Set(StatusBarEdges, 3);
    Set(TabPane, 1);
    Set(ToolBars, 5);
    Set(ComboButton, 4);
    Set(SunkEdge, 4);
    Set(ExtraImages, 5);
    if (Headerbar && Headerbar->FrameCount == 0) Headerbar->FrameCount = 5;
    Set(MenuItem, 5);
    Set(MenuBackground, 1);
    Set(Scrollbar, 23);
    Set(HorzScroll, 4);
    Set(VertScroll, 4);
    if (HorzScrollThumb) HorzScrollThumb->FrameCount = ReadInteger("HorzScrollThumb", "FrameCount", 3);
    if (VertScrollThumb) VertScrollThumb->FrameCount = ReadInteger("VertScrollThumb", "FrameCount", 3);
    for (auto* P : {&TrackThumbHorz, &TrackThumbVert, &TrackThumbLeft, &TrackThumbRight, &TrackThumbUp, &TrackThumbDown})
        Set(*P, 5);
    Set(UpDownHorz, 8);
    Set(UpDownVert, 8);
}

// Combines the sunken edge and the combo button into one strip of 50 x 21 frames on magenta.
// ComboButton takes the strip with the button on the right; SunkEdge takes its mirror with the
// button on the left. Needs the frame counts SetFrameCounts gives.
void TSkinData::BuildComboFrames() {
    const int K = SunkEdge->FrameCount;
    // The button area is as wide as a scroll arrow plus 2; with a 17-pixel arrow B is 19, so the
    // button covers x 31 to 50.
    const int B = GetSystemMetrics(SM_CXHSCROLL) + 2;
    TBitmap Strip(50 * K, 21, pf24bit);
    Strip.Canvas().Brush().SetColor(clFuchsia);
    Strip.Canvas().FillRect(TRect(0, 0, 50 * K, 21));
    TBitmap Work(50, 21, pf24bit);
    Work.Canvas().Brush().SetColor(clFuchsia);
    const HDC Dc = Work.Canvas().Handle();
    // Each frame draws the edge over the whole cell and the button's frame F into its area, with
    // any extra image centred on it, before the next steps.
    for (int F = 1; F <= K; ++F) {
        DrawSkinImage(Dc, TRect(0, 0, 50, 21), *SunkEdge->Bitmap, /*Vertical=*/false, /*Tile=*/false,
                      SunkEdge->Trans == 1, K, F, SunkEdge->Margins());
        const TRect ButtonArea(50 - B, 0, 50, 21);
        DrawSkinImage(Dc, ButtonArea, *ComboButton->Bitmap, /*Vertical=*/false, /*Tile=*/false, /*Transparent=*/true,
                      ComboButton->FrameCount, F, ComboButton->Margins());
        if (ExtraImages)
            DrawCenteredFrame(Dc, ButtonArea, *ExtraImages->Bitmap, /*Transparent=*/true, ExtraImages->FrameCount, F);
        // The interior, from x 2 up to the button, is refilled with magenta so only the edge and
        // the button remain.
        Work.Canvas().FillRect(TRect(2, 2, 49 - B, 18));
        Strip.Canvas().Draw(50 * (F - 1), 0, Work);
    }
    // Style 2 marks the button as built from the strip, which BuildComboArrow tests for.
    ComboButton->Style = 2;
    ComboButton->LeftWidth = SunkEdge->LeftWidth;
    ComboButton->TopHeight = SunkEdge->TopHeight;
    ComboButton->RightWidth = SunkEdge->RightWidth;
    ComboButton->BottomHeight = SunkEdge->BottomHeight;
    // The widths copied from the edge just above are replaced: the strip keeps 2 pixels on the
    // left and the button plus 2 on the right.
    ComboButton->LeftWidth = 2;
    ComboButton->RightWidth = B + 2;
    ComboButton->Bitmap->Assign(Strip);
    // Mirroring moves the button to the left, hence SunkEdge's swapped margins below.
    MirrorBitmapHorizontally(Strip);
    SunkEdge->Bitmap->Assign(Strip);
    SunkEdge->LeftWidth = B + 2;
    SunkEdge->RightWidth = 2;
}

// ComboArrow is created once and kept. When neither branch applies, it keeps the image and frame
// count of the previous skin.
void TSkinData::BuildComboArrow() {
    if (!ComboArrow) ComboArrow = std::make_unique<TDataSkinObject>("ComboxArrow");
    // Without a sunken edge, the arrow is the button image with its magenta turned to the button
    // face.
    if (!SunkEdge && ComboButton) {
        ComboArrow->Bitmap->Assign(*ComboButton->Bitmap);
        ReplaceFuchsiaPixels(*ComboArrow->Bitmap, ColButtonFace);
        ComboArrow->FrameCount = ComboButton->FrameCount;
    } else if (SunkEdge && ComboButton && ComboButton->Style == 2) {
        const int K = SunkEdge->FrameCount;
        // For a built strip each frame is 50 pixels wide, so frame 0 takes the 17 x 17 square from
        // x 31 to 48 and y 2 to 19.
        const int W = K > 0 ? ComboButton->Bitmap->Width() / K : 0;
        ComboArrow->Bitmap->SetPixelFormat(pf24bit);
        ComboArrow->Bitmap->SetSize(17 * std::max(K, 0), 17);
        for (int I = 0; I < K; ++I)
            ComboArrow->Bitmap->Canvas().CopyRect(TRect(17 * I, 0, 17 * I + 17, 17), ComboButton->Bitmap->Canvas(),
                                                  TRect((I + 1) * W - 19, 2, (I + 1) * W - 2, 19));
        ComboArrow->FrameCount = K;
    }
}

// Rebuilds a 10 x 40 vertical gradient for toolbars on each parse, from the button face mixed
// toward white down to a shade derived from the frame colour.
void TSkinData::BuildToolbarPart() {
    if (!Toolbar) Toolbar = std::make_unique<TDataSkinObject>("Toolbar");
    Toolbar->FrameCount = 1;
    const TColor C = SampleFrameColour();
    const TColor S = MixColors(ColButtonFace, clWhite, 150);
    // The end shade is grey mixed with the frame colour unless the frame colour is strongly
    // saturated.
    TColor E = MixColors(0x808080, C, 150);
    const int V = ColorSaturationLevel(C);
    // With integer division the weight runs from 65 at level 141 down to 50 at level 225.
    if (V > 110) E = MixColors(C, clWhite, (225 - V) * 25 / 140 + 50);
    Toolbar->Bitmap->SetPixelFormat(pf24bit);
    Toolbar->Bitmap->SetSize(10, 40);
    const RECT R{0, 0, 10, 40};
    FillGradientLines(Toolbar->Bitmap->Canvas().Handle(), R, S, E, /*Vertical=*/true);
}

// Falls back to the button face when the top border has no image.
TColor TSkinData::SampleFrameColour() {
    TBitmap& Top = *Borders[bsTop]->Bitmap;
    if (Top.Empty()) return ColButtonFace;
    // A frame count below 1 read from the skin samples as one frame.
    const int Frames = std::max(Borders[bsTop]->FrameCount, 1);
    // Frames are stacked vertically, so the sample is a third into the first frame: a 90 x 60
    // image with 2 frames gives the pixel at (30, 10).
    return Top.Canvas().Pixel(Top.Width() / 3, (Top.Height() / Frames) / 3);
}
