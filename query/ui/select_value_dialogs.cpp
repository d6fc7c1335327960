// The value and field dialogs: the range shown is the layer's within the subset, as the histogram of the
// pairing has it.
#include "query/ui/select_value_dialogs.h"

#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/combo_fillers.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "query/leaves/session_variable.h"
#include "script/core/error.h"
#include "script/core/variable_record.h"
#include "session/histogram.h"
#include "session/session.h"
#include "session/subset_layer.h"
#include "session/table_info.h"

using platform::qt::SetControlId;

namespace {

// Edits the limits of a value or error query and the search text of a string query in two dialogs.
// Both work in the same order: the caller sets the public fields, Init copies them into the
// controls, and accept copies the controls back before closing. In the value dialog a new choice
// of layer or subset also runs UpdateRange, which reads the controls, looks up the histogram of
// the pair and shows its ends. That step can change the fields before OK is pressed.
constexpr const char* kUndefined = "Accessing undefined reference!";

QPushButton* DialogButton(QDialog* dialog, const char* text, int id) {
    auto* b = new QPushButton(text, dialog);
    SetControlId(b, id);
    return b;
}

// A number as the edits show it by default: up to 6 significant digits.
QString DefaultNumber(float v) {
    char text[32];
    // %g drops trailing zeros and turns to an exponent for large values: 11 shows as 11, and
    // 1234567 as 1.23457e+06. Since the fields are read back from the edits, a limit with more
    // digits comes back rounded.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return QString::fromLatin1(text);
}

QString Fixed2(float v) {
    return QString::number(static_cast<double>(v), 'f', 2);
}

// Writes out only when the whole trimmed text is a number, so "abc" leaves the old value in place.
// toFloat reads with the C locale: the decimal sign is a point whatever the user's settings.
bool ParseFloat(const QLineEdit* edit, float& out) {
    bool ok = false;
    const float v = edit->text().trimmed().toFloat(&ok);
    if (ok) out = v;
    return ok;
}

} // namespace

KSelectValueDialog::KSelectValueDialog(session::Session& session, bool errors, QWidget* parent)
    : QDialog(parent), session_(session), errors_(errors) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Value");
    auto* layout = new QGridLayout(this);
    auto* layerBox = new QGroupBox("Layer", this);
    SetControlId(layerBox, kLayerGroupId);
    layers_ = new QComboBox(layerBox);
    SetControlId(layers_, kLayerId);
    (new QVBoxLayout(layerBox))->addWidget(layers_);
    auto* subsetBox = new QGroupBox("Subset", this);
    SetControlId(subsetBox, kSubsetGroupId);
    subsets_ = new QComboBox(subsetBox);
    SetControlId(subsets_, kSubsetId);
    (new QVBoxLayout(subsetBox))->addWidget(subsets_);
    auto* left = new QVBoxLayout;
    left->addWidget(layerBox);
    left->addWidget(subsetBox);

    auto* rangeBox = new QGroupBox("Range", this);
    SetControlId(rangeBox, kRangeGroupId);
    auto* grid = new QGridLayout(rangeBox);
    // This text is a placeholder until UpdateRange writes the range.
    range_ = new QLabel("Static", rangeBox);
    SetControlId(range_, kRangeTextId);
    grid->addWidget(range_, 0, 0, 1, 2);
    // Puts a label in column 0 and its edit in column 1 of grid row r, and returns the edit for
    // the member that keeps it.
    auto row = [&](int r, const char* label, int labelId, int editId) {
        auto* l = new QLabel(label, rangeBox);
        SetControlId(l, labelId);
        auto* e = new QLineEdit(rangeBox);
        SetControlId(e, editId);
        grid->addWidget(l, r, 0);
        grid->addWidget(e, r, 1);
        return e;
    };
    minEdit_ = row(1, "Minimum Value: ", 1097, kMinimumId);
    maxEdit_ = row(2, "Maximum Value: ", 1098, kMaximumId);
    misEdit_ = row(3, "Mismatched allowed:", 1099, kMismatchesId);
    layout->addLayout(left, 0, 0);
    layout->addWidget(rangeBox, 0, 1);

    // OK under the left edge of the subset group, Cancel 10 pixels to its right.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    QPushButton* ok = DialogButton(this, "OK", 1);
    QPushButton* cancel = DialogButton(this, "Cancel", 2);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons, 1, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(layers_, &QComboBox::currentIndexChanged, this, &KSelectValueDialog::OnSelectionChanged);
    connect(subsets_, &QComboBox::currentIndexChanged, this, &KSelectValueDialog::OnSelectionChanged);
}

