// The column definition page.
#include "import/ui/column_definition_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "import/design/odbc_table.h"
#include "import/engine/import_design.h"
#include "import/format.h"
#include "import/ui/new_format_sequence.h"
#include "import/ui/ui_helpers.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/system.h"
#include "script/builtins/script_source.h"
#include "script/runtime/tvql_internal_odbc.h"
#include "views/matrix/header_ctrl_ex.h"

using namespace import_ui;
using platform::qt::SetControlId;
using platform::qt::ShowBox;

namespace column_definition_page_local {

// The first line may stand far down: below a long description block, or as a format kept it.
constexpr int kMaxFirstLine = 9999999;

// The labels go in unsorted, so a label's position is its index. The page stores that index in the
// column definition and later selects it again, so reordering the labels would change the meaning
// of stored values. The first label added becomes the current one.
QComboBox* Combo(QWidget* owner, int id, const std::vector<std::string>& labels) {
    auto* combo = new QComboBox(owner);
    SetControlId(combo, id);
    for (const std::string& l : labels)
        combo->addItem(Q(l));
    return combo;
}


} // namespace column_definition_page_local
using namespace column_definition_page_local;

// Builds the widgets once; their contents come from showEvent. Widgets are children of the page or
// of a group box in it, so Qt deletes them with the page. The format is held by reference and
// edited in place while the page is open, not just when it is finished.
ImportNewFormat2::ImportNewFormat2(import::Format& format, quon::Tvql_internal_odbc& db, session::Session& session,
                                   bool editMode, QWidget* parent)
    : CondiontalShowing(parent), format_(format), db_(db), session_(session), editMode_(editMode) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Define Format"));
    auto* layout = new QVBoxLayout(this);

    grid_ = new QTableWidget(this);
    SetControlId(grid_, kGridId);
    // The header has to be replaced before sectionClicked is connected further down, because that
    // connection is made to the header object installed at the time.
    grid_->setHorizontalHeader(new views::CHeaderCtrlEx(grid_));
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setShowGrid(true);
    // Row height follows the font: a font 15 pixels high gives rows of 21.
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    layout->addWidget(grid_, 1);

    auto* lines = new QHBoxLayout;
    readTitles_ = new QCheckBox(tr("Read column titles"), this);
    SetControlId(readTitles_, kReadTitlesId);
    lines->addWidget(readTitles_);
    lines->addSpacing(20);
    lines->addWidget(new QLabel(tr("First line of data"), this));
    firstLine_ = new QSpinBox(this);
    // The title row may stand below a long description block.
    firstLine_->setRange(1, kMaxFirstLine);
    SetControlId(firstLine_, kFirstLineId);
    lines->addWidget(firstLine_);
    lines->addStretch(1);
    layout->addLayout(lines);
    AddTableOnlyControls(this, layout, kTableOnlyId, kTableNoteId, tableOnly_, tableNote_);

    auto* info = new QGroupBox(tr("Column information"), this);
    auto* infoGrid = new QGridLayout(info);
    title_ = new QLabel(tr("Click on a column."), info);
    SetControlId(title_, kTitleId);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    infoGrid->addWidget(title_, 0, 0, 1, 2);
    infoGrid->addWidget(new QLabel(tr("Type"), info), 1, 0);
    // The index chosen here is stored directly as the column's Type, so the order of these labels
    // must agree with the values of ColumnType. Channel and text kind below follow the same rule.
    type_ = Combo(info, kTypeId, import::ColumnTypeLabels());
    infoGrid->addWidget(type_, 1, 1);
    infoGrid->addWidget(new QLabel(tr("Description"), info), 2, 0);
    description_ = new QLineEdit(info);
    SetControlId(description_, kDescriptionId);
    infoGrid->addWidget(description_, 2, 1);

    quantitation_ = new QGroupBox(tr("Quantitation"), info);
    SetControlId(quantitation_, kQuantitationGroupId);
    auto* q = new QGridLayout(quantitation_);
    q->addWidget(new QLabel(tr("Channel: "), quantitation_), 0, 0);
    channel_ = Combo(quantitation_, kChannelId, import::ChannelLabels());
    q->addWidget(channel_, 0, 1);
    q->addWidget(new QLabel(tr("Background : "), quantitation_), 1, 0);
    background_ = Combo(quantitation_, kBackgroundId, {"Foreground", "Background"});
    q->addWidget(background_, 1, 1);
    q->addWidget(new QLabel(tr("Character : "), quantitation_), 2, 0);
    // The three entries stand for two flags of the column: index 1 sets Error, index 2 sets
    // Presence, and index 0 leaves both off.
    character_ = Combo(quantitation_, kCharacterId, {"Value", "Error", "Quality control"});
    q->addWidget(character_, 2, 1);
    infoGrid->addWidget(quantitation_, 0, 2, 4, 1);

    text_ = new QGroupBox(tr("Text"), info);
    SetControlId(text_, kTextGroupId);
    auto* t = new QHBoxLayout(text_);
    textKind_ = Combo(text_, kTextKindId, import::TextKindLabels());
    t->addWidget(textKind_);
    infoGrid->addWidget(text_, 0, 3, 4, 1);
    infoGrid->setColumnStretch(1, 1);
    layout->addWidget(info);

    auto* buttons = new QHBoxLayout;
    QPushButton* goNext = Button(this, tr("Go Next >"), kGoNextId);
    QPushButton* nextCopy = Button(this, tr("Next && Copy >"), kNextCopyId);
    QPushButton* reset = Button(this, tr("Reset All"), kResetId);
    QPushButton* advanced = Button(this, tr("Advanced settings >>"), kAdvancedId);
    for (QPushButton* b : {goNext, nextCopy, reset, advanced})
        buttons->addWidget(b);
    buttons->addStretch(1);
    QPushButton* back = Button(this, tr("< Back"), kBackId);
    QPushButton* finish = Button(this, editMode ? tr("OK") : tr("Finish"), 1);
    QPushButton* cancel = Button(this, tr("Cancel"), 2);
    // In edit mode there is no page to go back to from here; the button still exists but stays
    // hidden, and the finishing button reads OK.
    back->setVisible(!editMode);
    finish->setDefault(true);
    buttons->addWidget(back);
    buttons->addWidget(finish);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(back, &QPushButton::clicked, this, &CondiontalShowing::EndBack);
    // QDialog::accept is virtual, so the click lands in this page's own accept(), which may refuse
    // to close.
    connect(finish, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(goNext, &QPushButton::clicked, this, [this] { OnGoNext(false); });
    connect(nextCopy, &QPushButton::clicked, this, [this] { OnGoNext(true); });
    connect(reset, &QPushButton::clicked, this, &ImportNewFormat2::OnReset);
    connect(advanced, &QPushButton::clicked, this, &ImportNewFormat2::OnAdvanced);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so
    // ShowColumnControls can fill these boxes without storing anything back.
    for (QComboBox* combo : {type_, channel_, background_, character_, textKind_})
        connect(combo, &QComboBox::activated, this, [this] {
            // Storing must come first: ShowColumnControls reloads the boxes from the column and
            // would otherwise undo the choice just made.
            StoreColumnControls();
            ShowColumnControls();
            RedrawHeaders();
        });
    connect(readTitles_, &QCheckBox::clicked, this, [this] { ApplyLineControls(); });
    connect(tableOnly_, &QCheckBox::clicked, this, &ImportNewFormat2::OnTableOnly);
    // Unlike clicked on the check boxes, valueChanged is also emitted when code sets a new value.
    // ApplyLineControls therefore looks at showing_ to ignore the values that ShowState puts in.
    connect(firstLine_, &QSpinBox::valueChanged, this, [this] { ApplyLineControls(); });
    // Grid column 0 holds the row labels, so grid column 3 is data column 2, and a click on the
    // labels gives -1, which SelectColumn ignores.
    connect(grid_, &QTableWidget::cellClicked, this, [this](int, int column) { SelectColumn(column - 1); });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { SelectColumn(column - 1); });
    resize(820, 560);
}

