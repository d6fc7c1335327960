// The "Data" tab of the data-matrix window: the value and error under the current row and column and the
// information fields of both entries, rebuilt from the view state whenever it paints.
#pragma once

#include <functional>
#include <span>
#include <optional>
#include <string>

#include <QWidget>

namespace session {
class LayerData;
} // namespace session
class QLineEdit;
class QPlainTextEdit;
namespace session {
class Subset;
class SubsetView;
} // namespace session

struct DataPointTexts {
    std::string value, error, row, column;
};

// The order a window shows the subset's rows and columns in (a tree's leaf order); an empty list stands
// for the subset's own order.
struct ShownOrder {
    std::span<const std::uint32_t> rows;
    std::span<const std::uint32_t> columns;
};

// The four texts. `layer` is the layer shown (null for none); `similarity` gives the similarity (0..1) of
// two row entries in a similarity view, nothing without a dendrogram. The current row and column are
// positions in `order`.
DataPointTexts ComputeDataPointTexts(
    const session::SubsetView& view, const session::Subset& subset, const session::LayerData* layer,
    const std::function<std::optional<double>(std::uint32_t, std::uint32_t)>& similarity = {},
    const ShownOrder& order = {});

class KDataPointDlg : public QWidget {
    Q_OBJECT
public:
    enum : int { kTemplateId = 324, kValueId = 1007, kErrorId = 1061, kRowId = 1065, kColumnId = 1008 };
    // What the tab reads at every paint: the view state, the subset, the layer shown, the similarity.
    struct Source {
        const session::SubsetView* view = nullptr;
        const session::Subset* subset = nullptr;
        std::function<const session::LayerData*()> layer;
        std::function<std::optional<double>(std::uint32_t, std::uint32_t)> similarity;
        std::function<ShownOrder()> order;
        // Lines that follow the entry's fields in the row edit (true) or the column edit: the values of
        // the profiles drawn along that axis at the current entry.
        std::function<std::string(bool rowEdit)> profiles;
    };
    explicit KDataPointDlg(Source source, QWidget* parent = nullptr);
    // Reads from another source from now on and fills the edits at once.
    void SetSource(Source source);
    // Fills the four edits from the source.
    void Refresh();
    // The layout for a display width w: the value block in the left half, the error block in the right,
    // the entry lists across; the error below the value when the numbers would not fit side by side.
    void LayOut(int w);
    bool Stacked() const { return stacked_; }

protected:
    void paintEvent(class QPaintEvent* event) override;
    void resizeEvent(class QResizeEvent* event) override;

private:
    Source source_;
    QLineEdit* value_;
    QLineEdit* error_;
    QPlainTextEdit* row_;
    QPlainTextEdit* column_;
    class QLabel* valueLabel_;
    class QLabel* errorLabel_;
    class QLabel* rowLabel_;
    class QLabel* columnLabel_;
    int laidOutWidth_ = -1;
    bool stacked_ = false;
};
