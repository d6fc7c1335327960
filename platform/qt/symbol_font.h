// The pictures of the symbol font: the program names its group and plot symbols by their character codes in
// that font, which a Linux desktop does not have, so each code is drawn here as the shape it stands for.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <string_view>

class QPainter;

namespace platform::qt {

// Draws the picture of `code` (32..255) into the square `cell` in `colour`. Codes that are no simple shape
// are drawn as their Unicode twin in the cell's size; a space and codes below 32 draw nothing.
void PaintSymbol(QPainter& painter, const QRectF& cell, unsigned char code, const QColor& colour);

// Whether the code is drawn as a shape of its own (no font is needed for it).
bool IsDrawnSymbol(unsigned char code);

// The symbols of `codes` side by side, each in a square of side `em`, the first at `left`, the cells'
// tops at `top`.
void PaintSymbols(QPainter& painter, qreal left, qreal top, qreal em, std::string_view codes,
                  const QColor& colour);

// A picture of the symbol for lists and buttons: `size` pixels square, transparent around the shape.
QPixmap SymbolPixmap(unsigned char code, const QColor& colour, int size);

// The icon of a group in lists: its colour swatch and, beside it, its symbol (none for code 0).
QIcon GroupSwatchIcon(const QColor& colour, unsigned char symbol, int size = 14);

} // namespace platform::qt
