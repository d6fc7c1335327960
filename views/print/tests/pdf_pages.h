// What a printed PDF holds, read with poppler's tools: the page count and size, and a page as a picture.
#pragma once

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

namespace print_test {

struct PdfInfo {
    int pages = 0;
    double widthPoints = 0;
    double heightPoints = 0;
};

inline PdfInfo ReadPdfInfo(const QString& path) {
    QProcess p;
    p.start("pdfinfo", {path});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    PdfInfo info;
    const QRegularExpressionMatch pages = QRegularExpression(R"(Pages:\s+(\d+))").match(out);
    if (pages.hasMatch()) info.pages = pages.captured(1).toInt();
    const QRegularExpressionMatch size = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+))").match(out);
    if (size.hasMatch()) {
        info.widthPoints = size.captured(1).toDouble();
        info.heightPoints = size.captured(2).toDouble();
    }
    return info;
}

// Page `page` (from 1) at `dpi` dots per inch; a null image when it cannot be made.
inline QImage RenderPdfPage(const QString& path, int page, int dpi) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath("page");
    QProcess p;
    p.start("pdftoppm", {"-png", "-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                         "-singlefile", path, prefix});
    p.waitForFinished(60000);
    return QImage(prefix + ".png");
}

} // namespace print_test
