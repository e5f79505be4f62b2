/*
 * Plays enhanced and 16-bit metafiles held in memory onto a DC, and measures their size in pixels
 * at 96 dpi. TReader reads little-endian fields at checked offsets. Each play function walks the
 * records and keeps TPlayer's TState up to date: mapping, world transform, object descriptions,
 * colours, current point and path. It then draws through the public GDI calls, after sending every
 * point through Total (world transform, page-to-reference mapping, then a reference-to-bounds
 * mapping built from the header). Pens, brushes and fonts are kept as descriptions; real GDI
 * objects are made per drawing call at the current scale and deleted after it.
 */
#include "platform/gdi/metafileplay.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi_private.h"
#include "platform/gdi/gdi_scope.h"

namespace {

// ---- Reading ----------------------------------------------------------------------------

struct TReader {
    // The metafile's bytes and their count; the accessors below return 0 for any field that does
    // not lie wholly inside them.
    const uint8_t* P;
    size_t N;
    // Tests Off before subtracting, so Off + Len is never formed and cannot wrap: with N = 10,
    // Has(8, 4) is false because 4 > 10 - 8.
    bool Has(size_t Off, size_t Len) const { return Off <= N && Len <= N - Off; }
    uint32_t U32(size_t Off) const {
        if (!Has(Off, 4)) return 0;
        // Assembles the field byte by byte, least significant first, so the result depends neither
        // on the host's byte order nor on the offset's alignment.
        return uint32_t(P[Off]) | uint32_t(P[Off + 1]) << 8 | uint32_t(P[Off + 2]) << 16 | uint32_t(P[Off + 3]) << 24;
    }
    int32_t I32(size_t Off) const { return static_cast<int32_t>(U32(Off)); }
    uint16_t U16(size_t Off) const { return Has(Off, 2) ? uint16_t(P[Off] | P[Off + 1] << 8) : 0; }
    int16_t I16(size_t Off) const { return static_cast<int16_t>(U16(Off)); }
    float F32(size_t Off) const {
        uint32_t u = U32(Off);
        float f;
        std::memcpy(&f, &u, 4);
        // A NaN or infinite value reads as 0, so a transform field cannot carry NaN into every
        // point drawn after it.
        return std::isfinite(f) ? f : 0.0f;
    }
};

// A point in page or reference units, kept in doubles until Dev rounds it.
struct TPt {
    double X, Y;
};

struct TXf {
    // An affine transform on row vectors: x' = x*M11 + y*M21 + Dx and y' = x*M12 + y*M22 + Dy; the
    // identity by default.
    double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
    TPt Apply(TPt P) const { return {P.X * M11 + P.Y * M21 + Dx, P.X * M12 + P.Y * M22 + Dy}; }
    // this, then B
    TXf Then(const TXf& B) const {
        // Example: this a scale by 2 and B a shift with Dx = 5 give r.M11 = 2 and r.Dx = 5, so x =
        // 1 maps to 7, scaled first and shifted after.
        TXf r;
        r.M11 = M11 * B.M11 + M12 * B.M21;
        r.M12 = M11 * B.M12 + M12 * B.M22;
        r.M21 = M21 * B.M11 + M22 * B.M21;
        r.M22 = M21 * B.M12 + M22 * B.M22;
        r.Dx = Dx * B.M11 + Dy * B.M21 + B.Dx;
        r.Dy = Dx * B.M12 + Dy * B.M22 + B.Dy;
        return r;
    }
};

// Logical objects: pens, brushes and fonts as the metafile describes them;
// GDI objects are made at drawing time, at the current scale.
struct TObj {
    // The 16-bit player also stores Kind 4 for objects it only counts; Select acts on kinds 1 to 3
    // alone.
    int Kind = 0;  // 0 none, 1 pen, 2 brush, 3 font
    int Style = 0;
    // Pen width in page units; WithObjects scales it to pixels at drawing time.
    double Width = 0;
    COLORREF Color = 0;
    // Font height in page units; Text scales it and passes its sign on to CreateFontW.
    double FontHeight = 0;
    int Weight = 400;
    bool Italic = false;
    std::u16string Face;
};

// Everything a save record keeps and a restore record brings back for the player, beside what the
// DC itself saves.
struct TState {
    int MapMode = MM_TEXT;
    // Extents start at 1, so the two ratio map modes scale by 1 until records set them.
    TPt WinOrg{0, 0}, WinExt{1, 1}, VpOrg{0, 0}, VpExt{1, 1};
    TXf World;
    TObj Pen, Brush, Font;
    int FillMode = ALTERNATE;
    COLORREF TextColor = 0, BkColor = 0xFFFFFF;
    int BkMode = 2;  // OPAQUE
    UINT TextAlign = 0;
    // The current point in page units, used by LINETO and the records that draw from it.
    TPt Cur{0, 0};
};

// Holds the drawing state of one play call and turns page-unit geometry into GDI calls on Dc; both
// play functions fill its state from records and call its drawing methods.
class TPlayer {
public:
    // RefToDest maps reference-device pixels onto the caller's bounds; MmPerRefX and MmPerRefY are
    // millimetres per reference pixel, used by the metric map modes.
    TPlayer(HDC Dc, const RECT& Bounds, TXf RefToDest, double MmPerRefX, double MmPerRefY)
        : Dc(Dc), Base(Dc), ToDest(RefToDest), MmX(MmPerRefX), MmY(MmPerRefY) {
        // The starting pen is solid black of width 0 (one pixel, see WithObjects) and the starting
        // brush solid white.
        S.Pen.Kind = 1;
        S.Pen.Color = 0;
        S.Pen.Width = 0;
        S.Brush.Kind = 2;
        S.Brush.Color = 0xFFFFFF;
        // The clip is narrowed after Base has saved the DC, so Base's restore takes it off again
        // when the player is destroyed.
        IntersectClipRect(Dc, Bounds.left, Bounds.top, Bounds.right, Bounds.bottom);
    }
    TPlayer(const TPlayer&) = delete;
    TPlayer& operator=(const TPlayer&) = delete;

    HDC Dc;
    // The caller's DC goes back to this level whatever the metafile saved and left open, and
    // however the player is left (the clip above, or any drawing, may raise).
    gdi::TSavedDC Base;
    TXf ToDest;
    double MmX, MmY;
    TState S;
    // A saved state: the player's and the DC level SaveDC gave for it (each save on the
    // stack is one level of the DC, so the two stay in step).
    struct TSaved {
        TState S;
        // What SaveDC returned: RestoreDC to it brings back the DC's state from before this save.
        int Level;
        size_t Bytes;  // what the DC's copy of its state costs
    };
    std::vector<TSaved> Stack;
    // The sum of Bytes over Stack; Save keeps it at or below kMostSavedBytes.
    size_t StackBytes = 0;
    // Saves past the bound, taken as levels that restore nothing (a restore counts them first).
    int64_t Unsaved = 0;
    // Indexed as the records index objects; an entry of Kind 0 is empty or deleted.
    std::vector<TObj> Objects;
    // Set between BEGINPATH and ENDPATH or ABORTPATH: Shape then collects figures into Path
    // instead of drawing them.
    bool InPath = false;
    // 16-bit metafiles: the window frame itself is mapped onto the bounds.
    bool FixedFrame = false;
    // Figures already through Dev, in the DC's logical coordinates; each one's closed flag sits at
    // the same index of PathClosed.
    std::vector<std::vector<POINT>> Path;
    std::vector<bool> PathClosed;

