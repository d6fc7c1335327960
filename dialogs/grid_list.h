// A small spreadsheet: a report list whose cells are edited in place, filled by dropped file names and
// changed through a context menu that the parent carries out.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTableWidget>

class tqListCtrl;

// The grid's messages to its parent.
namespace grid_message {
enum : int {
    FileDropped = 0x2735,
    ColumnChanged = 0x2736,
    RightOfColumns = 0x2738,
    BelowRows = 0x2739,
    HeaderColumn = 0x2741
};
}
// The context menu's commands.
namespace grid_command {
enum : int { AddColumn = 10042, DeleteColumn, CopyColumn, AddRow, DeleteRow, MoveRowUp, MoveRowDown };
}

// The end of an edit, as a list reports the end of a label edit: no text when cancelled.
struct EndLabelEdit {
    int row = -1;
    int column = -1;
    bool hasText = false;
    QString text;
};

// The in-place editor over one cell. It ends its edit and goes when it loses the focus.
class tqEditCell : public QLineEdit {
    Q_OBJECT
public:
    enum : int { kId = 1001 };
    tqEditCell(tqListCtrl* owner, int row, int column, const QString& initial);
    int Row() const { return row_; }
    int Column() const { return column_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void MoveTo(int row, int column);
    void SendEnd();
    void FitText();
    tqListCtrl* owner_;
    int row_;
    int column_;
    bool cancelled_ = false;
    bool ended_ = false;
};

class tqListCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit tqListCtrl(QString newRowText, QWidget* parent = nullptr);

    // The row under a point of the viewport and its column; -1 for no cell.
    int HitTestEx(QPoint point, int* column) const;
    // Makes the cell current and opens an editor on it; null when the cell cannot be edited.
    tqEditCell* EditCell(int row, int column);
    // A row after `row` with the new row text in the first column.
    void InsertRow(int row);
    // Stores the edit's text when it has one; the result is 1.
    void CommitEdit(const EndLabelEdit& edit, int* result);
    int CurrentRow() const { return currentRow_; }
    int CurrentColumn() const { return currentColumn_; }
    int RowsPerPage() const;
    tqEditCell* OpenEditCell() const { return editCell_; }
    // Stores dropped file names from a cell on, one row per file, appending rows as needed.
    void DropFiles(QPoint point, const QStringList& files);
    // Makes the cell current (-1 for none) and repaints when it changed.
    void SetCurrent(int row, int column);
    // The texts of the columns (tests and renderings).
    bool editLabels = true;

signals:
    // The private messages (see grid_message) with their two parameters.
    void GridMessage(int message, int wParam, int lParam);
    // A context-menu command (see grid_command).
    void Command(int id);
    // The end of an in-place edit (the parent commits it with CommitEdit).
    void EndEdit(const EndLabelEdit& edit);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void HeaderContextMenu(QPoint globalPoint);
    QString newRowText_;
    int currentColumn_ = -1;
    int currentRow_ = -1;
    QPointer<tqEditCell> editCell_;
};
