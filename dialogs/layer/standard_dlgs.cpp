// Normalisation writes NormalizeRow/NormalizeColumn with one nested call for the offset and one for the
// scale; imputation writes Impute* with the statistic its method and direction choose.
#include "dialogs/layer/standard_dlgs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/builtins/layer_functions.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/session.h"
#include "session/subset.h"

using session::KSubsetAccess;
using session::Session;

using platform::qt::FindControl;
using platform::qt::SetControlId;

namespace {

// The button gets its id here because the dialogs read their radios back through FindControl and
// not through stored pointers.
QRadioButton* Radio(QWidget* parent, int id, const QString& text, QLayout* layout) {
    auto* radio = new QRadioButton(text, parent);
    SetControlId(radio, id);
    layout->addWidget(radio);
    return radio;
}

// Row and Column with one index: the forms a normalisation by one entry names.
void PushEntryVector(script::ProgramBuilder& builder, bool column) {
    if (column)
        builder.PushFunctionObject(script::KColFunction(), false);
    else
        builder.PushFunctionObject(script::KRowFunction(), false);
}

} // namespace

// Grows with the square of the row count and rounds down: 2001 rows give 16 and 10000 rows give
// 400. The 64-bit type matters, because the product would overflow 32 bits from 46341 rows on.
// Validate shows the result as megabytes.
std::int64_t KnnMemoryEstimate(std::int64_t rows) {
    return rows * rows / 250000;
}

// ------------------------------------------------------------------------------------------ StandardDlg

StandardDlg::StandardDlg(Session& session, bool rows, QWidget* parent)
    : StatLayerDlg(session, kTemplateId, true, parent), rows_(rows) {
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Offset"), this), 0, 0);
    auto* offset = new QComboBox(this);
    SetControlId(offset, kIdOffsetList);
    // The order of these items is a contract: PushOffset, Validate and the two slots switch on the
    // index, not on the text. Inserting or moving an item means changing all of them, and the same
    // holds for the scale list below.
    offset->addItems({tr("Mean"), tr("Median"), tr("Percentile"), tr("Specific row/col"), tr("Constant"),
                      tr("Set minimum value")});
    grid->addWidget(offset, 0, 1);
    auto* offsetEdit = new QLineEdit(this);
    SetControlId(offsetEdit, kIdOffset);
    grid->addWidget(offsetEdit, 0, 2);
    grid->addWidget(new QLabel(tr("Scale"), this), 1, 0);
    auto* scale = new QComboBox(this);
    SetControlId(scale, kIdScaleList);
    scale->addItems({tr("Standard deviation"), tr("Root Mean Square"), tr("Median Absolute Deviation"),
                     tr("Specific row/col"), tr("Constant"), tr("Set maximum value")});
    grid->addWidget(scale, 1, 1);
    auto* scaleEdit = new QLineEdit(this);
    SetControlId(scaleEdit, kIdScale);
    grid->addWidget(scaleEdit, 1, 2);
    Body()->addLayout(grid);
    // The final choice of an item, as the person makes it (not a programmatic change).
    connect(offset, &QComboBox::activated, this, &StandardDlg::OnOffsetChosen);
    connect(scale, &QComboBox::activated, this, &StandardDlg::OnScaleChosen);
}

void StandardDlg::OnInitDialog() {
    StatLayerDlg::OnInitDialog();
    // The parameters are shown even though their edits start disabled, so a usable number is
    // already there when an item that needs one is chosen.
    FindControl<QLineEdit>(this, kIdOffset)->setText(layer_dlg::FloatText(offsetParameter));
    FindControl<QLineEdit>(this, kIdScale)->setText(layer_dlg::FloatText(scaleParameter));
    FindControl<QLineEdit>(this, kIdOffset)->setEnabled(false);
    FindControl<QLineEdit>(this, kIdScale)->setEnabled(false);
    // Setting the index from code does not emit activated, so OnOffsetChosen and OnScaleChosen do
    // not run here. That is why the edits are disabled by hand above, to match item 0 in both
    // lists.
    FindControl<QComboBox>(this, kIdOffsetList)->setCurrentIndex(0);
    FindControl<QComboBox>(this, kIdScaleList)->setCurrentIndex(0);
    // The column caption is the singular word with an "s", as the program has always written it.
    std::string caption = rows_ ? "Normalize _GENES_" : "Normalize _CHAR_s";
    ::ApplyRowColTerms(caption);
    setWindowTitle(QString::fromStdString(caption));
}

