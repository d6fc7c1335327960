// The dialog holds one pattern editor per axis: a row pattern has a point per column and a column pattern
// one per row, so switching the axis shows the other editor's pattern. The editors' windows are made on
// the first "Edit..." and go with the dialog.
#include "analysis/multivariate/ui/time_ana_calc_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <sstream>

#include "dialogs/combo_fillers.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dc.h"
#include "platform/qt/dialogs.h"
#include "query/ui/pattern_editor_hook.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/core/type.h"
#include "script/core/variable_record.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/table_info.h"

using platform::qt::SetControlId;

namespace time_ana_calc_dlg {
namespace {

// The labels are written with placeholders such as _GENES_, which ApplyRowColTerms replaces in
// place by the words in use for rows and columns.
QString Terms(const char* text) {
    std::string s = text;
    ApplyRowColTerms(s);
    return QString::fromStdString(s);
}

// The end of the command is cut off because the source is later passed as a text argument inside
// another command, not run as a command itself.
std::string ProgramSource(const script::KProgram& p) {
    std::ostringstream os;
    os << p;
    return script::KProgram::StripCommandEnd(os.str());
}

// The owner-drawn pattern button: the window colour with the chosen editor's pattern over it.
class PatternButton : public QPushButton {
public:
    PatternButton(TimeAnaCalcDlg& dialog, QWidget* parent) : QPushButton(parent), dialog_(dialog) {}

protected:
    // The base class is not called, so neither frame nor label of a normal button is drawn; the
    // whole face belongs to the dialog.
    void paintEvent(QPaintEvent*) override { dialog_.PaintPreview(*this); }

private:
    TimeAnaCalcDlg& dialog_;
};

} // namespace
} // namespace time_ana_calc_dlg

// Builds a single call with three arguments in the order subset, layer, pattern text; for rows it
// is CalculateTimeShift, for columns CalculateTimeShiftCol. Both choices are checked before the
// builder is made, so a missing one throws with the program untouched. The members it reads are
// filled by accept().
void TimeAnaMaker::MakeProgram(script::KProgram& program) {
    if (!subsetChoice || !layerChoice) script::ThrowUndefinedReference();
    script::ProgramBuilder builder(program);
    builder.PushFunction(rows ? "CalculateTimeShift" : "CalculateTimeShiftCol");
    builder.PushVariable(subsetChoice->name);
    builder.PushVariable(layerChoice->name);
    builder.PushText(patternText);
    builder.Finish();
}

TimeAnaCalcDlg::TimeAnaCalcDlg(bool onRows, session::Session& session, const std::string& subset,
                               const std::string& layer, QWidget* parent)
    : QDialog(parent), TimeAnaMaker(onRows), session_(session) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Time Analysis");
    auto* layout = new QVBoxLayout(this);

    auto* basedOn = new QGroupBox("Based on", this);
    auto* basedLayout = new QHBoxLayout(basedOn);
    rowsButton_ = new QRadioButton(time_ana_calc_dlg::Terms("_GENES_"), basedOn);
    columnsButton_ = new QRadioButton(time_ana_calc_dlg::Terms("_CHARS_"), basedOn);
    SetControlId(rowsButton_, kRowsId);
    SetControlId(columnsButton_, kColumnsId);
    basedLayout->addWidget(rowsButton_);
    basedLayout->addWidget(columnsButton_);
    auto* directions = new QButtonGroup(this);
    directions->addButton(rowsButton_);
    directions->addButton(columnsButton_);
    layout->addWidget(basedOn);

    auto* choices = new QHBoxLayout;
    // Returns the combo box so that the caller can connect to it. The layer's box is not kept,
    // since it is found again by its control id when it is filled and read.
    const auto comboBox = [&](const char* title, int id) {
        auto* group = new QGroupBox(title, this);
        auto* inner = new QVBoxLayout(group);
        auto* combo = new QComboBox(group);
        SetControlId(combo, id);
        combo->setMinimumWidth(140);
        inner->addWidget(combo);
        choices->addWidget(group);
        return combo;
    };
    comboBox("Layer", kLayerId);
    QComboBox* subsets = comboBox("Subset", kSubsetId);
    layout->addLayout(choices);

    auto* pattern = new QGroupBox("Pattern", this);
    auto* patternLayout = new QVBoxLayout(pattern);
    preview_ = new time_ana_calc_dlg::PatternButton(*this, pattern);
    SetControlId(preview_, kPreviewId);
    preview_->setMinimumSize(340, 160);
    preview_->setFocusPolicy(Qt::NoFocus);
    patternLayout->addWidget(preview_, 1);
    auto* edit = new QPushButton("Edit...", pattern);
    SetControlId(edit, kEditId);
    patternLayout->addWidget(edit, 0, Qt::AlignLeft);
    layout->addWidget(pattern, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &TimeAnaCalcDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TimeAnaCalcDlg::reject);
    layout->addWidget(buttons);

    FillLayerCombo(this, kLayerId, session_, layer.c_str());
    FillSubsetCombo(this, kSubsetId, session_, subset.c_str());
    session::KSubsetAccess* start = nullptr;
    // A failure to read the preselected subset is not reported: start stays null, and the complete
    // set takes its place, as it does for an empty subset.
    try {
        start = GetSelectedSubset(this, kSubsetId);
    } catch (const std::exception&) {
    }
    if (!start || start->IsEmpty()) start = session_.CompleteSet();
    // Both editors are made at once, whichever axis is chosen, so each keeps its pattern while the
    // other is shown. Without a factory or a usable subset both stay null; the preview is then
    // blank and accept() refuses with "No pattern defined!".
    if (const quon::PatternEditorFactory& make = quon::PatternEditors(); make && start && !start->IsEmpty()) {
        rowEditor_ = make(*start, session_, true, layer);
        columnEditor_ = make(*start, session_, false, layer);
    }
    // A column analysis runs over the rows' times.
    const session::KTableInfo* rowTable = session_.GetTableInfoConst(true);
    // Without times on the rows the column button is disabled, and the rows are chosen below even
    // if the caller asked for columns. That is why rows is read back from the button and not taken
    // from onRows.
    columnsButton_->setEnabled(rowTable && rowTable->HasTimes());
    (onRows || !columnsButton_->isEnabled() ? rowsButton_ : columnsButton_)->setChecked(true);
    rows = rowsButton_->isChecked();

    // The signals are connected last, so filling the combo boxes above does not run
    // OnSubsetChanged before the editors exist.
    connect(rowsButton_, &QRadioButton::clicked, this, [this] { OnDirection(); });
    connect(columnsButton_, &QRadioButton::clicked, this, [this] { OnDirection(); });
    connect(subsets, &QComboBox::currentIndexChanged, this, [this] { OnSubsetChanged(); });
    connect(edit, &QPushButton::clicked, this, [this] { OnEdit(); });
}

