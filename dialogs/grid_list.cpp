// The editable grid list and its in-place editor.
#include "dialogs/grid_list.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include "platform/qt/control_id.h"

// Edits a table cell by cell with a line edit laid over the viewport. EditCell makes a cell
// current, appends a row when asked for the one after the last, and opens an editor there. An
// editor moves on by calling EditCell for a neighbour: the new editor takes the focus, and the old
// one, on losing it, emits EndEdit and deletes itself. EndEdit only announces the text; CommitEdit
// is what puts it into the cell. Clicks, menu choices and dropped files go out as GridMessage and
// Command signals.
tqEditCell::tqEditCell(tqListCtrl* owner, int row, int column, const QString& initial)
    : QLineEdit(owner->viewport()), owner_(owner), row_(row), column_(column) {
    platform::qt::SetControlId(this, kId);
    setFont(owner->font());
    setText(initial);
    setAttribute(Qt::WA_DeleteOnClose);
}

bool tqEditCell::event(QEvent* event) {
    // Tab and Shift+Tab move between cells instead of leaving the grid for the next control.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab is caught here because QWidget::event uses it to change the focus before
        // keyPressEvent would see it.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier, so both count as
            // backwards.
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            if (back) {
                // The path runs over columns 0 to 2. From row 4, column 0 it goes back to row 3,
                // column 2; in the very first cell it stays where it is.
                if (column_ > 0)
                    MoveTo(row_, column_ - 1);
                else if (row_ > 0)
                    MoveTo(row_ - 1, 2);
            } else if (column_ >= 2) {
                // On the last row this names a row that does not exist yet, and EditCell appends
                // it.
                MoveTo(row_ + 1, 0);
            } else {
                MoveTo(row_, column_ + 1);
            }
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Enter, Escape and the Control keys belong to the cell, not to the dialog's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
            (key->modifiers() & Qt::ControlModifier)) {
            // Accepting the override makes the key arrive as an ordinary key press in this editor
            // instead of triggering a shortcut.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

// This edit is not ended here but by the focus moving to the new editor. For a negative row or
// column EditCell does nothing, so the edit stays open.
void tqEditCell::MoveTo(int row, int column) {
    owner_->EditCell(row, column);
}

void tqEditCell::SendEnd() {
    EndLabelEdit edit;
    edit.row = row_;
    edit.column = column_;
    // After Escape the signal still goes out but without text, and CommitEdit then leaves the cell
    // unchanged.
    edit.hasText = !cancelled_;
    if (!cancelled_) edit.text = text();
    emit owner_->EndEdit(edit);
}

void tqEditCell::keyPressEvent(QKeyEvent* event) {
    const bool control = event->modifiers() & Qt::ControlModifier;
    const int rows = owner_->rowCount();
    switch (event->key()) {
    case Qt::Key_End:
        if (control) return MoveTo(rows - 1, column_);
        break;
    case Qt::Key_Home:
        if (control) return MoveTo(0, column_);
        break;
    case Qt::Key_Left:
        if (control) {
            // The key is used up in column 0 too, so Control+Left does not fall back to moving by
            // words within the text.
            if (column_ > 0) MoveTo(row_, column_ - 1);
            return;
        }
        break;
    case Qt::Key_Right:
        if (control) return MoveTo(row_, column_ + 1);
        break;
    case Qt::Key_Up:
        if (row_ > 0) MoveTo(row_ - 1, column_);
        return;
    case Qt::Key_Down:
        // Down on the last row appends a row through EditCell, whereas Up stops at row 0.
        return MoveTo(row_ + 1, column_);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The text goes out before the move, so receivers have it before a new row may be
        // inserted.
        SendEnd();
        return MoveTo(row_ + 1, column_);
    case Qt::Key_Escape:
        // The flag must be set before the focus moves, because the focus loss calls SendEnd, which
        // reads it.
        cancelled_ = true;
        owner_->setFocus();
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
    // The base class has to insert the character first; only then does the text have the length to
    // be measured.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) FitText();
}

void tqEditCell::keyReleaseEvent(QKeyEvent* event) {
    const int page = owner_->RowsPerPage();
    // The target is kept within the rows, so paging never appends one: with 20 rows and a page of
    // 10, row 15 goes down to 19 and row 3 goes up to 0.
    if (event->key() == Qt::Key_PageUp) return MoveTo(std::max(row_ - page, 0), column_);
    if (event->key() == Qt::Key_PageDown)
        return MoveTo(std::min(row_ + page, owner_->rowCount() - 1), column_);
    QLineEdit::keyReleaseEvent(event);
}

void tqEditCell::FitText() {
    const int needed = QFontMetrics(owner_->font()).horizontalAdvance(text()) + 5;
    if (needed <= width()) return;
    const int right = owner_->viewport()->width();
    QRect g = geometry();
    // The editor grows up to the right edge of the viewport: a text needing 120 pixels gets 100
    // when the editor starts at 200 in a viewport of 300.
    g.setWidth(std::min(needed, right - g.left()));
    setGeometry(g);
}

void tqEditCell::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Switching windows or opening a menu keeps the edit open; any other loss of the focus ends it.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    if (ended_) return;
    // Set before the signal and the hiding, as either can cause another focus loss, which would
    // send the text again.
    ended_ = true;
    SendEnd();
    hide();
    // Deletion waits for the event loop, because a handler of this object is still running.
    deleteLater();
}

tqListCtrl::tqListCtrl(QString newRowText, QWidget* parent)
    : QTableWidget(parent), newRowText_(std::move(newRowText)) {
    // The table's built-in editors are switched off; cells are edited through EditCell alone.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    verticalHeader()->hide();
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    horizontalHeader()->setHighlightSections(false);
    // Columns can be collapsed completely; EditCell opens no editor in a column narrower than 5
    // pixels.
    horizontalHeader()->setMinimumSectionSize(0);
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](QPoint p) { HeaderContextMenu(horizontalHeader()->mapToGlobal(p)); });
    connect(this, &tqListCtrl::EndEdit, this, [this](const EndLabelEdit&) {});
}