// Mean and Median need no number, so their edit is disabled. Item 5, the minimum, makes sense only
// together with a maximum, so it also moves the scale list to its own item 5 and opens that edit.
void StandardDlg::OnOffsetChosen(int item) {
    FindControl<QLineEdit>(this, kIdOffset)->setEnabled(item != 0 && item != 1);
    if (item == 5) {
        FindControl<QComboBox>(this, kIdScaleList)->setCurrentIndex(5);
        FindControl<QLineEdit>(this, kIdScale)->setEnabled(true);
    }
}

// Mirrors OnOffsetChosen, except that three scale items (0 to 2) work without a number. Neither
// slot undoes the pairing: leaving item 5 in one list keeps the other at 5, and Validate then
// refuses the mismatch.
void StandardDlg::OnScaleChosen(int item) {
    FindControl<QLineEdit>(this, kIdScale)->setEnabled(item > 2 || item < 0);
    if (item == 5) {
        FindControl<QComboBox>(this, kIdOffsetList)->setCurrentIndex(5);
        FindControl<QLineEdit>(this, kIdOffset)->setEnabled(true);
    }
}

bool StandardDlg::ControlsToFields() {
    if (!StatLayerDlg::ControlsToFields()) return false;
    offsetItem = FindControl<QComboBox>(this, kIdOffsetList)->currentIndex();
    scaleItem = FindControl<QComboBox>(this, kIdScaleList)->currentIndex();
    // Both edits are read whatever items are chosen, the disabled ones included. The && stops at
    // the first failure, so the scale is not read when the offset fails.
    return layer_dlg::ReadFloat(this, kIdOffset, offsetParameter) &&
           layer_dlg::ReadFloat(this, kIdScale, scaleParameter);
}

bool StandardDlg::Validate() {
    // The bounds themselves are allowed, so 0 and 100 both pass. The test applies only to the
    // percentile item, as the other items take numbers of any size.
    if (offsetItem == 2 && (offsetParameter > 100.0f || offsetParameter < 0.0f)) {
        layer_dlg::Warn(this, "The percentage in the subtraction-function must be between 0 and 100!");
        return false;
    }
    // True when exactly one list is on its range item. PushOffset and PushScale both write the
    // minimum and the maximum, so one range item without the other would use a number that was
    // meant for something else.
    if ((offsetItem == 5) != (scaleItem == 5)) {
        layer_dlg::Warn(this, "Setting the range requires a minimum and maximum value!");
        return false;
    }
    return true;
}

// Writes one nested call that serves as the offset argument of the normalisation. Each case pushes
// the function first and then its arguments in order, so the sequence of pushes within a case must
// not change. The default case is the mean and also catches an index of -1.
void StandardDlg::PushOffset(script::ProgramBuilder& b) const {
    const char* prefix = rows_ ? "Row" : "Col";
    switch (offsetItem) {
    case 1:
        b.PushFunction(std::string(prefix) + "Median");
        PushSource(b);
        PushSubset(b);
        // The row form has always written an integer 50, the column form a float.
        if (rows_)
            b.PushInt(50);
        else
            b.PushFloat(50.0f);
        return;
    case 2:
        b.PushFunction(std::string(prefix) + "Median");
        PushSource(b);
        PushSubset(b);
        // The chosen percentage takes the place of the fixed 50 above: with 25 entered for rows,
        // the call is RowMedian with source, subset and 25.
        b.PushFloat(offsetParameter);
        return;
    case 3:
        // The flag is passed as it is: normalising rows takes its offset from one column, which
        // holds one value for each row, and normalising columns takes it from one row.
        PushEntryVector(b, rows_);
        PushSource(b);
        // The edit holds a float while the entry number is an integer, so a fraction is cut off:
        // 3.7 selects entry 3.
        b.PushInt(static_cast<int>(offsetParameter));
        return;
    case 4:
        b.PushFunction("Const");
        b.PushFloat(offsetParameter);
        return;
    case 5:
        b.PushFunction("SetMin");
        PushSource(b);
        PushSubset(b);
        // SetMin is given both ends of the range, minimum first, and SetMax in PushScale gets the
        // same pair in the same order.
        b.PushFloat(offsetParameter);
        b.PushFloat(scaleParameter);
        return;
    default:
        b.PushFunction(std::string(prefix) + "Mean");
        PushSource(b);
        PushSubset(b);
        return;
    }
}

