// The clip dialogs write ClipValue*, ClipError* calls; the flag is 1 for "Absent", 0 for the bound.
#include "dialogs/layer/clip_dlgs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::GetLayerHistogram;
using session::Histogram;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::Session;

using platform::qt::FindControl;
using platform::qt::SetControlId;

// The bounds are ignored when the range is not defined. Otherwise they are rounded to two decimals
// for display only: 0.5 and 12 give "[0.50,12.00]", while the program gets the full values.
QString HistogramRangeText(bool defined, float lower, float upper) {
    if (!defined) return QStringLiteral("Range in histogram not defined");
    return QStringLiteral("Use range in histogram [%1,%2]")
        .arg(static_cast<double>(lower), 0, 'f', 2)
        .arg(static_cast<double>(upper), 0, 'f', 2);
}

namespace {

// Qt makes radio buttons with the same parent exclusive among themselves. Callers that put two
// sets into one box must therefore add each set to its own QButtonGroup.
QRadioButton* Radio(QWidget* parent, int id, const QString& text, QLayout* layout) {
    auto* radio = new QRadioButton(text, parent);
    SetControlId(radio, id);
    layout->addWidget(radio);
    return radio;
}

// Returns the field so that the caller can install its event filter in the same statement.
QLineEdit* Edit(QWidget* parent, int id, QLayout* layout) {
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    edit->setMaximumWidth(90);
    layout->addWidget(edit);
    return edit;
}

// setChecked does not emit clicked, so checking a range radio from code does not run OnRangeRadio.
void Check(QWidget* dialog, int id) {
    if (auto* radio = FindControl<QRadioButton>(dialog, id)) radio->setChecked(true);
}

// A missing button counts as unchecked.
bool Checked(QWidget* dialog, int id) {
    auto* radio = FindControl<QRadioButton>(dialog, id);
    return radio && radio->isChecked();
}

// The three range radios in their box: the histogram range on the first row, the percentage and the
// fixed value at the start of the next two; the callers add the fields.
QGridLayout* RangeBox(QWidget* dialog, int fixedId, int columns, QGroupBox*& box) {
    box = new QGroupBox(QObject::tr("Range"), dialog);
    auto* grid = new QGridLayout(box);
    // The group keeps the three modes exclusive apart from other radios in the same box, such as
    // the sides of the value dialog.
    auto* modes = new QButtonGroup(dialog);
    // Has no text yet; OnInitDialog labels it once it knows whether the histogram has a range.
    auto* histogram = new QRadioButton(box);
    // This id and the percentage radio's are fixed here, while the dialogs find the buttons
    // through kIdHistogram and kIdPercentMode; the numbers must agree. Only the fixed mode's id
    // comes from the caller.
    SetControlId(histogram, 1060);
    auto* percent = new QRadioButton(QObject::tr("Clip to fixed percentage:"), box);
    SetControlId(percent, 1032);
    auto* fixed = new QRadioButton(QObject::tr("Clip to a fixed value:"), box);
    SetControlId(fixed, fixedId);
    for (QRadioButton* r : {histogram, percent, fixed})
        modes->addButton(r);
    grid->addWidget(histogram, 0, 0, 1, columns);
    grid->addWidget(percent, 1, 0);
    grid->addWidget(fixed, 2, 0);
    return grid;
}

void SetText(QWidget* dialog, int id, float value) {
    if (auto* edit = FindControl<QLineEdit>(dialog, id)) edit->setText(layer_dlg::FloatText(value));
}

} // namespace

// ------------------------------------------------------------------------------------------ KClipValueDlg

