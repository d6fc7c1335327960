// The pattern-matching dialog. The pattern is two curve items whose programs give VECTORs; hand edits
// change those vectors in place, so before the first edit a pattern taken from programs is copied into
// programs of its own values: a stored profile's values never change under the mouse.
#include "views/plots/pattern_matching_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <charconv>
#include <iomanip>
#include <sstream>

#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "dialogs/combo_fillers.h"
#include "dialogs/entries/entry_dialogs.h"
#include "dialogs/layer/annotation_dlgs.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dc.h"
#include "platform/qt/dialogs.h"
#include "query/leaves/pattern_query.h"
#include "query/ui/query_builder_window.h"
#include "script/core/error.h"
#include "script/core/variable_record.h"
#include "script/ide/easy_edit.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"

using platform::qt::Rect;
using platform::qt::SetControlId;
using session::CurveItem;

namespace views {

namespace {

constexpr std::int32_t kPatternColour = 150 << 16; // RGB(0, 0, 150)

// Gives write access to the vector a program has computed, without touching the program's text.
// The type check guards the cast from the untyped result pointer. The reference belongs to the
// present curve, so do not keep it across a call that replaces the curves, such as TakePrograms.
RefTable& MutableValues(CurveItem& item) {
    script::KObject* result = item.GetProgram().GetResultValue();
    if (!result || !result->value || !result->type || !result->type->IsSameType(script::GetType<RefTable>()))
        script::ThrowUndefinedReference();
    return *static_cast<RefTable*>(result->value);
}

// Without a precision, to_chars writes the shortest decimal that still identifies the same float,
// and it ignores the locale, so the decimal sign is a point. It adds no terminating zero, hence
// the explicit end.
std::string NumberText(float v) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// The first curve is the pattern's upper bound, the second its lower one. Neither helper checks
// the list, so the two curves must be there before a call.
CurveItem& First(session::CurveList& list) {
    return list.Items().front();
}

CurveItem& Second(session::CurveList& list) {
    return *std::next(list.Items().begin());
}

// The id is what FindControl later looks up, so a control made without it could not be reached by
// the handlers. The parent owns the widget.
template <class T = QWidget> T* Make(QWidget* parent, int id, const QRect& r) {
    auto* w = new T(parent);
    SetControlId(w, id);
    w->setGeometry(r);
    return w;
}

QPushButton* Button(QWidget* parent, int id, const char* text, const QRect& r) {
    auto* b = Make<QPushButton>(parent, id, r);
    b->setText(text);
    return b;
}

// The command end is stripped so that the text can stand as an argument inside a larger
// expression, as MatchingProgram uses it.
std::string ProgramText(const script::KProgram& p) {
    std::ostringstream os;
    os << std::fixed << std::setprecision(2) << p;
    return script::KProgram::StripCommandEnd(os.str());
}

} // namespace

// ---------------------------------------------------------------- the dialog

PatternMatchingDlg::PatternMatchingDlg(session::KSubsetAccess subset, std::string layer,
                                       session::Session& session, bool rows, bool profileSource,
                                       PatternMatchingHost host, QWidget* parent)
    : ResizeDialog(parent), subset_(std::move(subset)), layer_(std::move(layer)), session_(session),
      rows_(rows), profileSource_(profileSource), host_(std::move(host)),
      plot_(std::make_unique<PatternPlot>(subset_, session, rows)) {
    SetControlId(this, kTemplateId);
    setWindowTitle(QString::fromStdString(ArgString("Pattern Matching [%1,%2]")
                                              .Arg(subset_.IsEmpty() ? std::string() : subset_.GetName())
                                              .Arg(layer_)
                                              .text));
    resize(720, 500);
    // The view is built on the plot's settings and renderer slot, so plot_ has to exist before it;
    // the initialiser list sees to that.
    view_ = new PatternMatchView(*this, *plot_);
    SetControlId(view_, kViewId);
    view_->setGeometry(10, 10, 520, 390);
    text_ = Make<QPlainTextEdit>(this, kTextId, QRect(10, 410, 520, 44));
    text_->setReadOnly(true);

    group1_ = Make<QGroupBox>(this, kMatchingGroupId, QRect(545, 10, 165, 150));
    group1_->setTitle("Matching");
    auto* types = new QButtonGroup(this);
    const char* names[] = {"Unweighted distance", "Weighted distance", "Significance"};
    // The three ids run on from kUnweightedId and the group number i is the matchingType value.
    // SaveData reads the choice back with the same arithmetic, so the order of names, ids and
    // values must stay the same.
    for (int i = 0; i < 3; ++i) {
        auto* r = Make<QRadioButton>(this, kUnweightedId + i, QRect(555, 30 + 22 * i, 150, 20));
        r->setText(names[i]);
        types->addButton(r, i);
    }
    auto* average = Make<QCheckBox>(this, kAverageId, QRect(555, 100, 150, 20));
    average->setText("Subtract average");
    auto* rms = Make<QCheckBox>(this, kRmsId, QRect(555, 122, 150, 20));
    rms->setText("Divide by RMS");
    group2_ = Make<QGroupBox>(this, kSecondGroupId, QRect(545, 165, 165, 60));
    group2_->setTitle("Stored profiles");
    stored_ = Make<QComboBox>(this, kStoredId, QRect(555, 190, 145, 24));
    // This combo and the mismatch controls start hidden; PatternEditDlg moves them into place and
    // shows them.
    second_ = Make<QComboBox>(this, kSecondComboId, QRect(555, 250, 145, 24));
    second_->hide();
    auto* mLabel = Make<QLabel>(this, kMismatchesLabelId, QRect(555, 280, 80, 20));
    mLabel->setText("Mismatches : ");
    mLabel->hide();
    mismatchEdit_ = Make<QLineEdit>(this, kMismatchesId, QRect(640, 280, 60, 22));
    mismatchEdit_->hide();

    Button(this, kSetupId, "Setup View...", QRect(545, 310, 80, 24));
    auto* zoom = Button(this, kZoomId, "Zoom", QRect(630, 310, 80, 24));
    zoom->setCheckable(true);
    Button(this, kTimeAnalysisId, "Time Analysis...", QRect(545, 400, 165, 24));
    Button(this, kSelectMatchesId, "Select matches", QRect(545, 430, 165, 24));
    rank_ = Button(this, kRankId, rows_ ? "Rank rows" : "Rank columns", QRect(545, 460, 80, 26));
    rank_->setDefault(true);
    exit_ = Button(this, kExitId, "Exit", QRect(630, 460, 80, 26));
    Button(this, kSelectionId, "Selection to pattern", QRect(10, 462, 120, 26));
    Button(this, kResetId, "Reset all", QRect(135, 462, 80, 26));
    Button(this, kStatisticsId, "Statistics Builder>>", QRect(220, 462, 120, 26));
    Button(this, kEditScriptId, "Edit script...", QRect(345, 462, 90, 26));
    Button(this, kFixedErrorId, "Fixed error", QRect(440, 462, 90, 26));

    // Looks the button up by its id, so the buttons have to be created before the calls below.
    const auto on = [this](int id, auto handler) {
        connect(platform::qt::FindControl<QPushButton>(this, id), &QPushButton::clicked, this, handler);
    };
    on(kResetId, [this] { OnResetAll(); });
    on(kSelectionId, [this] { OnSelectionToPattern(); });
    on(kStatisticsId, [this] { OnStatisticsBuilder(); });
    on(kEditScriptId, [this] { OnEditScript(); });
    on(kFixedErrorId, [this] { OnFixedError(); });
    on(kSetupId, [this] { OnSetupView(); });
    // The button toggles its own checked state on a click and this keeps zoomMode_ in step with
    // it. Unchecking the button from code emits no clicked signal, so the view must end the mode
    // separately through EndZoom.
    on(kZoomId, [this] { zoomMode_ = !zoomMode_; });
    on(kTimeAnalysisId, [this] { OnTimeAnalysis(); });
    on(kSelectMatchesId, [this] { OnSelectMatches(); });
    on(kRankId, [this] { OnRank(); });
    on(kExitId, [this] { reject(); });
    // The activated signal comes from a choice by the user, not from filling the combo. Choosing
    // the same item again also fires it, which loads the stored profile afresh after edits.
    connect(stored_, &QComboBox::activated, this, [this](int i) { OnStoredProfile(i); });

    // Without a time analysis to start, its button would only close the dialog.
    platform::qt::FindControl(this, kTimeAnalysisId)->setEnabled(static_cast<bool>(host_.timeAnalysis));
    static_cast<QRadioButton*>(types->button(matchingType))->setChecked(true);
    average->setChecked(subtractAverage == 1);
    rms->setChecked(divideByRms == 1);

    // Programs and combo items are added in pairs, because OnStoredProfile uses the combo's index
    // directly in storedPrograms_.
    if (profileSource_ && host_.storedProfiles)
        for (const script::KProgram& p : host_.storedProfiles(rows_)) {
            storedPrograms_.push_back(p);
            stored_->addItem(QString::fromStdString(ProgramText(p)));
        }
    // Starts with a flat pattern at zero, so that the view has two curves to draw and edit from
    // the beginning.
    OnResetAll();
}

PatternMatchingDlg::~PatternMatchingDlg() = default;

void PatternMatchingDlg::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    const int lrb = anchor::Left | anchor::Right | anchor::Bottom;
    GetAnchor(kTextId, lrb);
    // The view is the one control anchored on all four sides, so the plot takes the extra room in
    // both directions when the dialog grows.
    GetAnchor(kViewId, anchor::Left | anchor::Right | anchor::Top | anchor::Bottom);
    for (int id : {kEditScriptId, kFixedErrorId, kSelectionId, kResetId, kStatisticsId})
        GetAnchor(id, anchor::Left | anchor::Bottom);
    for (int id :
         {kSetupId, kUnweightedId, kWeightedId, kSignificanceId, kAverageId, kRmsId, kStoredId, kZoomId,
          kMatchingGroupId, kSecondGroupId, kMismatchesId, kSecondComboId, kMismatchesLabelId})
        GetAnchor(id, anchor::Right | anchor::Top);
    for (int id : {kTimeAnalysisId, kRankId, kExitId, kSelectMatchesId})
        GetAnchor(id, anchor::Right | anchor::Bottom);
    RecordAll(this);
}