// The counterpart of PushOffset for the scale argument, with the same rule of function first and
// arguments after. The default case is the standard deviation, written as RowDev or ColDev.
void StandardDlg::PushScale(script::ProgramBuilder& b) const {
    const char* prefix = rows_ ? "Row" : "Col";
    switch (scaleItem) {
    case 1:
    case 2:
        // Both statistics take the same arguments, so they share a case and differ only in the
        // name: for rows, item 1 gives RowRms and item 2 gives RowMad.
        b.PushFunction(std::string(prefix) + (scaleItem == 1 ? "Rms" : "Mad"));
        PushSource(b);
        PushSubset(b);
        return;
    case 3:
        PushEntryVector(b, rows_);
        PushSource(b);
        b.PushInt(static_cast<int>(scaleParameter));
        return;
    case 4:
        b.PushFunction("Const");
        b.PushFloat(scaleParameter);
        return;
    case 5:
        b.PushFunction("SetMax");
        PushSource(b);
        PushSubset(b);
        b.PushFloat(offsetParameter);
        b.PushFloat(scaleParameter);
        return;
    default:
        b.PushFunction(std::string(prefix) + "Dev");
        PushSource(b);
        PushSubset(b);
        return;
    }
}

// The push order is the argument order: target, source, offset, scale. PushOffset and PushScale
// each add a complete nested call, so each of them counts as one argument of the outer function.
void StandardDlg::MakeNormalizeCall(script::ProgramBuilder& b, const std::string&) {
    layer_dlg::PushIntFunction(b, rows_ ? "NormalizeRow" : "NormalizeColumn");
    PushTarget(b);
    PushSource(b);
    PushOffset(b);
    PushScale(b);
}

void StandardDlg::WriteProgram(script::KProgram& target) {
    script::ProgramBuilder builder(target);
    MakeNormalizeCall(builder, targetLayer ? targetLayer->name : SourceName());
    builder.Finish();
}

std::string StandardDlg::Description() const {
    return "Normalize " + (rows_ ? RowWord(true) : ColumnWord(true)) + " of " + SourceName();
}

// ------------------------------------------------------------------------------------------ imputation

ImputeSubDlg::ImputeSubDlg(QWidget* parent) : QWidget(parent) {
    SetControlId(this, 683);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(tr("Direction"), this);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(this);
    group->addButton(Radio(box, 1060, "_GENE_", layout));
    group->addButton(Radio(box, 1061, "_CHAR_", layout));
    group->addButton(Radio(box, 1062, tr("Both"), layout));
    FindControl<QRadioButton>(this, 1060)->setChecked(true);
    outer->addWidget(box);
}

// Reads the direction as 0 for _GENE_, 1 for _CHAR_ and 2 for both. The lookup starts from this
// widget because the neighbour page uses ids 1060 and 1061 as well, and a search from the dialog
// could find the wrong radio.
void ImputeSubDlg::ControlsToFields() {
    direction = FindControl<QRadioButton>(this, 1061)->isChecked()   ? 1
                : FindControl<QRadioButton>(this, 1062)->isChecked() ? 2
                                                                     : 0;
}

