// Texts and the similarity scale of the dendrogram tab.
#include "views/matrix/dendrogram_tab.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

#include "analysis/clustering/dendrogram/dendro_node.h"
#include "analysis/clustering/dendrogram/dendrogram.h"
#include "platform/qt/dc.h"
#include "platform/qt/dc_select_guard.h"
#include "script/core/variable_record.h"
#include "session/session.h"
#include "session/table_info.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/matrix/view_stack.h"

using session::KTableInfo;

namespace views {

namespace gdi = platform::qt::gdi;

// The position in the table is the code the tree reports as its linkage, so the order is fixed,
// and the bound 7 must grow with the table.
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

// A distance of 0 gives 100.0% and 16000 gives 0.0%. Larger distances turn negative, down to
// -100.0% at 32000, which is why the scale below covers 200 percent.
std::string NodeSimilarityText(int distance) {
    const float percent = 100.0f - static_cast<float>(distance) * 0.00625f;
    char text[48];
    std::snprintf(text, sizeof text, "Similarity: %.1f%%", static_cast<double>(percent));
    return text;
}

// Uses the row strip's level mapping (inset 15, offset 8), so a tick stands above the nodes of
// that similarity. For w 215 and maxDepth 16000 the 5 percent step is chosen: "100" falls at x
// 208, "80" at 168, and 0 percent at 8. Ticks beyond the root get an x left of the strip and are
// still returned.
std::vector<ScaleTick> SimilarityScaleTicks(int w, int maxDepth) {
    const double D = maxDepth > 0 ? maxDepth : 1;
    double s = 10;
    int k = 5;
    struct Rule {
        double factor, step;
        int every;
    };
    // The rules run from coarse to fine and the last one that holds wins. Each factor is a little
    // under the depth units between two labels (5 percent times 4 is 3200 units, against 3000), so
    // labels stay about 40 pixels apart or more. If none holds, ticks come every 10 percent and
    // labels every 50.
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
            // Every step times its label interval is a whole percentage (50, 20, 10, 5, 2 or 1),
            // so rounding to no decimals loses nothing.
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
    platform::qt::DcSelectGuard pen(dc, platform::qt::Pen::Solid(platform::qt::GetSysColor(gdi::COLOR_WINDOWTEXT)));
    dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BASELINE);
    dc.SetBkMode(gdi::TRANSPARENT);
    for (const ScaleTick& t : SimilarityScaleTicks(w, maxDepth)) {
        dc.MoveTo(t.x, bottom - 2);
        // Labelled ticks are 5 pixels tall and the others 3; the text baseline sits just above the
        // tall ones.
        dc.LineTo(t.x, t.labelled ? bottom - 7 : bottom - 5);
        if (t.labelled) dc.TextOut(t.textX, bottom - 8, t.label);
    }
    pen.Restore();
    dc.SelectFont(oldFont);
}

namespace {

// The id becomes the object name, by which LabelText finds the label again. The small minimum
// width lets the layout make the label narrower than its text, which SetFitted then shortens.
QLabel* AddLabel(QWidget* box, QVBoxLayout* column, int id, const char* text) {
    auto* label = new QLabel(text, box);
    label->setObjectName(QString::number(id));
    label->setMinimumWidth(10);
    column->addWidget(label);
    return label;
}

} // namespace

KDendrogramTab::KDendrogramTab(KDendrFrame& frame, bool isRow, QWidget* scale, QWidget* parent)
    : QWidget(parent), frame_(frame), isRow_(isRow) {
    setObjectName(QString::number(kTemplateId));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 0);
    outer->setSpacing(2);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(4);
    group_ = new QGroupBox(isRow ? "Row Dendrogram" : "Column Dendrogram", this);
    group_->setObjectName(QString::number(kGroupId));
    auto* left = new QVBoxLayout(group_);
    left->setContentsMargins(4, 2, 4, 2);
    layerLabel_ = AddLabel(group_, left, kLayerId, "Layer: ");
    method_ = AddLabel(group_, left, kMethodId, "");
    measure_ = AddLabel(group_, left, kMeasureId, "");
    auto* node = new QGroupBox("Node", this);
    node->setObjectName(QString::number(kNodeId));
    auto* right = new QVBoxLayout(node);
    right->setContentsMargins(4, 2, 4, 2);
    similarity_ = AddLabel(node, right, kSimilarityId, "Similarity:");
    subcount_ = AddLabel(node, right, kSubcountId, "Subcount:");
    item_ = AddLabel(node, right, kItemId, "Item:");
    boxes->addWidget(group_, 1);
    boxes->addWidget(node, 1);
    outer->addLayout(boxes, 1);
    if (scale) {
        scale->setParent(this);
        scale->setFixedHeight(30);
        outer->addWidget(scale);
    }
    // No layer is set yet, so this fills in the empty state without asking for a tree. It does
    // read the frame's commands and strips, which must therefore exist before the tab is built.
    UpdateInfo();
}

