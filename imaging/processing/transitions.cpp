/*
 * Plays an animated change from one picture to another, or a pan and zoom across one source image,
 * on an attached view's canvas. Prepare or PreparePanZoom fit the from, to and output bitmaps to
 * one 24-bit size, and Load caches their scanline pointers; Begin then locks the view's painting
 * and enables a 1 ms timer. Each Tick composes the output for the current step, from 0 (the from
 * picture) to 1024 (the to picture), blits it, and picks the next step from the elapsed time and
 * the Timing curve. Types 1 to 30 are drawn here from the cached rows, pan-zoom renders a moving
 * source rectangle, and any other type calls a procedure from the effect table. Stop disables the
 * timer, shrinks the bitmaps to 1 x 1, drops the row caches and unlocks the view.
 */
#include "imaging/processing/transitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/processing/procmath.h"
#include "platform/classlib/extctrls.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/process.h"

using improc::RoundEven;

namespace {

// (A x (1024 - S) + B x S) >> 10 for every byte of a row.
void MixRow(uint8_t* Out, const uint8_t* A, const uint8_t* B, int32_t Bytes, int32_t S) {
    // The two weights always sum to 1024, so S = 0 gives A and S = 1024 gives B. With A = 200, B =
    // 100 and S = 256 the byte is (200 x 768 + 100 x 256) >> 10 = 175. The largest sum, 255 x
    // 1024, fits an int.
    for (int32_t I = 0; I < Bytes; ++I) Out[I] = static_cast<uint8_t>((A[I] * (1024 - S) + B[I] * S) >> 10);
}

// A row of the background colour, blue, green, red.
void ColourRow(std::vector<uint8_t>& Row, int32_t Width, TColor Colour) {
    // ColorToRGB turns a system colour into a plain RGB value before its bytes are taken apart.
    COLORREF C = static_cast<COLORREF>(ColorToRGB(Colour));
    // The row has the layout of a 24-bit scanline, three bytes per pixel, so MixRow can blend it
    // against picture rows byte for byte.
    Row.resize(static_cast<size_t>(Width) * 3);
    for (int32_t X = 0; X < Width; ++X) {
        Row[X * 3] = GetBValue(C);
        Row[X * 3 + 1] = GetGValue(C);
        Row[X * 3 + 2] = GetRValue(C);
    }
}

}  // namespace

// Every start time and elapsed time goes through Clock, which defaults to the system tick count in
// milliseconds. The three bitmaps start at 1 x 1 and 24-bit, and are sized only when a transition
// is prepared.
TIETransitionEffects::TIETransitionEffects(TIEAttachedView* View)
    : Clock([] { return static_cast<uint32_t>(GetTickCount()); }), FView(View),
      FFrom(std::make_unique<TBitmap>(1, 1, pf24bit)), FTo(std::make_unique<TBitmap>(1, 1, pf24bit)),
      FOut(std::make_unique<TBitmap>(1, 1, pf24bit)) {
    // The timer is owned by the view's component when there is a view, and the destructor deletes
    // it either way.
    FTimer = new TTimer(View ? View->ViewComponent() : nullptr);
    FTimer->SetEnabled(false);
    // The timer stays disabled until Begin. With a 1 ms interval Tick runs as often as timer
    // messages arrive, and the frame shown depends on elapsed time, not on how many ticks came.
    FTimer->SetInterval(1);
    FTimer->OnTimer = [this](TObject*) { Tick(); };
}

TIETransitionEffects::~TIETransitionEffects() { delete FTimer; }

// ---- Starting ------------------------------------------------------------------------------

void TIETransitionEffects::BuildRows() {
    // All three bitmaps have the same size after either Prepare function, so the output's size
    // stands for all of them.
    FWidth = FOut->Width();
    FHeight = FOut->Height();
    auto Rows = [&](TBitmap& B, std::vector<uint8_t*>& R) {
        // One pointer per scanline, read after the bitmaps reached their final size. The row
        // effects index these vectors directly, so they must be rebuilt after any resize, which is
        // why Load runs after the sizing.
        R.resize(static_cast<size_t>(B.Height()));
        for (int32_t Y = 0; Y < B.Height(); ++Y) R[Y] = static_cast<uint8_t*>(B.ScanLine(Y));
    };
    Rows(*FFrom, FFromRows);
    Rows(*FTo, FToRows);
    Rows(*FOut, FOutRows);
}

