// The merged file format page.
#include "import/ui/merged_format_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "foundation/message_box.h"
#include "import/format.h"
#include "import/ui/ui_helpers.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"

using namespace import_ui;
using platform::qt::SetControlId;
using platform::qt::ShowBox;

namespace merged_format_page_local {



// Makes a spin box that holds its value within low and high. A spin box starts at 0, so one with a
// low of 1 starts at 1.
QSpinBox* Spin(QWidget* owner, int id, int low, int high) {
    auto* spin = new QSpinBox(owner);
    SetControlId(spin, id);
    spin->setRange(low, high);
    return spin;
}

} // namespace merged_format_page_local
using namespace merged_format_page_local;

ImportNewFormat2Merg::ImportNewFormat2Merg(import::Format& format, QWidget* parent)
    : CondiontalShowing(parent), format_(format) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Merged File Format"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    // A minimum of 0 lets these counts and key fields stand for none, while an array always takes
    // at least one column.
    arrayRows_ = Spin(this, kArrayRowsId, 0, 100);
    geneColumns_ = Spin(this, kGeneColumnsId, 0, 100);
    geneTitles_ = new QCheckBox(tr("Read Gene Titles"), this);
    SetControlId(geneTitles_, kGeneTitlesId);
    arrayTitles_ = new QCheckBox(tr("Read Array Titles"), this);
    SetControlId(arrayTitles_, kArrayTitlesId);
    perArray_ = Spin(this, kPerArrayId, 1, 100);
    arrayKey_ = Spin(this, kArrayKeyId, 0, 100);
    geneKey_ = Spin(this, kGeneKeyId, 0, 100);
    layerField_ = Spin(this, kLayerFieldId, 0, 100);
    fields->addWidget(new QLabel(tr("Number of array textfields to read "), this), 0, 0);
    fields->addWidget(arrayRows_, 0, 1);
    fields->addWidget(arrayTitles_, 0, 2);
    fields->addWidget(new QLabel(tr("Number of gene textfields to read"), this), 1, 0);
    fields->addWidget(geneColumns_, 1, 1);
    fields->addWidget(geneTitles_, 1, 2);
    fields->addWidget(new QLabel(tr("Number of columns belonging to one array"), this), 2, 0);
    fields->addWidget(perArray_, 2, 1);
    fields->addWidget(new QLabel(tr("Array key field (unique!)"), this), 0, 3);
    fields->addWidget(arrayKey_, 0, 4);
    fields->addWidget(new QLabel(tr("Gene key field (unique!)"), this), 1, 3);
    fields->addWidget(geneKey_, 1, 4);
    fields->addWidget(new QLabel(tr("Field containing quantitation names"), this), 2, 3);
    fields->addWidget(layerField_, 2, 4);
    fields->setColumnStretch(2, 1);
    layout->addLayout(fields);
    auto* hint = new QLabel(tr("Click the first cell that holds a value: the rows above it are array textfields, "
                               "the columns left of it gene textfields."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    AddTableOnlyControls(this, layout, kTableOnlyId, kTableNoteId, tableOnly_, tableNote_);
    grid_ = new QTableWidget(this);
    SetControlId(grid_, kGridId);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setShowGrid(true);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    layout->addWidget(grid_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* back = Button(this, tr("< Back"), kBackId);
    QPushButton* next = Button(this, tr("Next >"), 1);
    QPushButton* cancel = Button(this, tr("Cancel"), 2);
    next->setDefault(true);
    buttons->addWidget(back);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Next goes to accept, which is virtual, so the checks of this class run before the page ends.
    // Back and Cancel skip them and write nothing from layout_ to the format.
    connect(back, &QPushButton::clicked, this, &CondiontalShowing::EndBack);
    connect(next, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // layout_ is the state of the page and the controls only show it. A click changes the layout
    // first, and ShowLayout then brings the boxes and the grid's colours in line.
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        layout_.ClickCell(row, column);
        ShowLayout();
    });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        layout_.ClickHeader(column);
        ShowLayout();
    });
    for (QSpinBox* spin : {arrayRows_, geneColumns_, perArray_, arrayKey_, geneKey_, layerField_})
        connect(spin, &QSpinBox::valueChanged, this, [this] {
            // False while showEvent prepares the page. A change of a box then must not write
            // half-set controls back into the layout.
            if (!filled_) return;
            ReadControls();
            ShowLayout();
        });
    // Writes the choice straight to the format, because FillGrid reads it there to pick the rows.
    // The new cells have no colours or font yet, so Redraw must follow.
    connect(tableOnly_, &QCheckBox::clicked, this, [this](bool checked) {
        format_.SkipDescription = checked;
        FillGrid();
        Redraw();
    });
    for (QCheckBox* check : {geneTitles_, arrayTitles_})
        connect(check, &QCheckBox::clicked, this, [this] {
            // The two boxes already show the clicked state and no other control follows from them,
            // so recolouring the grid is enough.
            ReadControls();
            Redraw();
        });
    resize(820, 560);
}

