// What a printed PDF holds, read with poppler's tools: the page count and size, and a page as a picture.
#pragma once

#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <vector>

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

struct PdfWord {
    QString text;
    // In points from the page's top left.
    QRectF box;
};

// The words of page `page` (from 1) with their boxes, as pdftotext -bbox reads them.
inline std::vector<PdfWord> ReadPdfWords(const QString& path, int page) {
    QProcess p;
    p.start("pdftotext", {"-bbox", "-f", QString::number(page), "-l", QString::number(page), path, "-"});
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<PdfWord> words;
    const QRegularExpression word(
        R"RE(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)RE");
    for (auto it = word.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.push_back({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                               QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

} // namespace print_test