void TIETransitionEffects::Load(TIETransitionType Transition) {
    BuildRows();
    FTransition = Transition;
    FStep = 0;
    // FMemo counts what the random effects have already drawn; it must start at 0 with each
    // transition.
    FMemo = 0;
    FFrameCount = 0;
}

void TIETransitionEffects::Begin() {
    // The start time is taken before painting is locked. LockPaint keeps the view from painting
    // over the frames, and Stop undoes it with UnlockPaintNoUpdate.
    FStartTime = Clock();
    FView->LockPaint();
    FRunning = true;
    FTimer->SetEnabled(true);
}

bool TIETransitionEffects::Prepare(TBitmap* From, TBitmap* To, TIETransitionType Transition, int32_t Width,
                                   int32_t Height) {
    // Refused while a transition is running, which is why Start stops the old one first. Types
    // from iettPanZoom up go through PreparePanZoom instead.
    if (FRunning || !From || !To || Transition == iettNone || Transition >= iettPanZoom || Width <= 0 ||
        Height <= 0)
        return false;
    // Each picture is stretched to the whole target size with halftone stretching, whatever its
    // own aspect ratio.
    auto Fit = [&](TBitmap& Dest, TBitmap* Src) {
        Dest.SetPixelFormat(pf24bit);
        Dest.SetSize(Width, Height);
        SetStretchBltMode(Dest.Canvas().Handle(), HALFTONE);
        Dest.Canvas().CopyRect(TRect(0, 0, Width, Height), Src->Canvas(), TRect(0, 0, Src->Width(), Src->Height()));
    };
    Fit(*FFrom, From);
    Fit(*FTo, To);
    // The output starts as a copy of the fitted from picture, so the screen shows that picture
    // until the first frame.
    Fit(*FOut, FFrom.get());
    Load(Transition);
    return true;
}

bool TIETransitionEffects::PreparePanZoom(TIEBitmap* Source, const TRect& StartRect, const TRect& EndRect,
                                          int32_t Width, int32_t Height) {
    if (FRunning || !Source || Source->IsEmpty() || Width <= 0 || Height <= 0) return false;
    // Only the size of the three bitmaps is set here; their contents come from rendering the
    // source.
    for (TBitmap* B : {FFrom.get(), FTo.get(), FOut.get()}) {
        B->SetPixelFormat(pf24bit);
        B->SetSize(Width, Height);
    }
    FPanZoomSource = Source;
    FPanZoomStart = StartRect;
    FPanZoomEnd = EndRect;
    Load(iettPanZoom);
    // The pictures at both ends: the view shows the end one when asked to.
    DrawPanZoom(0);
    // Step 0 is rendered into the output and kept as the from picture, and step 1024 as the to
    // picture, so ShowTargetAtEnd has an end picture to show, as with the other effects.
    FFrom->Canvas().CopyRect(TRect(0, 0, Width, Height), FOut->Canvas(), TRect(0, 0, Width, Height));
    DrawPanZoom(1024);
    FTo->Canvas().CopyRect(TRect(0, 0, Width, Height), FOut->Canvas(), TRect(0, 0, Width, Height));
    // The output goes back to the start picture, which is also the first frame Tick composes.
    FOut->Canvas().CopyRect(TRect(0, 0, Width, Height), FFrom->Canvas(), TRect(0, 0, Width, Height));
    return true;
}

void TIETransitionEffects::Start(TBitmap* From, TBitmap* To, TIETransitionType Transition) {
    Stop();
    // Stop runs first so that Prepare, which refuses while FRunning is set, can take over. The
    // pictures are fitted to the view's client area, and nothing starts without a view.
    if (FView && Prepare(From, To, Transition, FView->ViewClientWidth(), FView->ViewClientHeight())) Begin();
}