ImputeKnnDlg::ImputeKnnDlg(QWidget* parent) : QWidget(parent) {
    SetControlId(this, 685);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(tr("Settings..."), this);
    auto* layout = new QVBoxLayout(box);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Nr of neighbours"), box));
    auto* count = new QLineEdit(QString::number(neighbours), box);
    SetControlId(count, 1008);
    row->addWidget(count);
    layout->addLayout(row);
    auto* group = new QButtonGroup(this);
    group->addButton(Radio(box, 1060, tr("Euclidean distance"), layout));
    group->addButton(Radio(box, 1061, tr("Pearson correlation"), layout));
    FindControl<QRadioButton>(this, 1060)->setChecked(true);
    outer->addWidget(box);
}

bool ImputeKnnDlg::ControlsToFields() {
    // The metric is stored before the count is read, so it is updated even when the neighbour
    // count is rejected.
    metric = FindControl<QRadioButton>(this, 1061)->isChecked() ? 1 : 0;
    return layer_dlg::ReadInt(this, 1008, neighbours);
}

ImputeMissingDlg::ImputeMissingDlg(Session& session, QWidget* parent)
    : StatLayerDlg(session, kTemplateId, true, parent) {
    setWindowTitle(tr("Impute Missing Values"));
    // The method box comes before the pages, so that the dialog's own ids are found before theirs.
    auto* methodBox = new QGroupBox(tr("Method"), this);
    auto* methods = new QVBoxLayout(methodBox);
    auto* group = new QButtonGroup(this);
    group->addButton(Radio(methodBox, kIdFixed, tr("Fixed value"), methods));
    group->addButton(Radio(methodBox, kIdMean, tr("Mean"), methods));
    group->addButton(Radio(methodBox, kIdMedian, tr("Median"), methods));
    group->addButton(Radio(methodBox, kIdKnn, tr("K Nearest Neighbour"), methods));
    auto* row = new QHBoxLayout;
    row->addWidget(methodBox);
    auto* right = new QVBoxLayout;
    auto* valueRow = new QHBoxLayout;
    valueLabel_ = new QLabel(tr("Value"), this);
    SetControlId(valueLabel_, kIdValueLabel);
    value_ = new QLineEdit(this);
    SetControlId(value_, kIdValue);
    valueRow->addWidget(valueLabel_);
    valueRow->addWidget(value_);
    right->addLayout(valueRow);
    direction_ = new ImputeSubDlg(this);
    knn_ = new ImputeKnnDlg(this);
    right->addWidget(direction_);
    right->addWidget(knn_);
    right->addStretch(1);
    row->addLayout(right, 1);
    Body()->addLayout(row);
    // The loop index doubles as the method number, and it relies on buttons() returning the radios
    // in the order they were added above: fixed value, mean, median, neighbours. Reordering the
    // addButton calls would change what each method number means.
    for (int m = 0; m < 4; ++m) {
        const int id = m == 0 ? kIdFixed : m == 1 ? kIdMean : m == 2 ? kIdMedian : kIdKnn;
        connect(static_cast<QRadioButton*>(group->buttons()[m]), &QRadioButton::clicked, this, [this, m, id] {
            (void)id;
            method = m;
            ShowMethod(m);
        });
    }
}

void ImputeMissingDlg::OnInitDialog() {
    StatLayerDlg::OnInitDialog();
    value_->setText(layer_dlg::FloatText(fixedValue));
    const int id = method == 0 ? kIdFixed : method == 1 ? kIdMean : method == 2 ? kIdMedian : kIdKnn;
    FindControl<QRadioButton>(this, id)->setChecked(true);
    // Checking a radio from code does not emit clicked, so the matching page has to be shown
    // explicitly. Without this call, all the pages would stay visible until the first click.
    ShowMethod(method);
}