void PatternMatchingDlg::HideControls(std::initializer_list<int> ids) {
    for (int id : ids)
        if (QWidget* w = platform::qt::FindControl(this, id)) w->hide();
}

void PatternMatchingDlg::Warn(const std::string& text) {
    platform::qt::ShowBox(this, text, message_box::Ok | message_box::IconWarning);
}

// Copies the controls into the fields and, for a hand-edited pattern, makes programs out of the
// present values. It has to run before code that reads the curves' programs, because edits change
// the vectors and not the program texts. A mismatch text that is no number leaves the old count.
void PatternMatchingDlg::SaveData() {
    for (int i = 0; i < 3; ++i)
        if (auto* r = platform::qt::FindControl<QRadioButton>(this, kUnweightedId + i); r && r->isChecked())
            matchingType = i;
    subtractAverage = platform::qt::FindControl<QCheckBox>(this, kAverageId)->isChecked() ? 1 : 0;
    divideByRms = platform::qt::FindControl<QCheckBox>(this, kRmsId)->isChecked() ? 1 : 0;
    bool ok = false;
    const int m = mismatchEdit_->text().toInt(&ok);
    if (ok) mismatches = m;
    if (manual) ProgramsFromValues();
}

void PatternMatchingDlg::SetSubset(session::KSubsetAccess subset) {
    subset_ = std::move(subset);
    plot_->SetSubset(subset_);
    if (Pattern().Size() == 2) Refresh();
}

std::int32_t PatternMatchingDlg::SelectedPoint() const {
    return plot_->Settings().currentEntry;
}

// The picture is dropped before the update because the mark of the current entry is part of what
// the plot draws. Selecting the same entry again costs nothing.
void PatternMatchingDlg::SelectPoint(std::int64_t entry) {
    if (plot_->Settings().currentEntry == entry) return;
    plot_->Settings().currentEntry = static_cast<std::int32_t>(entry);
    view_->DropPicture();
    view_->update();
}

// Brings range, lower curve, text and picture into line with the two curves. Code that changes the
// pattern or the manual flag calls it last, since the text shown depends on that flag.
void PatternMatchingDlg::Refresh() {
    session::CurveList& list = Pattern();
    if (list.Size() != 2) return;
    const RefTable& upper = First(list).GetValue();
    const RefTable& lower = Second(list).GetValue();
    plot_->UpdateRange();
    // With two different programs the lower curve can lack an entry that the upper one has. Such
    // an entry takes the upper element, value and error: 2 with error 0.5 above and nothing below
    // gives 2 with error 0.5 in both.
    if (!First(list).SameProgram(Second(list))) {
        RefTable& low = MutableValues(Second(list));
        for (std::size_t i = 0; i < upper.Count(); ++i)
            if (upper.At(static_cast<std::int64_t>(i)).IsPresent() &&
                !lower.At(static_cast<std::int64_t>(i)).IsPresent())
                low.Element(i) = upper.At(static_cast<std::int64_t>(i));
    }
    // After hand edits the program texts need not match the values, so a fixed wording replaces
    // them.
    const std::string text = manual
                                 ? std::string("Max : Manually Edited Profile\nMin : Manually Edited Profile")
                                 : "Max : " + ProgramText(First(list).GetProgram()) +
                                       "\nMin : " + ProgramText(Second(list).GetProgram());
    text_->setPlainText(QString::fromStdString(text));
    view_->DropPicture();
    view_->update();
}