bool ImportNewFormat2::IsApplicable() {
    // FileType counts for text files alone; a database source qualifies whatever FileType holds.
    return (format_.Source == import::SourceKind::TextFiles && format_.FileType != import::FileKind::Merged) ||
           format_.Source == import::SourceKind::Database;
}

// ------------------------------------------------------------------------------------------ filling

bool ImportNewFormat2::RunScriptOnExample(std::vector<std::string>& names, int& firstLine) {
    // Whatever the script throws as a std::exception ends here as a message and false. Callers use
    // names and firstLine only after true: Fill then falls back to a page without the script, and
    // OnAdvanced leaves its state as it was.
    try {
        firstLine = import::RunHeaderScript(
            names, format_.ExampleFile, format_.HeaderScript, session_, ProgressLink(),
            [](const std::string& name, session::Session& s) { return script::LoadScriptSource(name, s).text; });
        return true;
    } catch (const std::exception& e) {
        ShowBox(this, e.what(), message_box::IconWarning);
        return false;
    }
}

// Rebuilds state_ from the source at each show. The first call decides whether the format came
// with columns; that answer must be kept, because the resize at the end gives a new format columns
// too and a later test would take it for an existing one. Later calls reread the source but keep
// the user's line settings for text files and do not propose column kinds again.
void ImportNewFormat2::Fill() {
    const bool again = filled_;
    if (!filled_) hadColumns_ = !format_.DataColumns.empty();
    const bool keepLines = again;
    // Copied out now because state_ is replaced as a whole below.
    const bool readTitles = state_.readTitles;
    const int firstLine = state_.firstLine;
    if (format_.Source == import::SourceKind::Database) {
        platform::qt::WaitCursor wait;
        import::OdbcTable table = import::ReadOdbcTable(db_, format_.Connection, format_.Table, 99);
        if (!table.ok) {
            // A failed read still leaves a page that can be shown: a default state carrying over
            // just the format's title setting.
            ShowBox(this, table.error, message_box::IconWarning);
            state_ = import::ColumnPageState();
            state_.readTitles = format_.ReadTitles;
        } else {
            state_ = import::DatabaseColumnPage(format_, std::move(table.names), std::move(table.records));
        }
    } else {
        // A format defined before is read with its own separator; a new one takes the table's.
        std::optional<char> separator;
        if (hadColumns_) separator = format_.CSV ? ',' : '\t';
        // The preview is kept in a member so that OnTableOnly and ShowTableNote can work from the
        // same lines without reading the file again.
        preview_ = import::ReadTextPreview(format_.ExampleFile, import::kPreviewLines, separator);
        const import::TextPreview& preview = preview_;
        // With no title line found (0), the separator of the preview is not taken over and CSV
        // keeps its value.
        if (!hadColumns_ && preview.titleLine > 0) format_.CSV = preview.separator == ',';
        // A new format reads the table of files that describe it, in each file where it stands.
        if (!hadColumns_ && !again) format_.SkipDescription = import::DescribesItsTable(preview);
        if (preview.wrongType) ShowBox(this, import::kWrongFileType, message_box::IconWarning);
        std::vector<std::string> names;
        int scriptLine = 0;
        // The script runs only when there is one, and a failing one leads to the plain page in the
        // else branch, so the user can still define the columns by hand.
        if (!format_.HeaderScript.empty() && RunScriptOnExample(names, scriptLine))
            state_ = import::TextColumnPage(format_, preview, hadColumns_, &names, scriptLine);
        else
            state_ = import::TextColumnPage(format_, preview, hadColumns_);
        // When a header script supplied the names, its first line wins over the one kept from the
        // last show.
        if (keepLines && !state_.headerScript) {
            state_.readTitles = readTitles;
            state_.firstLine = firstLine;
        }
    }
    // DataColumns runs parallel to the columns of state_: index c means the same column in both.
    // Definitions beyond the new width are dropped, and added ones start with default values.
    format_.DataColumns.resize(std::max<std::size_t>(state_.Columns(), 0));
    // Proposals are made once, for a format that had no columns, so that choices made by the user
    // survive leaving the page and returning to it.
    if (!hadColumns_ && !again) import::ProposeColumnKinds(format_, state_);
    filled_ = true;
}

