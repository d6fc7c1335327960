// A virtual list of entries of one information table: selection marker, group stripes and key text. It
// keeps only the entry indices; texts and pictures come from the table as rows are shown.
#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QTreeView>

namespace session {
class KTableInfo;
} // namespace session

class EntryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void SetTable(session::KTableInfo* table) { table_ = table; }
    session::KTableInfo* Table() const { return table_; }
    void SetEntries(const std::vector<int>& entries);
    const std::vector<int>& Entries() const { return entries_; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The key text of an entry; empty outside the table.
    QString KeyText(int entry) const;

private:
    session::KTableInfo* table_ = nullptr;
    std::vector<int> entries_;
};

// A one-column tree view without branches: its column fills the width and scrolls sideways only when the
// texts need more room.
class EntryListCtrl : public QTreeView {
    Q_OBJECT
public:
    enum : int { kId = 1124 };
    explicit EntryListCtrl(QWidget* parent = nullptr);

    void SetFieldTable(session::KTableInfo* table);
    void SetEntries(const std::vector<int>& entries);
    void RecalcLayout(const std::vector<int>& entries);
    int GetSelectedEntry() const;
    void SelectEntry(int entry);
    int GetSelectedRow() const;
    EntryListModel* Model() const { return model_; }

    // The layout in pixels.
    int markerWidth = 15;
    int groupWidth = 10;
    int valueWidth = 20;
    int nameWidth = 15;
    int rowHeight = 20;
    int ColumnWidth() const { return columnWidth_; }

signals:
    // 0x271C: Control- or Shift-click, with the entries concerned in ascending row order.
    void EntriesClicked(const std::vector<int>& entries);
    // 0x8240: a double click on a row.
    void EntryDoubleClicked(int entry);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    EntryListModel* model_;
    int columnWidth_ = 80;
};
