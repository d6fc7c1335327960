// The design table of the experiment design sequence.
#include "import/ui/experiment_design_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "dialogs/grid_list.h"
#include "foundation/message_box.h"
#include "import/design/odbc_table.h"
#include "import/engine/local_file.h"
#include "import/experiment_design.h"
#include "import/file_names.h"
#include "import/format.h"
#include "import/ui/database_experiment_design.h"
#include "import/ui/import_file_filters.h"
#include "import/wizards/database_statements.h"
#include "platform/process.h"
#include "import/ui/ui_helpers.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/system.h"
#include "views/matrix/header_ctrl_ex.h"

using namespace import_ui;
using platform::qt::SetControlId;
using platform::qt::ShowBox;

namespace experiment_design_table_local {



// The header shows the title and the kind on two lines.
QString HeaderLabel(const std::string& text) {
    // The cell text reaches the header with "\n\r" between its parts; each pair becomes a single
    // "\n", so "A\n\rB" is laid out as the two lines A and B with no stray carriage return.
    QString label = Q(text);
    label.replace("\n\r", "\n");
    return label;
}


} // namespace experiment_design_table_local
using namespace experiment_design_table_local;

// Builds the widgets and connects them, but leaves the table empty: the content comes with
// showEvent. `modified`, `design` and `format` are held by reference, so they must outlive the
// dialog. The path is moved into savePath, the one Save works on.
ExperDesignDlg1::ExperDesignDlg1(bool& modified, import::ExperimentDesign& design, const import::Format& format,
                                 const import::Mapping* mapping, std::string initialSavePath, bool askToSaveIn,
                                 QWidget* parent)
    : CondiontalShowing(parent), savePath(std::move(initialSavePath)), askToSave(askToSaveIn), modified_(modified),
      design_(design), format_(format), mapping_(mapping) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Experimental Design"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    readTitles_ = new QCheckBox(tr("Read Column Titles"), this);
    SetControlId(readTitles_, kReadTitlesId);
    readTitles_->setChecked(true);
    top->addWidget(readTitles_);
    top->addStretch(1);
    top->addWidget(new QLabel(tr("Data directory"), this));
    dataDir_ = new QLineEdit(this);
    SetControlId(dataDir_, kDataDirId);
    dataDir_->setMinimumWidth(260);
    top->addWidget(dataDir_, 2);
    browse_ = Button(this, tr("Browse..."), kBrowseId);
    top->addWidget(browse_);
    layout->addLayout(top);

    list_ = new tqListCtrl(QString(), this);
    SetControlId(list_, kListId);
    list_->setHorizontalHeader(new views::CHeaderCtrlEx(list_));
    list_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setShowGrid(true);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    // The current row and column are shown by their colours, not by a selection.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // Drag and drop events of an item view arrive at its viewport, so eventFilter has to watch
    // that widget and not the list itself.
    list_->viewport()->installEventFilter(this);
    layout->addWidget(list_, 1);

    auto* column = new QGroupBox(tr("Column"), this);
    auto* columnRow = new QHBoxLayout(column);
    title_ = new QLabel(tr("Column Title: "), column);
    SetControlId(title_, kTitleLabelId);
    title_->setMinimumWidth(180);
    kind_ = new QComboBox(column);
    SetControlId(kind_, kKindId);
    // The index of an entry is stored as the column's type, and a type is used as an index to
    // select an entry. The order of these labels, and of the header menu's labels, therefore has
    // to agree with the type numbers.
    for (const std::string& label : import::DesignKindComboLabels())
        kind_->addItem(Q(label));
    columnRow->addWidget(title_, 1);
    columnRow->addWidget(kind_);
    columnRow->addWidget(Button(column, tr("Next >>"), kNextColumnId));
    columnRow->addWidget(Button(column, tr("Add New"), kAddColumnId));
    columnRow->addWidget(Button(column, tr("Delete"), kDeleteColumnId));
    columnRow->addWidget(Button(column, tr("Copy"), kCopyColumnId));
    layout->addWidget(column);

    auto* rows = new QHBoxLayout;
    rows->addWidget(Button(this, tr("Add  Row"), kAddRowId));
    rows->addWidget(Button(this, tr("Delete Row"), kDeleteRowId));
    rows->addWidget(Button(this, tr("Move Row Up"), kRowUpId));
    rows->addWidget(Button(this, tr("Move Row Down"), kRowDownId));
    rows->addStretch(1);
    // The doubled ampersand shows as one "&"; a single one would mark a keyboard shortcut.
    rows->addWidget(Button(this, tr("Drag && Drop Arrays"), kDragDropId));
    layout->addLayout(rows);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button(this, tr("Clear"), kClearId));
    buttons->addWidget(Button(this, tr("Save"), kSaveId));
    buttons->addStretch(1);
    QPushButton* back = Button(this, tr("< Back"), kBackId);
    QPushButton* finish = Button(this, tr("Finish"), 1);
    QPushButton* cancel = Button(this, tr("Cancel"), 2);
    buttons->addWidget(back);
    buttons->addWidget(finish);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // Finds a button by its control id, so the button must already exist and carry that id when
    // `on` is called. This is why the connections come after the whole layout.
    const auto on = [this](int id, auto handler) {
        connect(platform::qt::FindControl<QPushButton>(this, id), &QPushButton::clicked, this, handler);
    };
    on(kNextColumnId, [this] { NextColumn(); });
    on(kAddColumnId, [this] { AddColumn(); });
    on(kDeleteColumnId, [this] { DeleteColumn(); });
    on(kCopyColumnId, [this] { OnCopyColumn(); });
    on(kAddRowId, [this] { AddRow(); });
    on(kDeleteRowId, [this] { DeleteRow(); });
    on(kRowUpId, [this] { MoveRow(-1); });
    on(kRowDownId, [this] { MoveRow(1); });
    on(kDragDropId, [this] { OnDragDrop(); });
    on(kClearId, [this] { OnClear(); });
    on(kSaveId, [this] { Save(); });
    on(kBrowseId, [this] { OnBrowse(); });
    // Going back stores the table without the checks, so that a half-filled table can be left and
    // taken up again: the next showEvent builds the table from the design.
    connect(back, &QPushButton::clicked, this, [this] {
        StoreTable(false);
        EndBack();
    });
    connect(finish, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // `activated` is sent for a choice made by the person, not for setCurrentIndex. SelectColumn
    // can therefore show another column's kind without marking the design as changed.
    connect(kind_, &QComboBox::activated, this, [this](int index) { SetKind(index); });
    // `clicked` is likewise not sent by setChecked, so Fill and ResetTable can set the box without
    // a change being recorded. The labels and colours are redone because the first row turns from
    // titles to data or back.
    connect(readTitles_, &QCheckBox::clicked, this, [this] {
        table_.readTitles = readTitles_->isChecked();
        Touch();
        RefreshLabels();
        RenderColours();
    });
    // `textEdited` is sent for typing and not for setText. Code that sets the directory itself,
    // such as OnBrowse, has to update table_.dataDir and call Touch on its own.
    connect(dataDir_, &QLineEdit::textEdited, this, [this](const QString& text) {
        table_.dataDir = text.toStdString();
        Touch();
    });
    connect(list_, &tqListCtrl::GridMessage, this, &ExperDesignDlg1::OnGridMessage);
    connect(list_, &tqListCtrl::Command, this, &ExperDesignDlg1::OnCommand);
    connect(list_, &tqListCtrl::EndEdit, this, &ExperDesignDlg1::OnEndEdit);
    connect(list_, &QTableWidget::currentCellChanged, this, [this] { RenderColours(); });
    // The row stays as it is and the column moves to the clicked section. If the list has already
    // reported the new column through GridMessage, SelectColumn finds it current and returns at
    // once.
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        list_->SetCurrent(list_->CurrentRow(), section);
        SelectColumn(section);
    });
    resize(760, 520);
}

