// TransformTo*Rank, Lowess and the discard dialog.
#include "dialogs/layer/rank_lowess_dlgs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/combo_fillers.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/builtins/lowess_functions.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/session.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::Session;

using platform::qt::FindControl;
using platform::qt::SetControlId;

// ------------------------------------------------------------------------------------------ RankDlg

RankDlg::RankDlg(Session& session, QWidget* parent) : StatLayerDlg(session, kTemplateId, false, parent) {
    setWindowTitle(tr("Transform to Rank"));
    auto* box = new QGroupBox(tr("Rank within"), this);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(this);
    // The first element spells out its pair type so that the two braced ones can follow it.
    // "_GENE_" and "_CHAR_" are placeholders, replaced by the person's words when
    // StatLayerDlg::OnInitDialog walks the window.
    for (auto [id, text] : {std::pair{int(kIdRows), QString("_GENE_")},
                            {int(kIdColumns), QString("_CHAR_")},
                            {int(kIdBoth), tr("Both")}}) {
        auto* radio = new QRadioButton(text, box);
        SetControlId(radio, id);
        group->addButton(radio);
        layout->addWidget(radio);
    }
    Body()->addWidget(box);
}

void RankDlg::OnInitDialog() {
    // 0 selects rows and 1 columns; any other direction selects "Both", matching the fallback in
    // WriteProgram.
    FindControl<QRadioButton>(this, direction == 0   ? kIdRows
                                    : direction == 1 ? kIdColumns
                                                     : kIdBoth)
        ->setChecked(true);
    StatLayerDlg::OnInitDialog();
}

bool RankDlg::ControlsToFields() {
    // Rows is the fallback: direction becomes 0 when neither of the other two buttons is checked.
    direction = FindControl<QRadioButton>(this, kIdColumns)->isChecked() ? 1
                : FindControl<QRadioButton>(this, kIdBoth)->isChecked()  ? 2
                                                                         : 0;
    return StatLayerDlg::ControlsToFields();
}

// Writes one call with the target first and the source second. With direction 1, "Current" and a
// source named A, it is TransformToColRank with A for both arguments, so the ranks go back into
// the layer they were read from.
void RankDlg::WriteProgram(script::KProgram& target) {
    script::ProgramBuilder b(target);
    b.PushFunction(direction == 0   ? "TransformToRowRank"
                   : direction == 1 ? "TransformToColRank"
                                    : "TransformToRank");
    PushTarget(b);
    PushSource(b);
    b.Finish();
}

std::string RankDlg::Description() const {
    // Commit stores this as the comment of a new layer. It names the source but not the direction.
    return "Transform  " + SourceName() + " to ranking";
}

// ------------------------------------------------------------------------------------------ LowessDlg

