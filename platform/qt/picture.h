// A recorded picture, the program's metafile: drawn once through a DC, then played into an SVG document,
// an image of any size or another DC.
#pragma once

#include <memory>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QPicture>

#include "platform/qt/dc.h"

namespace platform::qt {

class PictureRecorder {
public:
    // `size` is the picture's frame in pixels (the logical size the drawing code works in).
    explicit PictureRecorder(Size size, std::string description = {});
    ~PictureRecorder();

    // The DC to draw into; valid until Finish.
    DC& Dc() { return *dc_; }
    // Ends the recording; the picture is then ready to play.
    void Finish();

    Size FrameSize() const { return size_; }
    // The dots per inch the frame is drawn at (96 unless set): the SVG keeps the picture's physical size.
    void SetResolution(int dpi) { dpi_ = dpi > 0 ? dpi : 96; }
    int Resolution() const { return dpi_; }
    // The program that drew the picture, written as the SVG's description.
    void SetCreator(std::string creator) { creator_ = std::move(creator); }
    const QPicture& Picture() const { return picture_; }
    // The picture as an SVG document of its frame size.
    QByteArray ToSvg() const;
    // The picture on a white image, scaled to `size` (the frame size when empty).
    QImage ToImage(Size size = {}) const;
    // Plays the picture into a rectangle of another DC.
    void PlayInto(DC& dc, const Rect& rect) const;

private:
    Size size_;
    std::string description_;
    std::string creator_;
    int dpi_ = 96;
    QPicture picture_;
    std::unique_ptr<DC> dc_;
};

} // namespace platform::qt
