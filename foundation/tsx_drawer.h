// The toolkit's abstract picture: its size; the workbench's drawing layer draws it into a device context.
#pragma once

class TSXdrawer {
public:
    virtual ~TSXdrawer() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};