    // The mapping of page space to the reference device.
    TXf PageToRef() const {
        TXf m;
        // With a fixed frame, toDest already maps window coordinates onto the bounds, so page and
        // reference units are the same.
        if (FixedFrame) return m;
        double sx = 1, sy = 1;
        // Metric modes turn a unit's millimetres into reference pixels and flip y upward: at 96
        // dpi MmX is about 0.2646, so MM_LOMETRIC gives sx of about 0.378, and 100 units (10 mm)
        // span about 38 pixels.
        switch (S.MapMode) {
            case 2: sx = 0.1 / MmX; sy = -0.1 / MmY; break;      // MM_LOMETRIC
            case 3: sx = 0.01 / MmX; sy = -0.01 / MmY; break;    // MM_HIMETRIC
            case 4: sx = 0.254 / MmX; sy = -0.254 / MmY; break;  // MM_LOENGLISH
            // 0.0254 mm per unit, y flipped like the other metric modes.
            case 5: sx = 0.0254 / MmX; sy = -0.0254 / MmY; break;
            case 6: sx = 25.4 / 1440 / MmX; sy = -25.4 / 1440 / MmY; break;  // MM_TWIPS
            case 7:
            case 8: {
                // A zero window extent would divide by zero, so that axis keeps a scale of 1.
                sx = S.WinExt.X != 0 ? S.VpExt.X / S.WinExt.X : 1;
                sy = S.WinExt.Y != 0 ? S.VpExt.Y / S.WinExt.Y : 1;
                if (S.MapMode == 7) {
                    // Isotropic: the smaller scale on both axes, signs kept.
                    const double a = std::min(std::fabs(sx), std::fabs(sy));
                    // Example: sx = 2 and sy = -3 give a = 2, so sx = 2 and sy = -2.
                    sx = std::copysign(a, sx);
                    sy = std::copysign(a, sy);
                }
                break;
            }
            // MM_TEXT and any other value: one page unit per reference pixel, with the origins
            // still applied.
            default: break;
        }
        m.M11 = sx;
        m.M22 = sy;
        // The window origin lands on the viewport origin: page x = WinOrg.X maps to VpOrg.X.
        m.Dx = S.VpOrg.X - S.WinOrg.X * sx;
        m.Dy = S.VpOrg.Y - S.WinOrg.Y * sy;
        return m;
    }
    // World transform first, then page to reference, then reference to destination; rebuilt on
    // each call, so later state records take effect at once.
    TXf Total() const { return S.World.Then(PageToRef()).Then(ToDest); }
    double Scale() const {
        const TXf t = Total();
        // The square root of the determinant's magnitude, the factor by which lengths grow on
        // average; used for pen widths and font heights. M11 = 2 and M22 = -2 give 2.
        return std::sqrt(std::fabs(t.M11 * t.M22 - t.M12 * t.M21));
    }
    POINT Dev(TPt P) const {
        const TPt d = Total().Apply(P);
        // Rounds to the nearest integer and clamps to plus or minus 1000000, so an extreme
        // coordinate from the file still fits a LONG: 3e12 becomes 1000000.
        auto clampL = [](double v) { return static_cast<LONG>(std::clamp(std::lround(v), -1000000L, 1000000L)); };
        return POINT{clampL(d.X), clampL(d.Y)};
    }

    // Drawing with the current pen and brush (either may be left out). The objects made for it
    // are deselected and deleted however the drawing ends.
    void WithObjects(bool UsePen, bool UseBrush, const std::function<void()>& Draw) {
        // Declared before the selections, so they outlive them: on leaving, the old objects are
        // selected back first and these are deleted after.
        gdi::TOwnedObject pen, brush;
        if (UsePen && S.Pen.Style != PS_NULL) {
            // A width of 0 or less draws one pixel whatever the scale. Otherwise the page width
            // times Scale is rounded, at least 1 and at most 10000: width 3 at scale 2 gives 6.
            const int w = S.Pen.Width <= 0 ? 1 : std::max(1, static_cast<int>(std::lround(S.Pen.Width * Scale())));
            pen.Reset(CreatePen(S.Pen.Style & 0x0F, std::min(w, 10000), S.Pen.Color));
        }
        if (UseBrush && S.Brush.Style != BS_NULL) brush.Reset(CreateSolidBrush(S.Brush.Color));
        // A missing pen or brush is replaced by the stock null one, so the shape draws without
        // outline or fill rather than with whatever the DC had selected.
        const gdi::TSelected penIn(Dc, pen ? pen.Get() : GetStockObject(NULL_PEN));
        const gdi::TSelected brushIn(Dc, brush ? brush.Get() : GetStockObject(NULL_BRUSH));
        // Set on the DC at every drawing; the level Base saved undoes it when the player ends.
        SetPolyFillMode(Dc, S.FillMode);
        Draw();
    }

    void AddFigure(std::vector<POINT> Pts, bool Closed) {
        // Empty figures are dropped, so FinishPath never passes a zero count.
        if (Pts.empty()) return;
        Path.push_back(std::move(Pts));
        PathClosed.push_back(Closed);
    }

    void Shape(const std::vector<TPt>& Pts, bool Closed, bool Fill) {
        // Maps every point into the DC's coordinates. In a path the figure is kept; otherwise it
        // is drawn, as a polygon with pen and brush when closed and filled, or as a polyline with
        // the pen only.
        std::vector<POINT> d;
        d.reserve(Pts.size());
        for (const TPt& p : Pts) d.push_back(Dev(p));
        if (d.empty()) return;
        if (InPath) {
            AddFigure(std::move(d), Closed);
            return;
        }
        if (Closed && Fill)
            WithObjects(/*UsePen=*/true, /*UseBrush=*/true, [&] { Polygon(Dc, d.data(), static_cast<int>(d.size())); });
        else
            WithObjects(/*UsePen=*/true, /*UseBrush=*/false,
                        [&] { Polyline(Dc, d.data(), static_cast<int>(d.size())); });
    }

    void PolyPoly(const std::vector<std::vector<TPt>>& Polys, bool Fill) {
        // In a path each polygon becomes a figure of its own, closed when filled. Otherwise all
        // polygons go to one PolyPolygon, so overlaps follow the fill mode, or each is drawn as a
        // polyline.
        if (InPath) {
            for (const auto& p : Polys) Shape(p, Fill, Fill);
            return;
        }
        std::vector<POINT> all;
        std::vector<INT> counts;
        for (const auto& p : Polys) {
            // An empty polygon adds no count, so counts and all stay in step.
            if (p.empty()) continue;
            for (const TPt& q : p) all.push_back(Dev(q));
            counts.push_back(static_cast<INT>(p.size()));
        }
        if (counts.empty()) return;
        if (Fill) {
            WithObjects(/*UsePen=*/true, /*UseBrush=*/true,
                        [&] { PolyPolygon(Dc, all.data(), counts.data(), static_cast<int>(counts.size())); });
        } else {
            // Where the next polyline starts in all, moved on by each count.
            size_t at = 0;
            WithObjects(/*UsePen=*/true, /*UseBrush=*/false, [&] {
                for (INT c : counts) {
                    Polyline(Dc, all.data() + at, c);
                    at += static_cast<size_t>(c);
                }
            });
        }
    }

    // A cubic curve from the current point, flattened.
    static void Flatten(TPt P0, TPt P1, TPt P2, TPt P3, std::vector<TPt>& Out) {
        // A fixed subdivision: each cubic segment adds 24 points, not P0, which the caller pushes;
        // the last one equals P3 at t = 1.
        constexpr int Steps = 24;
        for (int i = 1; i <= Steps; ++i) {
            const double t = double(i) / Steps, u = 1 - t;
            Out.push_back({u * u * u * P0.X + 3 * u * u * t * P1.X + 3 * u * t * t * P2.X + t * t * t * P3.X,
                           u * u * u * P0.Y + 3 * u * u * t * P1.Y + 3 * u * t * t * P2.Y + t * t * t * P3.Y});
        }
    }