void KSelectValueDialog::Init() {
    const std::string layerName = layer ? layer->name : std::string();
    const std::string subsetName = subset ? subset->name : std::string();
    // A preset variable is handed to the filler by name, and as null when none is preset.
    FillLayerCombo(this, kLayerId, session_, layer ? layerName.c_str() : nullptr);
    FillSubsetCombo(this, kSubsetId, session_, subset ? subsetName.c_str() : nullptr);
    // The edits are set before UpdateRange because it may replace both limits with the ends of the
    // range; set afterwards, they would overwrite those ends.
    minEdit_->setText(DefaultNumber(minimum));
    maxEdit_->setText(DefaultNumber(maximum));
    misEdit_->setText(QString::number(mismatches));
    UpdateRange();
}

bool KSelectValueDialog::ReadControls() {
    bool ok = ParseFloat(minEdit_, minimum);
    // The call stands left of && so that the maximum is read even when the minimum is not a
    // number.
    ok = ParseFloat(maxEdit_, maximum) && ok;
    bool intOk = false;
    const int m = misEdit_->text().trimmed().toInt(&intOk);
    // A text such as "1.5" is no integer and leaves mismatches as it was.
    if (intOk) mismatches = m;
    layer = GetComboSelectionData(this, kLayerId);
    subset = GetComboSelectionData(this, kSubsetId);
    return ok && intOk;
}

void KSelectValueDialog::UpdateRange() {
    // The result is not needed here: a limit that is no number keeps its last value, and the range
    // is shown all the same.
    ReadControls();
    session::KLayerAccess* l = GetSelectedLayer(this, kLayerId);
    session::KSubsetAccess* s = GetSelectedSubset(this, kSubsetId);
    if (!l || !s) throw KError(kUndefined);
    const session::Histogram* h = session::GetLayerHistogram(*l, *s);
    if (!h) throw KError(kUndefined);
    const float lo = errors_ ? 0.0f : h->Min();
    const float hi = errors_ ? h->ErrorMax() : h->Max();
    range_->setText("Current range : [" + Fixed2(lo) + "," + Fixed2(hi) + "]");
    // Equal limits count as not yet chosen, like the initial 0 and 0. For a range of 11 to 34 the
    // edits then show 11 and 34, while the fields still hold 0 until the next ReadControls. That
    // call makes them unequal, so later choices leave the edits alone. Limits typed as 5 and 5 are
    // replaced in the same way.
    if (minimum == maximum) {
        minEdit_->setText(DefaultNumber(lo));
        maxEdit_->setText(DefaultNumber(hi));
    }
}

// Takes no argument although the signal sends an index: UpdateRange reads both lists anew, so one
// slot serves the layer and the subset.
void KSelectValueDialog::OnSelectionChanged() {
    // A choice inside the event loop: the error is shown here, never thrown into it.
    try {
        UpdateRange();
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
    }
}

void KSelectValueDialog::accept() {
    // The edits that did parse are already stored at this point, so after a later Cancel the
    // fields may differ from what the caller preset.
    if (!ReadControls()) {
        platform::qt::ShowBox(this, "Please enter a number.", message_box::Ok | message_box::IconWarning);
        return;
    }
    QDialog::accept();
}