// Evaluates both programs before it touches the list, so one that fails leaves the old pattern in
// place and gives false. The caller sets the manual flag and calls Refresh. The programs come by
// value, so clearing the list cannot take them away.
bool PatternMatchingDlg::TakePrograms(script::KProgram first, script::KProgram second) {
    CurveItem probe(first, kPatternColour, false);
    try {
        probe.GetValue();
        CurveItem(second, kPatternColour, false).GetValue();
    } catch (const std::exception&) {
        return false;
    }
    session::CurveList& list = Pattern();
    list.Items().clear();
    list.AddVariable(std::move(first), kPatternColour, false);
    list.AddVariable(std::move(second), kPatternColour, false);
    return list.Size() == 2;
}

// Writes each vector as a MakeVector call with value and error in turn: 1.5 with error 0.2 and 3
// with error 0 become "MakeVector(1.5, 0.2, 3, 0)". The resulting programs own their values, so
// later edits do not reach the vectors passed in.
void PatternMatchingDlg::TakeVectors(const RefTable& upper, const RefTable& lower) {
    std::vector<script::KProgram> made;
    for (const RefTable* values : {&upper, &lower}) {
        std::string text = "MakeVector(";
        for (std::size_t i = 0; i < values->Count(); ++i) {
            const KElement m = values->Elements()[i];
            if (i) text += ", ";
            text += NumberText(m.value) + ", " + NumberText(m.error);
        }
        text += ")";
        script::KProgram p = session_.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
        made.push_back(p);
    }
    TakePrograms(made[0], made[1]);
    // Set before Refresh, which chooses the text to show by this flag.
    manual = true;
    Refresh();
}

// Does the same as TakeVectors with the curves' own present values. Both programs are finished
// before TakePrograms clears the list they are read from. Two curves that shared one program come
// out with one each.
void PatternMatchingDlg::ProgramsFromValues() {
    session::CurveList& list = Pattern();
    if (list.Size() != 2) return;
    std::vector<script::KProgram> made;
    for (CurveItem* item : {&First(list), &Second(list)}) {
        const RefTable& values = item->GetValue();
        std::string text = "MakeVector(";
        for (std::size_t i = 0; i < values.Count(); ++i) {
            const KElement m = values.Elements()[i];
            if (i) text += ", ";
            text += NumberText(m.value) + ", " + NumberText(m.error);
        }
        text += ")";
        script::KProgram p = session_.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
        made.push_back(p);
    }
    TakePrograms(made[0], made[1]);
    Refresh();
}

// The way to the upper values for every edit. Copying is needed in two cases: when both curves
// share a program, as an edit would move both bounds, and when the pattern still comes from
// programs. The flag is set first because ProgramsFromValues refreshes the text.
RefTable& PatternMatchingDlg::UpperValues() {
    session::CurveList& list = Pattern();
    if (First(list).SameProgram(Second(list)) || !manual) {
        // Copies first: the programs may be a stored profile's or the person's own expression.
        manual = true;
        ProgramsFromValues();
    }
    return MutableValues(First(list));
}

// Called for its side effect: UpperValues does the copying when it is due. The copying replaces
// both curves, so the second one is looked up afterwards.
RefTable& PatternMatchingDlg::LowerValues() {
    UpperValues();
    return MutableValues(Second(Pattern()));
}

// Builds a pattern of zeros with one element per entry of the other axis, since a row pattern has
// a value for each column. The count comes from the complete set, not from the dialog's subset,
// because elements are addressed by table entry. Two entries give "MakeVector(0, 0, 0, 0)".
void PatternMatchingDlg::OnResetAll() {
    manual = true;
    const session::KSubsetAccess* complete = session_.CompleteSet();
    std::size_t n = 0;
    if (complete && !complete->IsEmpty()) {
        const session::Subset& s = complete->GetSubsetUnchecked();
        n = rows_ ? s.Columns().Entries().size() : s.Rows().Entries().size();
    }
    std::string text = "MakeVector(";
    for (std::size_t i = 0; i < n; ++i)
        text += i ? ", 0, 0" : "0, 0";
    text += ")";
    // Two programs from the same text rather than one used twice, so that each curve has a vector
    // of its own.
    std::vector<script::KProgram> made;
    for (int k = 0; k < 2; ++k) {
        script::KProgram p = session_.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
        made.push_back(p);
    }
    TakePrograms(made[0], made[1]);
    Refresh();
}

// Writes an averaging call over the selected entries, for example AverageRow('layer',
// RowIndex("a"), RowIndex("b")). The pattern stays as it was when nothing suitable is selected or
// the program fails.
void PatternMatchingDlg::OnSelectionToPattern() {
    if (subset_.IsEmpty()) return;
    const session::KSelection* selection = session_.GetSelectionConst(rows_);
    const session::KTableInfo* table = session_.GetTableInfoConst(rows_);
    if (!selection || !table) return;
    const session::Subset& s = subset_.GetSubsetUnchecked();
    std::string text = std::string(rows_ ? "AverageRow" : "AverageCol") + "('" + layer_ + "'";
    bool any = false;
    // Walks the subset and not the selection, so entries selected outside the subset do not enter
    // the average.
    for (std::uint32_t e : rows_ ? s.Rows().Entries() : s.Columns().Entries())
        if (selection->IsSelected(e)) {
            text += std::string(", ") + (rows_ ? "RowIndex" : "ColIndex") + "(\"" +
                    entry_calls::EntryKey(*table, e) + "\")";
            any = true;
        }
    if (!any) return;
    text += ")";
    try {
        script::KProgram p = session_.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
        // One program serves as both bounds, so the upper and lower errors are equal. The flag
        // stays false until an edit makes UpperValues copy it.
        if (TakePrograms(p, p)) {
            manual = false;
            Refresh();
        }
    } catch (const std::exception& e) {
        Warn(e.what());
    }
}

// The combo gives -1 when it has no choice, and the check also covers an index beyond the stored
// programs.
void PatternMatchingDlg::OnStoredProfile(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= storedPrograms_.size()) return;
    const script::KProgram p = storedPrograms_[static_cast<std::size_t>(index)];
    if (TakePrograms(p, p)) {
        manual = false;
        Refresh();
    }
}

