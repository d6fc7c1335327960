// Faces the drawing code names, found on a Linux desktop.
#pragma once

#include <string>

#include <QFont>
#include <QString>

#include "platform/qt/gdi.h"

class QPaintDevice;

namespace platform::qt {

// The Qt font for a logical font on a device: the named face or the nearest one installed, the height in
// device pixels as the sign of `height` says, the weight, slant and lines. Escapement is left to the caller.
QFont ToQFont(const LogFont& font, const QPaintDevice* device);

// Whether the face is the symbol font, whose character codes stand for pictures rather than letters
// (platform/qt/symbol_font.h draws them).
bool IsSymbolFace(const std::string& face);

} // namespace platform::qt
