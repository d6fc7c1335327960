// The "By Pattern" page holds one pattern editor per axis, made through the hook the workbench installs
// (the editor lives with the plots, above this library); its preview draws the active editor's plot.
#include "dialogs/entries/arrange_pattern_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <sstream>

#include "dialogs/combo_fillers.h"
#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dc.h"
#include "platform/qt/dialogs.h"
#include "query/ui/pattern_editor_hook.h"
#include "session/session.h"
#include "session/subset.h"

using platform::qt::FindControl;
using platform::qt::SetControlId;

namespace {

// The owner-drawn preview: the window colour with the editor's plot over it.
class PatternPreview : public QWidget {
public:
    // The page passes itself while still under construction, so only the reference is kept here
    // and nothing is called on it until a paint.
    PatternPreview(ArrangePage4& page, QWidget* parent) : QWidget(parent), page_(page) {}

protected:
    void paintEvent(QPaintEvent*) override {
        platform::qt::DC dc(this);
        const platform::qt::Rect r{0, 0, width(), height()};
        dc.FillSolidRect(r, platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW));
        // The editor is asked for at each paint; without one only the background shows.
        if (quon::PatternEditor* editor = page_.ActiveEditor()) editor->PaintPreview(dc, r);
    }

private:
    ArrangePage4& page_;
};

// The text becomes an argument inside a larger call, so a command end left by the streaming is
// stripped; otherwise it would stand in the middle of that call.
std::string SourceOf(const script::KProgram& p) {
    std::ostringstream os;
    os << p;
    return script::KProgram::StripCommandEnd(os.str());
}

} // namespace

namespace arrange_calls {

// Builds the call by joining text. Kind 1 with rows set, average off and RMS on gives
// RowMatchPatternWeighted(first, second, 'layer', 'subset', 0, 1); kind 0 leaves out the second
// pattern whatever it holds.
std::string PatternCallText(int kind, bool rows, const std::string& first, const std::string& second,
                            const std::string& layer, const std::string& subset, bool average, bool rms) {
    static constexpr const char* kNames[3] = {"Unweighted", "Weighted", "Significance"};
    // A kind outside 0 to 2 falls back to unweighted, which keeps the index inside kNames.
    kind = kind < 0 || kind > 2 ? 0 : kind;
    std::string text = std::string(rows ? "Row" : "Col") + "MatchPattern" + kNames[kind] + "(" + first;
    if (kind != 0) text += ", " + second;
    text += ", '" + layer + "', '" + subset + "', " + (average ? "1" : "0") + ", " + (rms ? "1" : "0") + ")";
    return text;
}

} // namespace arrange_calls

ArrangePage4::ArrangePage4(session::Session& session, bool rows, session::KSubsetAccess* subset,
                           const std::string& layer, QWidget* parent)
    : ArrangePage("By Pattern", session, rows, subset, parent) {
    SetControlId(this, kTemplateId);
    // Without an installed factory or a subset both editors stay null, so the other methods test
    // ActiveEditor before they use it.
    if (const quon::PatternEditorFactory& make = quon::PatternEditors(); make && subset) {
        rowEditor_ = make(*subset, session, true, layer);
        columnEditor_ = make(*subset, session, false, layer);
    }
    // Layouts give the anchoring: the pattern box grows both ways, the layer and subset boxes keep to
    // the top right, the buttons under the preview keep to its bottom.
    auto* layout = new QHBoxLayout(this);
    auto* pattern = new QGroupBox("Pattern", this);
    SetControlId(pattern, kPatternGroupId);
    auto* patternLayout = new QVBoxLayout(pattern);
    preview_ = new PatternPreview(*this, pattern);
    SetControlId(preview_, kPreviewId);
    preview_->setMinimumSize(200, 120);
    preview_->setEnabled(false);
    patternLayout->addWidget(preview_, 1);
    auto* edit = new QPushButton("Edit...", pattern);
    SetControlId(edit, kEditId);
    connect(edit, &QPushButton::clicked, this, &ArrangePage4::OnEditPattern);
    auto* choices = new QGridLayout;
    choices->addWidget(edit, 0, 0, Qt::AlignLeft);
    auto* kinds = new QButtonGroup(this);
    const char* names[] = {"Unweighted distance", "Weighted distance", "Significance"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(names[i], pattern);
        // The ids run on from 201, so button i has id 201 + i and SaveData finds the kinds by the
        // same sum. The index i is also the value of distanceKind.
        SetControlId(r, kUnweightedId + i);
        kinds->addButton(r, i);
        choices->addWidget(r, 1 + i, 0);
    }
    static_cast<QRadioButton*>(kinds->button(distanceKind))->setChecked(true);
    auto* avg = new QCheckBox("Average", pattern);
    SetControlId(avg, kAverageId);
    choices->addWidget(avg, 1, 1);
    auto* r = new QCheckBox("RMS", pattern);
    SetControlId(r, kRmsId);
    choices->addWidget(r, 2, 1);
    patternLayout->addLayout(choices);
    layout->addWidget(pattern, 1);

    auto* side = new QVBoxLayout;
    const auto comboBox = [&](const char* title, int groupId, int comboId) {
        auto* group = new QGroupBox(title, this);
        SetControlId(group, groupId);
        auto* inner = new QVBoxLayout(group);
        auto* combo = new QComboBox(group);
        SetControlId(combo, comboId);
        combo->setMinimumWidth(130);
        inner->addWidget(combo);
        side->addWidget(group);
        return combo;
    };
    comboBox("Layer", kLayerGroupId, kLayerId);
    auto* subsets = comboBox("Subset", kSubsetGroupId, kSubsetId);
    side->addStretch(1);
    layout->addLayout(side);
    // The fillers are given the page and an id, not the combo box itself, so both boxes must exist
    // with their ids set by now.
    FillLayerCombo(this, kLayerId, session, layer.c_str());
    FillSubsetCombo(this, kSubsetId, session,
                    subset && !subset->IsEmpty() ? subset->GetName().c_str() : nullptr);
    // Connected only after the filling, so choosing the initial subset does not run
    // OnSubsetChanged from the constructor.
    connect(subsets, &QComboBox::currentIndexChanged, this, [this] { OnSubsetChanged(); });
}