KClipValueDlg::KClipValueDlg(Session& session, float lower, float upper, QWidget* parent)
    : StatLayerDlg(session, kTemplateId, true, parent), histogramLower(lower), histogramUpper(upper) {
    // The histogram's bounds are taken over from the opener and never changed here; fixedLower and
    // fixedUpper are the ones the user edits.
    setWindowTitle(tr("Clip Values"));
    QGroupBox* range = nullptr;
    QGridLayout* grid = RangeBox(this, kIdFixedMode, 4, range);
    auto* percentRow = new QHBoxLayout;
    // The filter lets eventFilter switch the range mode as soon as the user enters a field that
    // belongs to one.
    Edit(range, kIdPercent, percentRow)->installEventFilter(this);
    percentRow->addWidget(new QLabel("%", range));
    // Without a group of their own the sides would be exclusive with the range modes, as all of
    // them have the range box as parent: choosing "Top" would then uncheck the percentage mode.
    auto* sides = new QButtonGroup(this);
    for (auto [id, text] : {std::pair{int(kIdTop), tr("Top")},
                            {int(kIdBottom), tr("Bottom")},
                            {int(kIdBoth), tr("Both sides")}}) {
        QRadioButton* r = Radio(range, id, text, percentRow);
        sides->addButton(r);
        r->installEventFilter(this);
    }
    grid->addLayout(percentRow, 1, 1, 1, 3);
    auto* fixedRow = new QHBoxLayout;
    fixedRow->addWidget(new QLabel(tr("Min"), range));
    Edit(range, kIdLower, fixedRow)->installEventFilter(this);
    fixedRow->addWidget(new QLabel(tr("Max"), range));
    Edit(range, kIdUpper, fixedRow)->installEventFilter(this);
    grid->addLayout(fixedRow, 2, 1, 1, 3);
    Body()->addWidget(range);

    auto* replace = new QGroupBox(tr("Replace by"), this);
    auto* replaceRow = new QHBoxLayout(replace);
    // Absent or Min/Max is chosen independently of the range, hence a third group.
    auto* subst = new QButtonGroup(this);
    subst->addButton(Radio(replace, kIdAbsent, tr("Absent"), replaceRow));
    subst->addButton(Radio(replace, kIdMinMax, tr("Min/Max \nValue"), replaceRow));
    Body()->addWidget(replace);

    // clicked comes from the user's action only, so the checks made by FieldsToControls and
    // SetMode do not come back through OnRangeRadio.
    for (int id : {int(kIdHistogram), int(kIdPercentMode), int(kIdFixedMode)})
        connect(FindControl<QRadioButton>(this, id), &QRadioButton::clicked, this,
                &KClipValueDlg::OnRangeRadio);
}

// The reverse of ControlsToFields. rangeMode is 0 for the histogram, 1 for a percentage and 2 for
// fixed bounds; side is 0 for top, 1 for bottom and 2 for both; substitution is 0 for absent and 1
// for the bound.
void KClipValueDlg::FieldsToControls() {
    SetText(this, kIdPercent, percentage);
    SetText(this, kIdLower, fixedLower);
    SetText(this, kIdUpper, fixedUpper);
    Check(this, rangeMode == 0 ? kIdHistogram : rangeMode == 1 ? kIdPercentMode : kIdFixedMode);
    Check(this, side == 0 ? kIdTop : side == 1 ? kIdBottom : kIdBoth);
    Check(this, substitution == 0 ? kIdAbsent : kIdMinMax);
}

void KClipValueDlg::OnInitDialog() {
    StatLayerDlg::OnInitDialog();
    auto* histogram = FindControl<QRadioButton>(this, kIdHistogram);
    // Needs a real width: bounds of 1 and 1 count as undefined here, unlike in ClipErrorDlg.
    const bool defined = histogramUpper > histogramLower;
    histogram->setText(HistogramRangeText(defined, histogramLower, histogramUpper));
    if (!defined) {
        // The histogram mode cannot be used without a range, so the dialog moves to the percentage
        // and disables the radio. This must come before FieldsToControls, which checks the radio
        // for rangeMode.
        rangeMode = 1;
        histogram->setEnabled(false);
    }
    FieldsToControls();
    // Comes last so that the bounds of the source layer replace the stored ones just shown.
    OnSourceChanged();
}

void KClipValueDlg::OnSourceChanged() {
    // The fixed bounds start at the new source layer's own range over the statistics subset.
    if (!sourceLayer || !statisticsSubset) return;
    try {
        // The casts rely on the two variables holding a layer and a subset; a variable without a
        // value ends the update with the bounds unchanged.
        auto* layer = static_cast<KLayerAccess*>(sourceLayer->Value());
        auto* subset = static_cast<KSubsetAccess*>(statisticsSubset->Value());
        if (!layer || !subset) return;
        Histogram* histogram = GetLayerHistogram(*layer, *subset);
        if (!histogram) return;
        // Min and Max are read after the calculation. If it throws, neither bound has been
        // assigned yet, so the pair stays consistent.
        histogram->Calculate(ProgressLink());
        fixedLower = histogram->Min();
        fixedUpper = histogram->Max();
        // Field and control change together, which also replaces bounds the user typed for the
        // previous source.
        SetText(this, kIdLower, fixedLower);
        SetText(this, kIdUpper, fixedUpper);
    } catch (const std::exception&) {
        // A layer without data keeps the bounds as they are.
    }
}

// For changes that start in a field: sets the mode and moves the radio to it. OnRangeRadio goes
// the other way, from the radio to the mode.
void KClipValueDlg::SetMode(int mode) {
    rangeMode = mode;
    Check(this, mode == 0 ? kIdHistogram : mode == 1 ? kIdPercentMode : kIdFixedMode);
}

void KClipValueDlg::OnRangeRadio() {
    rangeMode = Checked(this, kIdHistogram) ? 0 : Checked(this, kIdPercentMode) ? 1 : 2;
    // The subset is an argument of the percentage calls only, so its list is enabled just for that
    // mode.
    if (SubsetList()) SubsetList()->setEnabled(rangeMode == 1);
}

