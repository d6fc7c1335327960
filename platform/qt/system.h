// Desktop measures and the wait cursor, as the windows ask for them.
#pragma once

namespace platform::qt {

namespace gdi {
enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CXSMICON = 49,
    SM_CYSMICON = 50,
    SM_CXMENUCHECK = 71,
    SM_CYMENUCHECK = 72,
};
} // namespace gdi

// A measure of the desktop in pixels from the application's style and screen; 0 for one it does not know
// or without an application.
int GetSystemMetrics(int index);

// Shows the busy cursor while it lives; nests.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool shown_;
};

} // namespace platform::qt
