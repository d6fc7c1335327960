// The size is read once on OK; a value outside 1 ... 50 keeps the dialog open with the reason, as a map
// without cells cannot be trained.
#include "analysis/multivariate/ui/som_calc_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "analysis/multivariate/self_org_map.h"
#include "dialogs/combo_fillers.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/type.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/session.h"

using platform::qt::SetControlId;

namespace {

// Asks for direction, layer, subset and size, and turns the answers into one script call that
// calculates a self-organizing map. The constructor gives the controls their ids before it fills
// the two boxes, because the fillers are told the box by dialog and id. accept checks the size and
// copies the controls into members, partly those of DataAnaMaker. MakeProgram reads these members
// and not the controls, so it belongs after an accepted dialog.
QString SomCalcTerms(const char* text) {
    std::string s = text;
    ApplyRowColTerms(s);
    return QString::fromStdString(s);
}

} // namespace

SomCalcDlg::SomCalcDlg(bool rows, session::Session& session, const std::string& subset, const std::string& layer,
                       QWidget* parent)
    : QDialog(parent), DataAnaMaker(SelfOrgMap::kTypeId, rows), session_(session) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Self-Organizing Map");
    auto* layout = new QVBoxLayout(this);

    auto* basedOn = new QGroupBox("Based on", this);
    auto* basedLayout = new QHBoxLayout(basedOn);
    // The text is a placeholder that ApplyRowColTerms replaces with the word in use for rows; the
    // column button gets its word the same way.
    rowsButton_ = new QRadioButton(SomCalcTerms("_GENES_"), basedOn);
    columnsButton_ = new QRadioButton(SomCalcTerms("_CHARS_"), basedOn);
    SetControlId(rowsButton_, kRowsId);
    SetControlId(columnsButton_, kColumnsId);
    basedLayout->addWidget(rowsButton_);
    basedLayout->addWidget(columnsButton_);
    auto* directions = new QButtonGroup(this);
    directions->addButton(rowsButton_);
    directions->addButton(columnsButton_);
    layout->addWidget(basedOn);

    auto* choices = new QHBoxLayout;
    auto* layerBox = new QGroupBox("Layer", this);
    auto* layerLayout = new QVBoxLayout(layerBox);
    layers_ = new QComboBox(layerBox);
    SetControlId(layers_, kLayerId);
    layerLayout->addWidget(layers_);
    auto* subsetBox = new QGroupBox("Subset", this);
    auto* subsetLayout = new QVBoxLayout(subsetBox);
    subsets_ = new QComboBox(subsetBox);
    SetControlId(subsets_, kSubsetId);
    subsetLayout->addWidget(subsets_);
    choices->addWidget(layerBox);
    choices->addWidget(subsetBox);
    layout->addLayout(choices);

    auto* size = new QGridLayout;
    x_ = new QLineEdit(QString::number(xDimension), this);
    y_ = new QLineEdit(QString::number(yDimension), this);
    SetControlId(x_, kXId);
    SetControlId(y_, kYId);
    for (QLineEdit* e : {x_, y_}) {
        // The validator only keeps out text that is no number of up to three digits. It lets 0 or
        // 60 through, so that accept can explain the narrower range.
        e->setValidator(new QIntValidator(0, 999, e));
        e->setMaximumWidth(90);
    }
    size->addWidget(new QLabel("X Dimension", this), 0, 0);
    size->addWidget(x_, 0, 1);
    size->addWidget(new QLabel("Y Dimension", this), 0, 2);
    size->addWidget(y_, 0, 3);
    size->setColumnStretch(1, 1);
    size->setColumnStretch(3, 1);
    layout->addLayout(size);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &SomCalcDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SomCalcDlg::reject);
    layout->addWidget(buttons);

    FillLayerCombo(this, kLayerId, session_, layer.c_str());
    FillSubsetCombo(this, kSubsetId, session_, subset.c_str());
    (rows ? rowsButton_ : columnsButton_)->setChecked(true);
}

// Both sizes are checked before the first member is written, so an OK that is turned down leaves
// the earlier choices as they were.
void SomCalcDlg::accept() {
    bool xOk = false, yOk = false;
    const int x = x_->text().toInt(&xOk), y = y_->text().toInt(&yOk);
    // X is looked at before Y and the loop stops at the first bad field: with 0 and 60 the user
    // hears about X first, and about Y on the next OK.
    for (auto [ok, value, edit] : {std::tuple{xOk, x, x_}, std::tuple{yOk, y, y_}}) {
        // Empty text makes toInt report failure, so it is refused like a number out of range.
        if (ok && value >= kMinDimension && value <= kMaxDimension) continue;
        platform::qt::ShowBox(this, "Please enter an integer between 1 and 50.",
                              message_box::Ok | message_box::IconWarning);
        edit->setFocus();
        // The bad value is left selected, so that typing replaces it.
        edit->selectAll();
        return;
    }
    rows = rowsButton_->isChecked();
    // Either choice can come back null, which MakeProgram checks before it uses the names.
    layerChoice = GetComboSelectionData(this, kLayerId);
    subsetChoice = GetComboSelectionData(this, kSubsetId);
    xDimension = x;
    yDimension = y;
    QDialog::accept();
}

// With the default size on rows the program reads CalculateSOM(subset, layer, 5, 3). The pushes
// follow the order of the script function's arguments, so they must not be swapped.
void SomCalcDlg::MakeProgram(script::KProgram& program) {
    // Both records are dereferenced for their names below, so a missing choice has to end here.
    if (!subsetChoice || !layerChoice) script::ThrowUndefinedReference();
    script::ProgramBuilder builder(program);
    builder.PushFunction(rows ? "CalculateSOM" : "CalculateColSOM");
    builder.PushVariable(subsetChoice->name);
    builder.PushVariable(layerChoice->name);
    builder.PushInt(xDimension);
    builder.PushInt(yDimension);
    builder.Finish();
}
