// Regions over pixman, and the scan conversion of polygons, ellipses and
// rounded rectangles into regions. A pixel belongs to a shape when its centre
// lies inside; the same rule serves the region calls and the shape drawing,
// so a filled polygon and its region cover the same pixels.
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/gdi/gdi_private.h"

namespace gdi {

namespace {
pixman_region32_t* R(void* P) { return static_cast<pixman_region32_t*>(P); }
pixman_box32_t Box(const RECT& Rc) { return {Rc.left, Rc.top, Rc.right, Rc.bottom}; }
bool Valid(const RECT& Rc) { return Rc.right > Rc.left && Rc.bottom > Rc.top; }
}  // namespace

TRegion::TRegion() : Impl(new pixman_region32_t) { pixman_region32_init(R(Impl)); }
TRegion::TRegion(const RECT& Rc) : TRegion() { SetRect(Rc); }
TRegion::TRegion(const TRegion& Other) : TRegion() { pixman_region32_copy(R(Impl), const_cast<pixman_region32_t*>(R(Other.Impl))); }
TRegion& TRegion::operator=(const TRegion& Other) {
    if (this != &Other) pixman_region32_copy(R(Impl), const_cast<pixman_region32_t*>(R(Other.Impl)));
    return *this;
}
TRegion& TRegion::operator=(TRegion&& Other) noexcept {
    std::swap(Impl, Other.Impl);
    return *this;
}
TRegion::~TRegion() {
    pixman_region32_fini(R(Impl));
    delete R(Impl);
}

void TRegion::SetRect(const RECT& Rc) {
    if (!Valid(Rc)) {
        SetEmpty();
        return;
    }
    pixman_box32_t B = Box(Rc);
    pixman_region32_reset(R(Impl), &B);
}

void TRegion::SetEmpty() { pixman_region32_clear(R(Impl)); }

void TRegion::SetRects(const std::vector<RECT>& Rects) {
    std::vector<pixman_box32_t> Boxes;
    Boxes.reserve(Rects.size());
    for (const RECT& Rc : Rects)
        if (Valid(Rc)) Boxes.push_back(Box(Rc));
    // Any rect with no width or height is dropped first; with nothing left the region is
    // re-initialised empty, since no boxes are handed to pixman.
    pixman_region32_fini(R(Impl));
    if (Boxes.empty())
        pixman_region32_init(R(Impl));
    else
        pixman_region32_init_rects(R(Impl), Boxes.data(), static_cast<int>(Boxes.size()));
}

// The result is built in a temporary and copied in only at the end, so A or B may be this region
// itself. Any Mode other than the four listed leaves a copy of A.
void TRegion::Combine(const TRegion& A, const TRegion& B, int Mode) {
    pixman_region32_t Out;
    pixman_region32_init(&Out);
    auto* Ra = const_cast<pixman_region32_t*>(R(A.Impl));
    auto* Rb = const_cast<pixman_region32_t*>(R(B.Impl));
    switch (Mode) {
        case RGN_AND: pixman_region32_intersect(&Out, Ra, Rb); break;
        case RGN_OR: pixman_region32_union(&Out, Ra, Rb); break;
        case RGN_DIFF: pixman_region32_subtract(&Out, Ra, Rb); break;
        // XOR is the union minus the intersection: for [0,4) and [2,6) on one row that is [0,2)
        // plus [4,6).
        case RGN_XOR: {
            pixman_region32_t Both;
            pixman_region32_init(&Both);
            pixman_region32_intersect(&Both, Ra, Rb);
            pixman_region32_union(&Out, Ra, Rb);
            pixman_region32_subtract(&Out, &Out, &Both);
            pixman_region32_fini(&Both);
            break;
        }
        default: pixman_region32_copy(&Out, Ra); break;
    }
    pixman_region32_copy(R(Impl), &Out);
    pixman_region32_fini(&Out);
}

void TRegion::Intersect(const TRegion& Other) {
    pixman_region32_intersect(R(Impl), R(Impl), const_cast<pixman_region32_t*>(R(Other.Impl)));
}
// The validity check keeps the width and height positive, so their unsigned casts cannot wrap.
void TRegion::IntersectRect(const RECT& Rc) {
    if (!Valid(Rc)) {
        SetEmpty();
        return;
    }
    pixman_region32_intersect_rect(R(Impl), R(Impl), Rc.left, Rc.top, static_cast<unsigned>(Rc.right - Rc.left),
                                   static_cast<unsigned>(Rc.bottom - Rc.top));
}
void TRegion::Union(const TRegion& Other) {
    pixman_region32_union(R(Impl), R(Impl), const_cast<pixman_region32_t*>(R(Other.Impl)));
}
void TRegion::Subtract(const TRegion& Other) {
    pixman_region32_subtract(R(Impl), R(Impl), const_cast<pixman_region32_t*>(R(Other.Impl)));
}
void TRegion::Translate(int Dx, int Dy) { pixman_region32_translate(R(Impl), Dx, Dy); }

bool TRegion::Contains(int X, int Y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(R(Impl)), X, Y, nullptr) != 0;
}