// The array dialog was given a reference to this dialog, so it is deleted here while the members
// still exist, rather than later as a child widget. The QPointer is null when the person has
// already closed it.
ExperDesignDlg1::~ExperDesignDlg1() {
    if (arrays_) delete arrays_.data();
}

// ------------------------------------------------------------------------------------------ filling

void ExperDesignDlg1::showEvent(QShowEvent* event) {
    // Runs on each showing, so coming back to this dialog rebuilds the table from the design or
    // the database. A design without columns gets the default table before anything is rendered.
    Fill();
    if (table_.Columns() == 0) ResetTable();
    // For a database the arrays come from the experiment table, so the data directory and its
    // Browse button are disabled.
    const bool database = format_.Source == import::SourceKind::Database;
    dataDir_->setEnabled(!database);
    browse_->setEnabled(!database);
    Render();
    // On the first showing no column is current yet; the first one is taken so that the kind box
    // and the title label have a column to describe.
    if (currentColumn_ < 0 && table_.Columns() > 0) SelectColumn(0);
    CondiontalShowing::showEvent(event);
}

// Chooses where table_ comes from. The directory is taken from the design or, when that is empty,
// from the "Dir" setting that StoreTable wrote last. It is put into table_ after the table has
// been replaced, since either source builds a new one.
void ExperDesignDlg1::Fill() {
    filling_ = true;
    std::string dir = design_.DataDir;
    if (dir.empty()) ReadString("Dir", dir);
    bool fromDesign = true;
    if (format_.Source == import::SourceKind::Database && !format_.ExperimentTable.empty()) {
        // A design without descriptions is read from the database without a question. One that has
        // them is read again only if the query changed and the person agrees. After a No,
        // queryChanged stays set here, so the question can come again at the next showing.
        bool reread = design_.Descriptions.empty();
        if (design_.queryChanged && !design_.Descriptions.empty())
            reread = ShowBox(this, "Do you want to reread experimental design from database?",
                             message_box::YesNo | message_box::IconQuestion) == message_box::IdYes;
        if (reread) fromDesign = !FillFromDatabase();
    }
    if (fromDesign) table_ = import::DesignTable::Of(design_);
    table_.dataDir = dir;
    readTitles_->setChecked(table_.readTitles);
    dataDir_->setText(Q(dir));
    filling_ = false;
}

