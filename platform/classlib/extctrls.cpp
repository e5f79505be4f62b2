/*
 * Implements a timer driven by a hidden window's WM_TIMER messages, bevelled panels and bevel
 * shapes, an image control that scales its picture, and decoding of stored picture data.
 * Class-info tables let the form loader create these components. Every TTimer setter goes through
 * UpdateTimer, which restarts the platform timer, and during loading the start waits for Loaded.
 * Frame3D draws rings and shrinks the rectangle it is given, so the Paint methods nest borders by
 * calling it in sequence.
 */
#include "platform/classlib/extctrls.h"

#include <algorithm>

#include "platform/classlib/formload.h"
#include "platform/classlib/jpeg.h"
#include "platform/classlib/pngimage.h"

namespace {
const char* const TimerWindowClass = "TPUtilWindow";
}  // namespace

// ---- TTimer -------------------------------------------------------------------------
TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    WNDCLASSA WC{};
    WC.lpfnWndProc = TimerWndProc;
    WC.lpszClassName = TimerWindowClass;
    WNDCLASSA Existing{};
    // Registers the class only if the process has not already done so, so later timers reuse the
    // first registration.
    if (!GetClassInfoA(/*hInstance=*/nullptr, TimerWindowClass, &Existing)) RegisterClassA(&WC);
    FWindow = CreateWindowExA(0, TimerWindowClass, "", WS_POPUP, 0, 0, 0, 0, /*hWndParent=*/nullptr, /*hMenu=*/nullptr,
                              /*hInstance=*/nullptr, /*lpParam=*/nullptr);
    // Stores the object pointer in the window's user data so the static window procedure can route
    // WM_TIMER back to this timer.
    SetWindowLongPtrA(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Clears the flags and the user data before destroying the window, so a WM_TIMER that is still
// queued finds a null pointer and calls nothing.
TTimer::~TTimer() {
    FEnabled = false;
    if (FRunning) KillTimer(FWindow, 1);
    if (FWindow) {
        SetWindowLongPtrA(FWindow, GWLP_USERDATA, 0);
        DestroyWindow(FWindow);
    }
}

LRESULT TTimer::TimerWndProc(HWND W, UINT Msg, WPARAM WP, LPARAM LP) {
    if (Msg == WM_TIMER) {
        auto* T = reinterpret_cast<TTimer*>(GetWindowLongPtrA(W, GWLP_USERDATA));
        // Enabled is checked again at dispatch, so a tick that arrives after Enabled was turned
        // off is dropped.
        if (T && T->FEnabled && T->OnTimer) {
            // An exception from the handler must not escape the window procedure. It is handed to
            // ControlExceptionHandler when one is set, and dropped otherwise.
            try {
                T->OnTimer(T);
            } catch (...) {
                if (ControlExceptionHandler) ControlExceptionHandler(std::current_exception());
            }
        }
        return 0;
    }
    return DefWindowProcA(W, Msg, WP, LP);
}

void TTimer::UpdateTimer() {
    // Any running timer (always id 1) is killed first, so a new interval or handler starts a fresh
    // period.
    if (FRunning) KillTimer(FWindow, 1);
    FRunning = false;
    // While loading, properties arrive one at a time. Starting is deferred to Loaded, so the timer
    // starts once with the final values.
    if (ComponentState().Contains(csLoading)) return;
    // The timer runs only with a nonzero interval, Enabled set and a handler assigned. FRunning
    // records whether SetTimer succeeded, so later calls know whether to kill it.
    if (FInterval != 0 && FEnabled && OnTimer) FRunning = SetTimer(FWindow, 1, FInterval, /*lpTimerFunc=*/nullptr) != 0;
}

void TTimer::SetEnabled(bool Value) {
    // Setting the same value does nothing, so enabling a timer that is already enabled does not
    // reset its period.
    if (Value == FEnabled) return;
    FEnabled = Value;
    UpdateTimer();
}

void TTimer::SetInterval(UINT Value) {
    if (Value == FInterval) return;
    FInterval = Value;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value) {
    OnTimer = std::move(Value);
    UpdateTimer();
}

void TTimer::Loaded() {
    TComponent::Loaded();
    UpdateTimer();
}

// ---- Panels ---------------------------------------------------------------------------
void Frame3D(TCanvas& Canvas, TRect& R, TColor TopColor, TColor BottomColor, int Width) {
    // Converts R to inclusive right and bottom and draws Width rings, shrinking R by one pixel per
    // side each time, then converts back. R comes out as the area inside the frame: (0,0,10,10)
    // with Width 2 becomes (2,2,8,8).
    R.right -= 1;
    R.bottom -= 1;
    for (int I = 0; I < Width; ++I) {
        Canvas.Pen().SetColor(TopColor);
        Canvas.Polyline({POINT{R.left, R.bottom}, POINT{R.left, R.top}, POINT{R.right, R.top}});
        Canvas.Pen().SetColor(BottomColor);
        // Polyline omits its last point. The first line leaves the top-right corner for this one,
        // and this one ends at left minus one so the bottom-left pixel is drawn.
        Canvas.Polyline({POINT{R.right, R.top}, POINT{R.right, R.bottom}, POINT{R.left - 1, R.bottom}});
        R.left += 1;
        R.top += 1;
        R.right -= 1;
        R.bottom -= 1;
    }
    R.right += 1;
    R.bottom += 1;
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    ParentBackground = true;
    ControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks,
                    csCustomPaint};
    FColor = clBtnFace;
    FWidth = 185;
    FHeight = 41;
}