bool ImportNewFormat2Merg::IsApplicable() {
    return format_.Source == import::SourceKind::TextFiles && format_.FileType == import::FileKind::Merged;
}

// Prepares the page each time it is shown: layout from the format, preview from the example file,
// grid from the preview, then the final layout. The steps depend on each other in this order, and
// filled_ opens the spin boxes' handlers only at the end.
void ImportNewFormat2Merg::showEvent(QShowEvent* event) {
    filled_ = false;
    layout_ = import::MergedLayout::Of(format_);
    // Both values at 0 are taken as the sign that this format has not been defined yet. Only then
    // may the file or the stored settings replace its layout.
    const bool fresh = format_.SkipLine == 0 && format_.MergedFieldCounter == 0;
    // A new format takes the separator of the file's table; one defined before keeps its own.
    std::optional<char> separator;
    if (!fresh) separator = format_.CSV ? ',' : '\t';
    preview_ = import::ReadTextPreview(format_.ExampleFile, import::kPreviewLines, separator);
    if (preview_.wrongType) ShowBox(this, import::kWrongFileType, message_box::IconWarning);
    // Must come before FillGrid, which picks its rows by SkipDescription; the proposal further
    // down works on those rows. Without a title line the format keeps its separator and its flag.
    if (fresh && preview_.titleLine > 0) {
        format_.CSV = preview_.separator == ',';
        format_.SkipDescription = import::DescribesItsTable(preview_);
    }
    FillGrid();
    // Read as text only to learn whether the page has stored anything; an empty result means it
    // has not.
    std::string stored;
    ReadString("XHeader", stored);
    // A new format takes the titles and keys that its file shows; what the page confirmed for another file
    // comes in only where this one shows no table.
    if (fresh && !import::ShowsATable(rows_) && !stored.empty()) {
        // The key names must match those written in accept. The number of columns per array is not
        // among them and stays as the format gave it.
        ReadValue("XHeader", layout_.arrayRows);
        ReadValue("YHeader", layout_.geneColumns);
        ReadValue("ReadXTitles", layout_.readGeneTitles);
        ReadValue("ReadYTitles", layout_.readArrayTitles);
        ReadValue("ReadYKey", layout_.arrayKey);
        ReadValue("ReadXKey", layout_.geneKey);
        ReadValue("LayerField", layout_.layerField);
        layout_.readGeneTitles = true;
    } else if (fresh) {
        // Works on rows_ and not on the whole preview, so the proposal fits the lines shown in the
        // grid.
        layout_ = import::ProposeMergedLayout(rows_);
    } else {
        // A format defined before keeps the layout taken from it, except that gene titles are
        // switched on.
        layout_.readGeneTitles = true;
    }
    ShowLayout();
    filled_ = true;
    CondiontalShowing::showEvent(event);
}