// Runs the experiment statement and turns its result into the table: the column names become row 0
// and each record a row below. It also resizes the design's descriptions to the columns of the
// result, so the design is changed here before StoreTable runs.
bool ExperDesignDlg1::FillFromDatabase() {
    platform::qt::WaitCursor wait;
    // Rows read from the database count as a change, otherwise accept would close without storing
    // them.
    Touch();
    const std::string statement = import::ExperimentStatement(format_.ExperimentTable, format_.IsExperimentTable,
                                                              design_.Query, false);
    import::OdbcTable result = import::ReadOdbcTable(format_.Connection, statement);
    if (!result.ok) ShowBox(this, result.error, message_box::IconWarning);
    // Noted before the resize, which would hide whether there were descriptions. Existing ones
    // keep their types by position; new ones take theirs from the format. With 5 result columns
    // and 3 format columns, the first 3 get a type and the other 2 keep the default.
    const bool hadDescriptions = !design_.Descriptions.empty();
    design_.Descriptions.resize(result.names.size());
    if (!hadDescriptions)
        for (std::size_t i = 0; i < design_.Descriptions.size() && i < format_.ExperimentColumns.size(); ++i)
            design_.Descriptions[i].Type = format_.ExperimentColumns[i];
    table_ = import::DesignTable();
    // Row 0 holds the column names, so it has to be treated as a title row.
    table_.readTitles = true;
    for (const import::ExperimentDescript& d : design_.Descriptions)
        table_.types.push_back(d.Type);
    table_.cells.push_back(result.names);
    for (auto& record : result.records) {
        // Each record is cut or padded with empty texts to the number of names, which keeps the
        // table rectangular.
        record.resize(result.names.size());
        table_.cells.push_back(std::move(record));
    }
    // The table now shows the condition's records: there is nothing left to read again.
    design_.queryChanged = false;
    return true;
}

// Puts the default table in place of the current one, keeping the directory typed in the dialog.
// The design's descriptions are dropped with it, and the path is cleared so that the next Save
// asks for a file instead of overwriting the earlier setup.
void ExperDesignDlg1::ResetTable() {
    table_ = import::DesignTable::Default();
    table_.dataDir = dataDir_->text().toStdString();
    design_.Descriptions.clear();
    savePath.clear();
    readTitles_->setChecked(true);
    Render();
    for (int c = 0; c < list_->columnCount(); ++c)
        list_->setColumnWidth(c, 150);
    list_->SetCurrent(1, 1);
    // The list's current cell, currentColumn_ and the kind shown are set together. They have to
    // agree, because the next SelectColumn stores the shown kind into the column named by
    // currentColumn_.
    currentColumn_ = 1;
    kind_->setCurrentIndex(import::ExperimentColumnType::Quantitation);
    RefreshLabels();
}