// Takes a text in three steps: parse, run, and use as a curve. A failure in one of them shows a
// message and returns false with the old pattern still in the list; manual is cleared after the
// last step has succeeded.
bool PatternMatchingDlg::TakeExpression(const std::string& text) {
    script::KProgram p = session_.NewProgram();
    try {
        p.SetSource(text);
    } catch (const std::exception& e) {
        Warn(e.what());
        return false;
    }
    try {
        p.Run(ProgressLink());
    } catch (const std::exception& e) {
        Warn(e.what());
        return false;
    }
    if (!TakePrograms(p, p)) {
        Warn(ArgString(LoadResString(141)).Arg(text).text);
        return false;
    }
    manual = false;
    Refresh();
    return true;
}

// Starts from the upper curve's program, and the accepted text then becomes both bounds, so a
// lower curve of its own is replaced. The host's builder edits the text in place and returns false
// to cancel.
void PatternMatchingDlg::OnEditScript() {
    std::string text = Pattern().Size() == 2 ? ProgramText(First(Pattern()).GetProgram()) : std::string();
    if (host_.expressionBuilder) {
        if (!host_.expressionBuilder(this, text)) return;
    } else {
        KEasyEdit builder(session_, nullptr, this);
        builder.expression = text;
        if (builder.exec() != QDialog::Accepted) return;
        text = builder.expression;
    }
    TakeExpression(text);
}

void PatternMatchingDlg::OnStatisticsBuilder() {
    manual = true;
    std::string text;
    if (host_.statisticsBuilder) {
        text = host_.statisticsBuilder(this, rows_);
    } else {
        // The pattern runs along the other axis: a row pattern is a statistic of each column.
        StatWizardSheet wizard(session_, layer_, subset_.IsEmpty() ? std::string() : subset_.GetName(), this,
                               rows_ ? 1 : 0, false, false);
        if (wizard.exec() == QDialog::Accepted) text = wizard.Expression();
    }
    // The text is empty when the wizard was cancelled or gave no expression; the curves then stay
    // as they are.
    if (!text.empty()) TakeExpression(text);
}

// Gives the other points the errors of the selected one, upper from upper and lower from lower,
// while their values stay. A point with errors 0.5 and 0.2 makes every present point of the subset
// reach 0.5 up and 0.2 down.
void PatternMatchingDlg::OnFixedError() {
    // Without a selected point there is no error to copy.
    const std::int32_t p = SelectedPoint();
    if (p < 0 || subset_.IsEmpty() || Pattern().Size() != 2) return;
    RefTable& upper = UpperValues();
    RefTable& lower = LowerValues();
    const KElement up = upper.At(p), low = lower.At(p);
    const session::Subset& s = subset_.GetSubsetUnchecked();
    for (std::uint32_t e : rows_ ? s.Columns().Entries() : s.Rows().Entries()) {
        // Points absent from the upper curve are passed over, so that setting an error does not
        // touch an element without a value.
        if (static_cast<std::int32_t>(e) == p || !upper.At(e).IsPresent()) continue;
        upper.Element(e).error = up.error;
        lower.Element(e).error = low.error;
    }
    // Puts the new errors into the program texts as well and refreshes the view.
    ProgramsFromValues();
}

void PatternMatchingDlg::OnSetupView() {
    PlotSetupDlg setup(this);
    setup.plotType = plot_->RendererIndex();
    setup.xScale = plot_->XScaleIndex();
    setup.yScale = plot_->YScaleIndex();
    setup.xLabel = plot_->XLabelIndex();
    // The constructor has already loaded the default fields into the buttons, so they must be
    // loaded again after the plot's present choices have been set.
    setup.Load();
    if (setup.exec() != QDialog::Accepted) return;
    if (Pattern().Size() == 2) First(Pattern()).Invalidate();
    plot_->SetRenderer(setup.plotType);
    plot_->SetScales(setup.xScale, setup.yScale);
    plot_->SetXLabel(setup.xLabel);
    Refresh();
}

// Hand edits live in the vectors, so a manual pattern goes into the query as values. Otherwise the
// programs are handed over and the query keeps the expressions. The host becomes the owner of the
// query.
void PatternMatchingDlg::OnSelectMatches() {
    if (subset_.IsEmpty() || Pattern().Size() != 2) return;
    script::VariableRecord* layer = session_.FindVariable(layer_);
    std::unique_ptr<quon::Tquery> query;
    // No mismatch allowed, whatever the mismatch edit holds.
    if (manual)
        query = std::make_unique<PatternQuery>(subset_.GetVariable(), layer, rows_,
                                               First(Pattern()).GetValue(), Second(Pattern()).GetValue(), 0);
    else
        query =
            std::make_unique<PatternQuery>(subset_.GetVariable(), layer, rows_, First(Pattern()).GetProgram(),
                                           Second(Pattern()).GetProgram(), 0);
    if (host_.applyQuery) host_.applyQuery(std::move(query), rows_);
}

// Writes the ranking call but does not run it. For rows, matchingType 1, average on and RMS off it
// reads RowMatchPatternWeighted(upper, lower, 'layer', 'subset', 1, 0). The pattern comes in as
// program text, so SaveData must have turned hand edits into programs before.
script::KProgram PatternMatchingDlg::MatchingProgram() {
    static constexpr const char* kNames[3] = {"Unweighted", "Weighted", "Significance"};
    const int type = std::clamp(matchingType, 0, 2);
    std::string text = std::string(rows_ ? "Row" : "Col") + "MatchPattern" + kNames[type] + "(" +
                       ProgramText(First(Pattern()).GetProgram());
    // The unweighted form takes just the upper curve; the other two take both bounds.
    if (type != 0) text += ", " + ProgramText(Second(Pattern()).GetProgram());
    text += ", '" + layer_ + "', '" + (subset_.IsEmpty() ? std::string() : subset_.GetName()) + "', " +
            (subtractAverage == 1 ? "1" : "0") + ", " + (divideByRms == 1 ? "1" : "0") + ")";
    script::KProgram p = session_.NewProgram();
    p.SetSource(text);
    return p;
}

// SaveData comes first because MatchingProgram reads both the fields and the programs it sets. If
// something throws or the program is not defined, the dialog stays open; otherwise it closes as
// accepted.
void PatternMatchingDlg::OnRank() {
    if (Pattern().Size() != 2) return;
    try {
        SaveData();
        script::KProgram program = MatchingProgram();
        if (!program.IsDefined()) return;
        if (profileSource_ && host_.rankBy) host_.rankBy(program, rows_);
    } catch (const std::exception& e) {
        Warn(e.what());
        return;
    }
    accept();
}