bool KClipValueDlg::eventFilter(QObject* watched, QEvent* event) {
    // Entering a field by mouse or by Tab selects its mode: a click into Max turns on the fixed
    // value without touching its radio. The event is only observed and goes on to the base class,
    // so the field still gets the focus.
    if (event->type() == QEvent::FocusIn) {
        const int id = platform::qt::ControlId(watched);
        if (id == kIdPercent || id == kIdTop || id == kIdBottom || id == kIdBoth)
            SetMode(1);
        else if (id == kIdLower || id == kIdUpper)
            SetMode(2);
    }
    return StatLayerDlg::eventFilter(watched, event);
}

bool KClipValueDlg::ControlsToFields() {
    // The base class reads its own controls first; when that fails, the fields of this dialog keep
    // their values.
    if (!StatLayerDlg::ControlsToFields()) return false;
    rangeMode = Checked(this, kIdHistogram) ? 0 : Checked(this, kIdPercentMode) ? 1 : 2;
    side = Checked(this, kIdTop) ? 0 : Checked(this, kIdBottom) ? 1 : 2;
    substitution = Checked(this, kIdMinMax) ? 1 : 0;
    // All three numbers are read whatever the mode, so a failure in a field that the chosen mode
    // does not use also gives false. Reading stops at the first failure.
    return layer_dlg::ReadFloat(this, kIdPercent, percentage) &&
           layer_dlg::ReadFloat(this, kIdLower, fixedLower) &&
           layer_dlg::ReadFloat(this, kIdUpper, fixedUpper);
}

// Checks only the numbers the chosen mode uses. 0 and 100 are both accepted as percentages, and
// equal fixed bounds pass.
bool KClipValueDlg::Validate() {
    if (rangeMode == 1 && (percentage < 0.0f || percentage > 100.0f)) {
        layer_dlg::Warn(this, "The percentage should be between 0 and 100");
        return false;
    }
    if (rangeMode == 2 && fixedLower > fixedUpper) {
        layer_dlg::Warn(this, "The lower threshold should be less than the upper threshold.");
        return false;
    }
    return true;
}

// The order of the pushes is the order of the arguments: function, target, source, then subset and
// percentage or the two bounds, and the flag last. Clipping the top 5 percent to absent pushes
// ClipValuePercentTop, target, source, subset, 5, 1.
void KClipValueDlg::WriteProgram(script::KProgram& target) {
    script::ProgramBuilder builder(target);
    // The flag is the reverse of substitution: 0 (Absent) is written as 1, and 1 (Min/Max) as 0.
    const int flag = substitution == 0 ? 1 : 0;
    if (rangeMode == 1) {
        layer_dlg::PushIntFunction(builder, side == 0   ? "ClipValuePercentTop"
                                            : side == 1 ? "ClipValuePercentBottom"
                                                        : "ClipValuePercent");
        PushTarget(builder);
        PushSource(builder);
        PushSubset(builder);
        builder.PushFloat(percentage);
    } else {
        layer_dlg::PushIntFunction(builder, "ClipValue");
        PushTarget(builder);
        PushSource(builder);
        // Histogram range and fixed bounds end in the same call; only the origin of the two
        // numbers differs. The bounds are written as numbers, so the program does not look at the
        // histogram again.
        builder.PushFloat(rangeMode == 0 ? histogramLower : fixedLower);
        builder.PushFloat(rangeMode == 0 ? histogramUpper : fixedUpper);
    }
    builder.PushInt(flag);
    builder.Finish();
}

std::string KClipValueDlg::Description() const {
    return "Clip values of " + SourceName();
}

// ------------------------------------------------------------------------------------------ ClipErrorDlg

ClipErrorDlg::ClipErrorDlg(Session& session, float lower, float upper, QWidget* parent)
    : StatLayerDlg(session, kTemplateId, true, parent), histogramLower(lower), histogramUpper(upper) {
    setWindowTitle(tr("Clip Error Values"));
    // A reversed range means there is none, so the dialog starts with the percentage. OnInitDialog
    // uses the same test, which keeps the disabled histogram radio from being the chosen one.
    rangeMode = upper < lower ? 1 : 0;
    QGroupBox* range = nullptr;
    QGridLayout* grid = RangeBox(this, kIdFixedMode, 3, range);
    auto* percentRow = new QHBoxLayout;
    // Here too, entering a field selects its mode through eventFilter. There is no choice of side,
    // and a single field for the fixed value.
    Edit(range, kIdPercent, percentRow)->installEventFilter(this);
    percentRow->addWidget(new QLabel("%", range));
    percentRow->addStretch(1);
    grid->addLayout(percentRow, 1, 1);
    auto* fixedRow = new QHBoxLayout;
    Edit(range, kIdValue, fixedRow)->installEventFilter(this);
    fixedRow->addStretch(1);
    grid->addLayout(fixedRow, 2, 1);
    Body()->addWidget(range);

    auto* replace = new QGroupBox(tr("Replace by"), this);
    auto* replaceRow = new QHBoxLayout(replace);
    auto* subst = new QButtonGroup(this);
    subst->addButton(Radio(replace, kIdAbsent, tr("Absent"), replaceRow));
    subst->addButton(Radio(replace, kIdMinMax, tr("Min/Max value"), replaceRow));
    Body()->addWidget(replace);

    for (int id : {int(kIdHistogram), int(kIdPercentMode), int(kIdFixedMode)})
        connect(FindControl<QRadioButton>(this, id), &QRadioButton::clicked, this,
                &ClipErrorDlg::OnRangeRadio);
}