TRect TCustomPanel::ClientRect() {
    TRect R = TCustomControl::ClientRect();
    // Mirrors the layers Paint draws: BorderWidth, plus BevelWidth for each bevel that is not
    // bvNone, plus one pixel for a single border. With BorderWidth 2, both bevels at width 1 and a
    // single border, B is 5, and a 100-wide area shrinks to 90.
    int B = BorderWidth + (BevelOuter != bvNone ? BevelWidth : 0) + (BevelInner != bvNone ? BevelWidth : 0);
    if (BorderStyle == bsSingleBorder) B += 1;
    R.left += B;
    R.top += B;
    R.right = std::max<LONG>(R.left, R.right - B);
    R.bottom = std::max<LONG>(R.top, R.bottom - B);
    return R;
}

void TCustomPanel::Paint() {
    TCanvas& C = Canvas();
    // Starts from the full inherited client rectangle, not the reduced one above. Each Frame3D
    // call shrinks R, so the layers nest from the outside in, in the order ClientRect counts them.
    TRect R = TCustomControl::ClientRect();
    // A lowered cut swaps highlight and shadow, so the light edge falls on the bottom and right.
    auto Colors = [](TBevelCut Cut, TColor& Top, TColor& Bottom) {
        Top = Cut == bvLowered ? clBtnShadow : clBtnHighlight;
        Bottom = Cut == bvLowered ? clBtnHighlight : clBtnShadow;
    };
    if (BorderStyle == bsSingleBorder) Frame3D(C, R, clWindowFrame, clWindowFrame, 1);
    TColor Top, Bottom;
    if (BevelOuter != bvNone) {
        Colors(BevelOuter, Top, Bottom);
        Frame3D(C, R, Top, Bottom, BevelWidth);
    }
    Frame3D(C, R, Color(), Color(), BorderWidth);
    if (BevelInner != bvNone) {
        Colors(BevelInner, Top, Bottom);
        Frame3D(C, R, Top, Bottom, BevelWidth);
    }
    C.Brush().SetColor(Color());
    C.FillRect(R);
    std::string Text = Caption();
    if (!Text.empty()) {
        C.Font().Assign(Font());
        C.Brush().SetStyle(bsClear);
        SIZE S = C.TextExtent(Text);
        // Left and right alignment keep a one-pixel margin, and centring uses half the leftover
        // width. For example, a 100-pixel area with 40-pixel text starts at left plus 30. Text is
        // always centred vertically and clipped to R.
        int X = Alignment == taLeftJustify    ? R.left + 1
                : Alignment == taRightJustify ? R.right - S.cx - 1
                                              : R.left + (R.Width() - S.cx) / 2;
        int Y = R.top + (R.Height() - S.cy) / 2;
        if (!Enabled()) C.Font().SetColor(clGrayText);
        C.TextRect(R, X, Y, Text);
    }
    if (OnPaint) OnPaint(this);
}