bool TRegion::Overlaps(const RECT& Rc) const {
    if (!Valid(Rc)) return false;
    pixman_box32_t B = Box(Rc);
    // Any result other than PIXMAN_REGION_OUT counts, so a rect only partly covered still
    // overlaps.
    return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(R(Impl)), &B) != PIXMAN_REGION_OUT;
}

RECT TRegion::Extents() const {
    // An empty region reports the all-zero rect, whatever pixman holds as its extents.
    if (Empty()) return {0, 0, 0, 0};
    const pixman_box32_t* E = pixman_region32_extents(const_cast<pixman_region32_t*>(R(Impl)));
    return {E->x1, E->y1, E->x2, E->y2};
}

int TRegion::Type() const {
    int N = pixman_region32_n_rects(const_cast<pixman_region32_t*>(R(Impl)));
    // The type follows the rectangle count: none is NULLREGION, one is SIMPLEREGION, more is
    // COMPLEXREGION.
    return N == 0 ? NULLREGION : N == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool TRegion::Empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(R(Impl))); }

bool TRegion::Equal(const TRegion& Other) const {
    // Two empty regions are equal without asking pixman.
    if (Empty() && Other.Empty()) return true;
    return pixman_region32_equal(const_cast<pixman_region32_t*>(R(Impl)),
                                 const_cast<pixman_region32_t*>(R(Other.Impl))) != 0;
}

size_t TRegion::Bytes() const {
    // Only an estimate: the region header plus one box per rectangle.
    return sizeof(pixman_region32_t) +
           static_cast<size_t>(pixman_region32_n_rects(const_cast<pixman_region32_t*>(R(Impl)))) *
               sizeof(pixman_box32_t);
}

std::vector<RECT> TRegion::Rects() const {
    int N = 0;
    const pixman_box32_t* B = pixman_region32_rectangles(const_cast<pixman_region32_t*>(R(Impl)), &N);
    std::vector<RECT> Out;
    Out.reserve(static_cast<size_t>(N));
    // Copies pixman's boxes in the order pixman keeps them; N stays 0 for an empty region, giving
    // an empty vector.
    for (int I = 0; I < N; ++I) Out.push_back({B[I].x1, B[I].y1, B[I].x2, B[I].y2});
    return Out;
}

// ---- Scan conversion --------------------------------------------------------------

namespace {
// First pixel whose centre is at or right of X.
int FirstPixelAt(double X) { return static_cast<int>(std::ceil(X - 0.5)); }

// Emits the pixels of row Y whose centres lie in [X0, X1), as a one-row rect. With X0=1.2 and
// X1=4.5, A=ceil(0.7)=1 and B=ceil(4.0)=4, so pixels 1 to 3 (centres 1.5, 2.5, 3.5) are covered,
// and the centre 4.5 on the right edge is not. Within then trims the span sideways, and an empty
// span adds nothing.
void AddSpan(std::vector<RECT>& Rects, int Y, double X0, double X1, const RECT* Within) {
    int A = FirstPixelAt(X0);
    int B = FirstPixelAt(X1);
    if (Within) {
        A = std::max<int>(A, Within->left);
        B = std::min<int>(B, Within->right);
    }
    if (B > A) Rects.push_back({A, Y, B, Y + 1});
}

// The rows [Top, Bottom) of a shape's extent that lie within the bound.
void BoundRows(const RECT* Within, LONG& Top, LONG& Bottom) {
    // With no bound the extent is kept as it is.
    if (!Within) return;
    Top = std::max(Top, Within->top);
    Bottom = std::min(Bottom, Within->bottom);
}
}  // namespace