    void Ellipse(TPt A, TPt B) {
        // The ellipse inscribed in the box A-B, sampled at 96 points in page units before Dev, so
        // a rotating or shearing world transform turns it along with everything else.
        const double cx = (A.X + B.X) / 2, cy = (A.Y + B.Y) / 2, rx = std::fabs(B.X - A.X) / 2,
                     ry = std::fabs(B.Y - A.Y) / 2;
        std::vector<TPt> pts;
        for (int i = 0; i < 96; ++i) {
            const double a = i * 2 * M_PI / 96;
            pts.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
        }
        Shape(pts, /*Closed=*/true, /*Fill=*/true);
    }

    // Four corners in page units, so under a rotated world transform the rectangle is drawn as the
    // rotated quadrilateral.
    void Rect(TPt A, TPt B) { Shape({A, {B.X, A.Y}, B, {A.X, B.Y}}, /*Closed=*/true, /*Fill=*/true); }

    void FinishPath(bool Fill, bool Stroke) {
        // Fill draws every figure as one PolyPolygon in the current fill mode with no pen. Stroke
        // draws each figure as a polyline, a closed one with its first point repeated. The path is
        // used up either way.
        if (Path.empty()) return;
        if (Fill) {
            std::vector<POINT> all;
            std::vector<INT> counts;
            for (const auto& f : Path) {
                all.insert(all.end(), f.begin(), f.end());
                counts.push_back(static_cast<INT>(f.size()));
            }
            WithObjects(/*UsePen=*/false, /*UseBrush=*/true,
                        [&] { PolyPolygon(Dc, all.data(), counts.data(), static_cast<int>(counts.size())); });
        }
        if (Stroke) {
            WithObjects(/*UsePen=*/true, /*UseBrush=*/false, [&] {
                for (size_t i = 0; i < Path.size(); ++i) {
                    std::vector<POINT> f = Path[i];
                    // A one-point figure has nothing to close.
                    if (PathClosed[i] && f.size() > 1) f.push_back(f.front());
                    Polyline(Dc, f.data(), static_cast<int>(f.size()));
                }
            });
        }
        Path.clear();
        PathClosed.clear();
    }

    void ClipRect(TPt A, TPt B, bool Exclude) {
        // The two corners are mapped one by one and then put in order, so a flipped mapping (y up
        // in the metric modes) still gives left < right and top < bottom. Under rotation only the
        // box spanned by the two mapped corners is used.
        const POINT a = Dev(A), b = Dev(B);
        const int l = std::min(a.x, b.x), t = std::min(a.y, b.y), r = std::max(a.x, b.x), bt = std::max(a.y, b.y);
        if (Exclude)
            ExcludeClipRect(Dc, l, t, r, bt);
        else
            IntersectClipRect(Dc, l, t, r, bt);
    }

    void Text(TPt At, const std::u16string& Str) {
        // Draws with a font made for this call alone: the description's height times Scale,
        // rounded and kept within plus or minus 5000, and its face, or Sans when it names none.
        // Colours, background mode and alignment come from the player's state each time.
        if (Str.empty()) return;
        const POINT p = Dev(At);
        const double h = S.Font.FontHeight * Scale();
        const gdi::TOwnedObject f(CreateFontW(
            static_cast<int>(std::clamp(std::lround(h), -5000L, 5000L)), 0, 0, 0, S.Font.Weight, S.Font.Italic, 0, 0, 0,
            0, 0, 0, 0, S.Font.Face.empty() ? u"Sans" : reinterpret_cast<LPCWSTR>(S.Font.Face.c_str())));
        const gdi::TSelected in(Dc, f.Get());
        SetTextColor(Dc, S.TextColor);
        SetBkColor(Dc, S.BkColor);
        SetBkMode(Dc, S.BkMode);
        SetTextAlign(Dc, S.TextAlign & ~1u);  // never the current position
        TextOutW(Dc, p.x, p.y, reinterpret_cast<LPCWSTR>(Str.c_str()), static_cast<int>(Str.size()));
    }

