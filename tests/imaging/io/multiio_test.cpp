// The multi-image companion against a stand-in thumbnail view, acquisition into
// a component or a view, and the device objects that find no devices.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/io/ieacquire.h"
#include "imaging/io/ieimageio.h"
#include "imaging/io/iemultiio.h"

namespace {

// A list of images that reports each change as a thumbnail view does.
class TFakeMView : public TIEAttachedMView {
public:
    // Images and Delays stay the same length: InsertImage and Delete change both at the same
    // index, and a new image always gets delay 0.
    std::vector<std::unique_ptr<TIEBitmap>> Images;
    std::vector<int32_t> Delays;
    // Each handle from AddMViewCallback is the current Next, so handles rise from 0 and are never
    // reused; RemoveMViewCallback erases by handle, and an unknown handle leaves the map as it is.
    std::map<int32_t, std::function<void(bool)>> Callbacks;
    // Kind, I1 and I2 hold the last change passed to Tell and are what the GetLastChange methods
    // return; this file uses kind 1 for insert, 2 for delete, 3 for move and 4 for swap.
    int32_t Next = 0, Kind = 0, I1 = 0, I2 = 0;
    // Runs after the callbacks, so the companion has already made its record for the new index;
    // the acquisition test uses this to fill that record before the companion reads it.
    std::function<void(int32_t)> AfterInsert;

