// Faces the drawing code names, found on a Linux desktop.
#include "platform/qt/font_map.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QStringList>

namespace platform::qt {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The Windows faces the program names, each followed by metric-compatible or look-alike faces that a
// Linux desktop has, the DejaVu face last as it is always installed with the program.
QStringList Families(const std::string& face) {
    const std::string f = Lower(face);
    if (f == "times new roman" || f == "times" || f == "serif")
        return {"Times New Roman", "Liberation Serif", "DejaVu Serif"};
    if (f == "courier new" || f == "courier" || f == "fixedsys" || f == "lucida console" || f == "monospace")
        return {"Courier New", "Liberation Mono", "DejaVu Sans Mono"};
    if (f == "arial" || f == "helvetica" || f.empty()) return {"Arial", "Liberation Sans", "DejaVu Sans"};
    if (IsSymbolFace(f)) return {"DejaVu Sans"};
    // The interface faces ("MS Sans Serif", "MS Shell Dlg", "Tahoma", ...) and any other.
    return {QString::fromStdString(face), "Liberation Sans", "DejaVu Sans"};
}

} // namespace

bool IsSymbolFace(const std::string& face) {
    return Lower(face) == "wingdings";
}

QFont ToQFont(const LogFont& font, const QPaintDevice* device) {
    QFont q;
    q.setFamilies(Families(font.face));
    q.setStyleHint(QFont::SansSerif);
    q.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight == 0 ? 400 : font.weight, 100, 900)));
    q.setItalic(font.italic);
    q.setUnderline(font.underline);
    q.setStrikeOut(font.strikeOut);
    q.setKerning(false);
    q.setHintingPreference(QFont::PreferFullHinting);
    // A negative height asks for the character height, a positive one for the cell height (ascent plus
    // descent); 0 is the default interface size.
    int pixels = font.height < 0 ? -font.height : font.height;
    if (font.height > 0) {
        QFont probe = q;
        probe.setPixelSize(100);
        const QFontMetricsF m(probe, device);
        const double cell = m.ascent() + m.descent();
        if (cell > 0) pixels = std::max(1, static_cast<int>(std::lround(font.height * 100.0 / cell)));
    }
    if (font.height == 0) pixels = 13;
    q.setPixelSize(std::max(1, pixels));
    if (font.width > 0) {
        const QFontMetricsF m(q, device);
        const double natural = m.averageCharWidth();
        if (natural > 0)
            q.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * font.width / natural)), 1, 4000));
    }
    return q;
}

} // namespace platform::qt