    // A description with TObj's other defaults, among them width 0, so a stock pen draws one pixel
    // wide.
    static TObj Stock(int Kind, int Style, COLORREF Color) {
        TObj o;
        o.Kind = Kind;
        o.Style = Style;
        o.Color = Color;
        return o;
    }
    void Select(uint32_t Index) {
        // The top bit names a stock object, picked by the low bits: 0 to 5 give solid brushes of
        // fixed colours and the null brush, 6 to 8 white, black and null pens. Any other stock
        // index changes nothing.
        if (Index & 0x80000000u) {
            switch (Index & 0x7FFFFFFF) {
                case 0: S.Brush = Stock(2, BS_SOLID, 0xFFFFFF); break;
                case 1: S.Brush = Stock(2, BS_SOLID, 0xC0C0C0); break;
                case 2: S.Brush = Stock(2, BS_SOLID, 0x808080); break;
                case 3: S.Brush = Stock(2, BS_SOLID, 0x404040); break;
                case 4: S.Brush = Stock(2, BS_SOLID, 0); break;
                case 5: S.Brush = Stock(2, BS_NULL, 0); break;
                case 6: S.Pen = Stock(1, 0, 0xFFFFFF); break;
                case 7: S.Pen = Stock(1, 0, 0); break;
                case 8: S.Pen = Stock(1, PS_NULL, 0); break;
                default: break;
            }
            return;
        }
        // An unknown or deleted index selects nothing; a table entry replaces only the part of the
        // state its kind names.
        if (Index >= Objects.size()) return;
        const TObj& o = Objects[Index];
        if (o.Kind == 1) S.Pen = o;
        if (o.Kind == 2) S.Brush = o;
        if (o.Kind == 3) S.Font = o;
    }
    void Store(uint32_t Index, const TObj& O) {
        // Indexes are bounded, so one record cannot grow the table past 65536 entries; a larger
        // one is dropped.
        if (Index >= 65536) return;
        // Gaps left by a far index stay Kind 0 until something is stored there.
        if (Index >= Objects.size()) Objects.resize(Index + 1);
        Objects[Index] = O;
    }
    // Saved states are bounded in number and in what the DC's copies of its clip cost: a
    // metafile of a few kB could otherwise have the DC hold gigabytes of copies of one clip.
    static constexpr size_t kMostSaved = 1024;
    static constexpr size_t kMostSavedBytes = size_t(16) << 20;
    void Save() {
        // Measured first, so the byte bound counts this save too.
        const size_t bytes = gdi::SavedStateBytes(Dc);
        // While Unsaved > 0 every later save is refused as well, so refused levels always lie
        // above the real ones, which Restore relies on when it pops them first. The byte test
        // subtracts from a bound that StackBytes never exceeds, so it cannot wrap.
        const int level =
            Unsaved > 0 || Stack.size() >= kMostSaved || bytes > kMostSavedBytes - StackBytes ? 0 : SaveDC(Dc);
        // SaveDC gives 0 on failure, and that is counted as a refused save.
        if (level <= 0) {
            ++Unsaved;
            return;
        }
        // The player's state is kept with the DC level, so one restore brings both back together.
        Stack.push_back({S, level, bytes});
        StackBytes += bytes;
    }
    void Restore(int32_t Rel) {
        // Negative counts back from the last saved state; -2^31 has no negation in 32 bits.
        int64_t n = Rel < 0 ? -int64_t(Rel) : int64_t(Stack.size()) + Unsaved - Rel + 1;
        if (n <= 0) return;
        // Refused saves are the topmost levels, so they are popped first and restore nothing: with
        // 2 saved, 3 refused and Rel = -4, the three go and the one level left pops the last real
        // save.
        const int64_t skipped = std::min(n, Unsaved);
        Unsaved -= skipped;
        n -= skipped;
        if (n <= 0 || Stack.empty()) return;
        // Restoring to Stack[keep] brings back the state from before that save and drops it and
        // every save above it; a count past the stack's size pops them all.
        const size_t keep = Stack.size() - static_cast<size_t>(std::min<int64_t>(n, int64_t(Stack.size())));
        S = Stack[keep].S;
        RestoreDC(Dc, Stack[keep].Level);
        for (size_t i = keep; i < Stack.size(); ++i) StackBytes -= Stack[i].Bytes;
        Stack.resize(keep);
    }
    // Whether the source span of Extent pixels from Pos lies in [0, Size); a negative extent runs
    // back from the pixel at Pos, as StretchDIBits takes it. In 64 bits: the fields' sums pass 32.
    static bool SpanInside(int64_t Pos, int64_t Extent, int64_t Size) {
        // Example: Pos 5, Extent -3 and Size 10 cover pixels 5, 4 and 3, and both tests hold (3 >=
        // 0 and 6 <= 10). A zero extent covers nothing and is refused.
        if (Extent > 0) return Pos >= 0 && Pos + Extent <= Size;
        if (Extent < 0) return Pos + Extent + 1 >= 0 && Pos + 1 <= Size;
        return false;
    }
    // A DIB drawn from a record: its header, colour table and bits in the record's bytes, and its
    // source rectangle inside the DIB, so that what is decoded is bounded by the record itself (a
    // 1 x 1 DIB read as 2^31 rows had the blit decode and crop them all). A record that fails
    // any of it is skipped.
    void BlitDib(const TReader& R, size_t Rec, size_t RecSize, TPt A, TPt B, int32_t SrcX, int32_t SrcY,
                 int32_t SrcW, int32_t SrcH, uint32_t OffBmi, uint32_t CbBmi, uint32_t OffBits, uint32_t CbBits,
                 uint32_t Usage, uint32_t Rop) {
        // Offsets and sizes are tested against the record's size by subtraction, so no sum can
        // wrap; the header fields read below need at least 40 bytes.
        if (CbBmi < 40 || OffBmi > RecSize || CbBmi > RecSize - OffBmi || OffBits > RecSize ||
            CbBits > RecSize - OffBits)
            return;
        // Header fields at their fixed offsets: size, width, height, bit count and compression,
        // and later the used colour count.
        const uint32_t headerSize = R.U32(Rec + OffBmi);
        const int32_t w = R.I32(Rec + OffBmi + 4), h = R.I32(Rec + OffBmi + 8);
        const uint16_t bits = R.U16(Rec + OffBmi + 14);
        const uint32_t comp = R.U32(Rec + OffBmi + 16);
        const int64_t rows = h < 0 ? -int64_t(h) : h;  // -2^31 has no absolute value in 32 bits
        // Only uncompressed DIBs of at most 30000 pixels a side are drawn.
        if (w <= 0 || w > 30000 || rows == 0 || rows > 30000 || comp != 0) return;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
        // The bits must cover the rows the header claims.
        const uint64_t row = ((uint64_t(w) * bits + 31) / 32) * 4;
        // In 64 bits, 30000 rows of at most 120000 bytes each cannot wrap.
        if (row * uint64_t(rows) > CbBits) return;
        // The colour table follows the header by the header's own size, as many entries as the
        // DIB is drawn with.
        if (bits <= 8) {
            const uint32_t used = R.U32(Rec + OffBmi + 32);
            // A used count of 0 means the whole table: 256 entries at 8 bits, so with 4-byte
            // entries a 40-byte header needs a CbBmi of at least 1064.
            const uint64_t entries = used ? std::min<uint64_t>(used, 1u << bits) : 1u << bits;
            // DIB_PAL_COLORS entries are 2-byte palette indexes; other usages take 4-byte colours.
            if (uint64_t(headerSize) + entries * (Usage == DIB_PAL_COLORS ? 2 : 4) > CbBmi) return;
        }
        // The source rectangle must lie inside the DIB on both axes before anything is decoded.
        if (!SpanInside(SrcX, SrcW, w) || !SpanInside(SrcY, SrcH, rows)) return;
        // The header and table are copied into a buffer of their own, CbBmi bytes long, and passed
        // from there; the bits are read in place from the record.
        const std::vector<uint8_t> info(R.P + Rec + OffBmi, R.P + Rec + OffBmi + CbBmi);
        const POINT a = Dev(A), b = Dev(B);
        // The destination is rebuilt from its top-left corner with positive extents, so a mapping
        // that flips an axis never makes them negative.
        StretchDIBits(Dc, std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y), SrcX,
                      SrcY, SrcW, SrcH, R.P + Rec + OffBits, reinterpret_cast<const BITMAPINFO*>(info.data()), Usage,
                      Rop);
    }
};

// Reads Count points of two 32-bit fields each; callers bound Count by the record's size first,
// and any field past the data reads as 0.
std::vector<TPt> Points32(const TReader& R, size_t Off, uint32_t Count) {
    std::vector<TPt> v;
    for (uint32_t i = 0; i < Count; ++i) v.push_back({double(R.I32(Off + 8 * i)), double(R.I32(Off + 8 * i + 4))});
    return v;
}
// The same for 16-bit points, 4 bytes each.
std::vector<TPt> Points16(const TReader& R, size_t Off, uint32_t Count) {
    std::vector<TPt> v;
    for (uint32_t i = 0; i < Count; ++i) v.push_back({double(R.I16(Off + 4 * i)), double(R.I16(Off + 4 * i + 2))});
    return v;
}

// The reference device's mapping onto Bounds, from the header's frame.
bool EmfHeader(const TReader& R, const RECT& Bounds, TXf& ToDest, double& MmX, double& MmY) {
    if (!IsEnhMetaFileData(R.P, R.N)) return false;
    const double fl = R.I32(24), ft = R.I32(28), fr = R.I32(32), fb = R.I32(36);  // 0.01 mm
    // The reference device's size in pixels and in millimetres.
    const double devW = R.I32(72), devH = R.I32(76), mmW = R.I32(80), mmH = R.I32(84);
    // Millimetres per reference pixel; a missing or negative size falls back to 96 dpi, 25.4 / 96
    // or about 0.2646 mm.
    MmX = devW > 0 && mmW > 0 ? mmW / devW : 25.4 / 96;
    MmY = devH > 0 && mmH > 0 ? mmH / devH : 25.4 / 96;
    // The frame in reference pixels.
    const double l = fl / 100 / MmX, t = ft / 100 / MmY, r = fr / 100 / MmX, b = fb / 100 / MmY;
    // An empty or inverted frame cannot be mapped, so the file is not played.
    if (r - l <= 0 || b - t <= 0) return false;
    // Example: a frame from 0 to 2540 (25.4 mm) is 96 reference pixels at 96 dpi; bounds 192 wide
    // give M11 = 2 and, with l = 0, Dx = Bounds.left.
    ToDest.M11 = (Bounds.right - Bounds.left) / (r - l);
    ToDest.M22 = (Bounds.bottom - Bounds.top) / (b - t);
    ToDest.Dx = Bounds.left - l * ToDest.M11;
    ToDest.Dy = Bounds.top - t * ToDest.M22;
    return true;
}

}  // namespace