void ClipErrorDlg::OnInitDialog() {
    StatLayerDlg::OnInitDialog();
    auto* histogram = FindControl<QRadioButton>(this, kIdHistogram);
    // Equal bounds count as a range here.
    const bool defined = !(histogramUpper < histogramLower);
    histogram->setText(HistogramRangeText(defined, histogramLower, histogramUpper));
    // The mode needs no change here, because the constructor has already left the histogram mode
    // for such a range.
    if (!defined) histogram->setEnabled(false);
    SetText(this, kIdPercent, percentage);
    SetText(this, kIdValue, fixedValue);
    Check(this, rangeMode == 0 ? kIdHistogram : rangeMode == 1 ? kIdPercentMode : kIdFixedMode);
    Check(this, substitution == 0 ? kIdAbsent : kIdMinMax);
}

void ClipErrorDlg::SetMode(int mode) {
    rangeMode = mode;
    Check(this, mode == 0 ? kIdHistogram : mode == 1 ? kIdPercentMode : kIdFixedMode);
}

void ClipErrorDlg::OnRangeRadio() {
    rangeMode = Checked(this, kIdHistogram) ? 0 : Checked(this, kIdPercentMode) ? 1 : 2;
    // As in the value dialog, the subset matters only to the percentage call.
    if (SubsetList()) SubsetList()->setEnabled(rangeMode == 1);
}

bool ClipErrorDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const int id = platform::qt::ControlId(watched);
        // Focus in either field selects the mode it belongs to; other controls leave the mode
        // alone.
        if (id == kIdPercent)
            SetMode(1);
        else if (id == kIdValue)
            SetMode(2);
    }
    return StatLayerDlg::eventFilter(watched, event);
}

bool ClipErrorDlg::ControlsToFields() {
    if (!StatLayerDlg::ControlsToFields()) return false;
    rangeMode = Checked(this, kIdHistogram) ? 0 : Checked(this, kIdPercentMode) ? 1 : 2;
    substitution = Checked(this, kIdMinMax) ? 1 : 0;
    // Both numbers must be readable in each mode, also in the histogram mode, which uses neither.
    return layer_dlg::ReadFloat(this, kIdPercent, percentage) &&
           layer_dlg::ReadFloat(this, kIdValue, fixedValue);
}

bool ClipErrorDlg::Validate() {
    // The lowest accepted percentage is 0 although the message names 1; the text is the program's own.
    if (rangeMode == 1 && (percentage < 0.0f || percentage > 100.0f)) {
        layer_dlg::Warn(this, "The percentage should be between 1 and 100");
        return false;
    }
    // Zero is accepted; only a negative limit is refused, and only when the fixed mode is chosen.
    if (rangeMode == 2 && fixedValue < 0.0f) {
        layer_dlg::Warn(this, "Errors are positive.");
        return false;
    }
    return true;
}

// Pushes its arguments in the same order as KClipValueDlg, but has one percentage function, since
// no side is chosen.
void ClipErrorDlg::WriteProgram(script::KProgram& target) {
    script::ProgramBuilder builder(target);
    const int flag = substitution == 0 ? 1 : 0;
    if (rangeMode == 1) {
        layer_dlg::PushIntFunction(builder, "ClipErrorPercent");
        PushTarget(builder);
        PushSource(builder);
        PushSubset(builder);
        builder.PushFloat(percentage);
    } else {
        layer_dlg::PushIntFunction(builder, "ClipError");
        PushTarget(builder);
        PushSource(builder);
        if (rangeMode == 0) {
            builder.PushFloat(histogramLower);
            builder.PushFloat(histogramUpper);
        } else {
            // The user gives only the upper limit; the lower bound is 0 because errors are not
            // negative. A fixed value of 0.5 with Min/Max pushes ClipError, target, source, 0,
            // 0.5, 0.
            builder.PushInt(0);
            builder.PushFloat(fixedValue);
        }
    }
    builder.PushInt(flag);
    builder.Finish();
}

std::string ClipErrorDlg::Description() const {
    return "Clip errors of " + SourceName();
}