// The page is filled anew on each show, as the source may have changed in between. showing_ covers
// both steps so that setting the spin box does not come back through ApplyLineControls as if the
// user had edited it.
void ImportNewFormat2::showEvent(QShowEvent* event) {
    showing_ = true;
    Fill();
    ShowState();
    showing_ = false;
    CondiontalShowing::showEvent(event);
}

// Puts state_ into the widgets and drops the column selection. Callers set showing_ around it.
// Clearing the grid deletes its items, including the row labels, which RedrawRows then creates
// again.
void ImportNewFormat2::ShowState() {
    grid_->clear();
    grid_->setColumnCount(static_cast<int>(state_.Columns()) + 1);
    grid_->setRowCount(static_cast<int>(state_.rows.size()));
    for (std::size_t r = 0; r < state_.rows.size(); ++r)
        for (std::size_t c = 0; c < state_.rows[r].size() && c < state_.Columns(); ++c)
            grid_->setItem(static_cast<int>(r), static_cast<int>(c) + 1, new QTableWidgetItem(Q(state_.rows[r][c])));
    readTitles_->setChecked(state_.readTitles);
    firstLine_->setValue(std::clamp(state_.firstLine, 1, kMaxFirstLine));
    // A header script or a database decides titles and first line itself, so the user cannot
    // change them here.
    const bool lineControls = !state_.headerScript && format_.Source != import::SourceKind::Database;
    readTitles_->setEnabled(lineControls);
    firstLine_->setEnabled(lineControls);
    RedrawRows();
    RedrawHeaders();
    const int visible = std::min(state_.firstLine + 4, grid_->rowCount()) - 1;
    if (visible >= 0) grid_->scrollToItem(grid_->item(visible, 0));
    current_ = -1;
    title_->setText(tr("Click on a column."));
    quantitation_->hide();
    text_->hide();
    ShowTableNote();
}