// ---- TBevel ------------------------------------------------------------------------------
TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
    FWidth = 50;
    FHeight = 50;
    ControlStyle.Exclude(csClickEvents);
}

void TBevel::Paint() {
    TCanvas& C = Canvas();
    TColor Top = Style == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor Bottom = Style == bsLowered ? clBtnHighlight : clBtnShadow;
    TRect R(0, 0, Width(), Height());
    auto Line = [&](TColor Col, int X1, int Y1, int X2, int Y2) {
        C.Pen().SetColor(Col);
        C.MoveTo(X1, Y1);
        C.LineTo(X2, Y2);
    };
    // bsFrame draws a ring in the bottom colour offset one pixel down and right, then a top-colour
    // ring one pixel smaller at bottom and right. Together they give an etched double line. The
    // line shapes draw two adjacent one-pixel lines with the top colour on the upper or left one.
    switch (Shape) {
        case bsBox: Frame3D(C, R, Top, Bottom, 1); break;
        case bsFrame: {
            TRect R2 = R;
            R2.left += 1;
            R2.top += 1;
            Frame3D(C, R2, Bottom, Bottom, 1);
            R.right -= 1;
            R.bottom -= 1;
            Frame3D(C, R, Top, Top, 1);
            break;
        }
        case bsTopLine:
            Line(Top, 0, 0, Width(), 0);
            Line(Bottom, 0, 1, Width(), 1);
            break;
        case bsBottomLine:
            Line(Top, 0, Height() - 2, Width(), Height() - 2);
            Line(Bottom, 0, Height() - 1, Width(), Height() - 1);
            break;
        case bsLeftLine:
            Line(Top, 0, 0, 0, Height());
            Line(Bottom, 1, 0, 1, Height());
            break;
        case bsRightLine:
            Line(Top, Width() - 2, 0, Width() - 2, Height());
            Line(Bottom, Width() - 1, 0, Width() - 1, Height());
            break;
        case bsSpacer: break;
    }
}

// ---- TImage -------------------------------------------------------------------------------
TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>()) {
    FWidth = 105;
    FHeight = 105;
    // Every picture change resizes the control to the graphic when AutoSize is set and the picture
    // has a positive width, then repaints.
    FPicture->OnChange = [this](TObject*) {
        if (AutoSize && FPicture->Width() > 0) SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
        Invalidate();
    };
}

TImage::~TImage() = default;

void TImage::Paint() {
    TGraphic* G = FPicture->Graphic();
    if (!G || G->Empty()) return;
    int W = G->Width(), H = G->Height();
    TRect R;
    // Scaling applies when Stretch is set, or when Proportional is set and the graphic is larger
    // than the control. A smaller graphic under Proportional alone is drawn at its own size.
    if (Stretch || (Proportional && (W > Width() || H > Height()))) {
        if (Proportional) {
            // Taking the smaller ratio keeps the aspect ratio. A 200x100 graphic in a 100x100
            // control gives S 0.5 and a size of 100x50, placed at y 25 when Center is set.
            double S = std::min(double(Width()) / W, double(Height()) / H);
            W = static_cast<int>(W * S);
            H = static_cast<int>(H * S);
            R = Bounds(Center ? (Width() - W) / 2 : 0, Center ? (Height() - H) / 2 : 0, W, H);
        } else {
            R = TRect(0, 0, Width(), Height());
        }
    } else {
        R = Center ? Bounds((Width() - W) / 2, (Height() - H) / 2, W, H) : Bounds(0, 0, W, H);
    }
    G->Transparent = Transparent || G->Transparent;
    if (R.Width() == G->Width() && R.Height() == G->Height())
        Canvas().Draw(R.left, R.top, *G);
    else
        Canvas().StretchDraw(R, *G);
}