int tqListCtrl::RowsPerPage() const {
    const int h = rowCount() > 0 ? rowHeight(0) : verticalHeader()->defaultSectionSize();
    // The inner limit prevents a division by zero and the outer one makes paging move by at least
    // one row. A viewport of 205 with rows of 20 gives 10.
    return std::max(1, viewport()->height() / std::max(1, h));
}

int tqListCtrl::HitTestEx(QPoint point, int* column) const {
    const int row = rowAt(point.y());
    const int col = columnAt(point.x());
    if (column) *column = row >= 0 ? col : -1;
    // A hit needs both a row and a column, so a point to the right of the last column gives -1
    // even when it is level with a row.
    return row >= 0 && col >= 0 ? row : -1;
}

void tqListCtrl::SetCurrent(int row, int column) {
    if (row == currentRow_ && column == currentColumn_) return;
    // The position is stored even when it lies outside the table, such as -1 or the row about to
    // be appended; only an existing cell is passed on to the table.
    currentRow_ = row;
    currentColumn_ = column;
    if (row >= 0 && row < rowCount() && column >= 0 && column < columnCount())
        setCurrentCell(row, column, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    viewport()->update();
}

void tqListCtrl::InsertRow(int row) {
    // The new row goes after the given one: -1 puts it first, and a number past the end appends
    // it.
    const int at = std::clamp(row + 1, 0, rowCount());
    insertRow(at);
    setItem(at, 0, new QTableWidgetItem(newRowText_));
    for (int c = 1; c < columnCount(); ++c)
        setItem(at, c, new QTableWidgetItem());
    if (columnCount() > 2) {
        // The third column fits its header, and takes the remaining width when it is the last.
        const int fit = horizontalHeader()->sectionSizeHint(2);
        int width = fit;
        if (columnCount() == 3) {
            const int used = columnWidth(0) + columnWidth(1);
            // With a viewport of 500 and first columns of 100 and 150, the third gets 250 unless
            // its header needs more.
            width = std::max(fit, viewport()->width() - used);
        }
        setColumnWidth(2, width);
    }
}

tqEditCell* tqListCtrl::EditCell(int row, int column) {
    if (row < 0 || column < 0) return nullptr;
    SetCurrent(row, column);
    // The row before the wanted one is passed because InsertRow inserts after it: row 5 in a table
    // of 5 rows passes 4, and the new row is number 5.
    if (row >= rowCount()) InsertRow(row - 1);
    // One call adds one row, so a number further past the end is still missing and no editor
    // opens.
    if (row >= rowCount()) return nullptr;
    if (column >= columnCount() || columnWidth(column) < 5) return nullptr;
    scrollTo(model()->index(row, column));
    QRect cell = visualRect(model()->index(row, column));
    const int clientRight = viewport()->width();
    if (cell.left() < 0 || cell.left() > clientRight) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.left());
        // Scrolling has moved the cell, so its rectangle is read again before the editor is placed
        // on it.
        cell = visualRect(model()->index(row, column));
    }
    QRect edit(cell.left() + 4, cell.top(), 0, cell.height());
    // The right edge is the last pixel inside the editor: a column 100 wide at 0 gives 4 to 100,
    // or less where the viewport ends sooner.
    edit.setRight(std::min(edit.left() + columnWidth(column) - 3, clientRight) - 1);
    const QTableWidgetItem* it = item(row, column);
    auto* cellEditor = new tqEditCell(this, row, column, it ? it->text() : QString());
    const int align = it ? it->textAlignment() : 0;
    if (align & Qt::AlignRight)
        cellEditor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (align & Qt::AlignHCenter)
        cellEditor->setAlignment(Qt::AlignCenter);
    cellEditor->setGeometry(edit);
    cellEditor->show();
    // Taking the focus is what ends a previous editor, so that one sends its text during this
    // call.
    cellEditor->setFocus(Qt::OtherFocusReason);
    cellEditor->selectAll();
    editCell_ = cellEditor;
    return cellEditor;
}