// Passes on the upper curve's program with the layer name. SaveData has to run before that, so
// that hand edits are in the program.
void PatternMatchingDlg::OnTimeAnalysis() {
    if (Pattern().Size() != 2) return;
    SaveData();
    if (host_.timeAnalysis) host_.timeAnalysis(First(Pattern()).GetProgram(), layer_);
    accept();
}

bool PatternMatchingDlg::EditPoint(std::uint32_t entry) {
    const session::KTableInfo* table = session_.GetTableInfoConst(!rows_);
    if (!table || Pattern().Size() != 2) return false;
    const KElement up = First(Pattern()).GetValue().At(entry);
    const KElement low = Second(Pattern()).GetValue().At(entry);
    EditPatternDlg editor(*table, static_cast<int>(entry), up.value, up.value + std::max(0.0f, up.error),
                          up.value - std::max(0.0f, low.error), this);
    if (editor.exec() != QDialog::Accepted) return false;
    // Both curves get the same value, as they differ in their errors. A limit on the wrong side of
    // the value gives error 0 instead of a negative one.
    UpperValues().Element(entry) = KElement(editor.value, std::max(0.0f, editor.upper - editor.value));
    LowerValues().Element(entry) = KElement(editor.value, std::max(0.0f, editor.value - editor.lower));
    manual = true;
    First(Pattern()).Invalidate();
    Refresh();
    return true;
}

// ---------------------------------------------------------------- the view

PatternMatchView::PatternMatchView(PatternMatchingDlg& dialog, PatternPlot& plot)
    : PlotViewBase(&dialog, &plot.Settings(), plot.RendererSlot(), 0), dialog_(dialog), plot_(plot) {
    // Without tracking, Qt sends moves just while a button is down, and the cursor could not show
    // the handles before a press.
    setMouseTracking(true);
    setAttribute(Qt::WA_StyledBackground);
}

float PatternMatchView::ValueAt(int y) const {
    return plot_.Settings().yScale->FromPixel(static_cast<float>(y));
}

// Decides what the following moves do: stretch the zoom band, drag one of a point's handles, or
// draw freely. The decision is kept in dragMode_, dragPoint_ and lastX_ until the release.
void PatternMatchView::mousePressEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
    if (event->button() != Qt::LeftButton) return;
    if (dialog_.ZoomMode()) {
        const Rect& a = plot_.Settings().plotArea;
        band_.SetWindow(this);
        band_.SetBounds(a.left, a.top, a.right, a.bottom);
        band_.Begin(x, y);
        return;
    }
    if (dialog_.Pattern().Size() != 2) return;
    std::vector<std::uint32_t> at;
    plot_.Renderer()->EntriesInRect(Rect{x, y, x, y}, at);
    // The value -1 tells Draw that there is no earlier mouse position to join to.
    lastX_ = -1;
    if (at.empty()) {
        // A press beside the entries still starts a drawing. The position is kept, so the first
        // entry reached is joined to the place of the press.
        dragMode_ = kDrawing;
        dragPoint_ = -1;
        lastX_ = x;
        lastY_ = y;
        return;
    }
    dialog_.SelectPoint(at.front());
    grabMouse();
    std::int64_t entry = at.front();
    switch (plot_.Editor().HandleAt(x, y, &entry)) {
    case PatternHandle::None:
        dragMode_ = kDrawing;
        break;
    case PatternHandle::Point:
        dragMode_ = kValue;
        break;
    case PatternHandle::Upper:
        dragMode_ = kUpper;
        break;
    case PatternHandle::Lower:
        dragMode_ = kLower;
        break;
    }
    dragPoint_ = at.front();
    // For a drawing lastX_ stays at -1, which makes Draw's first call set the pressed entry
    // although dragPoint_ already names it.
    if (dragMode_ != kDrawing) {
        lastX_ = x;
        lastY_ = y;
    }
}

// Turns the mouse height into a value and applies it to the part held. With the point at 5, a
// mouse at 7 on the upper handle gives error 2; below 5 the error stops at 0. The new state
// follows from the mouse position, not from the number of events.
void PatternMatchView::DragHandle(int y, bool ctrl) {
    RefTable& upper = dialog_.UpperValues();
    RefTable& lower = dialog_.LowerValues();
    const std::size_t p = static_cast<std::size_t>(dragPoint_);
    const float v = ValueAt(y);
    // Copies, because the loops below overwrite the elements while the shift must come from the
    // state before the move.
    const KElement u = upper.At(dragPoint_);
    const KElement l = lower.At(dragPoint_);
    const std::size_t n = std::max(upper.Count(), lower.Count());
    if (!ctrl) {
        if (dragMode_ == kValue) {
            upper.Element(p).value = v;
            lower.Element(p).value = v;
        } else if (dragMode_ == kUpper) {
            upper.Element(p).error = std::max(0.0f, v - u.value);
        } else {
            // Writes the whole element with the upper curve's value, so both curves agree on the
            // point's value.
            lower.Element(p) = KElement(u.value, std::max(0.0f, u.value - v));
        }
        return;
    }
    // With Ctrl the whole pattern moves; absent elements stay absent.
    if (dragMode_ == kValue) {
        // The shift is measured from the dragged point, so that point lands under the mouse. From
        // 3 to 3.5 adds 0.5 to the present values of both curves, and the errors stay.
        const float d = v - u.value;
        for (std::size_t i = 0; i < n; ++i) {
            if (i < upper.Count() && upper.Elements()[i].IsPresent()) upper.Elements()[i].value += d;
            if (i < lower.Count() && lower.Elements()[i].IsPresent()) lower.Elements()[i].value += d;
        }
    } else if (dragMode_ == kUpper) {
        // Measured from the present upper end, so the dragged end follows the mouse. The others
        // change by the same amount, each stopping at 0: error 0.2 with a shift of -0.5 becomes 0.
        const float d = v - (u.value + u.error);
        for (KElement& m : upper.Elements())
            if (m.IsPresent()) m.error = std::max(0.0f, m.error + d);
    } else {
        // The wanted error is u.value - v, and the shift is what is missing from it. With value 5,
        // error 1 and the mouse at 3 the shift is 1, which makes the error 2.
        const float d = u.value - v - l.error;
        for (KElement& m : lower.Elements())
            if (m.IsPresent()) m.error = std::max(0.0f, m.error + d);
    }
}

