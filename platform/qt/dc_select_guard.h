// A pen selected into a device context for the length of a scope, the previous one put back at its end.
#pragma once

#include <optional>

#include "platform/qt/dc.h"

namespace platform::qt {

class DcSelectGuard {
public:
    // Selects the caller's pen.
    DcSelectGuard(DC& dc, const Pen& pen) : dc_(dc), previous_(dc.SelectPen(pen)) {}
    // Makes a pen of its own and selects it.
    DcSelectGuard(DC& dc, PenStyle style, int width, ColorRef colour)
        : dc_(dc), own_(Pen{style, width, colour}) {
        previous_ = dc_.SelectPen(*own_);
    }
    ~DcSelectGuard() { Restore(); }
    DcSelectGuard(const DcSelectGuard&) = delete;
    DcSelectGuard& operator=(const DcSelectGuard&) = delete;

    // The previous pen back, then the own pen dropped: it is never dropped while still selected.
    void Restore() {
        RestorePen();
        own_.reset();
    }
    // The previous pen back; an own pen stays with the guard. A second call does nothing.
    void RestorePen() {
        if (!previous_) return;
        dc_.SelectPen(*previous_);
        previous_.reset();
    }
    bool HasOwnPen() const { return own_.has_value(); }
    bool IsSelected() const { return previous_.has_value(); }

private:
    DC& dc_;
    std::optional<Pen> previous_;
    std::optional<Pen> own_;
};

} // namespace platform::qt
