// A report list view of 200 long right-to-left file names in one narrow
// column, so that every cell is cut with "..." (DT_END_ELLIPSIS): its page
// repainted with names already drawn; scrolled page by page through all 200
// names and back to the top; and repainted with names never drawn before
// (every cell laid out and cut anew). Beside it, the same names in a column
// wide enough for all of them: repainted, nothing is cut.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/commctl/commctrl.h"
#include "platform/win/winscreen.h"
#include "platform/win/winuser.h"

namespace {

constexpr int Names = 200;

// Hebrew and Arabic words with digits, about 90 characters.
std::u16string Name(int Item, int Round) {
    std::u16string S = u"/\u05EA\u05D9\u05E7\u05D9\u05D4/";
    for (int W = 0; W < 6; ++W) {
        S += W % 2 ? u"\u05D8\u05D9\u05D5\u05DC \u05D1\u05D9\u05DD \u05D4\u05DE\u05DC\u05D7 "
                   : u"\u0645\u0644\u0641 \u0627\u0644\u0641\u064A\u062F\u064A\u0648 ";
        S += static_cast<char16_t>(u'0' + (Item + W) % 10);
    }
    S += u" " + std::u16string(1, static_cast<char16_t>(u'A' + Item % 26)) +
         std::u16string(1, static_cast<char16_t>(u'a' + Round % 26)) +
         std::u16string(1, static_cast<char16_t>(u'a' + (Round / 26) % 26)) + u".mp4";
    return S;
}

struct TList {
    HWND Top = nullptr, List = nullptr;
    int Round = 0;
    explicit TList(int ColumnWidth) {
        setenv("TESSARO_SCREEN", "headless", 1);
        WinStartup();
        CommctlStartup();
        WNDCLASSW Fc{};
        Fc.lpfnWndProc = DefWindowProcW;
        Fc.lpszClassName = u"BenchListForm";
        RegisterClassW(&Fc);
        Top = CreateWindowExW(0, u"BenchListForm", u"Names", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 20, 20,
                              ColumnWidth + 280, 600, nullptr, nullptr, nullptr, nullptr);
        List = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, ColumnWidth + 260,
                               560, Top, nullptr, nullptr, nullptr);
        LVCOLUMNW Col{};
        Col.mask = LVCF_TEXT | LVCF_WIDTH;
        Col.cx = ColumnWidth;
        Col.pszText = const_cast<LPWSTR>(u"\u05E9\u05DD");
        SendMessageW(List, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&Col));
        for (int I = 0; I < Names; ++I) {
            std::u16string N = Name(I, Round);
            LVITEMW It{};
            It.mask = LVIF_TEXT;
            It.iItem = I;
            It.pszText = N.data();
            SendMessageW(List, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&It));
        }
        Pump();
    }
    void Rename() {
        ++Round;
        for (int I = 0; I < Names; ++I) {
            std::u16string N = Name(I, Round);
            LVITEMW It{};
            It.iSubItem = 0;
            It.pszText = N.data();
            SendMessageW(List, LVM_SETITEMTEXTW, I, reinterpret_cast<LPARAM>(&It));
        }
    }
    static void Pump() {
        MSG M;
        while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&M);
    }
};

TList& List() {
    static TList L(120);
    return L;
}

TList& WideList() {
    static TList L(900);
    return L;
}

void BM_NarrowColumnRepaint(benchmark::State& State) {
    HWND L = List().List;
    for (auto _ : State) RedrawWindow(L, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    State.SetItemsProcessed(State.iterations() * Names);
}
BENCHMARK(BM_NarrowColumnRepaint)->Unit(benchmark::kMillisecond);

void BM_NarrowColumnScrollThrough(benchmark::State& State) {
    HWND L = List().List;
    const int Page = static_cast<int>(SendMessageW(L, LVM_GETCOUNTPERPAGE, 0, 0));
    RECT Item{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(L, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&Item));
    const int Step = std::max(1, Page) * static_cast<int>(Item.bottom - Item.top);
    for (auto _ : State) {
        for (int Shown = 0; Shown < Names; Shown += std::max(1, Page)) {
            SendMessageW(L, LVM_SCROLL, 0, Step);
            UpdateWindow(L);
        }
        SendMessageW(L, LVM_ENSUREVISIBLE, 0, FALSE);
        UpdateWindow(L);
    }
    State.SetItemsProcessed(State.iterations() * Names);
}
BENCHMARK(BM_NarrowColumnScrollThrough)->Unit(benchmark::kMillisecond);

void BM_NarrowColumnNewNames(benchmark::State& State) {
    TList& T = List();
    for (auto _ : State) {
        State.PauseTiming();
        T.Rename();
        State.ResumeTiming();
        RedrawWindow(T.List, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    State.SetItemsProcessed(State.iterations() * Names);
}
BENCHMARK(BM_NarrowColumnNewNames)->Unit(benchmark::kMillisecond);

void BM_WideColumnRepaint(benchmark::State& State) {
    HWND L = WideList().List;
    for (auto _ : State) RedrawWindow(L, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    State.SetItemsProcessed(State.iterations() * Names);
}
BENCHMARK(BM_WideColumnRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    DestroyWindow(List().Top);
    DestroyWindow(WideList().Top);
    WinShutdown();
    benchmark::Shutdown();
    return 0;
}