void TIETransitionEffects::StartPanZoom(TIEBitmap* Source, const TRect& StartRect, const TRect& EndRect) {
    Stop();
    if (FView && PreparePanZoom(Source, StartRect, EndRect, FView->ViewClientWidth(), FView->ViewClientHeight()))
        Begin();
}

// ---- Running -------------------------------------------------------------------------------

int32_t TIETransitionEffects::StepAt(uint32_t Elapsed, int32_t Duration, TIETransitionTiming Timing) {
    // Maps elapsed milliseconds to a step from 0 to 1024. Linear timing turns 250 of 1000 ms into
    // 256. Exponential timing starts at about 6 and reaches about 1003 at the full duration.
    // Logarithmic timing gives 886 at half the duration and passes 1024 before the end. A zero or
    // negative duration jumps straight to the end.
    if (Duration <= 0) return 1024;
    double R = static_cast<double>(Elapsed) / Duration;
    double S;
    switch (Timing) {
        case iettExponential: S = std::exp(R * 5 - 2.718) / 10 * 1024; break;
        // ln 0 at the start and negative values below duration x e^-2.718 / 10: step 0.
        case iettLogarithmic: S = R > 0 ? (std::log(R * 10) + 2.718) / 5 * 1024 : 0; break;
        default: S = R * 1024; break;
    }
    // The value is cut toward zero and then held in 0..1024, which keeps the logarithmic values
    // past the end in range.
    return static_cast<int32_t>(std::clamp(std::trunc(S), 0.0, 1024.0));
}

void TIETransitionEffects::Blit(TBitmap& Picture) {
    TCanvas* C = FView ? FView->ViewCanvas() : nullptr;
    // Without a view canvas that has a handle, the frame is composed but not shown.
    if (!C || !C->Handle()) return;
    BitBlt(C->Handle(), 0, 0, FWidth, FHeight, Picture.Canvas().Handle(), 0, 0, SRCCOPY);
}

void TIETransitionEffects::Tick() {
    if (!FRunning) return;
    ++FFrameCount;
    // The frame drawn is the step chosen on the previous tick. The first tick therefore shows step
    // 0, and the screen trails the clock by one tick.
    ComposeFrame(FStep);
    Blit(*FOut);
    uint32_t Elapsed = Clock() - FStartTime;  // unsigned: right across the counter's wrap
    // A negative Duration counts as 0 and ends the transition on its first tick.
    if (Elapsed >= static_cast<uint32_t>(std::max(Duration, 0))) {
        // The last frame is the one at 1024, however the ticks fell.
        if (FStep < 1024) {
            FStep = 1024;
            ComposeFrame(1024);
            Blit(*FOut);
        }
        if (ShowTargetAtEnd) Blit(*FTo);
        // Stop resets the bitmaps, so nothing may read them after this call.
        Stop();
        return;
    }
    // Steps only grow while the clock moves forward. The effects that draw only the newly covered
    // part rely on this.
    FStep = StepAt(Elapsed, Duration, Timing);
}

void TIETransitionEffects::Stop() {
    // Returns at once unless a transition was loaded and is running, so repeated calls and calls
    // before Start do nothing.
    if (!FRunning || FTransition == iettNone) return;
    FTimer->SetEnabled(false);
    FRunning = false;
    // The bitmaps shrink back to 1 x 1. The row pointers, which point into the old storage, are
    // dropped with them.
    for (TBitmap* B : {FFrom.get(), FTo.get(), FOut.get()}) B->SetSize(1, 1);
    FFromRows.clear();
    FToRows.clear();
    FOutRows.clear();
    // Painting is unlocked without an update pass. Only with ShowTargetAtEnd is the view updated,
    // after the to picture has been blitted.
    FView->UnlockPaintNoUpdate();
    if (ShowTargetAtEnd) FView->Update();
    // The handler receives the view's component as its sender.
    if (OnTransitionStop) OnTransitionStop(FView->ViewComponent());
}

