// What the PCA window's "Components" and "Histogram (x-axis)" bars show: a chart of the eigenvalues over
// the list of the components with their shares, the discriminant statistics and the projected profiles;
// and the distribution of the items on the x component, stacked by group.
#pragma once

#include <cstdint>

#include <QAbstractTableModel>
#include <QPointer>
#include <QTreeView>
#include <QWidget>
#include <functional>
#include <vector>

class PCAFrame;
class Pca;

namespace platform::qt {
class DC;
}

// The component list's cells, made on request.
class PcaComponentModel : public QAbstractTableModel {
public:
    enum ColumnKind { kComponent, kRelative, kCumulative, kWilks, kPValue, kProfile };
    struct Column {
        ColumnKind kind = kComponent;
        int profile = -1; // the projection's index for a profile column
        QString title;
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The text of a cell; empty without a frame or a valid result.
    QString Text(int row, int column) const;
    void Rebuild(PCAFrame* frame, const Pca* result);
    const std::vector<Column>& Columns() const { return columns_; }

private:
    // The windows close while the bars live on: a closed window's pointer turns null.
    QPointer<PCAFrame> frame_;
    const Pca* result_ = nullptr;
    int rows_ = 0;
    std::vector<Column> columns_;
};

// The virtual report list of the components (control 1034).
class PCAComponentWnd : public QTreeView {
public:
    static constexpr int kControlId = 1034;
    explicit PCAComponentWnd(QWidget* parent = nullptr);

    // Columns and items for the frame's result; keeps the selection for the same result and selects the
    // first component of a new one.
    void SetFrame(PCAFrame* frame);
    int GetSelectedComponent() const;
    PcaComponentModel& Model() { return model_; }
    // Called when the person chose a component or a command of the context menu.
    std::function<void()> clicked;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<PCAFrame> frame_;
    const Pca* result_ = nullptr;
    PcaComponentModel model_;
};

// The eigenvalue chart above the list (control 102).
class PcaEigenvalueChart : public QWidget {
public:
    static constexpr int kControlId = 102;
    explicit PcaEigenvalueChart(QWidget* parent = nullptr);
    void SetFrame(PCAFrame* frame, int selected);
    void Draw(platform::qt::DC& dc, int width, int height) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<PCAFrame> frame_;
    int selected_ = -1;
};

// The content of the "Components" bar (dialog 457, settings name "Component").
class ComponentDlg : public QWidget {
public:
    static constexpr int kTemplateId = 457;
    explicit ComponentDlg(QWidget* parent = nullptr);

    // The frame whose result the chart and the list show; null (the window went) empties both.
    void SetFrame(PCAFrame* frame);
    PCAFrame* Frame() const;
    PCAComponentWnd* List() const { return list_; }
    PcaEigenvalueChart* Chart() const { return chart_; }

private:
    void OnClicked();

    QPointer<PCAFrame> frame_;
    PcaEigenvalueChart* chart_;
    PCAComponentWnd* list_;
};

// The content of the "Histogram (x-axis)" bar: the bins of the items on the x component.
class PcaHistogram : public QWidget {
public:
    static constexpr int kControlId = 102;
    explicit PcaHistogram(QWidget* parent = nullptr);

    // Counts the bins for the frame and redraws; null (the window went) empties the bins.
    void Update(PCAFrame* frame);
    int BinCount() const { return bins_; }
    // Row 0 the items in no group, then one row per group in collection order.
    const std::vector<std::vector<int>>& Table() const { return table_; }
    int LargestTotal() const { return largest_; }
    double Low() const { return low_; }
    double High() const { return high_; }
    void Draw(platform::qt::DC& dc, int width, int height) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<PCAFrame> frame_;
    const Pca* result_ = nullptr;
    // The result the counts were made for.
    std::uint64_t generation_ = 0;
    int bins_ = 0;
    std::vector<std::vector<int>> table_;
    std::vector<unsigned> colours_;
    int largest_ = 0;
    double low_ = 0, high_ = 1;
};