// Writes table_ over the list's texts. Edits that exist only in the list are lost here, so a
// method that changes table_ in between calls PullCells first, then changes the table, then
// renders.
void ExperDesignDlg1::Render() {
    const int oldColumns = list_->columnCount();
    list_->setColumnCount(static_cast<int>(table_.Columns()));
    list_->setRowCount(static_cast<int>(table_.Rows()));
    // Only columns that were added get the default width, so widths set by the person survive.
    // Going from 5 to 7 columns touches columns 5 and 6.
    for (int c = oldColumns; c < list_->columnCount(); ++c)
        list_->setColumnWidth(c, 100);
    for (std::size_t r = 0; r < table_.Rows(); ++r)
        for (std::size_t c = 0; c < table_.Columns(); ++c) {
            // Existing items are reused and only their text is replaced. A cell that is new to the
            // list has no item yet and gets one, which the list then owns.
            QTableWidgetItem* item = list_->item(static_cast<int>(r), static_cast<int>(c));
            if (!item) {
                item = new QTableWidgetItem;
                list_->setItem(static_cast<int>(r), static_cast<int>(c), item);
            }
            item->setText(Q(table_.Cell(r, c)));
        }
    RefreshLabels();
    RenderColours();
}

// The list's texts back into the table: the list edits cells and adds rows of its own.
static void PullCells(const tqListCtrl& list, import::DesignTable& table) {
    // The list decides the number of rows, the table the number of columns. Cells without an item,
    // and columns the list does not have yet, come out as empty texts; the column types are left
    // alone.
    table.cells.assign(static_cast<std::size_t>(list.rowCount()), std::vector<std::string>(table.Columns()));
    for (int r = 0; r < list.rowCount(); ++r)
        for (int c = 0; c < list.columnCount() && static_cast<std::size_t>(c) < table.Columns(); ++c)
            if (const QTableWidgetItem* item = list.item(r, c))
                table.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = item->text().toStdString();
}

// Recolours each cell from the current row and column, so it has to run after either moves. The
// title row is tested first and keeps its grey and heavy font even where it crosses the current
// column. The current cell gets the stronger tint (0.8), the rest of its row and column the weaker
// one (0.9).
void ExperDesignDlg1::RenderColours() {
    const QColor window = palette().color(QPalette::Base);
    const int row = list_->CurrentRow();
    const int column = list_->CurrentColumn();
    QFont heavy = list_->font();
    heavy.setWeight(QFont::Black);
    for (int r = 0; r < list_->rowCount(); ++r)
        for (int c = 0; c < list_->columnCount(); ++c) {
            QTableWidgetItem* item = list_->item(r, c);
            if (!item) continue;
            QColor colour = window;
            QFont font = list_->font();
            if (r == 0 && table_.readTitles) {
                colour = Scaled(window, 0.9, 0.9, 0.9);
                font = heavy;
            } else if (r == row && c == column) {
                colour = Scaled(window, 1.0, 0.8, 0.8);
            } else if (r == row || c == column) {
                colour = Scaled(window, 1.0, 0.9, 0.9);
            }
            item->setBackground(colour);
            item->setFont(font);
        }
}

// Sets the header texts and the title label from table_, not from the list. After an edit in the
// list, PullCells has to run first, or the old title would be shown again.
void ExperDesignDlg1::RefreshLabels() {
    QStringList labels;
    for (std::size_t c = 0; c < table_.Columns(); ++c)
        labels << HeaderLabel(table_.HeaderText(c));
    list_->setHorizontalHeaderLabels(labels);
    if (currentColumn_ >= 0 && static_cast<std::size_t>(currentColumn_) < table_.Columns())
        title_->setText(tr("Column Title: ") + Q(table_.Cell(0, static_cast<std::size_t>(currentColumn_))));
    else
        title_->setText(tr("Column Title: "));
}

// ------------------------------------------------------------------------------------------ columns

void ExperDesignDlg1::SelectColumn(int column) {
    // Without this return, a repeated call for the same column would store the shown kind and load
    // it again; callers can thus report a column twice without harm.
    if (column == currentColumn_) return;
    // The kind shown belongs to the column that was current (when it still exists).
    if (currentColumn_ >= 0 && static_cast<std::size_t>(currentColumn_) < table_.Columns())
        table_.types[static_cast<std::size_t>(currentColumn_)] = std::max(0, kind_->currentIndex());
    // A column outside the table becomes -1, meaning none. The other methods test for that before
    // using it as an index.
    currentColumn_ = column >= 0 && static_cast<std::size_t>(column) < table_.Columns() ? column : -1;
    if (currentColumn_ >= 0) kind_->setCurrentIndex(table_.types[static_cast<std::size_t>(currentColumn_)]);
    RefreshLabels();
}