// Decodes stored picture data laid out as one length byte, that many bytes of class name, then the
// graphic bytes. TBitmap and TJPEGImage carry a 4-byte little-endian size first, while PNG and
// icon data take the rest of the buffer. For example, 07 "TBitmap" 10 00 00 00 plus 16 bytes loads
// a 16-byte stream. Empty data clears the picture.
void ReadPictureData(TPicture& Picture, const std::vector<unsigned char>& Data) {
    if (Data.empty()) {
        Picture.SetGraphic(nullptr);
        return;
    }
    size_t N = Data[0];
    // Each length is checked against the remaining bytes before use, so short data throws
    // EInvalidGraphic instead of reading past the end.
    if (1 + N > Data.size()) throw EInvalidGraphic("Picture data is cut short");
    std::string Class(reinterpret_cast<const char*>(Data.data() + 1), N);
    size_t Pos = 1 + N;
    std::unique_ptr<TGraphic> G;
    bool Sized = false;
    // Class names compare case-insensitively, and an unknown class throws before any graphic bytes
    // are read.
    if (SameText(Class, "TBitmap")) {
        G = std::make_unique<TBitmap>();
        Sized = true;
    } else if (SameText(Class, "TJPEGImage")) {
        G = std::make_unique<TJPEGImage>();
        Sized = true;
    } else if (SameText(Class, "TPngImage") || SameText(Class, "TPNGObject")) {
        G = std::make_unique<TPngImage>();
    } else if (SameText(Class, "TIcon")) {
        G = std::make_unique<TIcon>();  // the .ico file data follows
    } else {
        throw EInvalidGraphic("Unknown picture class " + Class);
    }
    size_t Len = Data.size() - Pos;
    if (Sized) {
        if (Len < 4) throw EInvalidGraphic("Picture data is cut short");
        uint32_t Size = Data[Pos] | (Data[Pos + 1] << 8) | (Data[Pos + 2] << 16) | (uint32_t(Data[Pos + 3]) << 24);
        Pos += 4;
        if (Size > Data.size() - Pos) throw EInvalidGraphic("Picture data is cut short");
        Len = Size;
    }
    TMemoryStream S;
    if (Len) S.WriteBuffer(Data.data() + Pos, static_cast<int64_t>(Len));
    S.SetPosition(0);
    G->LoadFromStream(S);
    Picture.SetGraphic(std::move(G));
}

// ---- Class tables -------------------------------------------------------------------------
TClassInfo& TTimer::StaticClassInfo() {
    // These setters go through SetEnabled, SetInterval and SetOnTimer, so each one calls
    // UpdateTimer, which returns early while the component state contains csLoading.
    static TClassInfo CI("TTimer", &TComponent::StaticClassInfo(), CreateComponentOf<TTimer>, [](TClassInfo& C) {
        using S = TTypedSetter<TTimer>;
        C.Define<TTimer>("Enabled", S([](TTimer& O, const TFormValue& V, TFormReader& R) { O.SetEnabled(R.Bool(V)); }));
        C.Define<TTimer>("Interval", S([](TTimer& O, const TFormValue& V, TFormReader& R) {
                             O.SetInterval(static_cast<UINT>(R.Int(V)));
                         }));
        C.Define<TTimer>("OnTimer", S([](TTimer& O, const TFormValue& V, TFormReader& R) {
                             O.SetOnTimer(R.Method<TNotifyEvent>(V));
                         }));
    });
    return CI;
}