// Points holds the figures back to back, Counts[i] points each; every figure is closed by an edge
// from its last point to its first. Row Y's centre Y+0.5 lies strictly between two integer heights
// exactly when Top <= Y < Bottom.
TRegion PolygonRegion(const POINT* Points, const INT* Counts, int PolyCount, int FillMode, const RECT* Within) {
    // An edge crosses the centres of rows [Top, Bottom).
    struct TEdge {
        // Ends are stored top first, so Y1 > Y0 for every edge kept.
        double X0, Y0, X1, Y1;
        // Dir is +1 when the figure runs downward along the edge and -1 when it runs upward;
        // winding fill adds these.
        int Dir;
        LONG Top, Bottom;
    };
    std::vector<TEdge> Edges;
    const POINT* P = Points;
    for (int Poly = 0; Poly < PolyCount; ++Poly) {
        int N = Counts[Poly];
        for (int I = 0; I < N; ++I) {
            POINT A = P[I], B = P[(I + 1) % N];
            // A horizontal edge crosses no row centre, and keeping it would divide by zero below.
            if (A.y == B.y) continue;
            if (A.y < B.y)
                Edges.push_back({double(A.x), double(A.y), double(B.x), double(B.y), 1, A.y, B.y});
            else
                Edges.push_back({double(B.x), double(B.y), double(A.x), double(A.y), -1, B.y, A.y});
        }
        // Moves to the first point of the next figure.
        P += N;
    }
    std::vector<RECT> Rects;
    if (!Edges.empty()) {
        // Rows advance over an active-edge list: edges join it in the order of
        // their tops and leave it below their bottoms, so a row costs the edges
        // crossing it, and rows outside the bound are never visited.
        std::stable_sort(Edges.begin(), Edges.end(), [](const TEdge& A, const TEdge& B) { return A.Top < B.Top; });
        // Rows run from the highest edge top to the lowest edge bottom, then are clipped to the
        // bound.
        LONG Y = Edges.front().Top, End = Y;
        for (const TEdge& E : Edges) End = std::max(End, E.Bottom);
        BoundRows(Within, Y, End);
        size_t Next = 0;
        std::vector<const TEdge*> Active;
        std::vector<std::pair<double, int>> Cross;
        while (Y < End) {
            // Edges whose rows already ended before the first visited row, as when the bound cuts
            // off the top, are skipped rather than made active.
            for (; Next < Edges.size() && Edges[Next].Top <= Y; ++Next)
                if (Edges[Next].Bottom > Y) Active.push_back(&Edges[Next]);
            std::erase_if(Active, [Y](const TEdge* E) { return E->Bottom <= Y; });
            if (Active.empty()) {
                // A gap between figures: on to the next edge's top.
                if (Next == Edges.size()) break;
                // Edges[Next] has not joined yet, so its top lies below Y and the jump only moves
                // forward; a jump past End ends the loop.
                Y = Edges[Next].Top;
                continue;
            }
            double Yc = Y + 0.5;
            Cross.clear();
            for (const TEdge* E : Active)
                Cross.push_back({E->X0 + (Yc - E->Y0) * (E->X1 - E->X0) / (E->Y1 - E->Y0), E->Dir});
            // Sorting by x puts the crossings in left-to-right order; equal x falls back to Dir.
            std::sort(Cross.begin(), Cross.end());
            // A span runs from where the winding count leaves zero to where it returns to zero.
            // For two overlapping squares drawn the same way, crossings x0<x1<x2<x3 with Dirs
            // +1,+1,-1,-1 give one span [x0,x3); alternate fill pairs them instead as [x0,x1) and
            // [x2,x3), leaving the overlap out.
            if (FillMode == WINDING) {
                int Wind = 0;
                for (size_t I = 0; I < Cross.size(); ++I) {
                    int Before = Wind;
                    Wind += Cross[I].second;
                    if (Before == 0 && Wind != 0) {
                        size_t J = I + 1;
                        int W = Wind;
                        for (; J < Cross.size(); ++J) {
                            W += Cross[J].second;
                            if (W == 0) break;
                        }
                        // If the winding never returns to zero in this row, nothing more is added
                        // for it.
                        if (J >= Cross.size()) break;
                        AddSpan(Rects, Y, Cross[I].first, Cross[J].first, Within);
                        Wind = 0;
                        I = J;
                    }
                }
            } else {
                // Crossings pair off left to right; an odd last crossing is left unpaired.
                for (size_t I = 0; I + 1 < Cross.size(); I += 2)
                    AddSpan(Rects, Y, Cross[I].first, Cross[I + 1].first, Within);
            }
            ++Y;
        }
    }
    TRegion Out;
    // The one-row spans become a single region here.
    Out.SetRects(Rects);
    return Out;
}