// Stores the kind at once rather than waiting for SelectColumn, so that the header shows it
// immediately. An empty choice (-1) or a missing current column is ignored.
void ExperDesignDlg1::SetKind(int kind) {
    if (currentColumn_ < 0 || static_cast<std::size_t>(currentColumn_) >= table_.Columns() || kind < 0) return;
    table_.types[static_cast<std::size_t>(currentColumn_)] = kind;
    Touch();
    RefreshLabels();
}

void ExperDesignDlg1::NextColumn() {
    if (table_.Columns() == 0) return;
    // Wraps around: with 4 columns, column 3 is followed by (3 + 1) % 4 = 0. With no current
    // column, -1 leads to column 0.
    const int next = (currentColumn_ + 1) % static_cast<int>(table_.Columns());
    list_->SetCurrent(list_->CurrentRow(), next);
    SelectColumn(next);
    if (list_->rowCount() > 0) list_->scrollToItem(list_->item(0, next));
}

void ExperDesignDlg1::AddColumn() {
    // Edits in the list are taken over before the table grows, since Render writes the table back
    // over the list.
    PullCells(*list_, table_);
    table_.AppendColumn();
    Touch();
    Render();
}

void ExperDesignDlg1::DeleteColumn() {
    if (currentColumn_ < 0) return;
    PullCells(*list_, table_);
    table_.RemoveColumn(static_cast<std::size_t>(currentColumn_));
    Touch();
    // The current column stays in range: the one that took its place, or the new last one.
    const int count = static_cast<int>(table_.Columns());
    // With 5 columns, deleting column 2 leaves 4 and keeps index 2, now the next column. Deleting
    // column 4 gives min(4, 3) = 3, the new last one. Deleting the only column gives -1.
    const int keep = count == 0 ? -1 : std::min(currentColumn_, count - 1);
    // Cleared before the new column is selected. SelectColumn would otherwise store the kind still
    // shown, that of the deleted column, into the column that moved into its place.
    currentColumn_ = -1;
    Render();
    list_->SetCurrent(list_->CurrentRow(), keep);
    if (keep >= 0) SelectColumn(keep);
    RefreshLabels();
}