// The layer only decides whether there is a tree to show; the tree itself is the one the frame
// currently uses for the axis. The layer passed to SetDendrogram must be that tree's, or the name
// and the linkage would not belong together.
Dendrogram* KDendrogramTab::Tree() const {
    if (!layer_ || !layer_->content.value) return nullptr;
    return isRow_ ? frame_.RowDendrogram() : frame_.ColDendrogram();
}

// The record is kept as a plain pointer and read again on every resize, so the tab must be given
// another layer or null before the record goes away.
void KDendrogramTab::SetDendrogram(script::VariableRecord* layer) {
    layer_ = layer;
    UpdateInfo();
}

// Cuts a copy, so that comparing it with the full text tells whether a tooltip is needed. The
// floor of 10 covers a label that has no useful width yet.
void KDendrogramTab::SetFitted(QLabel* label, const std::string& text) {
    std::string fitted = text;
    FitTextToWidth(fitted, std::max(label->width(), 10), label->fontMetrics());
    label->setText(QString::fromStdString(fitted));
    label->setToolTip(fitted == text ? QString() : QString::fromStdString(text));
}

void KDendrogramTab::UpdateInfo() {
    Dendrogram* tree = Tree();
    SetFitted(layerLabel_, "Layer: " + (layer_ ? layer_->name : std::string()));
    SetFitted(method_, tree ? LinkageName(tree->Linkage()) : std::string());
    SetFitted(measure_, tree ? MeasureName(tree->Coefficient()) : std::string());
    std::string title = isRow_ ? "Row Dendrogram" : "Column Dendrogram";
    // Fitted from the full title each time, so a title cut earlier returns when the box widens.
    FitTextToWidth(title, std::max(group_->width() - 12, 10), group_->fontMetrics());
    group_->setTitle(QString::fromStdString(title));

    // The node under the axis's branch cursor, while that axis's trees are shown.
    const bool shown = isRow_ ? frame_.Commands().rowDendrogramsShown : frame_.Commands().columnDendrogramsShown;
    KDendrView* strip = isRow_ ? frame_.RowStrip() : frame_.ColStrip();
    // The strip's cursor is used only if it is also the tree's selected node. The addresses are
    // compared before the node is read, so a cursor that belongs to another tree counts as none.
    const DendroNode* cursor =
        shown && tree && tree->HasTree() && strip && strip->cursor && tree->Selected() == strip->cursor
            ? strip->cursor
            : nullptr;
    if (!cursor) {
        similarity_->setText("Similarity: ");
        subcount_->setText("Subcount: ");
        item_->setText("Item: -");
        return;
    }
    similarity_->setText(QString::fromStdString(NodeSimilarityText(cursor->distance)));
    subcount_->setText(QString("Subcount: %1").arg(cursor->LeafCount()));
    std::string key = "-";
    // Leaf indices count from 1 and the key values from 0: leaf 3 reads values[2]. Testing for at
    // least 1 first keeps the unsigned conversion from wrapping. An inner node, a missing table or
    // an index past the keys leaves "-".
    if (cursor->IsLeaf() && cursor->LeafIndex() >= 1) {
        const KTableInfo* table = frame_.GetSession().GetTableInfoConst(isRow_);
        const auto entry = static_cast<std::size_t>(cursor->LeafIndex() - 1);
        if (table && entry < table->GetKeyField().values.size()) key = table->GetKeyField().values[entry];
    }
    item_->setText(QString::fromStdString("Item: " + key));
}

// Returns the text as displayed, which may be the shortened form. The group id gives the box
// title, and an id that matches nothing gives an empty string.
QString KDendrogramTab::LabelText(int id) const {
    for (QLabel* l : {layerLabel_, method_, measure_, similarity_, subcount_, item_})
        if (l->objectName() == QString::number(id)) return l->text();
    return id == kGroupId ? group_->title() : QString();
}

// The texts were cut for the old width and have to be fitted again from their full form.
void KDendrogramTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateInfo();
}

} // namespace views