bool IsEnhMetaFileData(const void* Data, size_t Size) {
    const TReader R{static_cast<const uint8_t*>(Data), Size};
    // 88 bytes cover every header field EmfHeader reads; the first record must be of type 1, with
    // the signature at offset 40.
    return Data && R.Has(0, 88) && R.U32(0) == 1 && R.U32(40) == 0x464D4520u;  // " EMF"
}

// Sizes the picture in pixels at 96 dpi from the first of these that is found: an enhanced
// header's frame, a 22-byte placeable header's box, or the first window-extent record of a plain
// 16-bit file.
bool MetaFileSize96(const void* Data, size_t Size, int& Width, int& Height) {
    const TReader R{static_cast<const uint8_t*>(Data), Size};
    if (!Data) return false;
    double w = 0, h = 0;
    if (IsEnhMetaFileData(Data, Size)) {
        // The frame's 0.01 mm units times 96 / 2540: 2540 units, one inch, become 96 pixels.
        w = (double(R.I32(32)) - R.I32(24)) * 96 / 2540;
        h = (double(R.I32(36)) - R.I32(28)) * 96 / 2540;
    } else if (R.Has(0, 22) && R.U32(0) == 0x9AC6CDD7u) {
        // Units per inch from the placeable header; 0 would divide by zero.
        const double inch = R.U16(14);
        if (inch == 0) return false;
        // Example: a box 2880 units wide at 1440 units per inch gives 192 pixels.
        w = (double(R.I16(10)) - R.I16(6)) * 96 / inch;
        h = (double(R.I16(12)) - R.I16(8)) * 96 / inch;
    } else if (R.Has(0, 18) && (R.U16(0) == 1 || R.U16(0) == 2) && R.U16(2) == 9) {
        for (size_t at = 18; R.Has(at, 6);) {
            const uint32_t words = R.U32(at);
            const uint16_t fn = R.U16(at + 4);
            // A record's size is in 16-bit words, at least 3 for the size and function fields; a
            // record running past the data stops the scan.
            if (words < 3 || !R.Has(at, size_t(words) * 2)) break;
            // The record PlayMetaFile reads as the window extent, with height before width.
            if (fn == 0x020C && words >= 5) {
                h = R.I16(at + 6);
                w = R.I16(at + 8);
                break;
            }
            // Function 0 ends the records.
            if (fn == 0) break;
            at += size_t(words) * 2;
        }
    }
    // Signs are dropped, so a frame or extent given upside down still has a size.
    w = std::fabs(std::round(w));
    h = std::fabs(std::round(h));
    // Less than one pixel or more than 1e9 is refused, which also keeps the int casts in range.
    if (w < 1 || h < 1 || w > 1e9 || h > 1e9) return false;
    Width = static_cast<int>(w);
    Height = static_cast<int>(h);
    return true;
}

