// "Edit": single and multi-line text with selection, caret, clipboard,
// undo of the last change and scrolling. Lines break at CR LF or LF only.
#include <algorithm>
#include <span>
#include <unordered_map>

#include "platform/commctl/cc_internal.h"
#include "platform/gdi/text_lines.h"

namespace cc {
namespace {

// Start offsets of the lines (multi-line), and each line's length without its
// break. A multi-line edit's lines are as tall as DrawText makes them (the
// faces their glyphs come from): Top[i] is line i's top in pixels from line
// 0's, with one more entry for the bottom of the last; a line's text is drawn
// Ascent[i] - FontAscent lower than its top, so taller glyphs fit its box.
struct TLines {
    std::vector<int> Start, Len;
    std::vector<int> Top, Height, Ascent;  // multi-line only
    int FontHeight = 1, FontAscent = 0;
};

// What a multi-line edit's lines depend on besides its text.
struct TLinesKey {
    HFONT Font = nullptr;
    int Width = 0;  // 0 without wrapping
    bool Multi = false;
    char16_t Password = 0;
    bool operator==(const TLinesKey&) const = default;
};

// A piece of a hard line as one line is shown: code units [Start, Start + Len)
// of the hard line, its height and ascent.
struct TPiece {
    int Start, Len, Height, Ascent;
};

struct TEditState {
    std::u16string Text;
    int Anchor = 0;  // selection: [min(Anchor,Caret), max(...))
    int Caret = 0;
    int Limit = 0x7FFFFFFE;
    int XOffset = 0;    // single-line: pixels scrolled left
    int TopLine = 0;    // multi-line: first visible line
    int LeftMargin = 1, RightMargin = 1;
    char16_t Password = 0;
    bool Modified = false;
    bool Focus = false;
    bool Selecting = false;  // mouse drag
    std::u16string UndoText;
    int UndoCaret = 0;
    bool CanUndo = false;
    // The lines as last laid out, for ShownText under ShownKey; and each hard
    // line's pieces by its text, so a key typed lays out and measures only
    // the line it changes.
    bool ShownValid = false;
    std::u16string ShownText;
    TLinesKey ShownKey;
    TLines Shown;
    std::unordered_map<std::u16string, std::vector<TPiece>> Pieces;
};

bool Multi(HWND h) { return (Style(h) & ES_MULTILINE) != 0; }

TLines HardLines(const std::u16string& t, bool multi) {
    TLines l;
    if (!multi) {
        l.Start.push_back(0);
        l.Len.push_back(static_cast<int>(t.size()));
        return l;
    }
    int s = 0;
    for (int i = 0; i < static_cast<int>(t.size()); ++i) {
        if (t[i] == u'\n') {
            int e = i;
            if (e > s && t[e - 1] == u'\r') --e;
            l.Start.push_back(s);
            l.Len.push_back(e - s);
            s = i + 1;
        }
    }
    l.Start.push_back(s);
    l.Len.push_back(static_cast<int>(t.size()) - s);
    return l;
}

int LineOf(const TLines& l, int pos) {
    int line = 0;
    for (int i = 0; i < static_cast<int>(l.Start.size()); ++i)
        if (l.Start[i] <= pos) line = i;
    return line;
}

std::u16string Shown(const TEditState* st, const std::u16string& s) {
    if (!st->Password) return s;
    return std::u16string(s.size(), st->Password);
}

struct TDc {
    HWND H;
    HDC Dc;
    HGDIOBJ Old;
    explicit TDc(HWND h) : H(h), Dc(GetDC(h)), Old(SelectObject(Dc, FontOf(h))) {}
    ~TDc() {
        SelectObject(Dc, Old);
        ReleaseDC(H, Dc);
    }
};

// A line as drawn: its clusters left to right, from the one layout that
// draws it. Carets, clicks and selections are placed on these, so they agree
// with the glyphs whatever the line's direction and shaping.
struct TLaidOut {
    std::vector<GdiLineCluster> Clusters;
    int Width = 0;
};

TLaidOut LayOutShown(HDC dc, const TEditState* st, const std::u16string& line) {
    TLaidOut l;
    std::u16string shown = Shown(st, line);
    const int count = static_cast<int>(shown.size());
    int n = count ? GdiLineClusters(dc, shown.c_str(), count, 0, /*Out=*/nullptr, 0) : 0;
    if (n <= 0) return l;
    l.Clusters.resize(static_cast<std::size_t>(n));
    if (GdiLineClusters(dc, shown.c_str(), count, 0, l.Clusters.data(), n) != n) l.Clusters.clear();
    for (const GdiLineCluster& c : l.Clusters) l.Width = std::max(l.Width, c.Right);
    return l;
}

// Pixels from the line's left end to where the part of a cluster before
// code unit pos ends (a ligature holds several characters: shared evenly).
int EdgeX(const GdiLineCluster& c, int pos) {
    int n = std::max(1, c.End - c.Start), k = std::clamp(pos - c.Start, 0, n), w = c.Right - c.Left;
    return c.RightToLeft ? c.Right - w * k / n : c.Left + w * k / n;
}

// The caret before code unit pos stands at the trailing edge of the character
// before it (the right end of a left-to-right one, the left end of a
// right-to-left one), so it stays beside what was just typed; at the line's
// start, at the leading edge of the first character.
int CaretX(const TLaidOut& l, int pos) {
    int unit = pos > 0 ? pos - 1 : 0;
    for (const GdiLineCluster& c : l.Clusters)
        if (unit >= c.Start && unit < c.End) return EdgeX(c, pos);
    return pos > 0 ? l.Width : 0;
}

// The caret position nearest to x (pixels from the line's left end): in the
// cluster under x, the character edge nearest to it.
int PosAtX(const TLaidOut& l, int x) {
    if (l.Clusters.empty()) return 0;
    const GdiLineCluster* at = &l.Clusters.front();
    if (x >= l.Clusters.back().Left) at = &l.Clusters.back();
    for (const GdiLineCluster& c : l.Clusters)
        if (x >= c.Left && x < c.Right) at = &c;
    int n = std::max(1, at->End - at->Start), w = std::max(1, at->Right - at->Left);
    int k = std::clamp(((x - at->Left) * n * 2 + w) / (2 * w), 0, n);  // edges from the left, rounded
    return at->RightToLeft ? at->End - k : at->Start + k;
}

// The pixel spans, left to right and merged, where the characters [a, b) of
// the line are drawn: one logical range can be several pieces on screen.
std::vector<std::pair<int, int>> SelectionSpans(const TLaidOut& l, int a, int b) {
    std::vector<std::pair<int, int>> spans;
    for (const GdiLineCluster& c : l.Clusters) {
        int lo = std::max(a, c.Start), hi = std::min(b, c.End);
        if (lo >= hi) continue;
        int x0 = EdgeX(c, lo), x1 = EdgeX(c, hi);
        if (x0 > x1) std::swap(x0, x1);
        if (!spans.empty() && spans.back().second >= x0)
            spans.back().second = std::max(spans.back().second, x1);
        else
            spans.emplace_back(x0, x1);
    }
    return spans;
}

// Widths of every prefix of a line: [0] = 0, [i] = the first i characters.
std::vector<int> PrefixWidths(HDC dc, const TEditState* st, const std::u16string& line) {
    std::vector<int> cum(line.size() + 1, 0);
    if (line.empty()) return cum;
    std::u16string shown = Shown(st, line);
    std::vector<INT> dx(line.size(), 0);
    SIZE sz{};
    GetTextExtentExPointW(dc, shown.c_str(), static_cast<int>(shown.size()), 0, /*Fit=*/nullptr, dx.data(), &sz);
    for (std::size_t i = 0; i < line.size(); ++i) cum[i + 1] = dx[i];
    return cum;
}

RECT FormatRect(HWND h, const TEditState* st) {
    RECT r = ClientRect(h);
    r.left += st->LeftMargin;
    r.right -= st->RightMargin;
    if (Multi(h)) r.top += 1;
    return r;
}

int LineHeight(HDC dc) { return std::max(1, TextHeight(dc)); }

// A multi-line edit without horizontal scrolling wraps its lines to the
// formatting rectangle where the text allows a line break (as DrawText wraps:
// after spaces, between ideographs, between Thai words), never inside a
// grapheme cluster; the lines are then the shown ones.
bool Wraps(HWND h) {
    DWORD s = Style(h);
    return (s & ES_MULTILINE) && !(s & (ES_AUTOHSCROLL | WS_HSCROLL));
}

// A hard line as it is shown: cut where the text allows a line break when
// it wraps and does not fit (measured first: most lines fit, and then no
// break opportunity is asked for), each piece with its height.
std::vector<TPiece> PiecesOf(HDC dc, const TEditState* st, const std::u16string& line, int width, bool wraps) {
    std::vector<TPiece> out;
    const int n = static_cast<int>(line.size());
    std::u16string shown = Shown(st, line);
    auto take = [&](int start, int len) {
        SIZE sz{};
        int ascent = 0;
        if (!GdiLineExtent(dc, shown.c_str() + start, len, 0, &sz, &ascent)) {
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            sz.cy = tm.tmHeight;
            ascent = tm.tmAscent;
        }
        out.push_back(TPiece{start, len, std::max<int>(1, sz.cy), ascent});
    };
    if (!wraps) {
        take(0, n);
        return out;
    }
    std::vector<int> cum = PrefixWidths(dc, st, line);
    // Spaces stay at the end of the line they follow and take no room there.
    auto fits = [&](int from, int to) {
        while (to > from && line[static_cast<std::size_t>(to - 1)] == u' ') --to;
        return cum[static_cast<std::size_t>(to)] - cum[static_cast<std::size_t>(from)] <= width;
    };
    if (fits(0, n)) {
        take(0, n);
        return out;
    }
    std::vector<BYTE> cuts(shown.size() + 1, GDI_CUT_CLUSTER | GDI_CUT_LINE);
    GdiTextCuts(shown.c_str(), n, cuts.data(), static_cast<int>(cuts.size()));
    int a = 0;
    do {
        if (fits(a, n)) {
            take(a, n - a);
            break;
        }
        int brk = a;
        for (int b = a + 1; b <= n && (!(cuts[static_cast<std::size_t>(b)] & GDI_CUT_LINE) || fits(a, b)); ++b)
            if (cuts[static_cast<std::size_t>(b)] & GDI_CUT_LINE) brk = b;
        if (brk == a) {
            // A word wider than the line is cut between clusters, at least one to a line.
            for (int b = a + 1; b <= n; ++b) {
                if (!(cuts[static_cast<std::size_t>(b)] & GDI_CUT_CLUSTER)) continue;
                if (brk > a && !fits(a, b)) break;
                brk = b;
            }
        }
        take(a, brk - a);
        a = brk;
    } while (a < n);
    return out;
}

// The lines as shown, laid out again only when the text, the font, the
// width or the password character has changed since they last were.
const TLines& Lines(HWND h, TEditState* st) {
    const bool multi = Multi(h), wraps = Wraps(h);
    RECT fr = FormatRect(h, st);
    TLinesKey key{FontOf(h), wraps ? std::max<int>(1, fr.right - fr.left) : 0, multi, st->Password};
    if (st->ShownValid && st->ShownKey == key && st->ShownText == st->Text) return st->Shown;
    if (!(st->ShownKey == key)) st->Pieces.clear();
    TLines hard = HardLines(st->Text, multi);
    TLines out;
    if (!multi) {
        out = hard;
    } else {
        TDc d(h);
        TEXTMETRICW tm{};
        GetTextMetricsW(d.Dc, &tm);
        out.FontHeight = std::max<int>(1, tm.tmHeight);
        out.FontAscent = tm.tmAscent;
        std::unordered_map<std::u16string, std::vector<TPiece>> used;
        int top = 0;
        for (std::size_t k = 0; k < hard.Start.size(); ++k) {
            const int s0 = hard.Start[k];
            std::u16string line = st->Text.substr(static_cast<std::size_t>(s0), static_cast<std::size_t>(hard.Len[k]));
            auto kept = used.find(line);
            if (kept == used.end()) {
                auto before = st->Pieces.find(line);
                std::vector<TPiece> pieces = before != st->Pieces.end()
                                                 ? std::move(before->second)
                                                 : PiecesOf(d.Dc, st, line, key.Width, wraps);
                kept = used.emplace(std::move(line), std::move(pieces)).first;
            }
            for (const TPiece& p : kept->second) {
                out.Start.push_back(s0 + p.Start);
                out.Len.push_back(p.Len);
                out.Top.push_back(top);
                out.Height.push_back(p.Height);
                out.Ascent.push_back(p.Ascent);
                top += p.Height;
            }
        }
        out.Top.push_back(top);
        st->Pieces = std::move(used);
    }
    st->ShownValid = true;
    st->ShownKey = key;
    st->ShownText = st->Text;
    st->Shown = std::move(out);
    return st->Shown;
}

// The first line shown, and line i's top in pixels from the format
// rectangle's top (multi-line).
int FirstShown(const TLines& l, const TEditState* st) {
    return std::clamp(st->TopLine, 0, static_cast<int>(l.Start.size()) - 1);
}
int TopOf(const TLines& l, const TEditState* st, int i) {
    return l.Top[static_cast<std::size_t>(i)] - l.Top[static_cast<std::size_t>(FirstShown(l, st))];
}

// How many lines fit the format rectangle from the first shown one on (past
// the last line, as many more of the font's height as there is room for).
int LinesPerPage(const TLines& l, const TEditState* st, int room) {
    const int first = FirstShown(l, st), n = static_cast<int>(l.Start.size());
    int k = first;
    while (k < n && TopOf(l, st, k + 1) <= room) ++k;
    if (k == n) k += (room - TopOf(l, st, n)) / l.FontHeight;
    return std::max(1, k - first);
}

// The x where a line's text starts (alignment).
int LineX(HWND h, HDC dc, const TEditState* st, const RECT& fr, const std::u16string& line) {
    DWORD a = Style(h) & (ES_CENTER | ES_RIGHT);
    int w = TextWidth(dc, Shown(st, line));
    if (a == ES_RIGHT) return fr.right - w;
    if (a == ES_CENTER) return (fr.left + fr.right - w) / 2;
    return fr.left - (Multi(h) ? 0 : st->XOffset);
}

int SingleTop(HWND h, HDC dc) {
    RECT rc = ClientRect(h);
    int lh = LineHeight(dc);
    return std::max(0, (rc.bottom - rc.top - lh) / 2);
}

// Character position nearest to a client point: on the line whose box holds
// its y (above the first line shown, the line before it).
int PosFromPoint(HWND h, TEditState* st, POINT p) {
    const TLines& l = Lines(h, st);
    TDc d(h);
    RECT fr = FormatRect(h, st);
    int line = 0;
    if (Multi(h)) {
        const int first = FirstShown(l, st), n = static_cast<int>(l.Start.size());
        if (p.y < fr.top) {
            line = first - 1;
        } else {
            const int y = p.y - fr.top + l.Top[static_cast<std::size_t>(first)];
            line = static_cast<int>(std::upper_bound(l.Top.begin(), l.Top.begin() + n, y) - l.Top.begin()) - 1;
        }
        line = std::clamp(line, 0, n - 1);
    }
    std::u16string text = st->Text.substr(static_cast<std::size_t>(l.Start[line]), static_cast<std::size_t>(l.Len[line]));
    int x0 = LineX(h, d.Dc, st, fr, text);
    return l.Start[line] + PosAtX(LayOutShown(d.Dc, st, text), p.x - x0);
}

// The top of the caret before pos; with height, how tall the caret is there.
POINT PointFromPos(HWND h, TEditState* st, HDC dc, int pos, int* height = nullptr) {
    const TLines& l = Lines(h, st);
    RECT fr = FormatRect(h, st);
    int line = LineOf(l, pos);
    std::u16string text = st->Text.substr(static_cast<std::size_t>(l.Start[line]), static_cast<std::size_t>(l.Len[line]));
    int x = LineX(h, dc, st, fr, text) + CaretX(LayOutShown(dc, st, text), pos - l.Start[line]);
    int y = Multi(h) ? fr.top + TopOf(l, st, line) : SingleTop(h, dc);
    if (height) *height = Multi(h) ? l.Height[static_cast<std::size_t>(line)] : LineHeight(dc);
    return POINT{x, y};
}

void UpdateScrollBars(HWND h, TEditState* st) {
    if (!Multi(h) || !(Style(h) & WS_VSCROLL)) return;
    const TLines& l = Lines(h, st);
    RECT fr = FormatRect(h, st);
    int per = LinesPerPage(l, st, fr.bottom - fr.top);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, static_cast<int>(l.Start.size()) - 1,
                  static_cast<UINT>(per), st->TopLine, 0};
    SetScrollInfo(h, SB_VERT, &si, TRUE);
}

void ScrollCaretIntoView(HWND h, TEditState* st) {
    TDc d(h);
    RECT fr = FormatRect(h, st);
    if (Multi(h)) {
        const TLines& l = Lines(h, st);
        int line = LineOf(l, st->Caret);
        // The caret's line whole in view: lines above it leave until it fits.
        if (line < st->TopLine) st->TopLine = line;
        while (st->TopLine < line && TopOf(l, st, line + 1) > fr.bottom - fr.top) ++st->TopLine;
        UpdateScrollBars(h, st);
    } else {
        DWORD a = Style(h) & (ES_CENTER | ES_RIGHT);
        if (a) {
            st->XOffset = 0;
            return;
        }
        TLaidOut laid = LayOutShown(d.Dc, st, st->Text);
        int cx = CaretX(laid, st->Caret);
        int vis = fr.right - fr.left;
        if (cx - st->XOffset < 0) st->XOffset = std::max(0, cx - vis / 3);
        if (cx - st->XOffset > vis - 1) st->XOffset = cx - vis + 1 + vis / 3;
        int total = laid.Width;
        if (total - st->XOffset < vis) st->XOffset = std::max(0, total - vis + 1);
    }
}

void PaintEdit(HWND h, HDC dc) {
    auto* st = State<TEditState>(h);
    DWORD style = Style(h);
    RECT rc = ClientRect(h);
    HGDIOBJ oldFont = SelectObject(dc, FontOf(h));
    bool ro = (style & ES_READONLY) || !IsWindowEnabled(h);
    HBRUSH bk = CtlColor(h, dc, ro ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    COLORREF textColor = IsWindowEnabled(h) ? GetTextColor(dc) : Sys(COLOR_GRAYTEXT);
    FillRect(dc, &rc, bk);
    RECT fr = FormatRect(h, st);
    const TLines& l = Lines(h, st);
    const bool multi = Multi(h);
    int s0 = std::min(st->Anchor, st->Caret), s1 = std::max(st->Anchor, st->Caret);
    bool showSel = st->Focus || (style & ES_NOHIDESEL);
    HRGN clip = CreateRectRgn(fr.left, 0, fr.right, rc.bottom);
    SelectClipRgn(dc, clip);
    SetBkMode(dc, TRANSPARENT);
    int first = multi ? FirstShown(l, st) : 0;
    for (int i = first; i < static_cast<int>(l.Start.size()); ++i) {
        // The line's box: the highlight fills it; taller glyphs lower the text in it.
        int y = multi ? fr.top + TopOf(l, st, i) : SingleTop(h, dc);
        if (y >= rc.bottom) break;
        const int lh = multi ? l.Height[static_cast<std::size_t>(i)] : LineHeight(dc);
        const int ty = multi ? y + l.Ascent[static_cast<std::size_t>(i)] - l.FontAscent : y;
        std::u16string line = st->Text.substr(static_cast<std::size_t>(l.Start[i]), static_cast<std::size_t>(l.Len[i]));
        std::u16string shown = Shown(st, line);
        int x = LineX(h, dc, st, fr, line);
        int a = std::clamp(s0 - l.Start[i], 0, l.Len[i]), b = std::clamp(s1 - l.Start[i], 0, l.Len[i]);
        SetTextColor(dc, textColor);
        if (!showSel || b <= a) {
            TextOutW(dc, x, ty, shown.c_str(), static_cast<int>(shown.size()));
            continue;
        }
        // The selected characters' spans of the line as drawn, highlighted;
        // the line is laid out once and each stretch of it drawn in its colour.
        std::vector<std::pair<int, int>> spans = SelectionSpans(LayOutShown(dc, st, line), a, b);
        for (auto [x0, x1] : spans) FillSolid(dc, RECT{x + x0, y, x + x1, y + lh}, Sys(COLOR_HIGHLIGHT));
        int from = rc.left;
        auto Stretch = [&](int to, COLORREF color) {
            if (to <= from) return;
            RECT part{from, rc.top, to, rc.bottom};
            SetTextColor(dc, color);
            ExtTextOutW(dc, x, ty, ETO_CLIPPED, &part, shown.c_str(), static_cast<UINT>(shown.size()), /*Dx=*/nullptr);
            from = to;
        };
        for (auto [x0, x1] : spans) {
            Stretch(x + x0, textColor);
            Stretch(x + x1, Sys(COLOR_HIGHLIGHTTEXT));
        }
        Stretch(rc.right, textColor);
    }
    if (st->Focus && s0 == s1) {
        int ch = 0;
        POINT p = PointFromPos(h, st, dc, st->Caret, &ch);
        RECT cr{p.x, p.y, p.x + 1, p.y + ch};
        FillSolid(dc, cr, Sys(COLOR_WINDOWTEXT));
    }
    SelectClipRgn(dc, /*Region=*/nullptr);
    DeleteObject(clip);
    SelectObject(dc, oldFont);
}

void Changed(HWND h, TEditState* st, bool notify) {
    ScrollCaretIntoView(h, st);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    if (notify) {
        NotifyCommand(h, EN_UPDATE);
        NotifyCommand(h, EN_CHANGE);
    }
}

// Replaces the selection with s (user editing or EM_REPLACESEL).
bool ReplaceSel(HWND h, TEditState* st, std::u16string s, bool undoable, bool notify) {
    DWORD style = Style(h);
    if (!Multi(h)) {
        // A single line keeps the text before the first line break.
        auto nl = s.find_first_of(u"\r\n");
        if (nl != std::u16string::npos) s.resize(nl);
    }
    if (style & ES_UPPERCASE)
        for (auto& c : s) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (style & ES_LOWERCASE)
        for (auto& c : s) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    int s0 = std::min(st->Anchor, st->Caret), s1 = std::max(st->Anchor, st->Caret);
    int room = st->Limit - (static_cast<int>(st->Text.size()) - (s1 - s0));
    if (room < static_cast<int>(s.size())) {
        s.resize(static_cast<std::size_t>(std::max(room, 0)));
        NotifyCommand(h, EN_MAXTEXT);
    }
    if (s.empty() && s0 == s1) return false;
    if (undoable) {
        st->UndoText = st->Text;
        st->UndoCaret = st->Caret;
        st->CanUndo = true;
    }
    st->Text.replace(static_cast<std::size_t>(s0), static_cast<std::size_t>(s1 - s0), s);
    st->Caret = st->Anchor = s0 + static_cast<int>(s.size());
    st->Modified = true;
    Changed(h, st, notify);
    return true;
}

// Arrows, Backspace and Delete step over whole grapheme clusters: a base
// with its marks, a surrogate pair, an emoji sequence, CR LF. (Backspace
// removes the whole cluster too, marks and all, so it never leaves half a
// character behind.)
int CaretStop(const TEditState* st, int pos, bool forward) {
    return GdiCaretStop(st->Text.c_str(), static_cast<int>(st->Text.size()), pos, forward ? TRUE : FALSE);
}

bool IsWordChar(char16_t c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'; }

void MoveCaret(HWND h, TEditState* st, int pos, bool extend) {
    pos = std::clamp(pos, 0, static_cast<int>(st->Text.size()));
    // Never stop between CR and LF.
    if (pos > 0 && pos < static_cast<int>(st->Text.size()) && st->Text[pos - 1] == u'\r' && st->Text[pos] == u'\n')
        pos = pos < st->Caret ? pos - 1 : pos + 1;
    st->Caret = pos;
    if (!extend) st->Anchor = pos;
    ScrollCaretIntoView(h, st);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
}

void CopySel(HWND h, TEditState* st) {
    int s0 = std::min(st->Anchor, st->Caret), s1 = std::max(st->Anchor, st->Caret);
    if (s0 == s1 || st->Password) return;
    std::u16string s = st->Text.substr(static_cast<std::size_t>(s0), static_cast<std::size_t>(s1 - s0));
    if (!OpenClipboard(h)) return;
    EmptyClipboard();
    HGLOBAL mem = WinGlobalAlloc((s.size() + 1) * 2);
    if (mem) {
        auto* p = static_cast<char16_t*>(WinGlobalLock(mem));
        std::copy(s.begin(), s.end(), p);
        p[s.size()] = 0;
        SetClipboardData(CF_UNICODETEXT, mem);
    }
    CloseClipboard();
}

std::u16string ClipboardText(HWND h) {
    std::u16string s;
    if (!OpenClipboard(h)) return s;
    if (HANDLE mem = GetClipboardData(CF_UNICODETEXT)) {
        auto* p = static_cast<const char16_t*>(WinGlobalLock(mem));
        std::size_t n = WinGlobalSize(mem) / 2;
        for (std::size_t i = 0; i < n && p[i]; ++i) s += p[i];
    } else if (HANDLE memA = GetClipboardData(CF_TEXT)) {
        auto* p = static_cast<const char*>(WinGlobalLock(memA));
        s = Utf8ToUtf16(std::string(p, strnlen(p, WinGlobalSize(memA))));
    }
    CloseClipboard();
    return s;
}

void KeyDown(HWND h, TEditState* st, WPARAM vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    bool ro = (Style(h) & ES_READONLY) != 0;
    TLines l = Lines(h, st);
    int line = LineOf(l, st->Caret);
    switch (vk) {
    case VK_LEFT:
        if (!shift && st->Anchor != st->Caret) MoveCaret(h, st, std::min(st->Anchor, st->Caret), /*extend=*/false);
        else if (ctrl) {
            int p = st->Caret;
            while (p > 0 && !IsWordChar(st->Text[p - 1])) --p;
            while (p > 0 && IsWordChar(st->Text[p - 1])) --p;
            MoveCaret(h, st, p, shift);
        } else
            MoveCaret(h, st, CaretStop(st, st->Caret, /*forward=*/false), shift);
        break;
    case VK_RIGHT:
        if (!shift && st->Anchor != st->Caret) MoveCaret(h, st, std::max(st->Anchor, st->Caret), /*extend=*/false);
        else if (ctrl) {
            int p = st->Caret, n = static_cast<int>(st->Text.size());
            while (p < n && IsWordChar(st->Text[p])) ++p;
            while (p < n && !IsWordChar(st->Text[p])) ++p;
            MoveCaret(h, st, p, shift);
        } else
            MoveCaret(h, st, CaretStop(st, st->Caret, /*forward=*/true), shift);
        break;
    case VK_HOME: MoveCaret(h, st, ctrl ? 0 : l.Start[line], shift); break;
    case VK_END: MoveCaret(h, st, ctrl ? static_cast<int>(st->Text.size()) : l.Start[line] + l.Len[line], shift); break;
    case VK_UP:
    case VK_DOWN: {
        if (!Multi(h)) break;
        int target = line + (vk == VK_UP ? -1 : 1);
        if (target < 0 || target >= static_cast<int>(l.Start.size())) break;
        TDc d(h);
        POINT p = PointFromPos(h, st, d.Dc, st->Caret);
        RECT fr = FormatRect(h, st);
        p.y = fr.top + TopOf(Lines(h, st), st, target);
        if (target < st->TopLine || p.y < fr.top) {
            st->TopLine = target;
            p.y = fr.top;
        }
        MoveCaret(h, st, PosFromPoint(h, st, p), shift);
        break;
    }
    case VK_DELETE:
        if (ro) break;
        if (shift) {
            SendMessageW(h, WM_CUT, 0, 0);
            break;
        }
        if (st->Anchor == st->Caret) st->Anchor = CaretStop(st, st->Caret, /*forward=*/true);
        ReplaceSel(h, st, u"", /*undoable=*/true, /*notify=*/true);
        break;
    case VK_INSERT:
        if (shift) SendMessageW(h, WM_PASTE, 0, 0);
        else if (ctrl) SendMessageW(h, WM_COPY, 0, 0);
        break;
    default: break;
    }
}

void Char(HWND h, TEditState* st, char16_t c) {
    bool ro = (Style(h) & ES_READONLY) != 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (c) {
    case 1:  // Ctrl+A
        st->Anchor = 0;
        st->Caret = static_cast<int>(st->Text.size());
        InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
        return;
    case 3: SendMessageW(h, WM_COPY, 0, 0); return;
    case 22: if (!ro) SendMessageW(h, WM_PASTE, 0, 0); return;
    case 24: if (!ro) SendMessageW(h, WM_CUT, 0, 0); return;
    case 26: if (!ro) SendMessageW(h, WM_UNDO, 0, 0); return;
    case 8:
        if (ro) return;
        if (st->Anchor == st->Caret) {
            if (st->Caret == 0) return;
            st->Anchor = CaretStop(st, st->Caret, /*forward=*/false);
        }
        ReplaceSel(h, st, u"", /*undoable=*/true, /*notify=*/true);
        return;
    case u'\r':
    case u'\n':
        if (ro || !Multi(h)) return;
        ReplaceSel(h, st, u"\r\n", /*undoable=*/true, /*notify=*/true);
        return;
    case u'\t':
        if (ro || !Multi(h) || ctrl) return;
        break;
    default:
        if (c < 32) return;
        break;
    }
    if (ro) return;
    if ((Style(h) & ES_NUMBER) && (c < u'0' || c > u'9')) {
        MessageBeep(0);
        return;
    }
    ReplaceSel(h, st, std::u16string(1, c), /*undoable=*/true, /*notify=*/true);
}

void SetSel(HWND h, TEditState* st, int a, int b) {
    int n = static_cast<int>(st->Text.size());
    if (a == -1) {
        st->Anchor = st->Caret;  // remove the selection
    } else {
        if (b < 0 || b > n) b = n;
        a = std::clamp(a, 0, n);
        st->Anchor = a;
        st->Caret = b;
    }
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
}

// A single-line edit keeps its text up to the first line break.
void CutAtLineBreak(std::u16string& s) {
    auto nl = s.find_first_of(u"\r\n");
    if (nl != std::u16string::npos) s.resize(nl);
}

// ---- window messages ----

LRESULT EditNcCreate(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    WinSetWindowKind(h, WINKIND_EDIT);
    auto* st = NewState<TEditState>(h);
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    if (cs->style & ES_PASSWORD) st->Password = u'*';
    if (cs->lpszName) st->Text = cs->lpszName;
    if (!(cs->style & ES_MULTILINE)) CutAtLineBreak(st->Text);
    return DefWindowProcW(h, m, wp, lp);
}

LRESULT OnNcDestroy(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    FreeState<TEditState>(h);
    SetFontOf(h, /*font=*/nullptr);
    return DefWindowProcW(h, m, wp, lp);
}

// New text starts unmodified, with nothing to undo and the caret at its start.
LRESULT OnSetText(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    std::u16string s = lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string();
    if (!Multi(h)) CutAtLineBreak(s);
    if (static_cast<int>(s.size()) > st->Limit) s.resize(static_cast<std::size_t>(st->Limit));
    DefWindowProcW(h, m, wp, reinterpret_cast<LPARAM>(s.c_str()));
    st->Text = s;
    st->Anchor = st->Caret = 0;
    st->XOffset = 0;
    st->TopLine = 0;
    st->Modified = false;
    st->CanUndo = false;
    UpdateScrollBars(h, st);
    Changed(h, st, /*notify=*/true);
    return TRUE;
}

LRESULT OnSetFont(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    SetFontOf(h, reinterpret_cast<HFONT>(wp));
    st->ShownValid = false;  // a font made anew may have the handle of one deleted
    if (LOWORD(lp)) InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return 0;
}

// A multi-line edit wants every key but Escape, Tab, and Enter without ES_WANTRETURN.
LRESULT OnGetDlgCode(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    if (Multi(h)) code |= DLGC_WANTALLKEYS;
    if (lp) {
        auto* msg = reinterpret_cast<MSG*>(lp);
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && Multi(h) && !(Style(h) & ES_WANTRETURN))
            code &= ~DLGC_WANTALLKEYS;
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_TAB) && Multi(h))
            code &= ~DLGC_WANTALLKEYS;
    }
    return code;
}

