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

#include "foundation/message_box.h"
#include "import/format.h"
#include "import/ui/ui_helpers.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"

using namespace import_ui;
using platform::qt::SetControlId;
using platform::qt::ShowBox;

namespace merged_format_page_local {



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
    connect(back, &QPushButton::clicked, this, &CondiontalShowing::EndBack);
    connect(next, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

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
            if (!filled_) return;
            ReadControls();
            ShowLayout();
        });
    for (QCheckBox* check : {geneTitles_, arrayTitles_})
        connect(check, &QCheckBox::clicked, this, [this] {
            ReadControls();
            Redraw();
        });
    resize(820, 560);
}

bool ImportNewFormat2Merg::IsApplicable() {
    return format_.Source == import::SourceKind::TextFiles && format_.FileType == import::FileKind::Merged;
}

void ImportNewFormat2Merg::showEvent(QShowEvent* event) {
    filled_ = false;
    layout_ = import::MergedLayout::Of(format_);
    if (format_.SkipLine == 0 && format_.MergedFieldCounter == 0) {
        ReadValue("XHeader", layout_.arrayRows);
        ReadValue("YHeader", layout_.geneColumns);
        ReadValue("ReadXTitles", layout_.readGeneTitles);
        ReadValue("ReadYTitles", layout_.readArrayTitles);
        ReadValue("ReadYKey", layout_.arrayKey);
        ReadValue("ReadXKey", layout_.geneKey);
        ReadValue("LayerField", layout_.layerField);
    }
    const import::TextPreview preview = import::ReadTextPreview(format_.ExampleFile);
    if (preview.wrongType) ShowBox(this, import::kWrongFileType, message_box::IconWarning);
    grid_->clear();
    grid_->setColumnCount(static_cast<int>(preview.Columns()));
    grid_->setRowCount(static_cast<int>(preview.rows.size()));
    QStringList titles;
    for (const std::string& t : preview.titles)
        titles << Q(t);
    grid_->setHorizontalHeaderLabels(titles);
    for (std::size_t r = 0; r < preview.rows.size(); ++r)
        for (std::size_t c = 0; c < preview.rows[r].size(); ++c)
            grid_->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(Q(preview.rows[r][c])));
    layout_.readGeneTitles = true;
    ShowLayout();
    filled_ = true;
    CondiontalShowing::showEvent(event);
}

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
        const QSignalBlocker b1(arrayRows_), b2(geneColumns_), b3(perArray_), b4(arrayKey_), b5(geneKey_),
            b6(layerField_);
        arrayRows_->setValue(layout_.arrayRows);
        geneColumns_->setValue(layout_.geneColumns);
        perArray_->setValue(std::max(1, layout_.columnsPerArray));
        arrayKey_->setValue(layout_.arrayKey);
        geneKey_->setValue(layout_.geneKey);
        if (!layout_.LayerFieldEnabled()) layout_.layerField = 0;
        layerField_->setValue(layout_.layerField);
        layerField_->setEnabled(layout_.LayerFieldEnabled());
    }
    geneTitles_->setChecked(layout_.readGeneTitles);
    arrayTitles_->setChecked(layout_.readArrayTitles);
    Redraw();
}

void ImportNewFormat2Merg::Redraw() {
    const QColor window = palette().color(QPalette::Base);
    QFont heavy = grid_->font();
    heavy.setWeight(QFont::Black);
    for (int r = 0; r < grid_->rowCount(); ++r)
        for (int c = 0; c < grid_->columnCount(); ++c) {
            QTableWidgetItem* item = grid_->item(r, c);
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

void ImportNewFormat2Merg::accept() {
    const std::string problem = layout_.KeyProblem();
    if (!problem.empty()) {
        ShowBox(this, problem, message_box::IconWarning);
        return;
    }
    layout_.WriteTo(format_);
    WriteValue("XHeader", layout_.arrayRows);
    WriteValue("YHeader", layout_.geneColumns);
    WriteValue("ReadXTitles", layout_.readGeneTitles);
    WriteValue("ReadYTitles", layout_.readArrayTitles);
    WriteValue("ReadYKey", layout_.arrayKey);
    WriteValue("ReadXKey", layout_.geneKey);
    WriteValue("LayerField", layout_.layerField);
    done(kNext);
}