// Freehand drawing: the entry under the mouse takes the mouse's value in both curves, and entries
// jumped over since the last event are filled in along a straight line.
void PatternMatchView::Draw(int x, int y) {
    PlotTypeBase& renderer = *plot_.Renderer();
    std::vector<std::uint32_t> at;
    renderer.EntriesInRect(Rect{x, y, x, y}, at);
    if (at.empty()) return;
    const std::uint32_t e = at.front();
    const float v = ValueAt(y);
    RefTable& upper = dialog_.UpperValues();
    RefTable& lower = dialog_.LowerValues();
    // Keeps a present element's error, and makes an absent element present with error 0, so gaps
    // can be drawn in.
    const auto setBoth = [&](std::uint32_t entry, float value) {
        for (RefTable* t : {&upper, &lower}) {
            KElement& m = t->Element(entry);
            m = KElement(value, m.IsPresent() ? m.error : 0.0f);
        }
    };
    if (static_cast<std::int64_t>(e) != dragPoint_ || lastX_ == -1) {
        // Remembered because the entry just left already has its drawn value and must not be
        // overwritten by the filling below.
        const std::int64_t previous = dragPoint_;
        dragPoint_ = e;
        setBoth(e, v);
        if (lastX_ != -1 && x != lastX_) {
            std::vector<std::uint32_t> between;
            renderer.EntriesInRect(Rect{std::min(lastX_, x), y - 100, std::max(lastX_, x), y}, between);
            for (std::uint32_t b : between) {
                if (b == e || static_cast<std::int64_t>(b) == previous) continue;
                // The filling runs in pixels and is then converted, so it looks straight on a
                // logarithmic scale too. From (100, 200) to (140, 240) an entry at 110 has t =
                // 0.25 and y = 210. The test x != lastX_ above prevents a division by zero.
                const float t =
                    static_cast<float>(renderer.PositionOfEntry(b) - lastX_) / static_cast<float>(x - lastX_);
                const float py = static_cast<float>(lastY_) + t * static_cast<float>(y - lastY_);
                setBoth(b, plot_.Settings().yScale->FromPixel(py));
            }
        }
        lastX_ = x;
        lastY_ = y;
    } else {
        const int at0 = renderer.PositionOfEntry(e);
        // Inside one slot the mouse position nearest to the entry's own position decides, so
        // leaving the slot at a slant does not spoil the value set near its middle.
        if (std::abs(x - at0) < std::abs(lastX_ - at0)) {
            upper.Element(e).value = v;
            lastX_ = x;
            lastY_ = y;
        }
    }
}

void PatternMatchView::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
    if (dialog_.ZoomMode() && band_.IsActive()) {
        band_.Track(x, y);
        update();
        return;
    }
    // No button action is running, so the move just chooses the cursor: an arrow outside the plot
    // area, a vertical arrow over a handle and a cross elsewhere.
    if (dragMode_ == kNone) {
        const Rect& a = plot_.Settings().plotArea;
        if (!a.Contains({x, y}))
            setCursor(Qt::ArrowCursor);
        else
            setCursor(dialog_.Pattern().Size() == 2 && plot_.Editor().HandleAt(x, y) != PatternHandle::None
                          ? Qt::SizeVerCursor
                          : Qt::CrossCursor);
        return;
    }
    setCursor(dragMode_ == kDrawing ? Qt::CrossCursor : Qt::SizeVerCursor);
    // The values' accessors throw when a program has no vector result. An exception must not leave
    // a Qt event handler, so such a move is dropped.
    try {
        if (dragMode_ == kDrawing)
            Draw(x, y);
        else if (dragPoint_ >= 0)
            DragHandle(y, (event->modifiers() & Qt::ControlModifier) != 0);
    } catch (const std::exception&) {
        return;
    }
    // The vectors were changed in place, so the curve and the picture have to be told. Refresh
    // waits for the release; it would recompute the range and shift the scale under the mouse.
    dialog_.Pattern().Items().front().Invalidate();
    DropPicture();
    update();
}

void PatternMatchView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (dialog_.ZoomMode()) {
        const Rect b = band_.End();
        // A mere click gives an empty band: the zoom stays as it was, and the zoom mode stays on
        // for another try.
        if (b.IsEmpty()) return;
        PlotSettings& s = plot_.Settings();
        const Rect a = s.plotArea;
        const float W = static_cast<float>(a.Width()), H = static_cast<float>(a.Height());
        // The offset needs the old zoom, so it is computed before the zoom is multiplied. With
        // zoom 1, offset 0 and a width of 400, a band from 100 to 300 gives offset 0.25 and zoom
        // 0.5; the same band again gives 0.375 and 0.25.
        const float ox = static_cast<float>(b.left - a.left) / W * s.xZoom + s.xOffset;
        const float oy = static_cast<float>(b.top - a.top) / H * s.yZoom + s.yOffset;
        s.xZoom *= static_cast<float>(b.Width()) / W;
        s.yZoom *= static_cast<float>(b.Height()) / H;
        s.xOffset = ox;
        s.yOffset = oy;
        // One band ends the mode. Flag and button are reset separately, as setChecked does not run
        // the button's click handler.
        dialog_.EndZoom();
        if (auto* zoom = platform::qt::FindControl<QPushButton>(&dialog_, PatternMatchingDlg::kZoomId))
            zoom->setChecked(false);
        UpdateScrollBars();
        DropPicture();
        update();
        return;
    }
    releaseMouse();
    if (dragMode_ != kNone) {
        dialog_.manual = true;
        try {
            dialog_.Pattern().Items().front().Invalidate();
            dialog_.Refresh();
        } catch (const std::exception&) {
        }
    }
    // Back to the resting state, so the next move chooses a cursor again instead of editing.
    dragMode_ = kNone;
    dragPoint_ = -1;
    lastX_ = -1;
}

// In zoom mode this shows the whole plot again; otherwise it opens the numeric editor for the
// entry. Qt's own handler would treat the second click as another press, so this override also
// keeps it from starting a drag.
void PatternMatchView::mouseDoubleClickEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
    PlotSettings& s = plot_.Settings();
    if (dialog_.ZoomMode()) {
        s.xOffset = s.yOffset = 0;
        s.xZoom = s.yZoom = 1.0f;
        UpdateScrollBars();
        DropPicture();
        update();
        return;
    }
    if (dialog_.Pattern().Size() != 2) return;
    std::vector<std::uint32_t> at;
    plot_.Renderer()->EntriesInRect(Rect{x, y, x, y}, at);
    if (at.empty()) return;
    dialog_.SelectPoint(at.front());
    dialog_.EditPoint(at.front());
}

// ---------------------------------------------------------------- "Setup Plot"