    explicit TFakeMView(int N) {
        for (int i = 0; i < N; ++i) {
            Images.push_back(std::make_unique<TIEBitmap>());
            Delays.push_back(0);
        }
    }
    TComponent* MViewComponent() override { return nullptr; }
    int32_t AddMViewCallback(std::function<void(bool)> C, TObject*) override {
        Callbacks[Next] = std::move(C);
        return Next++;
    }
    void RemoveMViewCallback(int32_t H) override { Callbacks.erase(H); }
    int32_t GetImageCount() const override { return static_cast<int32_t>(Images.size()); }
    int32_t GetLastChangeKind() const override { return Kind; }
    int32_t GetLastChangeIndex() const override { return I1; }
    int32_t GetLastChangeIndex2() const override { return I2; }
    // The change is stored before any callback runs, so a listener that asks for the last change
    // kind and indexes inside its callback sees this change.
    void Tell(int32_t K, int32_t A, int32_t B) {
        Kind = K;
        I1 = A;
        I2 = B;
        for (auto& c : Callbacks) c.second(false);
    }
    // Index may equal the image count to append. The lists change before Tell, so listeners
    // already see the new count.
    void InsertImage(int32_t Index) override {
        Images.insert(Images.begin() + Index, std::make_unique<TIEBitmap>());
        Delays.insert(Delays.begin() + Index, 0);
        Tell(1, Index, 0);
        if (AfterInsert) AfterInsert(Index);
    }
    void Delete(int32_t Index) {
        Images.erase(Images.begin() + Index);
        Delays.erase(Delays.begin() + Index);
        Tell(2, Index, 0);
    }
    void Swap(int32_t A, int32_t B) {
        std::swap(Images[A], Images[B]);
        Tell(4, A, B);
    }
    // Assign copies into the bitmap already at Index, so the caller keeps its own B.
    void SetImageBitmap(int32_t Index, TIEBitmap* B) override { Images[Index]->Assign(B); }
    void SetImageDelayTime(int32_t Index, int32_t Ms) override { Delays[Index] = Ms; }
};

// Lists each record's FileName in order, so a test can check that the companion reordered its
// records as the view did.
std::vector<std::string> Names(TIEMultiIO& M) {
    std::vector<std::string> v;
    for (int i = 0; i < M.GetParamsCount(); ++i) v.push_back(M.GetParams(i)->FileName);
    return v;
}

TEST(MultiIO, MirrorsTheViewsImageList) {
    TFakeMView view(5);
    TIEMultiIO mio;
    EXPECT_EQ(mio.GetParamsCount(), 0);
    // Attaching makes one record per image already in the view: 0 records before, 5 after.
    mio.SetAttachedMView(&view);
    ASSERT_EQ(mio.GetParamsCount(), 5);
    for (int i = 0; i < 5; ++i) mio.GetParams(i)->FileName = "f" + std::to_string(i);
    EXPECT_EQ(mio.GetParams(-1), nullptr);
    EXPECT_EQ(mio.GetParams(5), nullptr);

    // The records follow the swap: f0 and f4 change places, and f1 to f3 stay where they are.
    view.Swap(0, 4);
    EXPECT_EQ(Names(mio), (std::vector<std::string>{"f4", "f1", "f2", "f3", "f0"}));
    view.Delete(1);
    EXPECT_EQ(Names(mio), (std::vector<std::string>{"f4", "f2", "f3", "f0"}));
    mio.GetParams(1)->JPEGQuality = 33;
    view.InsertImage(2);  // takes the write options of the record it lands on
    EXPECT_EQ(Names(mio), (std::vector<std::string>{"f4", "f2", "", "f3", "f0"}));
    view.InsertImage(5);  // at the end: the last record's options
    EXPECT_EQ(mio.GetParamsCount(), 6);
    // Before the move there are six records, f4 f2 "" f3 f0 "". Moving index 0 to 9 takes f4 out
    // and puts it at the end, since 9 is past the last index.
    view.Tell(3, 0, 9);  // a move past the end appends
    EXPECT_EQ(Names(mio), (std::vector<std::string>{"f2", "", "f3", "f0", "", "f4"}));

    // Indexes the view should never send leave the list as it is.
    for (auto [k, a, b] : {std::tuple{2, 99, 0}, {2, -1, 0}, {4, 0, 99}, {4, -2, 1}, {3, -1, 2}, {3, 7, 1},
                           {3, 2, 2}, {1, -5, 0}}) {
        view.Tell(k, a, b);
        EXPECT_EQ(mio.GetParamsCount(), 6) << k << " " << a << " " << b;
    }
    EXPECT_EQ(Names(mio), (std::vector<std::string>{"f2", "", "f3", "f0", "", "f4"}));

    // Detached, it hears nothing more.
    mio.SetAttachedMView(nullptr);
    EXPECT_TRUE(view.Callbacks.empty());
}

TEST(MultiIO, AcquiredBitmapsGoIntoTheViewAtTheAcquisitionPosition) {
    TFakeMView view(2);
    TIEMultiIO mio;
    TIEBitmap scan;
    scan.Allocate(200, 100, ieRGB24);
    scan.Fill(0x808080);
    // DoAcquireBitmap sets p to the record of the inserted image, or leaves it alone when nothing
    // is inserted.
    TIOParamsVals* p = nullptr;

    // Without a view nothing happens; a handler may take the bitmap.
    mio.DoAcquireBitmap(&scan, p);
    EXPECT_EQ(p, nullptr);
    mio.SetAttachedMView(&view);
    // A handler that sets Handled takes the bitmap, so the view still holds 2 images afterwards.
    mio.OnAcquireBitmap = [](TObject*, TIEBitmap*, bool& Handled) { Handled = true; };
    mio.DoAcquireBitmap(&scan, p);
    EXPECT_EQ(view.GetImageCount(), 2);
    mio.OnAcquireBitmap = nullptr;

    // With 2 images, position 9 becomes 2, so the image goes at index 2 and gets a delay of 100.
    // The position then moves to 3, one past the new image.
    mio.AcquisitionPosition = 9;  // clamped to the end
    mio.DoAcquireBitmap(&scan, p);
    ASSERT_EQ(view.GetImageCount(), 3);
    EXPECT_EQ(p, mio.GetParams(2));
    EXPECT_EQ(view.Images[2]->Width(), 200);
    EXPECT_EQ(view.Delays[2], 100);
    EXPECT_EQ(mio.AcquisitionPosition, 3);

    // With AutoAdjustDPI a 2:1 resolution makes the short side twice as long.
    mio.AutoAdjustDPI = true;
    mio.AcquisitionPosition = 0;
    // The insert runs the callbacks before AfterInsert, so the record exists here; it gets 300 x
    // 150 dpi and a 200 x 100 size before the companion adjusts the aspect.
    view.AfterInsert = [&](int32_t i) {
        mio.GetParams(i)->SetDpiX(300);
        mio.GetParams(i)->SetDpiY(150);
        mio.GetParams(i)->Width = 200;
        mio.GetParams(i)->Height = 100;
    };
    // Height 100 at 150 dpi against 300 dpi across becomes 200 rows, and DpiY is raised to 300.
    // The image goes in at 0, so the position moves to 1.
    mio.DoAcquireBitmap(&scan, p);
    ASSERT_EQ(view.GetImageCount(), 4);
    EXPECT_EQ(view.Images[0]->Width(), 200);
    EXPECT_EQ(view.Images[0]->Height(), 200);
    EXPECT_EQ(p->DpiY, 300);
    EXPECT_EQ(p->Height, 200);
    EXPECT_EQ(mio.AcquisitionPosition, 1);
    EXPECT_EQ(scan.Width(), 200) << "the caller's bitmap is left alone";
}

// Each case runs with both filtered and unfiltered resizing, and both must give the same size.
TEST(MultiIO, AdjustDPIAspectScalesTheShortSide) {
    struct {
        int W, H, DpiX, DpiY, OutW, OutH;
        bool Same;
    } cases[] = {
        {200, 100, 300, 150, 200, 200, false},  // wide: height follows
        {100, 200, 150, 300, 200, 200, false},  // tall: width follows
        {100, 100, 72, 72, 100, 100, true},     {100, 100, 0, 72, 100, 100, true},
        {100, 100, 72, -1, 100, 100, true},
    };
    for (const auto& c : cases) {
        for (bool filtered : {false, true}) {
            TIEBitmap b;
            b.Allocate(c.W, c.H, ieRGB24);
            TIOParamsVals p(nullptr);
            p.Width = c.W;
            p.Height = c.H;
            p.SetDpiX(c.DpiX);
            p.SetDpiY(c.DpiY);
            // The bitmap passed in comes back when nothing changes, for example equal DPI or a DPI
            // of 0 or -1. Otherwise a new bitmap comes back, and the caller deletes it.
            TIEBitmap* out = AdjustDPIAspect(&b, &p, filtered);
            EXPECT_EQ(out == &b, c.Same);
            EXPECT_EQ(out->Width(), c.OutW);
            EXPECT_EQ(out->Height(), c.OutH);
            if (!c.Same) {
                // After scaling, both resolutions take the larger value, so the picture is square
                // at its DPI.
                EXPECT_EQ(p.DpiX, p.DpiY);
            }
            if (out != &b) delete out;
        }
    }
    TIEBitmap empty;
    TIOParamsVals p(nullptr);
    p.SetDpiX(1);
    p.SetDpiY(2);
    // An empty bitmap comes back as it is, even with unequal DPI.
    EXPECT_EQ(AdjustDPIAspect(&empty, &p, false), &empty);
}

TEST(Acquisition, ComponentTakesACallersBitmap) {
    TIEImageIO io;
    TIEBitmap scan;
    scan.Allocate(30, 20, ieRGB24);
    scan.Fill(0x102030);
    TIOParamsVals* p = nullptr;
    io.OnAcquireBitmap = [](TObject*, TIEBitmap*, bool& Handled) { Handled = true; };
    // A handled bitmap gives no params and leaves the component's own bitmap empty.
    io.DoAcquireBitmap(&scan, p);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(io.IEBitmap()->IsEmpty());
    io.OnAcquireBitmap = nullptr;
    // Unhandled, the pixels are copied into the component's own bitmap, and p points at the
    // component's Params.
    io.DoAcquireBitmap(&scan, p);
    EXPECT_EQ(p, io.Params.get());
    ASSERT_EQ(io.IEBitmap()->Width(), 30);
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB(3, 3).r, scan.GetPixelRGB(3, 3).r);
    EXPECT_NE(io.IEBitmap(), &scan);
}