// Returns 0 only when the DC, bounds or data are missing or the header cannot be mapped; once play
// has started it returns 1 however the records end.
BOOL PlayEnhMetaFile(HDC Dc, const void* Data, size_t Size, const RECT* Bounds) {
    const TReader R{static_cast<const uint8_t*>(Data), Size};
    if (!Dc || !Bounds || !Data) return 0;
    TXf toDest;
    double mmX, mmY;
    if (!EmfHeader(R, *Bounds, toDest, mmX, mmY)) return 0;
    // From here the DC is saved and clipped to the bounds; both are undone when P is destroyed, on
    // every way out.
    TPlayer P(Dc, *Bounds, toDest, mmX, mmY);
    size_t at = 0;
    std::vector<TPt> fig;  // the figure being drawn by MoveTo/LineTo/Bézier in a path
    // At most ten million records. A record shorter than its 8-byte head, not a multiple of 4 or
    // running past the data stops the play.
    for (int guard = 0; R.Has(at, 8) && guard < 10000000; ++guard) {
        const uint32_t type = R.U32(at), size = R.U32(at + 4);
        if (size < 8 || size % 4 != 0 || !R.Has(at, size)) break;
        const size_t d = at + 8;  // the record's data
        // Whether the data after the record's 8-byte head holds Bytes; size >= 8 is known here, so
        // the subtraction cannot wrap.
        auto need = [&](size_t Bytes) { return size - 8 >= Bytes; };
        auto pt = [&](size_t Off) { return TPt{double(R.I32(d + Off)), double(R.I32(d + Off + 4))}; };
        // Hands a figure of two or more points to the path; a single point draws nothing. Outside
        // a path the figure is only cleared.
        auto flushFig = [&](bool Closed) {
            if (P.InPath && fig.size() > 1) P.Shape(fig, Closed, Closed);
            fig.clear();
        };
        switch (type) {
            // Setting at to Size makes R.Has fail, so the loop ends without the step at its foot.
            case 14: at = Size; continue;  // EMR_EOF
            case 9:  // SETWINDOWEXTEX
                if (need(8)) P.S.WinExt = pt(0);
                break;
            // Window origin, then viewport extent and origin, read as points like the extent
            // above.
            case 10:
                if (need(8)) P.S.WinOrg = pt(0);
                break;
            case 11:
                if (need(8)) P.S.VpExt = pt(0);
                break;
            case 12:
                if (need(8)) P.S.VpOrg = pt(0);
                break;
            case 17:  // SETMAPMODE
                // Values outside the modes PageToRef knows are ignored.
                if (need(4) && R.U32(d) >= 1 && R.U32(d) <= 8) P.S.MapMode = static_cast<int>(R.U32(d));
                break;
            case 18:
                // Kept as given and passed to SetBkMode when Text draws.
                if (need(4)) P.S.BkMode = static_cast<int>(R.U32(d));
                break;
            case 19:
                if (need(4)) P.S.FillMode = R.U32(d) == WINDING ? WINDING : ALTERNATE;
                break;
            case 22:
                if (need(4)) P.S.TextAlign = R.U32(d);
                break;
            case 24:
                // Only the low 24 bits, the RGB part, are kept.
                if (need(4)) P.S.TextColor = R.U32(d) & 0xFFFFFF;
                break;
            case 25:
                if (need(4)) P.S.BkColor = R.U32(d) & 0xFFFFFF;
                break;
            case 27:  // MOVETOEX
                if (need(8)) {
                    // Ends any open figure unclosed and starts a new one at the new point.
                    flushFig(false);
                    P.S.Cur = pt(0);
                    fig = {P.S.Cur};
                }
                break;
            case 54:  // LINETO
                if (need(8)) {
                    const TPt to = pt(0);
                    // In a path the line extends the figure, starting it at the current point when
                    // it is empty; outside a path it is drawn at once with the pen.
                    if (P.InPath) {
                        if (fig.empty()) fig.push_back(P.S.Cur);
                        fig.push_back(to);
                    } else {
                        P.Shape({P.S.Cur, to}, /*Closed=*/false, /*Fill=*/false);
                    }
                    P.S.Cur = to;
                }
                break;
            case 30:  // INTERSECTCLIPRECT
            case 29:  // EXCLUDECLIPRECT
                // Two corners, left-top then right-bottom, in page units.
                if (need(16)) P.ClipRect(pt(0), pt(8), type == 29);
                break;
            case 33: P.Save(); break;
            case 34:
                // Signed: a negative value counts back from the top, a positive one names a level
                // from the first (see Restore).
                if (need(4)) P.Restore(R.I32(d));
                break;
            case 35:  // SETWORLDTRANSFORM
            case 36:  // MODIFYWORLDTRANSFORM
                if (need(24)) {
                    // Six floats in the order M11, M12, M21, M22, Dx, Dy; a non-finite one reads
                    // as 0.
                    TXf x{R.F32(d), R.F32(d + 4), R.F32(d + 8), R.F32(d + 12), R.F32(d + 16), R.F32(d + 20)};
                    // A set record always sets; a modify record without a mode field gets mode 0
                    // and changes nothing.
                    const uint32_t mode = type == 35 ? 4 : (need(28) ? R.U32(d + 24) : 0);
                    // Mode 1 resets to the identity, mode 2 applies the record's matrix before the
                    // current one, mode 3 after it.
                    if (mode == 1) P.S.World = TXf{};
                    else if (mode == 2) P.S.World = x.Then(P.S.World);
                    else if (mode == 3) P.S.World = P.S.World.Then(x);
                    else if (mode == 4) P.S.World = x;
                }
                break;
            case 37:
                if (need(4)) P.Select(R.U32(d));
                break;
            case 38:  // CREATEPEN: index, style, width (point), colour
                if (need(20)) {
                    TObj o;
                    o.Kind = 1;
                    // Only the low 4 bits of the style, its basic line style, are kept.
                    o.Style = static_cast<int>(R.U32(d + 4) & 0x0F);
                    // The width is the x of a point; its y is skipped.
                    o.Width = R.I32(d + 8);
                    o.Color = R.U32(d + 16) & 0xFFFFFF;
                    P.Store(R.U32(d), o);
                }
                break;
            case 95:  // EXTCREATEPEN: index, offsets, then style, width, brush style, colour
                if (need(36)) {
                    TObj o;
                    o.Kind = 1;
                    o.Style = static_cast<int>(R.U32(d + 20) & 0x0F);
                    // The width is read unsigned and kept as a double.
                    o.Width = R.U32(d + 24);
                    o.Color = R.U32(d + 32) & 0xFFFFFF;
                    // A pen whose brush style is BS_NULL draws nothing, so it becomes a null pen.
                    if (R.U32(d + 28) == BS_NULL) o.Style = PS_NULL;
                    P.Store(R.U32(d), o);
                }
                break;
            case 39:  // CREATEBRUSHINDIRECT: index, style, colour, hatch
                if (need(16)) {
                    TObj o;
                    o.Kind = 2;
                    // Every style but BS_NULL becomes solid, so hatched and pattern brushes fill
                    // in the brush's colour.
                    o.Style = R.U32(d + 4) == BS_NULL ? BS_NULL : BS_SOLID;
                    o.Color = R.U32(d + 8) & 0xFFFFFF;
                    P.Store(R.U32(d), o);
                }
                break;
            case 82:  // EXTCREATEFONTINDIRECTW: index, LOGFONTW
                if (need(4 + 92)) {
                    TObj o;
                    o.Kind = 3;
                    // LOGFONTW fields after the 4-byte index: height, weight, the italic byte,
                    // then a face name of up to 32 code units from d + 32.
                    o.FontHeight = R.I32(d + 4);
                    o.Weight = R.I32(d + 20);
                    o.Italic = R.P[d + 24] != 0;
                    for (size_t i = 0; i < 32; ++i) {
                        const char16_t c = static_cast<char16_t>(R.U16(d + 32 + 2 * i));
                        if (!c) break;
                        o.Face += c;
                    }
                    P.Store(R.U32(d), o);
                }
                break;
            case 40:  // DELETEOBJECT
                // Deleting empties the slot and leaves the current state alone: what was selected
                // stays selected.
                if (need(4) && R.U32(d) < P.Objects.size()) P.Objects[R.U32(d)] = TObj{};
                break;
            case 42:  // ELLIPSE
                if (need(16)) P.Ellipse(pt(0), pt(8));
                break;
            case 43:  // RECTANGLE
                if (need(16)) P.Rect(pt(0), pt(8));
                break;
            case 2: case 3: case 4: case 5: case 6:  // POLYBEZIER, POLYGON, POLYLINE, POLYBEZIERTO, POLYLINETO
            case 85: case 86: case 87: case 88: case 89: {  // the same with 16-bit points
                const bool small = type >= 85;
                if (!need(20)) break;
                const uint32_t n = R.U32(d + 16);
                const size_t ptSize = small ? 4 : 8;
                // 28 bytes are the record's head, bounds and count; with size 44 and 8-byte points
                // at most (44 - 28) / 8 = 2 points are read.
                if (n == 0 || n > (size - 28) / ptSize) break;
                std::vector<TPt> pts = small ? Points16(R, d + 20, n) : Points32(R, d + 20, n);
                const uint32_t kind = small ? type - 83 : type;  // 85..89 -> 2..6
                if (kind == 3) {  // polygon
                    P.Shape(pts, /*Closed=*/true, /*Fill=*/true);
                } else if (kind == 4) {  // polyline
                    P.Shape(pts, /*Closed=*/false, /*Fill=*/false);
                } else if (kind == 2 || kind == 5) {  // Bézier: from its first point, or from the current one
                    std::vector<TPt> out;
                    // PolyBezier starts at its first point and PolyBezierTo at the current one;
                    // each three points after that make one cubic segment, and one or two points
                    // left at the end are skipped.
                    TPt cur = kind == 2 ? pts[0] : P.S.Cur;
                    size_t i = kind == 2 ? 1 : 0;
                    out.push_back(cur);
                    for (; i + 2 < pts.size(); i += 3) {
                        TPlayer::Flatten(cur, pts[i], pts[i + 1], pts[i + 2], out);
                        cur = pts[i + 2];
                    }
                    // Only the To form moves the current point; in a path its curve joins the open
                    // figure without repeating its first point.
                    if (kind == 5) {
                        P.S.Cur = cur;
                        if (P.InPath) {
                            if (fig.empty()) fig.push_back(out.front());
                            fig.insert(fig.end(), out.begin() + 1, out.end());
                            break;
                        }
                    }
                    // Otherwise the flattened curve is drawn, or added to the path as an open
                    // figure.
                    P.Shape(out, /*Closed=*/false, /*Fill=*/false);
                } else if (kind == 6) {  // polyline from the current point
                    // The current point leads, so the first segment starts there.
                    pts.insert(pts.begin(), P.S.Cur);
                    P.S.Cur = pts.back();
                    if (P.InPath) {
                        if (fig.empty()) fig.push_back(pts.front());
                        fig.insert(fig.end(), pts.begin() + 1, pts.end());
                    } else {
                        P.Shape(pts, /*Closed=*/false, /*Fill=*/false);
                    }
                }
                break;
            }
            case 7: case 8: case 90: case 91: {  // POLYPOLYLINE, POLYPOLYGON, and their 16-bit forms
                const bool small = type == 90 || type == 91;
                const bool fill = type == 8 || type == 91;
                if (!need(24)) break;
                const uint32_t polys = R.U32(d + 16), total = R.U32(d + 20);
                const size_t ptSize = small ? 4 : 8;
                // 32 bytes are the head, bounds and the two counts; each polygon's count takes 4
                // bytes more.
                if (polys == 0 || polys > (size - 32) / 4) break;
                const size_t ptsAt = d + 24 + size_t(polys) * 4;
                // The points must fit in what is left after the counts.
                if (total > (size - 32 - size_t(polys) * 4) / ptSize) break;
                std::vector<std::vector<TPt>> all;
                uint64_t used = 0;
                for (uint32_t i = 0; i < polys; ++i) {
                    const uint32_t c = R.U32(d + 24 + 4 * i);
                    // A count that would run past the total ends the list there; polygons read
                    // before it are still drawn.
                    if (used + c > total) break;
                    all.push_back(small ? Points16(R, ptsAt + used * 4, c) : Points32(R, ptsAt + used * 8, c));
                    used += c;
                }
                P.PolyPoly(all, fill);
                break;
            }
            case 59:  // BEGINPATH
                // A new path throws away earlier figures and any figure in progress.
                P.InPath = true;
                P.Path.clear();
                P.PathClosed.clear();
                fig.clear();
                break;
            case 60:  // ENDPATH
                // The open figure joins the path unclosed; Path is kept for the fill, stroke or
                // clip record after it.
                flushFig(false);
                P.InPath = false;
                break;
            case 61:  // CLOSEFIGURE
                // Closes the figure, moves the current point back to its start and begins a new
                // figure there.
                if (P.InPath && fig.size() > 1) {
                    P.S.Cur = fig.front();
                    flushFig(true);
                    fig = {P.S.Cur};
                }
                break;
            case 62: P.FinishPath(/*Fill=*/true, /*Stroke=*/false); break;   // FILLPATH
            case 63: P.FinishPath(/*Fill=*/true, /*Stroke=*/true); break;    // STROKEANDFILLPATH
            case 64: P.FinishPath(/*Fill=*/false, /*Stroke=*/true); break;   // STROKEPATH
            case 68:                                     // ABORTPATH
                P.InPath = false;
                P.Path.clear();
                P.PathClosed.clear();
                fig.clear();
                break;
            case 67:  // SELECTCLIPPATH
                // An empty path selects no clip; otherwise the path is used up.
                if (!P.Path.empty()) {
                    std::vector<POINT> all;
                    std::vector<INT> counts;
                    for (const auto& f : P.Path) {
                        all.insert(all.end(), f.begin(), f.end());
                        counts.push_back(static_cast<INT>(f.size()));
                    }
                    // The path is in the DC's logical units, as every other drawing call takes them;
                    // a region is in device units. Made only on the target's surface: a path reaching
                    // far past it costs what lies there.
                    LPtoDP(Dc, all.data(), static_cast<int>(all.size()));
                    HRGN rg = gdi::SurfacePolygonRgn(Dc, all.data(), counts.data(), static_cast<int>(counts.size()),
                                                     P.S.FillMode);
                    // The combine mode from the record when it is one of the five RGN_ values,
                    // otherwise RGN_AND.
                    ExtSelectClipRgn(Dc, rg, need(4) && R.U32(d) >= 1 && R.U32(d) <= 5 ? R.I32(d) : RGN_AND);
                    // The DC keeps its own copy of the selected region, so this one is deleted at
                    // once.
                    DeleteObject(rg);
                    P.Path.clear();
                    P.PathClosed.clear();
                }
                break;
            case 84: {  // EXTTEXTOUTW: bounds, mode, scales, then EMRTEXT (reference, count, offset)
                // The record's fixed part must be present before the reference point, the count
                // and the string offset are read.
                if (!need(68)) break;
                const TPt ref = pt(28);
                const uint32_t n = R.U32(d + 36), off = R.U32(d + 40);
                // The offset counts from the record's start, so the string is read at at + off; it
                // must lie inside the record and hold at most 100000 characters.
                if (n == 0 || n > 100000 || off > size || size_t(n) * 2 > size - off) break;
                std::u16string s;
                // Code units are taken as they stand; the record's spacing values and rectangle
                // are not read.
                for (uint32_t i = 0; i < n; ++i) s += static_cast<char16_t>(R.U16(at + off + 2 * i));
                P.Text(ref, s);
                break;
            }
            case 81: {  // STRETCHDIBITS: bounds, destination, source, header and bits, usage, ROP, extents
                if (!need(72)) break;
                // The destination's far corner in 64 bits: position and extent may each be near 2^31.
                const TPt farCorner{double(int64_t(R.I32(d + 16)) + R.I32(d + 64)),
                                    double(int64_t(R.I32(d + 20)) + R.I32(d + 68))};
                // Offsets inside the record count from its start, so BlitDib gets at as the base
                // and size as the bound.
                P.BlitDib(R, at, size, pt(16), farCorner, R.I32(d + 24), R.I32(d + 28), R.I32(d + 32), R.I32(d + 36),
                          R.U32(d + 40), R.U32(d + 44), R.U32(d + 48), R.U32(d + 52), R.U32(d + 56), R.U32(d + 60));
                break;
            }
            default: break;
        }
        at += size;
    }
    return 1;
}