TimeAnaCalcDlg::~TimeAnaCalcDlg() = default;

// May be null when no editor could be made, so callers test the result. It goes by rows, which has
// to be brought up to date from the button first.
quon::PatternEditor* TimeAnaCalcDlg::ChosenEditor() const {
    return rows ? rowEditor_.get() : columnEditor_.get();
}

void TimeAnaCalcDlg::PaintPreview(QWidget& button) {
    platform::qt::DC dc(&button);
    const platform::qt::Rect r{0, 0, button.width(), button.height()};
    dc.FillSolidRect(r, platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW));
    // The background is filled in any case, so without an editor the button shows the plain window
    // colour.
    if (quon::PatternEditor* editor = ChosenEditor()) editor->PaintPreview(dc, r);
}

void TimeAnaCalcDlg::Warn(const std::string& text) {
    platform::qt::ShowBox(this, text, message_box::Ok | message_box::IconWarning);
}

// No pattern is converted or copied; changing rows makes ChosenEditor() return the other editor,
// and the repaint shows its pattern.
void TimeAnaCalcDlg::OnDirection() {
    rows = rowsButton_->isChecked();
    preview_->update();
}

// Both editors get the new subset, not just the visible one, so a later switch of the axis does
// not show a pattern for the old subset. If no subset is selected they are left as they are.
void TimeAnaCalcDlg::OnSubsetChanged() {
    rows = rowsButton_->isChecked();
    try {
        session::KSubsetAccess* subset = GetSelectedSubset(this, kSubsetId);
        // Thrown to the handler below, so an empty subset ends in a warning and the editors keep
        // the subset they had.
        if (subset && subset->IsEmpty()) script::ThrowUndefinedReference();
        if (subset)
            for (quon::PatternEditor* editor : {rowEditor_.get(), columnEditor_.get()})
                if (editor) editor->SetSubset(*subset);
    } catch (const std::exception& e) {
        Warn(e.what());
    }
    preview_->update();
}

void TimeAnaCalcDlg::OnEdit() {
    if (quon::PatternEditor* editor = ChosenEditor()) {
        // The button is repainted once Show returns, so that it reflects the editor's pattern at
        // that point.
        editor->Show(this);
        preview_->update();
    }
}

// Fills layerChoice, subsetChoice and patternText for MakeProgram and closes the dialog only when
// all of it worked. A missing pattern or an exception shows a box and leaves the dialog open, so
// the user can correct the input and press OK again.
void TimeAnaCalcDlg::accept() {
    rows = rowsButton_->isChecked();
    quon::PatternEditor* editor = ChosenEditor();
    if (!editor || !editor->HasPattern()) {
        platform::qt::ShowBox(this, "No pattern defined!", message_box::Ok);
        return;
    }
    try {
        layerChoice = GetComboSelectionData(this, kLayerId);
        subsetChoice = GetComboSelectionData(this, kSubsetId);
        // The programs have to be made before UpperProgram() is read, so that the text belongs to
        // the pattern as it is now.
        editor->MakePrograms();
        patternText = time_ana_calc_dlg::ProgramSource(editor->UpperProgram());
    } catch (const std::exception& e) {
        Warn(e.what());
        return;
    }
    QDialog::accept();
}