void ExperDesignDlg1::OnCopyColumn() {
    if (currentColumn_ < 0) return;
    PullCells(*list_, table_);
    std::vector<std::string> titles;
    // The titles are collected in column order because the dialog's answer is a position in this
    // list.
    for (std::size_t c = 0; c < table_.Columns(); ++c)
        titles.push_back(table_.Title(c));
    CopyColDlg dialog(Q(table_.Title(static_cast<std::size_t>(currentColumn_))), titles, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::size_t from = static_cast<std::size_t>(currentColumn_);
    // A target of -1 stands for a new column and becomes the index just past the last one: 4 when
    // there are columns 0 to 3.
    const std::size_t to = dialog.target < 0 ? table_.Columns() : static_cast<std::size_t>(dialog.target);
    if (to == from) return;
    table_.CopyColumn(from, to);
    // A copied column is a change like any other: Finish must store it.
    Touch();
    Render();
}

void ExperDesignDlg1::OnKindPopup() {
    // The menu works on the current column, so the caller has to select the clicked column first.
    if (currentColumn_ < 0) return;
    QMenu menu(this);
    const auto& labels = import::DesignKindMenuLabels();
    for (std::size_t k = 0; k < labels.size(); ++k) {
        QAction* a = menu.addAction(Q(labels[k]));
        a->setCheckable(true);
        a->setChecked(static_cast<int>(k) == table_.types[static_cast<std::size_t>(currentColumn_)]);
        a->setData(static_cast<int>(k));
        a->setObjectName(Q(labels[k]));
    }
    QAction* chosen = menu.exec(QCursor::pos());
    if (!chosen) return;
    // Setting the box does not send `activated`, so SetKind has to be called as well to store the
    // kind and record the change.
    kind_->setCurrentIndex(chosen->data().toInt());
    SetKind(chosen->data().toInt());
}

// ------------------------------------------------------------------------------------------ rows

void ExperDesignDlg1::AddRow() {
    PullCells(*list_, table_);
    const int row = list_->CurrentRow();
    // The new row is a copy of the current one, placed below it and made current: with row 2
    // current, its copy becomes row 3. The cells were pulled before, so the copy includes the
    // latest edits.
    if (row >= 0 && static_cast<std::size_t>(row) < table_.Rows()) {
        table_.InsertRow(static_cast<std::size_t>(row) + 1, table_.cells[static_cast<std::size_t>(row)]);
        Render();
        list_->SetCurrent(row + 1, list_->CurrentColumn());
    } else {
        table_.InsertRow(0, {});
        Render();
    }
    Touch();
    RenderColours();
}

void ExperDesignDlg1::DeleteRow() {
    const int row = list_->CurrentRow();
    if (row < 0 || row >= list_->rowCount()) return;
    PullCells(*list_, table_);
    table_.RemoveRow(static_cast<std::size_t>(row));
    Render();
    // Deleting the last row leaves the old index past the end: with 5 rows and row 4 deleted, 4
    // remain and row 3 becomes current. Otherwise the row that moved up takes the place.
    if (row >= list_->rowCount()) list_->SetCurrent(list_->rowCount() - 1, list_->CurrentColumn());
    Touch();
    RenderColours();
}

void ExperDesignDlg1::MoveRow(int by) {
    const int row = list_->CurrentRow();
    const int to = row + by;
    // Without a current row, or at the top or bottom edge, nothing moves and no change is
    // recorded.
    if (row < 0 || to < 0 || to >= list_->rowCount()) return;
    PullCells(*list_, table_);
    table_.SwapRows(static_cast<std::size_t>(row), static_cast<std::size_t>(to));
    Render();
    // The current row follows the moved one, so pressing the button again carries the same row
    // further.
    list_->SetCurrent(to, list_->CurrentColumn());
    Touch();
    RenderColours();
}

void ExperDesignDlg1::InsertRows(const std::vector<std::string>& lines) {
    PullCells(*list_, table_);
    const long row = list_->CurrentRow();
    // A current row above the first sample, or none at all (-1), is passed on as -1, which appends
    // the lines. Any other row is passed on as the place to start from.
    table_.InsertRows(lines, row < static_cast<long>(table_.FirstSample()) ? -1 : row);
    // Arrays taken over are a change: Finish must store them.
    Touch();
    Render();
}

// ------------------------------------------------------------------------------------------ the list's gestures

void ExperDesignDlg1::OnGridMessage(int message, int wParam, int lParam) {
    switch (message) {
    case grid_message::ColumnChanged: SelectColumn(list_->CurrentColumn()); break;
    case grid_message::HeaderColumn:
        // Selected before the menu opens, since OnKindPopup shows and changes the kind of
        // currentColumn_.
        SelectColumn(list_->CurrentColumn());
        OnKindPopup();
        break;
    case grid_message::RightOfColumns:
        if (ShowBox(this, "Do you want to add an extra column?", message_box::YesNo | message_box::IconQuestion) ==
            message_box::IdYes)
            AddColumn();
        break;
    case grid_message::BelowRows:
        if (ShowBox(this, "Do you want to add an extra row?", message_box::YesNo | message_box::IconQuestion) ==
            message_box::IdYes)
            AddRow();
        break;
    case grid_message::FileDropped: {
        // The list already holds the dropped file's path in the cell, so it is pulled into table_
        // and read from there. For this message wParam is the row and lParam the column.
        PullCells(*list_, table_);
        const std::string path = table_.Cell(static_cast<std::size_t>(wParam), static_cast<std::size_t>(lParam));
        Touch();
        table_.DropFile(static_cast<std::size_t>(wParam), static_cast<std::size_t>(lParam), path, design_, format_);
        // The drop can change the table's directory and the column's type, so both widgets are
        // brought up to date. A kind box left at the old type would be written back over the new
        // one by the next SelectColumn or StoreTable.
        dataDir_->setText(Q(table_.dataDir));
        if (static_cast<int>(lParam) == currentColumn_)
            kind_->setCurrentIndex(table_.types[static_cast<std::size_t>(lParam)]);
        Render();
        break;
    }
    default: break;
    }
}

void ExperDesignDlg1::DropFiles(int row, int column, const QStringList& files) {
    // Goes through the list's own drop handling, aimed at the middle of the cell, so that the
    // result is the same as for a drop with the mouse.
    const QRect cell = list_->visualRect(list_->model()->index(row, column));
    list_->DropFiles(cell.center(), files);
}

void ExperDesignDlg1::OnCommand(int id) {
    switch (id) {
    case grid_command::AddColumn: AddColumn(); break;
    case grid_command::DeleteColumn: DeleteColumn(); break;
    case grid_command::CopyColumn: OnCopyColumn(); break;
    case grid_command::AddRow: AddRow(); break;
    case grid_command::DeleteRow: DeleteRow(); break;
    case grid_command::MoveRowUp: MoveRow(-1); break;
    case grid_command::MoveRowDown: MoveRow(1); break;
    default: break;
    }
}

void ExperDesignDlg1::OnEndEdit(const EndLabelEdit& edit) {
    // Read before PullCells, while table_ still has the text from before the edit. Comparing with
    // it keeps an edit that ends with the same text from counting as a change.
    const std::string before = table_.Cell(static_cast<std::size_t>(std::max(0, edit.row)),
                                           static_cast<std::size_t>(std::max(0, edit.column)));
    int result = 0;
    list_->CommitEdit(edit, &result);
    PullCells(*list_, table_);
    if (edit.hasText && edit.text.toStdString() != before) Touch();
    RefreshLabels();
    RenderColours();
}

bool ExperDesignDlg1::eventFilter(QObject* watched, QEvent* event) {
    // Arrays dragged from the array dialog: the cell under the pointer becomes current, a drop takes them.
    if (watched == list_->viewport() && arrays_) {
        const auto type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            // Qt's drag enter and drag move events derive from QDropEvent, so this cast holds for
            // each of the three types tested above.
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData()->hasFormat(ArrayQueryDlg::kMimeType)) {
                const QPoint p = drop->position().toPoint();
                const int row = list_->rowAt(p.y());
                // Below the last row rowAt gives -1 and the current cell stays where it was; right
                // of the last column, column 0 is used. The cell is set before Transfer, so that
                // InsertRows finds the row under the pointer as the current one.
                if (row >= 0) list_->SetCurrent(row, std::max(0, list_->columnAt(p.x())));
                drop->acceptProposedAction();
                if (type == QEvent::Drop) arrays_->Transfer();
                // The event ends here; passed on, the list would handle the same drag or drop a
                // second time.
                return true;
            }
        }
    }
    return CondiontalShowing::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------------------ buttons