// Defined here because the header only forward-declares PatternEditor, and unique_ptr needs the
// complete type to delete it.
ArrangePage4::~ArrangePage4() = default;

quon::PatternEditor* ArrangePage4::ActiveEditor() const {
    return rows_ ? rowEditor_.get() : columnEditor_.get();
}

// Copies the controls into the public fields, which do not follow the controls between calls;
// BuildPrograms and OnSubsetChanged therefore run it first.
void ArrangePage4::SaveData() {
    for (int i = 0; i < 3; ++i)
        if (FindControl<QRadioButton>(this, kUnweightedId + i)->isChecked()) distanceKind = i;
    average = FindControl<QCheckBox>(this, kAverageId)->isChecked() ? 1 : 0;
    rms = FindControl<QCheckBox>(this, kRmsId)->isChecked() ? 1 : 0;
}

void ArrangePage4::OnSubsetChanged() {
    SaveData();
    quon::PatternEditor* editor = ActiveEditor();
    if (!editor) return;
    try {
        // A failure is shown as a warning and goes no further, since an exception must not leave a
        // Qt slot. The preview is repainted either way.
        if (session::KSubsetAccess* s = GetSelectedSubset(this, kSubsetId)) editor->SetSubset(*s);
    } catch (const std::exception& e) {
        Warn(e.what());
    }
    preview_->repaint();
}

void ArrangePage4::OnEditPattern() {
    if (quon::PatternEditor* editor = ActiveEditor()) {
        editor->Show(this);
        preview_->update();
    }
}

// Checks the pattern, then the layer, then the subset, and stops at the first one missing with a
// message and nothing appended.
bool ArrangePage4::BuildPrograms(std::vector<script::KProgram>& programs) {
    SaveData();
    quon::PatternEditor* editor = ActiveEditor();
    if (!editor || !editor->HasPattern()) {
        platform::qt::ShowBox(this, "No pattern defined!", message_box::Ok);
        return false;
    }
    auto* layers = FindControl<QComboBox>(this, kLayerId);
    auto* subsets = FindControl<QComboBox>(this, kSubsetId);
    if (layers->currentIndex() < 0) {
        Warn("Select a layer.");
        return false;
    }
    if (subsets->currentIndex() < 0) {
        Warn("Select a subset.");
        return false;
    }
    script::KProgram p = session_.NewProgram();
    try {
        // MakePrograms has to run before UpperProgram and LowerProgram are read. It shares the try
        // block with SetSource, so a throw from either ends in a warning and no appended program.
        editor->MakePrograms();
        const std::string text = arrange_calls::PatternCallText(
            distanceKind, rows_, SourceOf(editor->UpperProgram()), SourceOf(editor->LowerProgram()),
            layers->currentText().toStdString(), subsets->currentText().toStdString(), average == 1,
            rms == 1);
        p.SetSource(text);
    } catch (const std::exception& e) {
        Warn(e.what());
        return false;
    }
    programs.push_back(p);
    // The result follows the program's own state: if the source left it undefined without a throw,
    // false stops the sheet from arranging by it.
    return p.IsDefined();
}