QLabel* MakeStringMatchNote(QWidget* parent, QCheckBox* regularExpressions) {
    auto* note = new QLabel(parent);
    SetControlId(note, kStringMatchNoteId);
    note->setWordWrap(true);
    // The label pointer is captured by value because the connection's copy of this lambda outlives
    // the function.
    const auto follow = [note](bool regex) {
        note->setText(regex ? QObject::tr("Selects the entries in whose text the regular expression is found, "
                                          "anywhere in the text.")
                            : QObject::tr("Selects the entries whose whole text is this text. To find a part of "
                                          "a text, check \"Use Regular Expressions\"."));
    };
    // toggled comes only with a change, so the first text has to be set by hand.
    follow(regularExpressions->isChecked());
    // The label is the context object, so the connection ends with it and never writes to a
    // deleted label.
    QObject::connect(regularExpressions, &QCheckBox::toggled, note, follow);
    return note;
}

KSelectStringDialog::KSelectStringDialog(script::VariableRecord* table, QWidget* parent)
    : QDialog(parent), table_(table) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Field");
    auto* layout = new QGridLayout(this);
    auto* textBox = new QGroupBox("Text", this);
    SetControlId(textBox, kTextGroupId);
    text_ = new QLineEdit(textBox);
    SetControlId(text_, kTextId);
    (new QVBoxLayout(textBox))->addWidget(text_);
    auto* fieldBox = new QGroupBox("Search in", this);
    SetControlId(fieldBox, kFieldGroupId);
    fields_ = new QComboBox(fieldBox);
    SetControlId(fields_, kFieldId);
    // This entry stays at index 0, so a field's place in the list is its field index plus 1.
    fields_->addItem("All Fields");
    (new QVBoxLayout(fieldBox))->addWidget(fields_);
    case_ = new QCheckBox("Case Sensitive", this);
    SetControlId(case_, kCaseId);
    regex_ = new QCheckBox("Use Regular Expressions", this);
    SetControlId(regex_, kRegexId);
    layout->addWidget(textBox, 0, 0);
    layout->addWidget(fieldBox, 0, 1);
    layout->addWidget(case_, 1, 0);
    layout->addWidget(regex_, 1, 1);
    // The note reads the box's state at once, so regex_ must exist by now.
    layout->addWidget(MakeStringMatchNote(this, regex_), 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = DialogButton(this, "OK", 1);
    QPushButton* cancel = DialogButton(this, "Cancel", 2);
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 3, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void KSelectStringDialog::Init() {
    // The lookup comes first, so a variable without a table throws before a control is changed.
    const session::KTableInfo& table = query_variables::TableOf(table_);
    // Drops the fields an earlier Init added, so a second call does not list them twice.
    while (fields_->count() > 1)
        fields_->removeItem(1);
    for (int i = 0; i < table.GetFieldCount(); ++i)
        fields_->addItem(QString::fromStdString(table.GetField(i).title));
    // With two fields the list has three entries: -1 selects "All Fields", and 1 selects entry 2.
    // An index of 2 would need entry 3 and selects nothing; -2 gives -1, which also selects
    // nothing.
    fields_->setCurrentIndex(fieldIndex + 1 < fields_->count() ? fieldIndex + 1 : -1);
    text_->setText(QString::fromStdString(text));
    case_->setChecked(caseSensitive != 0);
    // A change of the box here emits toggled, so the note under the text follows the preset.
    regex_->setChecked(regularExpressions != 0);
}

// No input is refused: an empty text, or a fieldIndex of -2 for no selection, goes on to the
// caller.
void KSelectStringDialog::accept() {
    caseSensitive = case_->isChecked() ? 1 : 0;
    text = text_->text().toStdString();
    fieldIndex = fields_->currentIndex() - 1;
    regularExpressions = regex_->isChecked() ? 1 : 0;
    QDialog::accept();
}