// Plays a 16-bit metafile, with or without a placeable header, onto Bounds. It returns 0 when the
// DC, bounds or data are missing, the header is not 9 words long or no frame is found, and 1
// otherwise.
BOOL PlayMetaFile(HDC Dc, const void* Data, size_t Size, const RECT* Bounds) {
    const TReader R{static_cast<const uint8_t*>(Data), Size};
    if (!Dc || !Bounds || !Data) return 0;
    size_t at = 0;
    double bl = 0, bt = 0, bw = 0, bh = 0;
    // A placeable header gives the frame: left, top, right and bottom as 16-bit values at offsets
    // 6 to 12.
    if (R.Has(0, 22) && R.U32(0) == 0x9AC6CDD7u) {
        bl = R.I16(6);
        bt = R.I16(8);
        bw = double(R.I16(10)) - bl;
        bh = double(R.I16(12)) - bt;
        at = 22;
    }
    // The standard header must give its own length as 9 words; records begin after it.
    if (!R.Has(at, 18) || R.U16(at + 2) != 9) return 0;
    at += size_t(R.U16(at + 2)) * 2;
    // Without a placeable box the first window extent and origin frame the picture.
    if (bw == 0 || bh == 0) {
        // An extent is taken only while bw is still 0, so the first one counts; each origin record
        // overwrites the last, so the final one before the end record counts.
        for (size_t s = at; R.Has(s, 6);) {
            const uint32_t words = R.U32(s);
            const uint16_t fn = R.U16(s + 4);
            if (words < 3 || !R.Has(s, size_t(words) * 2) || fn == 0) break;
            if (fn == 0x020C && words >= 5 && bw == 0) {
                bh = R.I16(s + 6);
                bw = R.I16(s + 8);
            }
            if (fn == 0x020B && words >= 5) {
                bt = R.I16(s + 6);
                bl = R.I16(s + 8);
            }
            s += size_t(words) * 2;
        }
    }
    // No frame, or one of zero width or height, cannot be mapped.
    if (bw == 0 || bh == 0) return 0;
    // Logical units of the window frame map straight onto Bounds; the player's
    // own window mapping then runs in "reference" units equal to logical ones.
    TXf toDest;
    // Example: bounds 200 pixels wide and a frame 1000 units wide starting at bl = 100 give M11 =
    // 0.2 and Dx = Bounds->left - 20, so x = 100 lands on the left edge.
    toDest.M11 = (Bounds->right - Bounds->left) / bw;
    toDest.M22 = (Bounds->bottom - Bounds->top) / bh;
    toDest.Dx = Bounds->left - bl * toDest.M11;
    toDest.Dy = Bounds->top - bt * toDest.M22;
    // Reference units equal logical ones; the millimetre scales would matter only to metric map
    // modes, which FixedFrame switches off.
    TPlayer P(Dc, *Bounds, toDest, 25.4 / 96, 25.4 / 96);
    // PageToRef is now the identity: map mode, window and viewport records are tracked but move
    // nothing that is drawn.
    P.FixedFrame = true;
    // Creation records name no index: a new object takes the lowest empty slot, so with slots pen,
    // empty, brush it goes to 1, and the table grows only when no slot is empty.
    auto freeSlot = [&]() {
        for (size_t i = 0; i < P.Objects.size(); ++i)
            if (P.Objects[i].Kind == 0) return static_cast<uint32_t>(i);
        return static_cast<uint32_t>(P.Objects.size());
    };
    for (int guard = 0; R.Has(at, 6) && guard < 10000000; ++guard) {
        const uint32_t words = R.U32(at);
        const uint16_t fn = R.U16(at + 4);
        // Size in 16-bit words, at least 3 for the size and function fields; a record running past
        // the data stops the play.
        if (words < 3 || !R.Has(at, size_t(words) * 2)) break;
        // d is where the parameters start after the 6-byte head; n is their byte count.
        const size_t d = at + 6, n = size_t(words) * 2 - 6;
        auto need = [&](size_t Bytes) { return n >= Bytes; };
        // Parameters store y before x, so a point at Off takes x from Off + 2.
        auto yx = [&](size_t Off) { return TPt{double(R.I16(d + Off + 2)), double(R.I16(d + Off))}; };
        switch (fn) {
            // Function 0 is the end record; at = Size stops the loop.
            case 0: at = Size; continue;
            case 0x0103:
                if (need(2) && R.U16(d) >= 1 && R.U16(d) <= 8) P.S.MapMode = R.U16(d);
                break;
            case 0x020B:
                if (need(4)) P.S.WinOrg = yx(0);
                break;
            case 0x020C:
                if (need(4)) P.S.WinExt = yx(0);
                break;
            case 0x020D:
                if (need(4)) P.S.VpOrg = yx(0);
                break;
            case 0x020E:
                if (need(4)) P.S.VpExt = yx(0);
                break;
            case 0x0102:
                if (need(2)) P.S.BkMode = R.U16(d);
                break;
            case 0x0106:
                if (need(2)) P.S.FillMode = R.U16(d) == WINDING ? WINDING : ALTERNATE;
                break;
            case 0x0209:
                if (need(4)) P.S.TextColor = R.U32(d) & 0xFFFFFF;
                break;
            case 0x001E: P.Save(); break;
            case 0x0127:
                // Takes the same relative and absolute level forms as the enhanced records (see
                // Restore).
                if (need(2)) P.Restore(R.I16(d));
                break;
            case 0x02FA:  // CREATEPENINDIRECT: style, width (x, y), colour
                if (need(10)) {
                    TObj o;
                    o.Kind = 1;
                    o.Style = R.U16(d) & 0x0F;
                    // The width is the x of the width point.
                    o.Width = R.I16(d + 2);
                    o.Color = R.U32(d + 6) & 0xFFFFFF;
                    P.Store(freeSlot(), o);
                }
                break;
            case 0x02FC:  // CREATEBRUSHINDIRECT: style, colour, hatch
                if (need(8)) {
                    TObj o;
                    o.Kind = 2;
                    o.Style = R.U16(d) == BS_NULL ? BS_NULL : BS_SOLID;
                    o.Color = R.U32(d + 2) & 0xFFFFFF;
                    P.Store(freeSlot(), o);
                }
                break;
            case 0x02FB:  // CREATEFONTINDIRECT
                if (need(18)) {
                    TObj o;
                    o.Kind = 3;
                    o.FontHeight = R.I16(d);
                    o.Weight = R.I16(d + 8);
                    o.Italic = R.P[d + 10] != 0;
                    // The face name is one byte a character, widened as it stands, up to a NUL or
                    // the record's end.
                    for (size_t i = 18; i < n && R.P[d + i]; ++i) o.Face += static_cast<char16_t>(R.P[d + i]);
                    P.Store(freeSlot(), o);
                }
                break;
            case 0x00F7:  // CREATEPALETTE and other objects take a slot too
            case 0x01F9:
            case 0x0142: {
                TObj o;
                // Kind 4 takes the slot, so later objects keep their indexes, while Select ignores
                // it.
                o.Kind = 4;
                P.Store(freeSlot(), o);
                break;
            }
            case 0x012D:
                if (need(2)) P.Select(R.U16(d));
                break;
            case 0x01F0:
                // Deleting frees the slot for the next object created.
                if (need(2) && R.U16(d) < P.Objects.size()) P.Objects[R.U16(d)] = TObj{};
                break;
            case 0x0214:
                if (need(4)) P.S.Cur = yx(0);
                break;
            case 0x0213:
                if (need(4)) {
                    const TPt to = yx(0);
                    // Drawn at once: this player never enters a path, so 16-bit lines never join a
                    // figure.
                    P.Shape({P.S.Cur, to}, /*Closed=*/false, /*Fill=*/false);
                    P.S.Cur = to;
                }
                break;
            case 0x0324:
            case 0x0325: {
                if (!need(2)) break;
                const uint32_t c = R.U16(d);
                // 2 bytes of count, then 4 bytes a point; 0x0324 is drawn closed and filled,
                // 0x0325 as an open polyline.
                if (c == 0 || size_t(c) * 4 > n - 2) break;
                P.Shape(Points16(R, d + 2, c), fn == 0x0324, fn == 0x0324);
                break;
            }
            case 0x0538: {  // POLYPOLYGON: count, counts, points
                if (!need(2)) break;
                const uint32_t polys = R.U16(d);
                if (polys == 0 || size_t(polys) * 2 > n - 2) break;
                size_t ptsAt = d + 2 + size_t(polys) * 2, left = n - 2 - size_t(polys) * 2;
                std::vector<std::vector<TPt>> all;
                for (uint32_t i = 0; i < polys; ++i) {
                    const uint32_t c = R.U16(d + 2 + 2 * i);
                    // A count past the bytes left ends the list; polygons before it are still
                    // drawn.
                    if (size_t(c) * 4 > left) break;
                    all.push_back(Points16(R, ptsAt, c));
                    ptsAt += size_t(c) * 4;
                    left -= size_t(c) * 4;
                }
                P.PolyPoly(all, /*Fill=*/true);
                break;
            }
            case 0x041B:  // RECTANGLE: bottom, right, top, left
                // Corners come as the bottom-right pair then the top-left pair, so yx(4) is the
                // top-left corner.
                if (need(8)) P.Rect(yx(4), yx(0));
                break;
            case 0x0418:
                // The bounding box, in the rectangle's layout.
                if (need(8)) P.Ellipse(yx(4), yx(0));
                break;
            case 0x0416:  // INTERSECTCLIPRECT
            case 0x0415:  // EXCLUDECLIPRECT
                if (need(8)) P.ClipRect(yx(4), yx(0), fn == 0x0415);
                break;
            case 0x0521: {  // TEXTOUT: count, string (padded), y, x
                if (!need(2)) break;
                const uint32_t c = R.U16(d);
                // The string is padded to an even length: 5 characters take 6 bytes, so y and x
                // follow at d + 8 and d + 10.
                const size_t padded = (c + 1) & ~1u;
                if (c == 0 || padded + 6 > n) break;
                std::u16string s;
                // Each byte is widened to one code unit as it stands.
                for (uint32_t i = 0; i < c; ++i) s += static_cast<char16_t>(R.P[d + 2 + i]);
                P.Text(yx(2 + padded), s);
                break;
            }
            default: break;
        }
        at += size_t(words) * 2;
    }
    return 1;
}