namespace {
// Half the width of the ellipse with radii A, B at vertical distance Dy from its centre.
double HalfWidth(double A, double B, double Dy) {
    // -1 marks a row at or beyond the ellipse's top or bottom; callers keep B above zero, so this
    // never divides by zero.
    double T = 1.0 - (Dy * Dy) / (B * B);
    return T <= 0 ? -1 : A * std::sqrt(T);
}
}  // namespace

// The box is normalised first, so reversed corners give the same ellipse. For the box 0..10 by
// 0..4, A=5, B=2 and the centre is (5,2): row 0 has half-width about 3.31, covering pixels 2 to 7,
// and row 1 about 4.84, covering pixels 0 to 9.
TRegion EllipseRegion(int Left, int Top, int Right, int Bottom, const RECT* Within) {
    if (Right < Left) std::swap(Left, Right);
    if (Bottom < Top) std::swap(Top, Bottom);
    std::vector<RECT> Rects;
    double A = (Right - Left) / 2.0, B = (Bottom - Top) / 2.0;
    double Cx = Left + A, Cy = Top + B;
    LONG Y0 = Top, Y1 = Bottom;
    BoundRows(Within, Y0, Y1);
    // A box with no width or height gives an empty region.
    if (A > 0 && B > 0)
        for (LONG Y = Y0; Y < Y1; ++Y) {
            double W = HalfWidth(A, B, Y + 0.5 - Cy);
            // A row whose centre only touches the ellipse adds nothing.
            if (W > 0) AddSpan(Rects, Y, Cx - W, Cx + W, Within);
        }
    TRegion Out;
    Out.SetRects(Rects);
    return Out;
}

TRegion RoundRectRegion(int Left, int Top, int Right, int Bottom, int EllipseWidth, int EllipseHeight,
                        const RECT* Within) {
    if (Right < Left) std::swap(Left, Right);
    if (Bottom < Top) std::swap(Top, Bottom);
    // The corner radii are half the ellipse size, with its sign dropped and capped at the box, so
    // the corners never overlap.
    double A = std::min(std::abs(EllipseWidth), Right - Left) / 2.0;
    double B = std::min(std::abs(EllipseHeight), Bottom - Top) / 2.0;
    // A zero radius in either direction gives the plain rectangle, trimmed to the bound.
    if (A <= 0 || B <= 0) {
        TRegion Box(RECT{Left, Top, Right, Bottom});
        if (Within) Box.IntersectRect(*Within);
        return Box;
    }
    std::vector<RECT> Rects;
    LONG Y0 = Top, Y1 = Bottom;
    BoundRows(Within, Y0, Y1);
    for (LONG Y = Y0; Y < Y1; ++Y) {
        double Yc = Y + 0.5;
        double Dy = 0;
        // Dy is the row centre's height above the top corner centres or below the bottom ones;
        // rows between them keep Dy at 0 and full width.
        if (Yc < Top + B)
            Dy = Top + B - Yc;
        else if (Yc > Bottom - B)
            Dy = Yc - (Bottom - B);
        double Inset = 0;
        if (Dy > 0) {
            double W = HalfWidth(A, B, Dy);
            if (W < 0) continue;
            // The span is pulled in on both sides by the ellipse's shortfall. For the box 0..10
            // with a 4 by 4 ellipse, A=B=2: row 0 has Dy=1.5, W is about 1.32 and the inset about
            // 0.68, so pixels 1 to 8 are covered.
            Inset = A - W;
        }
        AddSpan(Rects, Y, Left + Inset, Right - Inset, Within);
    }
    TRegion Out;
    Out.SetRects(Rects);
    return Out;
}

}  // namespace gdi

using namespace gdi;

// ---- Region calls ------------------------------------------------------------------