// ---- Frames --------------------------------------------------------------------------------

void TIETransitionEffects::ComposeFrame(int32_t Step) {
    // Steps out of range are held at the ends. Types 1 to 30 are drawn from the cached rows, and
    // every other type comes from the effect table.
    Step = std::clamp(Step, 0, 1024);
    if (FTransition == iettPanZoom)
        DrawPanZoom(Step);
    else if (FTransition >= 1 && FTransition <= 30)
        DrawBuiltIn(Step);
    else
        DrawTableEffect(FTransition, Step);
}

void TIETransitionEffects::DrawTableEffect(int32_t Transition, int32_t Step) {
    TCanvas& C = FOut->Canvas();
    // Step 0 is the from picture itself, and the table procedure is not called for it.
    if (Step == 0) {
        C.CopyRect(TRect(0, 0, FWidth, FHeight), FFrom->Canvas(), TRect(0, 0, FWidth, FHeight));
        return;
    }
    TIETransitionStep Proc = IETransitionEffect(Transition).Proc;
    // A type without a procedure leaves the output as the previous frame.
    if (!Proc) return;
    SetStretchBltMode(C.Handle(), HALFTONE);
    // The step is passed as a percentage: 512 gives RoundEven(50.0) = 50, and 1000 gives 97.66,
    // rounded to 98.
    Proc(C, FFrom.get(), FTo.get(), TRect(0, 0, FOut->Width(), FOut->Height()), 1, RoundEven(Step / 1024.0 * 100));
}