PlotSetupDlg::PlotSetupDlg(QWidget* parent) : QDialog(parent) {
    SetControlId(this, kTemplateId);
    setWindowTitle("Setup Plot");
    resize(330, 190);
    const struct {
        int id;
        const char* text;
        int x, y;
    } radios[] = {
        {1033, "Key", 15, 30},          {1032, "Group", 15, 55},      {1034, "Time", 15, 80},
        {1060, "Line plot", 120, 30},   {1061, "Time plot", 120, 55}, {1062, "Linear", 225, 30},
        {1063, "Logarithmic", 225, 55}, {1064, "Linear", 225, 100},   {1065, "Logarithmic", 225, 125}};
    const struct {
        const char* title;
        QRect r;
    } boxes[] = {{"X Label", {5, 5, 105, 105}},
                 {"Plot type", {110, 5, 105, 80}},
                 {"X Scale", {215, 5, 110, 75}},
                 {"Y Scale", {215, 80, 110, 75}}};
    // The boxes are made before the radio buttons, so as earlier siblings they lie behind them.
    for (const auto& b : boxes) {
        auto* g = new QGroupBox(b.title, this);
        g->setGeometry(b.r);
    }
    QButtonGroup* group = nullptr;
    int n = 0;
    for (const auto& r : radios) {
        // The table's order matters: positions 0, 3, 5 and 7 open the groups for label, plot type,
        // x scale and y scale. All the buttons have the dialog as parent, so without groups Qt
        // would let just one of the nine be checked.
        if (n == 0 || n == 3 || n == 5 || n == 7) group = new QButtonGroup(this);
        auto* b = Make<QRadioButton>(this, r.id, QRect(r.x, r.y, 95, 20));
        b->setText(r.text);
        group->addButton(b);
        ++n;
    }
    auto* ok = Button(this, 1, "OK", QRect(160, 160, 75, 24));
    auto* cancel = Button(this, 2, "Cancel", QRect(245, 160, 75, 24));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    Load();
}

// The label ids do not follow the field's values, 0 for Key, 1 for Group and 2 for Time, hence the
// small table. The other fields are added to the first id of their pair. Values out of range are
// clamped, so a button is found for each.
void PlotSetupDlg::Load() {
    const int labelIds[3] = {1033, 1032, 1034};
    platform::qt::FindControl<QRadioButton>(this, labelIds[std::clamp(xLabel, 0, 2)])->setChecked(true);
    platform::qt::FindControl<QRadioButton>(this, 1060 + std::clamp(plotType, 0, 1))->setChecked(true);
    platform::qt::FindControl<QRadioButton>(this, 1062 + std::clamp(xScale, 0, 1))->setChecked(true);
    platform::qt::FindControl<QRadioButton>(this, 1064 + std::clamp(yScale, 0, 1))->setChecked(true);
}

// The reverse of Load. The fields change just here, so after Cancel they still hold what the
// caller put in.
void PlotSetupDlg::accept() {
    const auto on = [this](int id) { return platform::qt::FindControl<QRadioButton>(this, id)->isChecked(); };
    xLabel = on(1032) ? 1 : on(1034) ? 2 : 0;
    plotType = on(1061) ? 1 : 0;
    xScale = on(1063) ? 1 : 0;
    yScale = on(1065) ? 1 : 0;
    QDialog::accept();
}

// ---------------------------------------------------------------- the reduced forms

PatternQueryEditDlg::PatternQueryEditDlg(session::KSubsetAccess subset, std::string layer,
                                         session::Session& session, bool rows, QWidget* parent)
    : PatternMatchingDlg(std::move(subset), std::move(layer), session, rows, false, {}, parent) {
    // Leaves the pattern and its editing tools. The host is empty, so there are no stored profiles
    // and no analysis to start.
    HideControls({kUnweightedId, kWeightedId, kSignificanceId, kAverageId, kRmsId, kSecondGroupId,
                  kTimeAnalysisId, kSelectMatchesId, kMatchingGroupId, kSecondComboId, kStoredId,
                  kMismatchesId, kMismatchesLabelId, kRankId});
    OnResetAll();
}

void PatternQueryEditDlg::OnInitDialog() {
    PatternMatchingDlg::OnInitDialog();
}

// Hides the dialog instead of ending it, because QueryEditor keeps it with its pattern and may
// show it again. The zoom is reset since the preview is painted by the same plot and should show
// the whole pattern; the parent is repainted for that.
void PatternQueryEditDlg::reject() {
    PlotSettings& s = Plot().Settings();
    s.xOffset = s.yOffset = 0;
    s.xZoom = s.yZoom = 1.0f;
    hide();
    View().DropPicture();
    if (parentWidget()) parentWidget()->update();
    setResult(QDialog::Rejected);
}

// The base is initialised before the members, so it gets its copy of the name before layerName
// takes the original. The dialog then turns the base's controls into a choice of layer, subset and
// mismatches.
PatternEditDlg::PatternEditDlg(session::KSubsetAccess subset, std::string name, session::Session& session,
                               script::KProgram upper, script::KProgram lower, std::int32_t count, bool rows,
                               QWidget* parent)
    : PatternMatchingDlg(subset, name, session, rows, false, {}, parent), layerName(std::move(name)),
      subsetName(subset.IsEmpty() ? std::string() : subset.GetName()) {
    // Without a lower program the upper one serves as both bounds. If the programs are missing or
    // cannot be evaluated, the flat pattern made by the base constructor remains.
    if (upper.IsDefined() && TakePrograms(upper, lower.IsDefined() ? lower : upper)) {
        manual = false;
        Refresh();
    }
    mismatches = std::max(0, count);
    HideControls(
        {kUnweightedId, kWeightedId, kSignificanceId, kAverageId, kRmsId, kTimeAnalysisId, kSelectMatchesId});
    group1_->setTitle("Layer");
    group1_->setGeometry(545, 10, 165, 60);
    // The combo is used again for the layers, so the stored programs go with its old items; their
    // indices would no longer match.
    stored_->clear();
    storedPrograms_.clear();
    stored_->setGeometry(555, 35, 145, 24);
    FillLayerCombo(this, kStoredId, session, layerName.c_str());
    group2_->setTitle("Subset");
    group2_->setGeometry(545, 80, 165, 60);
    second_->setGeometry(555, 105, 145, 24);
    second_->show();
    FillSubsetCombo(this, kSecondComboId, session, subsetName.c_str());
    auto* label = platform::qt::FindControl(this, kMismatchesLabelId);
    label->setGeometry(555, 150, 80, 20);
    label->show();
    mismatchEdit_->setGeometry(640, 150, 60, 22);
    mismatchEdit_->setText(QString::number(mismatches));
    mismatchEdit_->show();
    rank_->setText("OK");
    exit_->setText("Cancel");
    // Removes the base's ranking handler before the new connection is made. The other way round
    // would cut the new one too, and without it OK would also start a ranking.
    disconnect(rank_, nullptr, this, nullptr);
    connect(rank_, &QPushButton::clicked, this, &PatternEditDlg::accept);
    // The combo lists layers here, not stored profiles.
    disconnect(stored_, nullptr, this, nullptr);
}