namespace {
// Gives null when the handle is not a registered region object.
std::shared_ptr<TRgnObject> FindRgn(HRGN H) { return FindAs<TRgnObject>(H, OBJ_REGION); }

// Wraps the region in a new object and returns the handle Register gives it.
HRGN NewRgn(TRegion Rgn) {
    auto Object = std::make_shared<TRgnObject>();
    Object->Type = OBJ_REGION;
    Object->Rgn = std::move(Rgn);
    return Register(Object);
}

// CreatePolyPolygonRgn's region, only its part within Within when given.
HRGN PolyPolygonRgnWithin(const POINT* Points, const INT* Counts, int PolyCount, int FillMode, const RECT* Within) {
    // Missing arrays, no figures, or any figure under two points fail the whole call with no
    // handle.
    if (!Points || !Counts || PolyCount <= 0) return nullptr;
    for (int I = 0; I < PolyCount; ++I)
        if (Counts[I] < 2) return nullptr;
    return NewRgn(PolygonRegion(Points, Counts, PolyCount, FillMode, Within));
}
}  // namespace

// Reversed corners are swapped; a rect with no width or height still gets a handle, to an empty
// region.
HRGN CreateRectRgn(int Left, int Top, int Right, int Bottom) {
    if (Right < Left) std::swap(Left, Right);
    if (Bottom < Top) std::swap(Top, Bottom);
    return NewRgn(TRegion(RECT{Left, Top, Right, Bottom}));
}

HRGN CreateRectRgnIndirect(const RECT* Rc) {
    if (!Rc) return nullptr;
    return CreateRectRgn(Rc->left, Rc->top, Rc->right, Rc->bottom);
}

HRGN CreateRoundRectRgn(int Left, int Top, int Right, int Bottom, int EllipseWidth, int EllipseHeight) {
    return NewRgn(RoundRectRegion(Left, Top, Right, Bottom, EllipseWidth, EllipseHeight));
}

HRGN CreateEllipticRgn(int Left, int Top, int Right, int Bottom) {
    return NewRgn(EllipseRegion(Left, Top, Right, Bottom));
}

HRGN CreateEllipticRgnIndirect(const RECT* Rc) {
    if (!Rc) return nullptr;
    return CreateEllipticRgn(Rc->left, Rc->top, Rc->right, Rc->bottom);
}

HRGN CreatePolygonRgn(const POINT* Points, int Count, int FillMode) {
    if (!Points || Count < 2) return nullptr;
    INT C = Count;
    // A single figure goes through the many-figure path with a one-element count array.
    return NewRgn(PolygonRegion(Points, &C, 1, FillMode));
}

HRGN CreatePolyPolygonRgn(const POINT* Points, const INT* Counts, int PolyCount, int FillMode) {
    return PolyPolygonRgnWithin(Points, Counts, PolyCount, FillMode, nullptr);
}

HRGN gdi::SurfacePolygonRgn(HDC Dc, const POINT* Points, const INT* Counts, int PolyCount, int FillMode) {
    auto D = FindDC(Dc);
    if (!D) return nullptr;
    // Bounding by the DC's surface rect means rows outside it are never scanned and spans are
    // trimmed to it.
    const RECT Surface = DCSurfaceRect(*D);
    return PolyPolygonRgnWithin(Points, Counts, PolyCount, FillMode, &Surface);
}

int CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, int Mode) {
    auto D = FindRgn(Dest), A = FindRgn(Src1);
    // RGN_AND through RGN_COPY are consecutive values, so one range check rejects every unknown
    // mode. RGN_COPY needs only Src1.
    if (!D || !A || Mode < RGN_AND || Mode > RGN_COPY) return ERROR;
    if (Mode == RGN_COPY) {
        TRegion Copy = A->Rgn;
        D->Rgn = Copy;
        return D->Rgn.Type();
    }
    auto B = FindRgn(Src2);
    if (!B) return ERROR;
    // The result is built apart and then assigned, so Dest may be the same handle as either
    // source.
    TRegion Out;
    Out.Combine(A->Rgn, B->Rgn, Mode);
    D->Rgn = Out;
    return D->Rgn.Type();
}

int OffsetRgn(HRGN Region, int X, int Y) {
    auto Rg = FindRgn(Region);
    if (!Rg) return ERROR;
    Rg->Rgn.Translate(X, Y);
    return Rg->Rgn.Type();
}