void tqListCtrl::CommitEdit(const EndLabelEdit& edit, int* result) {
    // A cancelled edit, or a cell that is no longer in the table, changes nothing, yet the result
    // is still set to 1.
    if (edit.hasText && edit.row >= 0 && edit.row < rowCount() && edit.column >= 0 &&
        edit.column < columnCount()) {
        // A table cell may have no item until something is written to it.
        if (!item(edit.row, edit.column)) setItem(edit.row, edit.column, new QTableWidgetItem());
        item(edit.row, edit.column)->setText(edit.text);
    }
    if (result) *result = 1;
}

void tqListCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // For the left button the table's own handling comes first, so it cannot disturb the focus of
    // the editor opened below.
    if (event->button() == Qt::LeftButton) QTableWidget::mousePressEvent(event);
    int column = -1;
    const int row = HitTestEx(p, &column);
    if (row < 0) {
        if (event->button() != Qt::LeftButton) return QTableWidget::mousePressEvent(event);
        // The far edges of the last cell, with no rows the top of the list.
        int right = 0;
        for (int c = 0; c < columnCount(); ++c)
            right += columnWidth(c);
        right -= horizontalScrollBar()->value();
        const int bottom = rowCount() > 0 ? visualRect(model()->index(rowCount() - 1, 0)).bottom() + 1 : 0;
        // Ten pixels of tolerance surround the cells. With columns ending at 300, a click at 305
        // still belongs to the columns and is reported only when it is far enough below the rows;
        // one at 320 is right of them.
        if (p.x() <= right + 10) {
            if (p.y() > bottom + 10) emit GridMessage(grid_message::BelowRows, 0, 0);
        } else {
            emit GridMessage(grid_message::RightOfColumns, 0, 0);
        }
        return;
    }
    // Remembered before the calls below change it, so the message goes out only for a real change
    // of column.
    const int previousColumn = currentColumn_;
    if (editLabels)
        EditCell(row, column);
    else
        SetCurrent(row, column);
    if (column != previousColumn) emit GridMessage(grid_message::ColumnChanged, 0, 0);
    if (event->button() != Qt::LeftButton) QTableWidget::mousePressEvent(event);
}

