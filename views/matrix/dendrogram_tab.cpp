// Texts and the similarity scale of the dendrogram tab.
#include "views/matrix/dendrogram_tab.h"

#include <cstdio>

#include "platform/qt/dc.h"

namespace views {

namespace gdi = platform::qt::gdi;

std::string LinkageName(int cluster) {
    static const char* const names[] = {"UPGMA",
                                        "Ward",
                                        "Single linkage",
                                        "Complete linkage",
                                        "Neighbor Joining",
                                        "UPGMA (large N)",
                                        "UPGMA (large N/p)"};
    return cluster >= 0 && cluster < 7 ? names[cluster] : "";
}

std::string MeasureName(int similarity) {
    // "Euclidian" is the interface's own spelling.
    static const char* const names[] = {"Pearson correlation",
                                        "Cosine correlation",
                                        "Euclidian distance",
                                        "Squared Pearson correlation",
                                        "Jaccard",
                                        "Dice",
                                        "Simple Matching",
                                        "Custom Correlation"};
    return similarity >= 0 && similarity < 8 ? names[similarity] : "";
}

std::string NodeSimilarityText(int distance) {
    const float percent = 100.0f - static_cast<float>(distance) * 0.00625f;
    char text[48];
    std::snprintf(text, sizeof text, "Similarity: %.1f%%", static_cast<double>(percent));
    return text;
}

std::vector<ScaleTick> SimilarityScaleTicks(int w, int maxDepth) {
    const double D = maxDepth > 0 ? maxDepth : 1;
    double s = 10;
    int k = 5;
    struct Rule {
        double factor, step;
        int every;
    };
    for (const Rule& r :
         {Rule{3000, 5, 4}, Rule{1500, 2, 5}, Rule{750, 1, 5}, Rule{300, 0.5, 4}, Rule{150, 0.2, 5}})
        if (w * r.factor / D > 40) {
            s = r.step;
            k = r.every;
        }
    std::vector<ScaleTick> ticks;
    for (int i = 0; i < 200 / s; ++i) {
        const double v = i * s;
        ScaleTick t;
        t.x = static_cast<int>((D - v * 160) / D * (w - 15) + 8);
        t.textX = i == 0 ? t.x - 1 : t.x;
        t.labelled = i % k == 0;
        if (t.labelled) {
            char text[32];
            std::snprintf(text, sizeof text, "%0.0lf", 100 - v);
            t.label = text;
        }
        ticks.push_back(std::move(t));
    }
    return ticks;
}

void PaintSimilarityScale(platform::qt::DC& dc, int w, int bottom, int maxDepth) {
    platform::qt::LogFont font;
    font.face = "arial";
    font.height = -8;
    const auto oldFont = dc.SelectFont(font);
    const auto oldPen =
        dc.SelectPen(platform::qt::Pen::Solid(platform::qt::GetSysColor(gdi::COLOR_WINDOWTEXT)));
    dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BASELINE);
    dc.SetBkMode(gdi::TRANSPARENT);
    for (const ScaleTick& t : SimilarityScaleTicks(w, maxDepth)) {
        dc.MoveTo(t.x, bottom - 2);
        dc.LineTo(t.x, t.labelled ? bottom - 7 : bottom - 5);
        if (t.labelled) dc.TextOut(t.textX, bottom - 8, t.label);
    }
    dc.SelectPen(oldPen);
    dc.SelectFont(oldFont);
}

} // namespace views