void ImportNewFormat2::ShowTableNote() {
    const bool text = format_.Source != import::SourceKind::Database && !state_.headerScript;
    const QSignalBlocker block(tableOnly_);
    tableOnly_->setChecked(state_.tableOnly);
    // The box also shows while the setting is on, even if the preview finds no described table, so
    // that it can be switched off again.
    tableOnly_->setVisible(text && (import::DescribesItsTable(preview_) || state_.tableOnly));
    QString note;
    if (text && preview_.titleLine > 1)
        note = state_.tableOnly
                   ? tr("Lines 1 to %1 describe the file and are not imported; the table starts at line %2, "
                        "and its rows are counted from there in every file.")
                         .arg(preview_.titleLine - 1)
                         .arg(preview_.titleLine)
                   : tr("The table seems to start at line %1.").arg(preview_.titleLine);
    if (text && note.isEmpty()) note = Q(import::NoTableNote(preview_));
    tableNote_->setText(note);
    tableNote_->setVisible(!note.isEmpty());
}

void ImportNewFormat2::OnTableOnly(bool checked) {
    // The line settings follow the rows shown: the title row of the table, or of the whole file.
    format_.SkipDescription = checked;
    // Passing false treats the format as new, so the line settings are worked out afresh for the
    // rows now shown instead of being taken from the format.
    state_ = import::TextColumnPage(format_, preview_, false);
    showing_ = true;
    ShowState();
    showing_ = false;
}

// ------------------------------------------------------------------------------------------ drawing

void ImportNewFormat2::RedrawRows() {
    for (int r = 0; r < grid_->rowCount(); ++r) {
        QTableWidgetItem* label = grid_->item(r, 0);
        if (!label) {
            label = new QTableWidgetItem;
            grid_->setItem(r, 0, label);
        }
        label->setText(Q(import::RowLabel(state_, static_cast<std::size_t>(r))));
    }
    RedrawColours();
}

void ImportNewFormat2::RedrawHeaders() {
    // The first label belongs to the row label column; after it, label c + 1 describes data column
    // c. The loop stops at the shorter of the two lists.
    QStringList labels{tr("Contents")};
    for (std::size_t c = 0; c < state_.Columns() && c < format_.DataColumns.size(); ++c) {
        QString text = Q(import::ColumnHeaderText(format_.DataColumns[c], import::ColumnTitle(state_, c),
                                                  format_.TwoColour));
        text.replace("\n\r", "\n");
        labels << text;
    }
    grid_->setHorizontalHeaderLabels(labels);
}

