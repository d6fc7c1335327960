// Recorded pictures played into SVG, images and other devices.
#include "platform/qt/picture.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

namespace platform::qt {

PictureRecorder::PictureRecorder(Size size, std::string description)
    : size_{std::max(1, size.cx), std::max(1, size.cy)}, description_(std::move(description)) {
    picture_.setBoundingRect(QRect(0, 0, size_.cx, size_.cy));
    dc_ = std::make_unique<DC>(&picture_);
}

PictureRecorder::~PictureRecorder() = default;

void PictureRecorder::Finish() {
    dc_.reset();
}

QByteArray PictureRecorder::ToSvg() const {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(size_.cx, size_.cy));
    svg.setViewBox(QRect(0, 0, size_.cx, size_.cy));
    svg.setResolution(dpi_);
    svg.setTitle(QString::fromStdString(description_));
    if (!creator_.empty()) svg.setDescription(QString::fromStdString(creator_));
    QPainter p(&svg);
    p.drawPicture(0, 0, picture_);
    p.end();
    return bytes;
}

QImage PictureRecorder::ToImage(Size size) const {
    if (size.cx <= 0 || size.cy <= 0) size = size_;
    QImage image(size.cx, size.cy, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(static_cast<double>(size.cx) / size_.cx, static_cast<double>(size.cy) / size_.cy);
    p.drawPicture(0, 0, picture_);
    p.end();
    return image;
}

void PictureRecorder::PlayInto(DC& dc, const Rect& rect) const {
    QPainter& p = dc.Painter();
    p.save();
    p.translate(rect.left, rect.top);
    // Playing a picture scales it by the target's resolution against the one it was recorded at; the
    // rectangle is in the target's own units already, so that scaling is taken back (a printer of 1200
    // dots per inch would otherwise get the page twelve times too large, mostly off the sheet).
    const QPaintDevice* target = p.device();
    const double kx =
        target && target->logicalDpiX() > 0 ? double(picture_.logicalDpiX()) / target->logicalDpiX() : 1;
    const double ky =
        target && target->logicalDpiY() > 0 ? double(picture_.logicalDpiY()) / target->logicalDpiY() : 1;
    p.scale(kx * rect.Width() / size_.cx, ky * rect.Height() / size_.cy);
    p.drawPicture(0, 0, picture_);
    p.restore();
}

} // namespace platform::qt