void ExperDesignDlg1::OnBrowse() {
    platform::qt::FileDialogRequest request;
    request.filter = import_filters::List({import_filters::kTabText, import_filters::kAllFiles});
    // The closing slash marks the text as a folder to start in, rather than a file name to
    // propose.
    request.initialName = dataDir_->text().isEmpty() ? std::string() : dataDir_->text().toStdString() + "/";
    const auto chosen = platform::qt::RunFileDialog(this, request);
    if (!chosen) return;
    // The person picks a file, and the folder it lies in becomes the directory.
    dataDir_->setText(Q(import::FileFolder(chosen->files.front())));
    table_.dataDir = dataDir_->text().toStdString();
    Touch();
}

void ExperDesignDlg1::OnDragDrop() {
    if (format_.Source == import::SourceKind::Database) {
        // The array dialog is not modal, so arrays can be dragged from it into this table. It
        // deletes itself when closed, which sets the QPointer to null, and the next click makes a
        // new one; while it is open it is just raised.
        if (!arrays_) {
            arrays_ = new ArrayQueryDlg(design_, format_, *this, this);
            arrays_->setAttribute(Qt::WA_DeleteOnClose);
        }
        arrays_->show();
        arrays_->raise();
        return;
    }
    // For file formats the data directory is opened on the desktop, as a place to drag files from.
    // An empty directory stands for the program's working folder.
    const std::string folder =
        dataDir_->text().isEmpty() ? std::filesystem::current_path().string() : dataDir_->text().toStdString();
    std::string error;
    platform::OpenWithDesktop(folder, &error);
    if (!error.empty()) ShowBox(this, error, message_box::IconWarning);
}

void ExperDesignDlg1::OnClear() {
    ResetTable();
    list_->SetCurrent(0, 0);
    modified_ = false;
    RenderColours();
}

