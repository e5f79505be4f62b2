// Drawing state released by scope: what a block selects into a DC, the GDI
// objects and DCs it makes and the DC state it saves are given back on every
// way out of the block, an exception included. Declared in the order they are
// taken (an object, then its selection), they are given back in the reverse
// order, which is the one GDI wants: an object leaves its DC before it goes.
#pragma once

#include <utility>

#include "platform/gdi/gdi.h"

namespace gdi {

// SaveDC now; RestoreDC to that level when the scope is left.
class [[nodiscard]] TSavedDC {
public:
    explicit TSavedDC(HDC Dc) : FDc(Dc), FLevel(SaveDC(Dc)) {}
    TSavedDC(const TSavedDC&) = delete;
    TSavedDC& operator=(const TSavedDC&) = delete;
    ~TSavedDC() {
        if (FLevel) RestoreDC(FDc, FLevel);
    }

private:
    HDC FDc;
    int FLevel;  // 0: nothing was saved (not a DC)
};

// Selects Object into Dc; the object it replaced is selected back when the
// scope is left. A null Object selects nothing (a window without a font).
class [[nodiscard]] TSelected {
public:
    TSelected(HDC Dc, HGDIOBJ Object) : FDc(Dc), FOld(Object ? SelectObject(Dc, Object) : nullptr) {}
    TSelected(const TSelected&) = delete;
    TSelected& operator=(const TSelected&) = delete;
    ~TSelected() {
        if (FOld) SelectObject(FDc, FOld);
    }

private:
    HDC FDc;
    HGDIOBJ FOld;  // null: the selection failed and there is nothing to give back
};

// A pen, brush, font, bitmap or region this scope made, deleted when it is
// left (or handed on by Release).
class [[nodiscard]] TOwnedObject {
public:
    explicit TOwnedObject(HGDIOBJ Handle = nullptr) : FHandle(Handle) {}
    TOwnedObject(TOwnedObject&& Other) noexcept : FHandle(Other.Release()) {}
    TOwnedObject& operator=(TOwnedObject&& Other) noexcept {
        Reset(Other.Release());
        return *this;
    }
    TOwnedObject(const TOwnedObject&) = delete;
    TOwnedObject& operator=(const TOwnedObject&) = delete;
    ~TOwnedObject() { Reset(); }

    HGDIOBJ Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }
    HGDIOBJ Release() { return std::exchange(FHandle, nullptr); }
    void Reset(HGDIOBJ Handle = nullptr) {
        if (FHandle && FHandle != Handle) DeleteObject(FHandle);
        FHandle = Handle;
    }

private:
    HGDIOBJ FHandle;
};

// A memory DC made compatible with Like (the screen when null), deleted when
// the scope is left.
class [[nodiscard]] TMemoryDC {
public:
    explicit TMemoryDC(HDC Like) : FDc(CreateCompatibleDC(Like)) {}
    TMemoryDC(const TMemoryDC&) = delete;
    TMemoryDC& operator=(const TMemoryDC&) = delete;
    ~TMemoryDC() {
        if (FDc) DeleteDC(FDc);
    }
    HDC Get() const { return FDc; }

private:
    HDC FDc;
};

}  // namespace gdi