LowessDlg::LowessDlg(Session& session, QWidget* parent) : StatLayerDlg(session, kTemplateId, true, parent) {
    setWindowTitle(tr("Lowess Normalization"));
    // The doubled ampersand shows as a single one; a lone & would be taken as a shortcut marker.
    auto* ratio = new QGroupBox(tr("Ratio && Intensity"), this);
    auto* ratioLayout = new QVBoxLayout(ratio);
    auto* explain = new QLabel(
        tr("The source layer is used as ratio. \nProvide a layer to be used as intensity."), ratio);
    explain->setWordWrap(true);
    ratioLayout->addWidget(explain);
    auto* intensity = new QComboBox(ratio);
    SetControlId(intensity, kIdIntensity);
    ratioLayout->addWidget(intensity);
    Body()->addWidget(ratio);

    auto* grid = new QGridLayout;
    auto* tip = new QCheckBox(tr("Specify within print tip normalization by text field"), this);
    SetControlId(tip, kIdPrintTip);
    grid->addWidget(tip, 0, 0, 1, 2);
    auto* field = new QComboBox(this);
    SetControlId(field, kIdField);
    grid->addWidget(field, 1, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Smoothing parameter f"), this), 2, 0);
    auto* f = new QLineEdit(this);
    SetControlId(f, kIdSmoothing);
    grid->addWidget(f, 2, 1);
    grid->addWidget(new QLabel(tr("Start fitting at minimum value:"), this), 3, 0);
    auto* start = new QLineEdit(this);
    SetControlId(start, kIdStart);
    grid->addWidget(start, 3, 1);
    grid->addWidget(new QLabel(tr("Degree"), this), 4, 0);
    auto* degreeList = new QComboBox(this);
    SetControlId(degreeList, kIdDegree);
    // The entries are in numeric order from 0, so the list index is itself the degree.
    // OnInitDialog and ControlsToFields rely on that and convert nothing.
    degreeList->addItems({"0", "1", "2"});
    grid->addWidget(degreeList, 4, 1);
    Body()->addLayout(grid);
    // Keeps the field list usable only while the box is checked. toggled fires on changes alone,
    // so OnInitDialog sets the first state itself.
    connect(tip, &QCheckBox::toggled, field, &QComboBox::setEnabled);
}

void LowessDlg::OnInitDialog() {
    StatLayerDlg::OnInitDialog();
    // The intensity list starts on the source layer; it is a separate choice and does not follow
    // later changes of the source.
    FillLayerCombo(this, kIdIntensity, session_, sourceLayer ? sourceLayer->name.c_str() : nullptr);
    auto* field = FindControl<QComboBox>(this, kIdField);
    field->clear();
    const KTableInfo& table = *session_.GetTableInfo(true);
    // Fields are added in table order, so the index in the list is also the index in the table,
    // which Validate and WriteProgram use.
    for (int i = 0; i < table.GetFieldCount(); ++i)
        field->addItem(QString::fromStdString(table.GetField(i).title));
    // No field is preselected. The index -1 makes Validate ask for one if print tip normalization
    // is switched on.
    field->setCurrentIndex(-1);
    FindControl<QComboBox>(this, kIdDegree)->setCurrentIndex(degree);
    auto* tip = FindControl<QCheckBox>(this, kIdPrintTip);
    tip->setChecked(printTip != 0);
    // Set directly because setChecked signals nothing when the state stays the same, as when
    // printTip is 0 and the box is already unchecked.
    field->setEnabled(tip->isChecked());
    FindControl<QLineEdit>(this, kIdSmoothing)->setText(layer_dlg::FloatText(smoothing));
    FindControl<QLineEdit>(this, kIdStart)->setText(layer_dlg::FloatText(startValue));
}

bool LowessDlg::ControlsToFields() {
    if (!StatLayerDlg::ControlsToFields()) return false;
    printTip = FindControl<QCheckBox>(this, kIdPrintTip)->isChecked() ? 1 : 0;
    degree = FindControl<QComboBox>(this, kIdDegree)->currentIndex();
    fieldIndex = FindControl<QComboBox>(this, kIdField)->currentIndex();
    const script::VariableRecord* intensity = GetComboSelectionData(this, kIdIntensity);
    // No selection becomes an empty name, which Validate refuses.
    intensityLayer = intensity ? intensity->name : std::string();
    // The second edit is read only if the first is accepted, so the person sees one warning at a
    // time. A smoothing value already read stays in its field even if the start value is refused.
    return layer_dlg::ReadFloat(this, kIdSmoothing, smoothing) &&
           layer_dlg::ReadFloat(this, kIdStart, startValue);
}

// Runs before Commit, so a missing layer or field is reported before a new layer is declared.
bool LowessDlg::Validate() {
    if (intensityLayer.empty()) {
        layer_dlg::Warn(this, "Please select a layer.");
        return false;
    }
    // The field matters only with print tip normalization; a missing selection is accepted
    // otherwise. With 5 fields, indices 0 to 4 pass and -1 and 5 are refused, which keeps GetField
    // in WriteProgram within the table.
    if (printTip && (fieldIndex < 0 || fieldIndex >= session_.GetTableInfo(true)->GetFieldCount())) {
        layer_dlg::Warn(this, "Select a field.");
        return false;
    }
    return true;
}

// The arguments go in a fixed order: target, source as the ratio, intensity, subset, smoothing,
// start value, field, degree. Each push fills the next place, so moving one changes the meaning of
// the call.
void LowessDlg::WriteProgram(script::KProgram& target) {
    script::ProgramBuilder b(target);
    b.PushFunctionObject(script::KLowessLyrLyr(nullptr), false);
    PushTarget(b);
    PushSource(b);
    b.PushVariable(intensityLayer);
    PushSubset(b);
    b.PushFloat(smoothing);
    b.PushFloat(startValue);
    if (printTip) {
        // The field is found by its title when the program runs, so that a reordered table still works.
        b.PushFunction("RowGetFieldNr");
        b.PushString(session_.GetTableInfo(true)->GetField(fieldIndex).title);
    } else {
        // The field argument has to be filled even without print tip normalization, or the degree
        // would move into its place.
        b.PushInt(0);
    }
    // An empty selection gives -1 and is written as degree 1; 0, 1 and 2 go through unchanged.
    b.PushInt(degree < 0 ? 1 : degree);
    b.Finish();
}

std::string LowessDlg::Description() const {
    return "Lowess normalization of " + SourceName();
}

// ------------------------------------------------------------------------------------------ DiscardDlg

DiscardDlg::DiscardDlg(const std::string& preselect, Session& session, QWidget* parent)
    : QDialog(parent), layer(preselect), session_(session) {
    SetControlId(this, kTemplateId);
    setWindowTitle(tr("Discard Layer"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        tr("Discarding a layer means that you erase the numeric data of a layer, but not remove the "
           "layer from your active history, reducing memory consumption."),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(new QLabel(tr("Layer"), this));
    auto* list = new QComboBox(this);
    SetControlId(list, kIdLayer);
    layout->addWidget(list);
    layout->addWidget(layer_dlg::OkCancelButtons(this));
    // A fixed starting width makes the long explanation wrap; the height comes from the layout's
    // hint.
    resize(320, sizeHint().height());
}

void DiscardDlg::showEvent(QShowEvent* event) {
    // Fills the list on the first showing only, so showing the dialog again keeps the person's
    // selection. An empty preselect is passed as null, meaning no name to look for.
    if (!initialised_) {
        initialised_ = true;
        FillLayerCombo(this, kIdLayer, session_, layer.empty() ? nullptr : layer.c_str());
    }
    QDialog::showEvent(event);
}

// Only records the chosen name and closes; the layer's data is not touched here, so the discarding
// is left to whoever opened the dialog.
void DiscardDlg::accept() {
    const script::VariableRecord* chosen = GetComboSelectionData(this, kIdLayer);
    if (!chosen) {
        platform::qt::ShowBox(this, "Please select a layer.", message_box::Ok);
        return;
    }
    // Written only once there is a choice. After Cancel, layer still holds the preselected name,
    // so the opener has to look at the dialog's result and not at the name alone.
    layer = chosen->name;
    QDialog::accept();
}