TClassInfo& TCustomPanel::StaticClassInfo() {
    // No factory is given, so only TPanel, which names this table as its parent, is created from
    // forms.
    static TClassInfo CI("TCustomPanel", &TCustomControl::StaticClassInfo(), /*Create=*/nullptr, [](TClassInfo& C) {
        PublishCaption(C);
        PublishParentBackground(C);
        C.PublishEnum<TCustomPanel>("Alignment", {"taLeftJustify", "taRightJustify", "taCenter"},
                                    [](TCustomPanel& O) -> int64_t { return O.Alignment; },
                                    [](TCustomPanel& O, int64_t V) {
                                        O.Alignment = static_cast<TAlignment>(V);
                                        O.Invalidate();
                                    });
        C.PublishEnum<TCustomPanel>("BorderStyle", {"bsNone", "bsSingle"},
                                    [](TCustomPanel& O) -> int64_t { return O.BorderStyle; });
        using S = TTypedSetter<TCustomPanel>;
        // These setters read enumeration names from stored forms. The bevel setters repaint, while
        // the width and style setters only assign the field.
        C.Define<TCustomPanel>("BevelInner", S([](TCustomPanel& O, const TFormValue& V, TFormReader& R) {
                                   O.BevelInner = R.Enum<TBevelCut>(V, {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
                                   O.Invalidate();
                               }));
        C.Define<TCustomPanel>("BevelOuter", S([](TCustomPanel& O, const TFormValue& V, TFormReader& R) {
                                   O.BevelOuter = R.Enum<TBevelCut>(V, {"bvNone", "bvLowered", "bvRaised", "bvSpace"});
                                   O.Invalidate();
                               }));
        C.Define<TCustomPanel>("BevelWidth", S([](TCustomPanel& O, const TFormValue& V, TFormReader& R) {
                                   O.BevelWidth = static_cast<int>(R.Int(V));
                               }));
        C.Define<TCustomPanel>("BorderWidth", S([](TCustomPanel& O, const TFormValue& V, TFormReader& R) {
                                   O.BorderWidth = static_cast<int>(R.Int(V));
                               }));
        C.Define<TCustomPanel>("BorderStyle", S([](TCustomPanel& O, const TFormValue& V, TFormReader& R) {
                                   O.BorderStyle = R.Enum<TBorderStyle>(V, {"bsNone", "bsSingle"});
                               }));
        C.Define<TCustomPanel>("Alignment", S([](TCustomPanel& O, const TFormValue& V, TFormReader& R) {
                                   O.Alignment = R.Enum<TAlignment>(V, {"taLeftJustify", "taRightJustify", "taCenter"});
                               }));
        // FullRepaint is accepted and discarded, so forms that store it still load.
        C.Define("FullRepaint", [](TPersistent&, const TFormValue&, TFormReader&) {});
    });
    return CI;
}

TClassInfo& TPanel::StaticClassInfo() {
    static TClassInfo CI("TPanel", &TCustomPanel::StaticClassInfo(), CreateComponentOf<TPanel>);
    return CI;
}

TClassInfo& TBevel::StaticClassInfo() {
    static TClassInfo CI("TBevel", &TGraphicControl::StaticClassInfo(), CreateComponentOf<TBevel>, [](TClassInfo& C) {
        using S = TTypedSetter<TBevel>;
        C.Define<TBevel>("Shape", S([](TBevel& O, const TFormValue& V, TFormReader& R) {
                             O.Shape = R.Enum<TBevelShape>(V, {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine",
                                                               "bsLeftLine", "bsRightLine", "bsSpacer"});
                         }));
        C.Define<TBevel>("Style", S([](TBevel& O, const TFormValue& V, TFormReader& R) {
                             O.Style = R.Enum<TBevelStyle>(V, {"bsLowered", "bsRaised"});
                         }));
    });
    return CI;
}

TClassInfo& TImage::StaticClassInfo() {
    static TClassInfo CI("TImage", &TGraphicControl::StaticClassInfo(), CreateComponentOf<TImage>, [](TClassInfo& C) {
        using S = TTypedSetter<TImage>;
        C.Define<TImage>("Stretch", S([](TImage& O, const TFormValue& V, TFormReader& R) { O.Stretch = R.Bool(V); }));
        C.Define<TImage>("Center", S([](TImage& O, const TFormValue& V, TFormReader& R) { O.Center = R.Bool(V); }));
        C.Define<TImage>("Proportional",
                         S([](TImage& O, const TFormValue& V, TFormReader& R) { O.Proportional = R.Bool(V); }));
        C.Define<TImage>("Transparent",
                         S([](TImage& O, const TFormValue& V, TFormReader& R) { O.Transparent = R.Bool(V); }));
        C.Define<TImage>("AutoSize", S([](TImage& O, const TFormValue& V, TFormReader& R) { O.AutoSize = R.Bool(V); }));
        C.Define<TImage>("Picture.Data", S([](TImage& O, const TFormValue& V, TFormReader& R) {
                             ReadPictureData(O.Picture(), R.Binary(V));
                         }));
    });
    return CI;
}

void RegisterExtCtrlsClasses() {
    RegisterClasses({&TTimer::StaticClassInfo(), &TPanel::StaticClassInfo(), &TBevel::StaticClassInfo(),
                     &TImage::StaticClassInfo()});
}
