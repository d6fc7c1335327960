// Faces the drawing code names, found on a Linux desktop; the symbol font's characters as Unicode.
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

// Whether the face is the symbol font, whose character codes stand for pictures rather than letters.
bool IsSymbolFace(const std::string& face);
// The text as the symbol font shows it: each character code 32..255 replaced by the Unicode symbol
// of the same picture, or kept where there is none.
QString SymbolText(const QString& text);

} // namespace platform::qt