// Gathers what the widgets hold into table_ and then hands it to the design. `validate` decides
// whether the checks run; a failure of either kind is shown and gives false.
bool ExperDesignDlg1::StoreTable(bool validate) {
    PullCells(*list_, table_);
    // The kind shown may not have been stored yet, as SelectColumn does that only on leaving a
    // column.
    if (currentColumn_ >= 0 && static_cast<std::size_t>(currentColumn_) < table_.Columns() && kind_->currentIndex() >= 0)
        table_.types[static_cast<std::size_t>(currentColumn_)] = kind_->currentIndex();
    table_.readTitles = readTitles_->isChecked();
    table_.dataDir = dataDir_->text().toStdString();
    // The directory is remembered even if storing fails below; Fill offers it for a design that
    // has none of its own.
    WriteString("Dir", table_.dataDir);
    std::string message;
    if (import::StoreDesignTable(table_, design_, validate, &message)) return true;
    ShowBox(this, message, message_box::IconWarning);
    return false;
}

bool ExperDesignDlg1::Save() {
    // A name without a folder only proposes the file: written as it stands it would land in whatever
    // folder the program was started from, where the person does not look and a later reimport started
    // elsewhere would not find it. The person chooses the file, proposed under the design's name as it
    // stands now, in the data directory.
    if (savePath.empty() || !import::LocalFile(savePath).is_absolute()) {
        platform::qt::FileDialogRequest request;
        request.save = true;
        request.title = "Save experimental design";
        request.filter = import_filters::List({import_filters::kExperimentalSetup});
        request.defaultExtension = "XPS";
        // The proposed name is the design's, else the relative path given, else the default file
        // name. A design named "Liver" with the directory "/data/run" is proposed as
        // "/data/run/Liver".
        std::string name = design_.Name;
        if (name.empty()) name = savePath.empty() ? std::string(import::kDefaultExperimentFile) : savePath;
        const std::string dir = dataDir_->text().toStdString();
        request.initialName =
            dir.empty() ? name : (import::LocalFile(dir) / import::LocalFile(name)).string();
        const auto chosen = platform::qt::RunFileDialog(this, request);
        // Cancelling the file dialog ends Save before the table is stored, so design, path and
        // change flag stay as they were.
        if (!chosen) return false;
        savePath = chosen->files.front();
    }
    // The file is written from design_, not from table_, so the table has to be stored first. When
    // the checks fail, no file is written.
    if (!StoreTable(true)) return false;
    std::string error;
    if (!import::WriteExperimentFile(savePath, design_, &error)) {
        ShowBox(this, error, message_box::IconWarning);
        return false;
    }
    // Cleared only once the file is written; after a failure accept still sees a change to store.
    modified_ = false;
    return true;
}

void ExperDesignDlg1::accept() {
    // A successful Save clears modified_, so the table is not stored twice. After a No, a
    // cancelled file dialog or a failed write, the table still has to pass StoreTable before the
    // dialog ends with kNext.
    if (modified_ && askToSave &&
        ShowBox(this, "Do you want to save the previous setup?", message_box::YesNo | message_box::IconQuestion) ==
            message_box::IdYes)
        Save();
    if (!modified_ || StoreTable(true)) {
        done(kNext);
        return;
    }
    // The checks failed and the dialog stays open. With the path cleared, the next Save asks for a
    // file again.
    savePath.clear();
}

// ------------------------------------------------------------------------------------------ CopyColDlg

CopyColDlg::CopyColDlg(const QString& title, const std::vector<std::string>& columns, QWidget* parent)
    : QDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Copy Column"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Copy the column '") + title + tr("' to column"), this);
    SetControlId(label, kLabelId);
    layout->addWidget(label);
    combo_ = new QComboBox(this);
    SetControlId(combo_, kTargetId);
    // This entry comes first and shifts the columns by one, which accept takes back.
    combo_->addItem(tr("New Column"));
    for (const std::string& c : columns)
        combo_->addItem(Q(c));
    layout->addWidget(combo_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = Button(this, tr("OK"), 1);
    auto* cancel = Button(this, tr("Cancel"), 2);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CopyColDlg::accept() {
    // Entry 0, "New Column", gives -1 and entry 3 gives column 2. After Cancel, target keeps its
    // initial -1, which also means a new column, so the caller has to test the dialog's result
    // first.
    target = combo_->currentIndex() - 1;
    QDialog::accept();
}