TEST(Acquisition, NoDevicesAndResetScannerSettings) {
    TIEImageIO io;
    TIEWia* wia = io.GetWIA();
    ASSERT_NE(wia, nullptr);
    // GetWIA returns the same object each time it is called.
    EXPECT_EQ(io.GetWIA(), wia);
    EXPECT_FALSE(wia->HasManager());
    EXPECT_EQ(wia->DevicesCount(), 0);
    EXPECT_EQ(wia->LastEvent(), 0);
    EXPECT_TRUE(wia->TakePicture);
    EXPECT_FALSE(wia->DeleteTakenPicture);

    TIEMultiIO mio;
    // The same Reset is checked on both components; only the feeder, auto-feed and multi-page
    // defaults differ. They are on for the multi-image companion and off for the single-image
    // component.
    for (TIETWainParams* t : {io.TWainParams.get(), mio.TWainParams.get()}) {
        const bool multi = t == mio.TWainParams.get();
        SCOPED_TRACE(multi);
        t->Gamma = 1;
        t->Copies = 7;
        t->ProductName = "x";
        t->XResolutionList.AddValue(300);
        // Reset must undo each value set above: Gamma goes back to 2.2, Copies to 1, the
        // resolution list and product name are cleared, and no source stays connected.
        t->Reset();
        EXPECT_DOUBLE_EQ(t->Gamma, 2.2);
        EXPECT_EQ(t->FeederEnabled, multi);
        EXPECT_EQ(t->AutoFeed, multi);
        EXPECT_EQ(t->AcquireMultiplePages, multi);
        EXPECT_DOUBLE_EQ(t->XScaling, 1);
        EXPECT_DOUBLE_EQ(t->YScaling, 1);
        EXPECT_EQ(t->Copies, 1);
        EXPECT_TRUE(t->VisibleDialog);
        EXPECT_EQ(t->XResolutionList.Count(), 0);
        EXPECT_TRUE(t->ProductName.empty());
        EXPECT_EQ(t->PixelType, 0);
        EXPECT_FALSE(t->Connected());
    }
    EXPECT_EQ(mio.GetWIA()->DevicesCount(), 0);
}

}  // namespace