LRESULT OnFocus(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    st->Focus = m == WM_SETFOCUS;
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    NotifyCommand(h, st->Focus ? EN_SETFOCUS : EN_KILLFOCUS);
    return 0;
}

LRESULT OnButtonDown(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    SetFocus(h);
    int p = PosFromPoint(h, st, PointOf(lp));
    MoveCaret(h, st, p, (wp & MK_SHIFT) != 0);
    st->Selecting = true;
    SetCapture(h);
    return 0;
}

LRESULT OnMouseMove(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (st->Selecting) MoveCaret(h, st, PosFromPoint(h, st, PointOf(lp)), /*extend=*/true);
    return 0;
}

LRESULT OnButtonUp(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (st->Selecting) {
        st->Selecting = false;
        ReleaseCapture();
    }
    return 0;
}

// A double click selects the word under the mouse.
LRESULT OnDoubleClick(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    int p = PosFromPoint(h, st, PointOf(lp)), a = p, b = p, n = static_cast<int>(st->Text.size());
    while (a > 0 && IsWordChar(st->Text[a - 1])) --a;
    while (b < n && IsWordChar(st->Text[b])) ++b;
    st->Anchor = a;
    st->Caret = b;
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return 0;
}

LRESULT OnVScroll(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (!Multi(h)) return 0;
    TLines l = Lines(h, st);
    int last = static_cast<int>(l.Start.size()) - 1;
    switch (LOWORD(wp)) {
        case SB_LINEUP: st->TopLine--; break;
        case SB_LINEDOWN: st->TopLine++; break;
        case SB_PAGEUP: st->TopLine -= 5; break;
        case SB_PAGEDOWN: st->TopLine += 5; break;
        case SB_TOP: st->TopLine = 0; break;
        case SB_BOTTOM: st->TopLine = last; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: st->TopLine = static_cast<short>(HIWORD(wp)); break;
        default: break;
    }
    st->TopLine = std::clamp(st->TopLine, 0, std::max(last, 0));
    UpdateScrollBars(h, st);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return 0;
}