BOOL PtInRegion(HRGN Region, int X, int Y) {
    auto Rg = FindRgn(Region);
    return Rg && Rg->Rgn.Contains(X, Y);
}

BOOL RectInRegion(HRGN Region, const RECT* Rc) {
    auto Rg = FindRgn(Region);
    if (!Rg || !Rc) return FALSE;
    // The rect is normalised first, so reversed corners test the same area.
    RECT N{std::min(Rc->left, Rc->right), std::min(Rc->top, Rc->bottom), std::max(Rc->left, Rc->right),
           std::max(Rc->top, Rc->bottom)};
    return Rg->Rgn.Overlaps(N);
}

int GetRgnBox(HRGN Region, RECT* Rc) {
    auto Rg = FindRgn(Region);
    if (!Rg || !Rc) return ERROR;
    *Rc = Rg->Rgn.Extents();
    return Rg->Rgn.Type();
}

BOOL EqualRgn(HRGN Region1, HRGN Region2) {
    auto A = FindRgn(Region1), B = FindRgn(Region2);
    if (!A || !B) return FALSE;
    return A->Rgn.Equal(B->Rgn);
}

DWORD GetRegionData(HRGN Region, DWORD Count, RGNDATA* Data) {
    auto Rg = FindRgn(Region);
    if (!Rg) return 0;
    std::vector<RECT> Rects = Rg->Rgn.Rects();
    // The size is the header followed by one RECT per rectangle.
    DWORD Size = static_cast<DWORD>(sizeof(RGNDATAHEADER) + Rects.size() * sizeof(RECT));
    // With no buffer the call only reports the size needed; a Count too small for it returns 0 and
    // writes nothing.
    if (!Data) return Size;
    if (Count < Size) return 0;
    Data->rdh.dwSize = sizeof(RGNDATAHEADER);
    Data->rdh.iType = RDH_RECTANGLES;
    Data->rdh.nCount = static_cast<DWORD>(Rects.size());
    Data->rdh.nRgnSize = static_cast<DWORD>(Rects.size() * sizeof(RECT));
    Data->rdh.rcBound = Rg->Rgn.Extents();
    if (!Rects.empty()) std::memcpy(Data->Buffer, Rects.data(), Rects.size() * sizeof(RECT));
    return Size;
}

HRGN ExtCreateRegion(const XFORM* Transform, DWORD Count, const RGNDATA* Data) {
    // Only the identity is needed by callers; a real transform is refused rather than ignored.
    if (Transform && (Transform->eM11 != 1 || Transform->eM12 != 0 || Transform->eM21 != 0 || Transform->eM22 != 1))
        return nullptr;
    // dwSize may be larger than the header; the rectangles are read from just after it.
    if (!Data || Count < sizeof(RGNDATAHEADER) || Data->rdh.iType != RDH_RECTANGLES ||
        Data->rdh.dwSize < sizeof(RGNDATAHEADER))
        return nullptr;
    // Computed in 64 bits, so a huge nCount cannot wrap past Count.
    uint64_t Need = Data->rdh.dwSize + uint64_t(Data->rdh.nCount) * sizeof(RECT);
    if (Need > Count) return nullptr;
    std::vector<RECT> Rects(Data->rdh.nCount);
    if (!Rects.empty())
        std::memcpy(Rects.data(), reinterpret_cast<const char*>(Data) + Data->rdh.dwSize, Rects.size() * sizeof(RECT));
    int Dx = 0, Dy = 0;
    if (Transform) {
        // Only the translation is applied, rounded to whole pixels.
        Dx = static_cast<int>(std::lround(Transform->eDx));
        Dy = static_cast<int>(std::lround(Transform->eDy));
    }
    TRegion Rgn;
    Rgn.SetRects(Rects);
    Rgn.Translate(Dx, Dy);
    return NewRgn(Rgn);
}

BOOL SetRectRgn(HRGN Region, int Left, int Top, int Right, int Bottom) {
    auto Rg = FindRgn(Region);
    if (!Rg) return FALSE;
    if (Right < Left) std::swap(Left, Right);
    if (Bottom < Top) std::swap(Top, Bottom);
    // The corners were normalised, so only a rect with no width or height leaves the region empty.
    Rg->Rgn.SetRect({Left, Top, Right, Bottom});
    return TRUE;
}
