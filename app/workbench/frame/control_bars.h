// Docking windows with the program's caption: a gradient strip while floating, the button face while
// docked, the caption font "Tahoma" where the system has it, else "Arial"; their sizes as XML attributes.
#pragma once

#include <QDockWidget>
#include <QString>

class XmlReader;
class XmlWriter;

namespace frame {

class XmlStreamControlBar : public QDockWidget {
    Q_OBJECT
public:
    explicit XmlStreamControlBar(const QString& title, QWidget* parent = nullptr);

    const QString& FontName() const { return fontName_; }
    void SetDockSize(int width, int height) { vert_ = QSize(width, height); }
    void SetHorzDockSize(int width, int height) { horz_ = QSize(width, height); }
    // The size for its docking state: floating, at the left or right edge, or at the top or bottom.
    QSize DockSize(bool floating, bool leftOrRight) const { return floating ? floating_ : leftOrRight ? vert_ : horz_; }
    // Keeps the size it has now as the size of that state, so that the layout a person leaves comes back.
    void KeepSize(bool floating, bool leftOrRight) {
        (floating ? floating_ : leftOrRight ? vert_ : horz_) = size();
    }

    // "Style", "Hx", "Vx", "Fx", "Hy", "Vy", "Fy" on the open element.
    void WriteSizes(XmlWriter& writer) const;
    void ReadSizes(XmlReader& reader);

    // The caption's background colour at slice k of 64 (floating bars), by the caption colours given.
    static QColor GradientSlice(const QColor& active, const QColor& gradient, int k);
    // "Tahoma" when the font family exists, else "Arial".
    static QString CaptionFontName();

private:
    unsigned style_ = 0;
    QSize horz_{200, 100}, vert_{200, 300}, floating_{200, 200};
    QString fontName_;
    friend class CaptionBar;
};

} // namespace frame