// Exactly one group of inputs is visible for each method: the value for 0, the direction for 1 and
// 2, the neighbour settings for 3.
void ImputeMissingDlg::ShowMethod(int m) {
    valueLabel_->setVisible(m == 0);
    value_->setVisible(m == 0);
    direction_->setVisible(m == 1 || m == 2);
    knn_->setVisible(m == 3);
}

bool ImputeMissingDlg::ControlsToFields() {
    if (!StatLayerDlg::ControlsToFields()) return false;
    direction_->ControlsToFields();
    // Numbers are read only for the method that uses them. A faulty entry in a hidden neighbour or
    // value field therefore cannot block OK for another method.
    if (method == 3 && !knn_->ControlsToFields()) return false;
    return method != 0 || layer_dlg::ReadFloat(this, kIdValue, fixedValue);
}

// Asks for confirmation before a large neighbour calculation; the other methods pass at once.
// Without a statistics subset, or with an empty one, there is no row count to judge by and no
// question is asked.
bool ImputeMissingDlg::Validate() {
    if (method != 3) return true;
    auto* subset = statisticsSubset ? static_cast<KSubsetAccess*>(statisticsSubset->Value()) : nullptr;
    if (!subset || subset->IsEmpty()) return true;
    const std::int64_t rows = static_cast<std::int64_t>(subset->GetSubset().Rows().Size());
    // The limit is inclusive: 2000 rows go ahead silently, while 2001 rows bring up the question
    // with an estimate of 16 Mb.
    if (rows <= 2000) return true;
    ArgString question("You are about to perform a calculation that will take a considerable amount of time "
                       "and aproximately %1 Mb "
                       "of memory and might fail . \n  Do you want to proceed anyway?");
    question.Arg(std::to_string(KnnMemoryEstimate(rows)));
    // Any answer other than Yes counts as a refusal.
    return platform::qt::ShowBox(this, question.text, message_box::YesNo | message_box::IconQuestion) ==
           message_box::IdYes;
}

// Uses the direction, metric and count that ControlsToFields stored in the two pages, so that must
// have run first. Every call starts with target and source, and what follows depends on the
// method.
void ImputeMissingDlg::WriteProgram(script::KProgram& target) {
    script::ProgramBuilder b(target);
    const int direction = direction_->direction;
    switch (method) {
    case 0:
        layer_dlg::PushIntFunction(b, "ImputeMeas");
        PushTarget(b);
        PushSource(b);
        b.PushFloat(fixedValue);
        break;
    case 1:
    case 2:
        // A direction of both uses ImputeMeas, the same function as the fixed value, but with a
        // nested Mean or Median over the whole source in place of the number.
        layer_dlg::PushIntFunction(b, direction == 0   ? "ImputeCol"
                                      : direction == 1 ? "ImputeRow"
                                                       : "ImputeMeas");
        PushTarget(b);
        PushSource(b);
        if (direction == 2) {
            b.PushFunction(method == 1 ? "Mean" : "Median");
        } else if (method == 1) {
            if (direction == 0)
                b.PushFunctionObject(script::KAvgColFunction2(), false);
            else
                b.PushFunctionObject(script::KAvgRowFunction2(), false);
        } else {
            b.PushFunction(direction == 0 ? "RowMedian" : "ColMedian");
        }
        // These two pushes and the percentage after them belong to the nested statistic, not to
        // the outer call, which already has its own source.
        PushSource(b);
        PushSubset(b);
        // RowMedian and ColMedian take a percentage, where 50 means the median. The plain Median
        // used for both directions is written without one, and so are the averages.
        if (method == 2 && direction != 2) b.PushFloat(50.0f);
        break;
    default:
        layer_dlg::PushIntFunction(b, knn_->metric == 0 ? "ImputeKnnEuclid" : "ImputeKnnPearson");
        PushTarget(b);
        PushSource(b);
        b.PushInt(knn_->neighbours);
        break;
    }
    b.Finish();
}

std::string ImputeMissingDlg::Description() const {
    return "Impute missing values of " + SourceName();
}