// Rebuilds rows_, gridLines_ and the grid from the preview. The two vectors run in parallel:
// rows_[i] is the content of grid row i and gridLines_[i] its line number in the file, counted
// from 1. If the table rows are 3, 4 and 5, the grid's rows 0 to 2 are labelled 4, 5 and 6.
void ImportNewFormat2Merg::FillGrid() {
    rows_.clear();
    gridLines_.clear();
    std::vector<std::size_t> lines;
    if (format_.SkipDescription) {
        lines = preview_.TableRows();
    } else {
        for (std::size_t r = 0; r < preview_.rows.size(); ++r)
            lines.push_back(r);
    }
    // Lines can differ in length; the grid is as wide as the longest one.
    std::size_t columns = 0;
    for (std::size_t r : lines) {
        rows_.push_back(preview_.rows[r]);
        gridLines_.push_back(static_cast<int>(r) + 1);
        columns = std::max(columns, preview_.rows[r].size());
    }
    grid_->clear();
    grid_->setColumnCount(static_cast<int>(columns));
    grid_->setRowCount(static_cast<int>(rows_.size()));
    QStringList titles;
    // Takes the heading from the first row shown. A cell that is empty or beyond the end of that
    // row gets its number instead, so the third column becomes "Column 3".
    for (std::size_t c = 0; c < columns; ++c)
        titles << (rows_.empty() || c >= rows_.front().size() || rows_.front()[c].empty()
                       ? tr("Column %1").arg(c + 1)
                       : Q(rows_.front()[c]));
    grid_->setHorizontalHeaderLabels(titles);
    QStringList numbers;
    for (int line : gridLines_)
        numbers << QString::number(line);
    grid_->setVerticalHeaderLabels(numbers);
    // Short rows leave cells without an item; Redraw creates those when it colours them.
    for (std::size_t r = 0; r < rows_.size(); ++r)
        for (std::size_t c = 0; c < rows_[r].size(); ++c)
            grid_->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(Q(rows_[r][c])));

    const QSignalBlocker block(tableOnly_);
    tableOnly_->setChecked(format_.SkipDescription);
    const bool describedFile = import::DescribesItsTable(preview_);
    // Also visible while the flag is set on a file without a description, since the person could
    // not switch it off otherwise.
    tableOnly_->setVisible(describedFile || format_.SkipDescription);
    QString note;
    if (preview_.tableLine > 1)
        note = format_.SkipDescription
                   ? tr("Lines 1 to %1 describe the file and are not imported; the table starts at line %2.")
                         .arg(preview_.tableLine - 1)
                         .arg(preview_.tableLine)
                   : tr("The table seems to start at line %1; the lines above it are read as rows.")
                         .arg(preview_.tableLine);
    // misfits counts from 0, hence the + 1. Only the first one is named, and only while the table
    // alone is read; otherwise every line of the preview is shown as a row.
    if (!preview_.misfits.empty() && format_.SkipDescription)
        note += (note.isEmpty() ? "" : " ") +
                tr("Line %1 does not fit the table and is not imported.").arg(preview_.misfits.front() + 1);
    // Explains a missing table only when there is nothing else to say.
    if (note.isEmpty()) note = Q(import::NoTableNote(preview_));
    tableNote_->setText(note);
    tableNote_->setVisible(!note.isEmpty());
}

// Takes all controls into layout_ at once. The layer field comes last because LayerFieldEnabled is
// asked about the layout with the new values already in it; while it is disabled the field is held
// at 0.
void ImportNewFormat2Merg::ReadControls() {
    layout_.arrayRows = arrayRows_->value();
    layout_.geneColumns = geneColumns_->value();
    layout_.readGeneTitles = geneTitles_->isChecked();
    layout_.readArrayTitles = arrayTitles_->isChecked();
    layout_.columnsPerArray = perArray_->value();
    layout_.arrayKey = arrayKey_->value();
    layout_.geneKey = geneKey_->value();
    layout_.layerField = layout_.LayerFieldEnabled() ? layerField_->value() : 0;
}