void PatternEditDlg::OnInitDialog() {
    PatternMatchingDlg::OnInitDialog();
}

// Both combos need a choice, or the dialog stays open with a message. A mismatch text that is no
// number keeps the previous count and a negative one becomes 0. The pattern itself is read from
// the dialog by the caller.
void PatternEditDlg::accept() {
    if (stored_->currentIndex() < 0 || second_->currentIndex() < 0) {
        Warn("Please, select a layer and a subset.");
        return;
    }
    layerName = stored_->currentText().toStdString();
    subsetName = second_->currentText().toStdString();
    bool ok = false;
    const int m = mismatchEdit_->text().toInt(&ok);
    if (ok) mismatches = std::max(0, m);
    QDialog::accept();
}

// ---------------------------------------------------------------- the editor behind the hook

namespace {

// The query builder's handle on one pattern. The dialog is made at the first Show and kept, so the
// pattern outlives closing the window. Until then there is no pattern, and the four program and
// vector getters throw.
class QueryEditor : public quon::PatternEditor {
public:
    QueryEditor(const session::KSubsetAccess& subset, session::Session& session, bool rows, std::string layer)
        : subset_(subset), session_(session), rows_(rows), layer_(std::move(layer)) {}
    bool HasPattern() const override { return dialog_ && dialog_->Pattern().Size() == 2; }
    // Remembered here as well, so a dialog made later starts with the current subset.
    void SetSubset(const session::KSubsetAccess& subset) override {
        subset_ = subset;
        if (dialog_) dialog_->SetSubset(subset);
    }
    // Opens the dialog without blocking the caller. The parent counts at the first call; later
    // calls bring the same dialog to the front.
    void Show(QWidget* parent) override {
        if (!dialog_)
            dialog_ = std::make_unique<PatternQueryEditDlg>(subset_, layer_, session_, rows_, parent);
        dialog_->show();
        dialog_->raise();
    }
    void PaintPreview(platform::qt::DC& dc, const Rect& rect) override {
        if (!dialog_) return;
        // A pattern that fails to draw leaves the preview unfinished instead of throwing out of
        // the caller's painting.
        try {
            dialog_->Plot().Renderer()->Paint(dc, rect);
        } catch (const std::exception&) {
        }
    }
    bool Manual() const override { return dialog_ && dialog_->manual; }
    script::KProgram UpperProgram() const override { return Item(0).GetProgram(); }
    script::KProgram LowerProgram() const override { return Item(1).GetProgram(); }
    RefTable UpperVector() const override { return Item(0).GetValue(); }
    RefTable LowerVector() const override { return Item(1).GetValue(); }
    // Call it before the program getters: after hand edits the programs lag behind the vectors
    // until this has run.
    void MakePrograms() override {
        if (dialog_ && dialog_->manual) dialog_->ProgramsFromValues();
    }
    PatternQueryEditDlg* Dialog() const { return dialog_.get(); }

private:
    const CurveItem& Item(int i) const {
        if (!HasPattern()) script::ThrowUndefinedReference();
        auto it = dialog_->Pattern().Items().begin();
        if (i) ++it;
        return *it;
    }
    session::KSubsetAccess subset_;
    session::Session& session_;
    bool rows_;
    std::string layer_;
    std::unique_ptr<PatternQueryEditDlg> dialog_;
};

} // namespace

namespace {

// Runs the dialog on a copy of the choice's contents and writes back after OK. Cancel, or a subset
// variable of another type, gives false and leaves the choice as it was.
bool EditPatternLeaf(QWidget* parent, session::Session& session, quon::BuilderContext&,
                     quon::BuilderContext::PatternChoice& choice) {
    if (!choice.subset || !choice.subset->Type()->IsSameType(script::GetType<session::KSubsetAccess>()))
        return false;
    const auto& subset = *static_cast<const session::KSubsetAccess*>(choice.subset->Value());
    PatternEditDlg dialog(subset, choice.layer ? choice.layer->name : std::string(), session,
                          choice.upperProgram, choice.lowerProgram, choice.mismatches, choice.isRow, parent);
    // A manual pattern is stored as vectors, so it is set after the constructor has tried the
    // programs and replaces what they gave. A missing lower vector is taken from the upper one.
    if (choice.manual && !choice.upperVector.Empty())
        dialog.TakeVectors(choice.upperVector,
                           choice.lowerVector.Empty() ? choice.upperVector : choice.lowerVector);
    if (dialog.exec() != QDialog::Accepted) return false;
    auto items = dialog.Pattern().Items().begin();
    const session::CurveItem& upper = *items;
    const session::CurveItem& lower = *++items;
    choice.defined = dialog.Pattern().Size() == 2;
    choice.manual = dialog.manual;
    // Just the form that belongs to the flag is written; the other keeps its old contents, so
    // readers must look at manual first.
    if (choice.manual) {
        choice.upperVector = upper.GetValue();
        choice.lowerVector = lower.GetValue();
    } else {
        choice.upperProgram = upper.GetProgram();
        choice.lowerProgram = lower.GetProgram();
    }
    // A name that no longer belongs to a variable leaves the earlier one in the choice.
    if (script::VariableRecord* l = session.FindVariable(dialog.layerName)) choice.layer = l;
    if (script::VariableRecord* s = session.FindVariable(dialog.subsetName)) choice.subset = s;
    choice.mismatches = dialog.mismatches;
    return true;
}

} // namespace

// Installs this dialog behind the query builder's two hooks: the lasting editor with a preview,
// and the modal one for a single leaf. Call it before the builder asks for either.
void RegisterPatternEditors() {
    quon::PatternEditors() = [](const session::KSubsetAccess& subset, session::Session& session, bool rows,
                                const std::string& layer) {
        return MakePatternQueryEditor(subset, session, rows, layer);
    };
    quon::QueryLeafEditors().pattern = EditPatternLeaf;
}

// The caller owns the editor. It keeps a reference to the session, which therefore has to outlive
// it.
std::unique_ptr<quon::PatternEditor> MakePatternQueryEditor(const session::KSubsetAccess& subset,
                                                            session::Session& session, bool rows,
                                                            std::string layer) {
    return std::make_unique<QueryEditor>(subset, session, rows, std::move(layer));
}

} // namespace views