void ImportNewFormat2::RedrawColours() {
    const QColor window = palette().color(QPalette::Base);
    const QColor face = palette().color(QPalette::Button);
    QFont heavy = grid_->font();
    heavy.setWeight(QFont::Black);
    const int titleRow = state_.readTitles ? state_.firstLine - 1 : -1;
    for (int r = 0; r < grid_->rowCount(); ++r)
        for (int c = 0; c < grid_->columnCount(); ++c) {
            QTableWidgetItem* item = grid_->item(r, c);
            // Rows shorter than the widest one have no items at their end; they get empty ones so
            // that the colours cover the full grid.
            if (!item) {
                item = new QTableWidgetItem;
                grid_->setItem(r, c, item);
            }
            QColor colour = window;
            QFont font = grid_->font();
            if (c == 0 || r == 0) {
                colour = face;
            }
            // The title row takes precedence over the selected column. The test for c > 0 is
            // needed below as well: with nothing selected current_ is -1, which would otherwise
            // match the row label column.
            if (r == titleRow && c > 0) {
                colour = Scaled(window, 0.9, 0.9, 0.9);
                font = heavy;
            } else if (c > 0 && c - 1 == current_) {
                colour = Scaled(window, 1.0, 0.9, 0.9);
            }
            item->setBackground(colour);
            item->setFont(font);
        }
}

// ------------------------------------------------------------------------------------------ the current column

void ImportNewFormat2::SelectColumn(int column) {
    if (column < 0 || static_cast<std::size_t>(column) >= format_.DataColumns.size()) return;
    title_->setText(Q(import::ColumnTitle(state_, static_cast<std::size_t>(column))));
    if (column != current_) {
        // The description edit has no signal connected, so its text is saved here, before current_
        // moves and StoreDescription would write it to the new column.
        StoreDescription();
        current_ = column;
    }
    ShowColumnControls();
    RedrawColours();
}

void ImportNewFormat2::ShowColumnControls() {
    if (current_ < 0) return;
    const import::DataColumn& c = format_.DataColumns[static_cast<std::size_t>(current_)];
    description_->setText(Q(c.Description));
    type_->setCurrentIndex(std::clamp(c.Type, 0, 2));
    if (c.Type == import::ColumnType::Quantitation) {
        background_->setCurrentIndex(c.Background ? 1 : 0);
        character_->setCurrentIndex(c.Error ? 1 : (c.Presence ? 2 : 0));
        channel_->setCurrentIndex(std::clamp(c.Channel, 0, 3));
    } else {
        // An empty channel box marks a column without a channel; if the user then makes it a
        // quantitation, StoreColumnControls turns the -1 into channel 0.
        channel_->setCurrentIndex(-1);
        textKind_->setCurrentIndex(std::clamp(c.TextType, 0, 3));
    }
    quantitation_->setVisible(c.Type == import::ColumnType::Quantitation);
    text_->setVisible(c.Type == import::ColumnType::Text);
}

void ImportNewFormat2::StoreDescription() {
    if (current_ < 0 || static_cast<std::size_t>(current_) >= format_.DataColumns.size()) return;
    format_.DataColumns[static_cast<std::size_t>(current_)].Description = description_->text().toStdString();
}

// The reverse of ShowColumnControls. Settings that do not fit the chosen type are reset, so a text
// column keeps no background, error or presence flag and a quantitation has the plain annotation
// kind.
void ImportNewFormat2::StoreColumnControls() {
    if (current_ < 0) return;
    import::DataColumn& c = format_.DataColumns[static_cast<std::size_t>(current_)];
    c.Type = type_->currentIndex();
    if (c.Type == import::ColumnType::Quantitation) {
        c.Background = background_->currentIndex() == 1;
        c.Error = character_->currentIndex() == 1;
        c.Presence = character_->currentIndex() == 2;
        c.Channel = std::max(0, channel_->currentIndex());
        c.TextType = import::TextKind::Annotation;
    } else {
        c.Background = c.Error = c.Presence = false;
        c.TextType = std::max(0, textKind_->currentIndex());
    }
    StoreDescription();
}