// A is the step, from 0 to 1024. The wipe, centre and from-corner effects paint only the part
// covered so far and keep the rest of the previous frame, resetting the output to the from picture
// when A is 0. The blends, slides, random effects past 0, and the Center2 and CenterZoom2 effects
// work differently.
void TIETransitionEffects::DrawBuiltIn(int32_t A) {
    const int32_t W = FWidth, H = FHeight, Bytes = W * 3;
    TCanvas& C = FOut->Canvas();
    const TRect All(0, 0, W, H);
    auto ShowFrom = [&] {
        // A memcpy of W x 3 bytes per row, valid because all three bitmaps are 24-bit and the same
        // size.
        for (int32_t Y = 0; Y < H; ++Y) std::memcpy(FOutRows[Y], FFromRows[Y], static_cast<size_t>(Bytes));
    };
    auto CopyTo = [&](const TRect& R) { C.CopyRect(R, FTo->Canvas(), R); };
    auto RedLine = [&](int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
        // The variant 2 wipes mark the moving edge with a red line.
        C.Pen().SetColor(clRed);
        C.MoveTo(X1, Y1);
        C.LineTo(X2, Y2);
    };
    // The centred rectangle of the centre effects for a step.
    auto Centred = [&](int32_t S) {
        // With W = 400 and S = 512, X = 200 - 100 = 100 and the width is 200, so the box spans
        // 100..300. S = 1024 covers the whole picture, and S = 0 is an empty box at the centre.
        int32_t X = W / 2 - ((S * (W / 2)) >> 10), Y = H / 2 - ((S * (H / 2)) >> 10);
        return TRect(X, Y, X + ((S * W) >> 10), Y + ((S * H) >> 10));
    };
    std::vector<uint8_t> Back;
    switch (FTransition) {
        case iettCrossDissolve:
            // The whole frame is recomputed from both pictures, so a step skipped between ticks
            // loses nothing.
            for (int32_t Y = 0; Y < H; ++Y) MixRow(FOutRows[Y], FFromRows[Y], FToRows[Y], Bytes, A);
            return;
        case iettFadeOut:
        case iettFadeIn:
        case iettFadeOutIn: {
            // The fades blend against a row of the view's background colour, or black without a
            // view.
            ColourRow(Back, W, FView ? FView->Background() : clBlack);
            bool Out = FTransition == iettFadeOut || (FTransition == iettFadeOutIn && A < 512);
            // FadeOutIn runs each half at double speed. A = 256 fades out with S = 512, A = 768
            // fades in with S = 512, and A = 512 shows the plain background.
            int32_t S = FTransition == iettFadeOutIn ? (A < 512 ? 2 * A : 2 * A - 1024) : A;
            for (int32_t Y = 0; Y < H; ++Y) {
                if (Out)
                    MixRow(FOutRows[Y], FFromRows[Y], Back.data(), Bytes, S);
                else
                    MixRow(FOutRows[Y], Back.data(), FToRows[Y], Bytes, S);
            }
            return;
        }
        case iettLeftRight1:
        case iettLeftRight2:
            if (A == 0) ShowFrom();
            // The covered width grows from the left: W = 400 and A = 256 copy columns 0..100 of
            // the to picture.
            CopyTo(TRect(0, 0, (A * W) >> 10, H));
            if (FTransition == iettLeftRight2) RedLine((A * W) >> 10, 0, (A * W) >> 10, H);
            return;
        case iettRightLeft1:
        case iettRightLeft2: {
            if (A == 0) ShowFrom();
            // The same width, anchored at the right edge: W = 400 and A = 256 give X = 300 and
            // copy columns 300..400.
            int32_t X = RoundEven(W * (1024 - A) / 1024.0);
            CopyTo(TRect(X, 0, X + RoundEven(A * W / 1024.0), H));
            if (FTransition == iettRightLeft2) RedLine(X, 0, X, H);
            return;
        }
        case iettUpDown1:
        case iettUpDown2: {
            if (A == 0) ShowFrom();
            // The covered height grows from the top: H = 300 and A = 512 cover rows 0..150.
            int32_t Y = RoundEven(A * H / 1024.0);
            CopyTo(TRect(0, 0, W, Y));
            if (FTransition == iettUpDown2) RedLine(0, Y, W, Y);
            return;
        }
        case iettDownUp1:
        case iettDownUp2: {
            if (A == 0) ShowFrom();
            // The covered band grows from the bottom, starting at row H x (1024 - A) / 1024.
            int32_t Y = RoundEven(H * (1024 - A) / 1024.0);
            CopyTo(TRect(0, Y, W, Y + RoundEven(A * H / 1024.0)));
            if (FTransition == iettDownUp2) RedLine(0, Y, W, Y);
            return;
        }
        case iettFromUpLeft:
        case iettFromUpRight:
        case iettFromBottomLeft:
        case iettFromBottomRight: {
            if (A == 0) ShowFrom();
            // The to picture is drawn at an offset that shrinks to 0 at A = 1024. With W = 400 and
            // A = 512, DX = 200; the from-left variants draw the picture at X = -200 and the
            // others at X = 200.
            int32_t DX = ((1024 - A) * W) >> 10, DY = ((1024 - A) * H) >> 10;
            int32_t X = (FTransition == iettFromUpLeft || FTransition == iettFromBottomLeft) ? -DX : DX;
            int32_t Y = (FTransition == iettFromUpLeft || FTransition == iettFromUpRight) ? -DY : DY;
            C.Draw(X, Y, *FTo);
            return;
        }
        case iettMoveLeftRight1:
        case iettMoveLeftRight2:
        case iettMoveRightLeft1:
        case iettMoveRightLeft2: {
            bool Right = FTransition == iettMoveLeftRight1 || FTransition == iettMoveLeftRight2;
            // Cut is the number of columns on the left side of the moving edge. With W = 400 and A
            // = 256, MoveLeftRight1 gives Cut = 100: the row starts with the last 100 pixels of
            // the to picture and goes on with the first 300 of the from picture, so both pictures
            // slide right.
            int32_t Cut = Right ? (A * W) >> 10 : ((1024 - A) * W) >> 10;
            for (int32_t Y = 0; Y < H; ++Y) {
                uint8_t* O = FOutRows[Y];
                const uint8_t *F = FFromRows[Y], *T = FToRows[Y];
                size_t L = static_cast<size_t>(Cut) * 3, R = static_cast<size_t>(W - Cut) * 3;
                switch (FTransition) {
                    case iettMoveLeftRight1:
                        std::memcpy(O, T + R, L);
                        std::memcpy(O + L, F, R);
                        break;
                    case iettMoveLeftRight2:
                        std::memcpy(O, T, L);
                        std::memcpy(O + L, F, R);
                        break;
                    case iettMoveRightLeft1:
                        std::memcpy(O, F + R, L);
                        std::memcpy(O + L, T, R);
                        break;
                    default:  // slides the from picture, unlike its siblings
                        std::memcpy(O, F, L);
                        std::memcpy(O + L, T, R);
                        break;
                }
            }
            return;
        }
        case iettMoveUpDown1:
        case iettMoveUpDown2:
        case iettMoveDownUp1:
        case iettMoveDownUp2: {
            bool Down = FTransition == iettMoveUpDown1 || FTransition == iettMoveUpDown2;
            // The same with whole rows. MoveUpDown1 takes the bottom Cut rows of the to picture
            // for the top of the frame and shifts the from picture down by Cut.
            int32_t Cut = Down ? (A * H) >> 10 : ((1024 - A) * H) >> 10;
            for (int32_t Y = 0; Y < H; ++Y) {
                const uint8_t* Src;
                switch (FTransition) {
                    case iettMoveUpDown1: Src = Y < Cut ? FToRows[H - Cut + Y] : FFromRows[Y - Cut]; break;
                    case iettMoveUpDown2: Src = Y < Cut ? FToRows[Y] : FFromRows[Y - Cut]; break;
                    case iettMoveDownUp1: Src = Y < Cut ? FFromRows[H - Cut + Y] : FToRows[Y - Cut]; break;
                    default: Src = Y < Cut ? FFromRows[H - Cut + Y] : FToRows[Y]; break;
                }
                std::memcpy(FOutRows[Y], Src, static_cast<size_t>(Bytes));
            }
            return;
        }
        case iettRandomPoints: {
            if (A == 0) {
                ShowFrom();
                return;
            }
            // Target is the total number of points per row so far, and it grows with A squared: W
            // = 400 and A = 512 give 569, and A = 1024 gives 2276. N is the increase since the
            // last frame, and a point may land on a pixel already copied.
            int32_t Target = RoundEven(A * W * (A / 180.0) / 1024);
            int32_t N = Target - FMemo;
            FMemo = Target;
            for (int32_t Y = 0; Y < H; ++Y)
                for (int32_t I = 0; I < N; ++I) {
                    int32_t X = Random(W);
                    std::memcpy(FOutRows[Y] + X * 3, FToRows[Y] + X * 3, 3);
                }
            return;
        }
        case iettRandomBoxes: {
            if (A == 0) {
                ShowFrom();
                return;
            }
            // (W x H) / 64 is the count of 8 x 8 boxes. The total grows with A squared, as for the
            // points, and each frame draws only the increase over FMemo.
            int32_t Target = RoundEven(A * static_cast<double>((W * H) / 64) * (A / 180.0) / 1024);
            int32_t N = Target - FMemo;
            FMemo = Target;
            for (int32_t I = 0; I < N; ++I) {
                // Clearing the low three bits puts each box on the 8-pixel grid.
                int32_t X = Random(W) & ~7, Y = Random(H) & ~7;
                // Boxes at the right and bottom edges stop at the picture.
                int32_t BW = std::min(8, W - X), BH = std::min(8, H - Y);
                for (int32_t R = 0; R < BH; ++R)
                    std::memcpy(FOutRows[Y + R] + X * 3, FToRows[Y + R] + X * 3, static_cast<size_t>(BW) * 3);
            }
            return;
        }
        case iettCenter1:
            if (A == 0) ShowFrom();
            CopyTo(Centred(A));
            return;
        case iettCenter2: {
            // Center2 starts from the full to picture and puts back a shrinking centred box of the
            // from picture, so each frame is complete.
            for (int32_t Y = 0; Y < H; ++Y) std::memcpy(FOutRows[Y], FToRows[Y], static_cast<size_t>(Bytes));
            TRect R = Centred(1024 - A);
            C.CopyRect(R, FFrom->Canvas(), R);
            return;
        }
        case iettCenterZoom1:
            if (A == 0) ShowFrom();
            SetStretchBltMode(C.Handle(), HALFTONE);
            // The whole to picture is stretched into the growing centred box.
            C.CopyRect(Centred(A), FTo->Canvas(), All);
            return;
        case iettCenterZoom2:
            for (int32_t Y = 0; Y < H; ++Y) std::memcpy(FOutRows[Y], FToRows[Y], static_cast<size_t>(Bytes));
            SetStretchBltMode(C.Handle(), HALFTONE);
            // The whole from picture is stretched into a shrinking centred box over the to
            // picture.
            C.CopyRect(Centred(1024 - A), FFrom->Canvas(), All);
            return;
        default: return;
    }
}