void ImportNewFormat2Merg::ShowLayout() {
    {
        // Without the blocks, setting the first box would run ReadControls, which reads the other
        // boxes while they still show old values. After a click that gives 2 rows and 3 columns,
        // setting the rows would overwrite the 3 with the old column count.
        const QSignalBlocker b1(arrayRows_), b2(geneColumns_), b3(perArray_), b4(arrayKey_), b5(geneKey_),
            b6(layerField_);
        arrayRows_->setValue(layout_.arrayRows);
        geneColumns_->setValue(layout_.geneColumns);
        // The box starts at 1, so a lower value in the layout is shown as 1.
        perArray_->setValue(std::max(1, layout_.columnsPerArray));
        arrayKey_->setValue(layout_.arrayKey);
        geneKey_->setValue(layout_.geneKey);
        // Cleared in the layout as well as in the box, so that accept does not store a field that
        // no longer applies.
        if (!layout_.LayerFieldEnabled()) layout_.layerField = 0;
        layerField_->setValue(layout_.layerField);
        layerField_->setEnabled(layout_.LayerFieldEnabled());
    }
    // These need no block: their handlers listen to clicked, which setChecked does not emit.
    geneTitles_->setChecked(layout_.readGeneTitles);
    arrayTitles_->setChecked(layout_.readArrayTitles);
    Redraw();
}

// Colours every cell by its part in the layout. The factors scale the palette's base colour, so
// the marking follows the desktop's colours: a factor of 0.9 on a channel of 255 gives 229, cut to
// a whole number.
void ImportNewFormat2Merg::Redraw() {
    const QColor window = palette().color(QPalette::Base);
    QFont heavy = grid_->font();
    heavy.setWeight(QFont::Black);
    for (int r = 0; r < grid_->rowCount(); ++r)
        for (int c = 0; c < grid_->columnCount(); ++c) {
            QTableWidgetItem* item = grid_->item(r, c);
            // Cells past the end of a short row have no item and could not carry a colour without
            // one.
            if (!item) {
                item = new QTableWidgetItem;
                grid_->setItem(r, c, item);
            }
            const import::MergedCellLook look = import::MergedCellLookAt(layout_, r, c);
            item->setBackground(QColor(static_cast<int>(window.red() * look.red),
                                       static_cast<int>(window.green() * look.green),
                                       static_cast<int>(window.blue() * look.blue)));
            item->setFont(look.heavy ? heavy : grid_->font());
        }
}

// Ends the page with Next if the keys are in order and the person agrees to any text among the
// values. The format and the settings are written only after both checks, so a refusal leaves them
// as they were.
void ImportNewFormat2Merg::accept() {
    const std::string problem = layout_.KeyProblem();
    if (!problem.empty()) {
        ShowBox(this, problem, message_box::IconWarning);
        return;
    }
    // Titles or ids taken for values would become missing values without a word: say so first.
    const import::TextInValues text = import::FindTextInValues(layout_, rows_);
    // Only the lines in the grid are examined, so the count speaks of the lines shown. The row
    // found is an index into rows_, which gridLines_ turns into the line number seen beside the
    // grid; the column counts from 0 and gets + 1.
    if (text.count > 0) {
        const QString cells = text.count == 1 ? tr("1 cell") : tr("%1 cells").arg(text.count);
        const QString question =
            tr("%1 of the lines shown hold text where this layout expects values, for instance \"%2\" in "
               "line %3, "
               "column %4: titles or names would be taken for values.\n\nDo you want to keep this layout?")
                .arg(cells)
                .arg(Q(text.text))
                .arg(gridLines_[text.row])
                .arg(text.column + 1);
        // Any answer other than Yes, closing the box included, keeps the page open.
        if (ShowBox(this, question.toStdString(), message_box::YesNo | message_box::IconQuestion) !=
            message_box::IdYes)
            return;
    }
    layout_.WriteTo(format_);
    // Kept for the next new format whose file shows no table; showEvent reads them back under the
    // same names.
    WriteValue("XHeader", layout_.arrayRows);
    WriteValue("YHeader", layout_.geneColumns);
    WriteValue("ReadXTitles", layout_.readGeneTitles);
    WriteValue("ReadYTitles", layout_.readArrayTitles);
    WriteValue("ReadYKey", layout_.arrayKey);
    WriteValue("ReadXKey", layout_.geneKey);
    WriteValue("LayerField", layout_.layerField);
    // Ends with kNext and not through QDialog::accept, so the caller can tell Next from the other
    // ways out.
    done(kNext);
}