void ImportNewFormat2::OnGoNext(bool copy) {
    const int count = static_cast<int>(format_.DataColumns.size());
    if (count == 0) return;
    // Starts at column 0 when none is selected and wraps at the end: with 5 columns, 4 is followed
    // by 0.
    const int next = current_ < 0 ? 0 : (current_ + 1) % count;
    if (copy && current_ >= 0) {
        // Saves what the controls show before it is copied. The description stays with its own
        // column and is not copied.
        StoreColumnControls();
        const import::DataColumn& from = format_.DataColumns[static_cast<std::size_t>(current_)];
        import::DataColumn& to = format_.DataColumns[static_cast<std::size_t>(next)];
        to.Type = from.Type;
        to.Channel = from.Channel;
        to.Background = from.Background;
        to.Error = from.Error;
        to.Presence = from.Presence;
        to.TextType = from.TextType;
        RedrawHeaders();
    }
    SelectColumn(next);
    // SelectColumn has redrawn the colours and so given each cell an item, which makes the one in
    // row 0 available to scroll to.
    if (grid_->rowCount() > 0) grid_->scrollToItem(grid_->item(0, next + 1));
}

void ImportNewFormat2::OnReset() {
    // Only the type is reset; channel, flags and description stay in the column definitions.
    for (import::DataColumn& c : format_.DataColumns)
        c.Type = import::ColumnType::Ignore;
    ShowColumnControls();
    RedrawHeaders();
}

void ImportNewFormat2::OnAdvanced() {
    {
        // The dialog edits format_ directly, so the header script is looked at afterwards however
        // the dialog was closed.
        AdvancedImportFormatDlg dialog(format_, this);
        dialog.exec();
    }
    if (!format_.HeaderScript.empty()) {
        std::vector<std::string> names;
        int line = 0;
        if (RunScriptOnExample(names, line)) {
            state_.headerScript = true;
            state_.scriptNames = names;
            state_.readTitles = false;
            state_.firstLine = line;
            if (names.size() > state_.gridTitles.size()) state_.gridTitles.resize(names.size());
            // Must be cleared before the spin box is set: a changed value runs ApplyLineControls,
            // which reads this box and would put readTitles back to true.
            readTitles_->setChecked(false);
            firstLine_->setValue(std::clamp(line, 1, kMaxFirstLine));
            // Needed even after setValue, which emits nothing when the line number stays the same.
            RedrawRows();
            import::ProposeColumnKinds(format_, state_);
            RedrawHeaders();
        }
    } else {
        state_.headerScript = false;
    }
    const bool lineControls = !state_.headerScript && format_.Source != import::SourceKind::Database;
    readTitles_->setEnabled(lineControls);
    firstLine_->setEnabled(lineControls);
}

// Takes the user's edits from the two line controls into state_. The selected column's title is
// refreshed too, since it may come from the title row that has just moved.
void ImportNewFormat2::ApplyLineControls() {
    if (showing_) return;
    state_.readTitles = readTitles_->isChecked();
    state_.firstLine = firstLine_->value();
    RedrawRows();
    RedrawHeaders();
    if (current_ >= 0) title_->setText(Q(import::ColumnTitle(state_, static_cast<std::size_t>(current_))));
}

void ImportNewFormat2::accept() {
    // Text typed for the selected column may not have been stored yet, and the check and the
    // writing below work on format_.
    StoreDescription();
    const std::string problem = import::ArrayIdColumnProblem(format_);
    if (!problem.empty()) {
        ShowBox(this, problem, message_box::IconWarning);
        // Returning without done() keeps the page open with its settings so the problem can be
        // corrected.
        return;
    }
    state_.readTitles = readTitles_->isChecked();
    state_.firstLine = firstLine_->value();
    import::WriteColumnDefinitions(format_, state_);
    // Closes with kNext as the result instead of the usual accepted code, so the base accept() is
    // not called.
    done(kNext);
}