LRESULT OnMouseWheel(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (!Multi(h)) return DefWindowProcW(h, m, wp, lp);
    SendMessageW(h, WM_VSCROLL, GET_WHEEL_DELTA_WPARAM(wp) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    return 0;
}

// Cut, paste and clear change nothing in a read-only edit.
LRESULT OnCutPasteClear(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (Style(h) & ES_READONLY) return 0;
    if (m == WM_CUT) CopySel(h, st);
    ReplaceSel(h, st, m == WM_PASTE ? ClipboardText(h) : u"", /*undoable=*/true, /*notify=*/true);
    return 0;
}

// Undo swaps the text with the one before the last change, so a second undo redoes.
LRESULT OnUndo(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (!st->CanUndo) return FALSE;
    std::swap(st->Text, st->UndoText);
    st->Caret = st->Anchor = std::min(st->UndoCaret, static_cast<int>(st->Text.size()));
    Changed(h, st, /*notify=*/true);
    return TRUE;
}

// ---- EM_ messages ----

LRESULT OnGetSel(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    DWORD a = static_cast<DWORD>(std::min(st->Anchor, st->Caret)),
          b = static_cast<DWORD>(std::max(st->Anchor, st->Caret));
    if (wp) *reinterpret_cast<DWORD*>(wp) = a;
    if (lp) *reinterpret_cast<DWORD*>(lp) = b;
    return MAKELRESULT(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
}

// 0 lifts the limit.
LRESULT OnLimitText(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    st->Limit = wp ? static_cast<int>(std::min<WPARAM>(wp, 0x7FFFFFFE)) : 0x7FFFFFFE;
    return 0;
}

LRESULT OnSetReadOnly(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    DWORD s = Style(h);
    SetWindowLongPtrW(h, GWL_STYLE, static_cast<LONG_PTR>(wp ? (s | ES_READONLY) : (s & ~ES_READONLY)));
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return TRUE;
}

LRESULT OnSetPasswordChar(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    st->Password = static_cast<char16_t>(wp);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return 0;
}

// Line -1 is the caret's.
LRESULT OnLineIndex(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    TLines l = Lines(h, st);
    int line = static_cast<int>(static_cast<INT_PTR>(wp));
    if (line < 0) line = LineOf(l, st->Caret);
    return line < static_cast<int>(l.Start.size()) ? l.Start[line] : -1;
}

LRESULT OnLineLength(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    TLines l = Lines(h, st);
    int pos = static_cast<int>(static_cast<INT_PTR>(wp));
    if (pos < 0) return 0;
    return l.Len[LineOf(l, std::min(pos, static_cast<int>(st->Text.size())))];
}

// Position -1 is the selection's start.
LRESULT OnLineFromChar(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    TLines l = Lines(h, st);
    int pos = static_cast<int>(static_cast<INT_PTR>(wp));
    if (pos < 0) pos = std::min(st->Anchor, st->Caret);
    return LineOf(l, std::min(pos, static_cast<int>(st->Text.size())));
}

LRESULT OnGetLine(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    TLines l = Lines(h, st);
    int line = static_cast<int>(wp);
    if (!lp || line < 0 || line >= static_cast<int>(l.Start.size())) return 0;
    std::u16string s = st->Text.substr(static_cast<std::size_t>(l.Start[line]), static_cast<std::size_t>(l.Len[line]));
    // The first WORD of the buffer holds its size; the line is not NUL-terminated.
    auto* buf = reinterpret_cast<char16_t*>(lp);
    std::span<char16_t> out(buf, buf[0]);
    std::size_t n = std::min(out.size(), s.size());
    std::copy_n(s.begin(), n, out.begin());
    return static_cast<LRESULT>(n);
}

LRESULT OnLineScroll(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (Multi(h)) {
        TLines l = Lines(h, st);
        st->TopLine = std::clamp(st->TopLine + static_cast<int>(lp), 0, static_cast<int>(l.Start.size()) - 1);
        UpdateScrollBars(h, st);
        InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    }
    return TRUE;
}

LRESULT OnScrollCaret(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    ScrollCaretIntoView(h, st);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return TRUE;
}

// EC_USEFONTINFO gives the default margin of one pixel.
LRESULT OnSetMargins(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (wp & EC_LEFTMARGIN) st->LeftMargin = LOWORD(lp) == EC_USEFONTINFO ? 1 : LOWORD(lp);
    if (wp & EC_RIGHTMARGIN) st->RightMargin = HIWORD(lp) == EC_USEFONTINFO ? 1 : HIWORD(lp);
    InvalidateRect(h, /*lpRect=*/nullptr, FALSE);
    return 0;
}

LRESULT OnGetRect(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    if (lp) *reinterpret_cast<RECT*>(lp) = FormatRect(h, st);
    return 0;
}

LRESULT OnPosFromChar(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    int pos = static_cast<int>(wp);
    if (pos < 0 || pos > static_cast<int>(st->Text.size())) return -1;
    TDc d(h);
    POINT p = PointFromPos(h, st, d.Dc, pos);
    return MAKELRESULT(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

LRESULT OnCharFromPos(HWND h, TEditState* st, UINT m, WPARAM wp, LPARAM lp) {
    int pos = PosFromPoint(h, st, PointOf(lp));
    TLines l = Lines(h, st);
    return MAKELRESULT(static_cast<WORD>(pos), static_cast<WORD>(LineOf(l, pos)));
}

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* st = State<TEditState>(h);
    if (!st && m != WM_NCCREATE) return DefWindowProcW(h, m, wp, lp);
    switch (m) {
        case WM_NCCREATE: return EditNcCreate(h, m, wp, lp);
        case WM_NCDESTROY: return OnNcDestroy(h, st, m, wp, lp);
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: PaintWith(h, PaintEdit); return 0;
        case WM_PRINTCLIENT: PaintEdit(h, reinterpret_cast<HDC>(wp)); return 0;
        case WM_SIZE: ScrollCaretIntoView(h, st); return 0;
        case WM_SETTEXT: return OnSetText(h, st, m, wp, lp);
        case WM_GETTEXT: return CopyW(st->Text, reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp));
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(st->Text.size());
        case WM_SETFONT: return OnSetFont(h, st, m, wp, lp);
        case WM_GETFONT: return reinterpret_cast<LRESULT>(GetPropW(h, u"TessaroCtlFont"));
        case WM_ENABLE: InvalidateRect(h, /*lpRect=*/nullptr, FALSE); return 0;
        case WM_GETDLGCODE: return OnGetDlgCode(h, st, m, wp, lp);
        case WM_SETFOCUS:
        case WM_KILLFOCUS: return OnFocus(h, st, m, wp, lp);
        case WM_LBUTTONDOWN: return OnButtonDown(h, st, m, wp, lp);
        case WM_MOUSEMOVE: return OnMouseMove(h, st, m, wp, lp);
        case WM_LBUTTONUP: return OnButtonUp(h, st, m, wp, lp);
        case WM_CAPTURECHANGED: st->Selecting = false; return 0;
        case WM_LBUTTONDBLCLK: return OnDoubleClick(h, st, m, wp, lp);
        case WM_KEYDOWN: KeyDown(h, st, wp); return 0;
        case WM_CHAR: Char(h, st, static_cast<char16_t>(wp)); return 0;
        case WM_VSCROLL: return OnVScroll(h, st, m, wp, lp);
        case WM_MOUSEWHEEL: return OnMouseWheel(h, st, m, wp, lp);
        case WM_COPY: CopySel(h, st); return 0;
        case WM_CUT:
        case WM_PASTE:
        case WM_CLEAR: return OnCutPasteClear(h, st, m, wp, lp);
        case WM_UNDO:
        case EM_UNDO: return OnUndo(h, st, m, wp, lp);
        // ---- EM_ messages ----
        case EM_CANUNDO: return st->CanUndo;
        case EM_EMPTYUNDOBUFFER: st->CanUndo = false; return 0;
        case EM_GETSEL: return OnGetSel(h, st, m, wp, lp);
        case EM_SETSEL: SetSel(h, st, static_cast<int>(static_cast<INT_PTR>(wp)), static_cast<int>(lp)); return 0;
        case EM_REPLACESEL: ReplaceSel(h, st, StringArg(h, lp), wp != 0, /*notify=*/true); return 0;
        case EM_GETMODIFY: return st->Modified;
        case EM_SETMODIFY: st->Modified = wp != 0; return 0;
        case EM_LIMITTEXT: return OnLimitText(h, st, m, wp, lp);
        case EM_GETLIMITTEXT: return st->Limit;
        case EM_SETREADONLY: return OnSetReadOnly(h, st, m, wp, lp);
        case EM_SETPASSWORDCHAR: return OnSetPasswordChar(h, st, m, wp, lp);
        case EM_GETPASSWORDCHAR: return st->Password;
        case EM_GETLINECOUNT: return static_cast<LRESULT>(Lines(h, st).Start.size());
        case EM_LINEINDEX: return OnLineIndex(h, st, m, wp, lp);
        case EM_LINELENGTH: return OnLineLength(h, st, m, wp, lp);
        case EM_LINEFROMCHAR: return OnLineFromChar(h, st, m, wp, lp);
        case EM_GETLINE: return OnGetLine(h, st, m, wp, lp);
        case EM_GETFIRSTVISIBLELINE: return Multi(h) ? st->TopLine : 0;
        case EM_LINESCROLL: return OnLineScroll(h, st, m, wp, lp);
        case EM_SCROLL: SendMessageW(h, WM_VSCROLL, wp, 0); return TRUE;
        case EM_SCROLLCARET: return OnScrollCaret(h, st, m, wp, lp);
        case EM_SETMARGINS: return OnSetMargins(h, st, m, wp, lp);
        case EM_GETMARGINS: return MAKELRESULT(st->LeftMargin, st->RightMargin);
        case EM_GETRECT: return OnGetRect(h, st, m, wp, lp);
        case EM_POSFROMCHAR: return OnPosFromChar(h, st, m, wp, lp);
        case EM_CHARFROMPOS: return OnCharFromPos(h, st, m, wp, lp);
        default: break;
    }
    return DefWindowProcW(h, m, wp, lp);
}

}  // namespace cc