void tqListCtrl::HeaderContextMenu(QPoint global) {
    const QPoint p = horizontalHeader()->mapFromGlobal(global);
    const int column = horizontalHeader()->logicalIndexAt(p);
    if (column >= 0) {
        // A click in the header changes the column and keeps the current row.
        SetCurrent(currentRow_, column);
        emit GridMessage(grid_message::HeaderColumn, 0, 0);
    } else {
        emit GridMessage(grid_message::RightOfColumns, 0, 0);
    }
}

void tqListCtrl::contextMenuEvent(QContextMenuEvent* event) {
    int column = -1;
    const int row = HitTestEx(viewport()->mapFromGlobal(event->globalPos()), &column);
    // The clicked cell becomes current before the menu opens, so a receiver of the command can act
    // on it. Outside the cells both numbers become -1.
    SetCurrent(row, row < 0 ? -1 : column);
    emit GridMessage(grid_message::ColumnChanged, 0, 0);
    QMenu menu(this);
    const struct {
        int id;
        const char* text;
    } items[] = {{grid_command::AddColumn, "Add &Column"},   {grid_command::DeleteColumn, "&Delete Column"},
                 {grid_command::CopyColumn, "Co&py Column"}, {0, nullptr},
                 {grid_command::AddRow, "Add &Row"},         {grid_command::DeleteRow, "D&elete Row"},
                 {grid_command::MoveRowUp, "Move Row &Up"},  {grid_command::MoveRowDown, "Move Row Do&wn"}};
    for (const auto& it : items) {
        // An entry without text stands for the separator between the column and the row commands.
        if (!it.text) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(tr(it.text));
        a->setData(it.id);
        a->setObjectName(QString::number(it.id));
    }
    // A menu closed without a choice returns null, and no command is sent.
    if (QAction* chosen = menu.exec(event->globalPos())) emit Command(chosen->data().toInt());
}

void tqListCtrl::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}
void tqListCtrl::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void tqListCtrl::dropEvent(QDropEvent* event) {
    QStringList files;
    // Other URLs are left out; if no local file remains, DropFiles returns without touching the
    // table.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    DropFiles(viewport()->mapFrom(this, event->position().toPoint()), files);
    event->acceptProposedAction();
}

// Files fill one column downwards from the drop point. Two files dropped on row 3 of a table with
// rows 0 to 3 go to row 3 and a new row 4. A drop below the rows starts with a new row at column
// 0.
void tqListCtrl::DropFiles(QPoint point, const QStringList& files) {
    if (files.isEmpty()) return;
    int row = rowAt(point.y());
    int column = row >= 0 ? std::max(0, columnAt(point.x())) : 0;
    if (row < 0) {
        row = rowCount();
        insertRow(row);
    }
    for (int i = 0; i < files.size(); ++i) {
        if (row + i >= rowCount()) insertRow(row + i);
        if (column >= columnCount()) break;
        // The whole path is kept, however long.
        if (!item(row + i, column)) setItem(row + i, column, new QTableWidgetItem());
        item(row + i, column)->setText(files[i]);
        // Sent after the text is in place, once for each file, so the receiver can read the path
        // from the cell.
        emit GridMessage(grid_message::FileDropped, row + i, column);
    }
}

// An open editor holds the focus itself, so a list that has the focus has no edit to end. The
// focus moves before the base class scrolls, so the text is sent while the cell is still in its
// old place.
void tqListCtrl::scrollContentsBy(int dx, int dy) {
    // Scrolling ends an open edit, as the list takes the focus first.
    if (!hasFocus() && editCell_) setFocus();
    QTableWidget::scrollContentsBy(dx, dy);
}