void TIETransitionEffects::DrawPanZoom(int32_t A) {
    if (!FPanZoomSource) return;
    // Each edge moves linearly from the start rectangle to the end one, cut toward zero: a start
    // left of 0, an end left of 100 and A = 512 give 50.
    auto At = [&](LONG S, LONG E) { return static_cast<int32_t>(std::trunc(S - A * static_cast<double>(S - E) / 1024)); };
    int32_t X = At(FPanZoomStart.left, FPanZoomEnd.left), Y = At(FPanZoomStart.top, FPanZoomEnd.top);
    int32_t W = At(FPanZoomStart.right, FPanZoomEnd.right) - X, H = At(FPanZoomStart.bottom, FPanZoomEnd.bottom) - Y;
    // A rectangle with no width or height leaves the previous frame.
    if (W <= 0 || H <= 0) return;
    const int32_t SW = FPanZoomSource->Width(), SH = FPanZoomSource->Height();
    double DL = 0, DT = 0, DR = FWidth, DB = FHeight;
    int32_t X1 = X, Y1 = Y, X2 = X + W, Y2 = Y + H;
    if (X1 < 0 || Y1 < 0 || X2 > SW || Y2 > SH) {
        // Clipped to the picture on every side, the destination shrinking by the
        // rectangle's own scale; the uncovered part shows the view's background.
        double KX = static_cast<double>(FWidth) / W, KY = static_cast<double>(FHeight) / H;
        // With an 800-pixel output and a 400-pixel-wide rectangle, KX = 2. A left edge at -50 then
        // moves the destination's left edge to 100, and the source starts at column 0.
        if (X1 < 0) DL = -X1 * KX, X1 = 0;
        if (Y1 < 0) DT = -Y1 * KY, Y1 = 0;
        if (X2 > SW) DR = FWidth - (X2 - SW) * KX, X2 = SW;
        if (Y2 > SH) DB = FHeight - (Y2 - SH) * KY, Y2 = SH;
        TCanvas& C = FOut->Canvas();
        // The background is painted first, since the clipped picture covers only part of the
        // frame.
        if (FView && FView->IsSingleImageView()) {
            FView->DrawBackgroundTo(&C);
        } else {
            C.Brush().SetStyle(bsSolid);
            C.Brush().SetColor(FView ? FView->Background() : clBlack);
            C.FillRect(TRect(0, 0, FWidth, FHeight));
        }
        // A rectangle wholly outside the picture shows only the background.
        if (X2 <= X1 || Y2 <= Y1) return;
    }
    int32_t L = RoundEven(DL), T = RoundEven(DT), R = RoundEven(DR), B = RoundEven(DB);
    // Rounding can leave the destination empty, and then nothing is rendered.
    if (R <= L || B <= T) return;
    // The clipped source rectangle is stretched onto the destination without a resampling filter.
    FPanZoomSource->RenderToTBitmap(FOut.get(), L, T, R - L, B - T, X1, Y1, X2 - X1, Y2 - Y1, 255, rfNone);
}
