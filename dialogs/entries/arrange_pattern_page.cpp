// The "By Pattern" page holds one pattern editor per axis, made through the hook the workbench installs
// (the editor lives with the plots, above this library); its preview draws the active editor's plot.
#include "dialogs/entries/arrange_pattern_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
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
    PatternPreview(ArrangePage4& page, QWidget* parent) : QWidget(parent), page_(page) {}

protected:
    void paintEvent(QPaintEvent*) override {
        platform::qt::DC dc(this);
        const platform::qt::Rect r{0, 0, width(), height()};
        dc.FillSolidRect(r, platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW));
        if (quon::PatternEditor* editor = page_.ActiveEditor()) editor->PaintPreview(dc, r);
    }

private:
    ArrangePage4& page_;
};

std::string SourceOf(const script::KProgram& p) {
    std::ostringstream os;
    os << p;
    return script::KProgram::StripCommandEnd(os.str());
}

} // namespace

namespace arrange_calls {

std::string PatternCallText(int kind, bool rows, const std::string& first, const std::string& second,
                            const std::string& layer, const std::string& subset, bool average, bool rms) {
    static constexpr const char* kNames[3] = {"Unweighted", "Weighted", "Significance"};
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
    resize(420, 300);
    if (const quon::PatternEditorFactory& make = quon::PatternEditors(); make && subset) {
        rowEditor_ = make(*subset, session, true, layer);
        columnEditor_ = make(*subset, session, false, layer);
    }
    auto* pattern = new QGroupBox("Pattern", this);
    SetControlId(pattern, kPatternGroupId);
    pattern->setGeometry(5, 5, 250, 285);
    preview_ = new PatternPreview(*this, this);
    SetControlId(preview_, kPreviewId);
    preview_->setGeometry(12, 25, 236, 150);
    preview_->setEnabled(false);
    auto* edit = new QPushButton("Edit...", this);
    SetControlId(edit, kEditId);
    edit->setGeometry(12, 182, 80, 24);
    connect(edit, &QPushButton::clicked, this, &ArrangePage4::OnEditPattern);
    auto* kinds = new QButtonGroup(this);
    const char* names[] = {"Unweighted distance", "Weighted distance", "Significance"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(names[i], this);
        SetControlId(r, kUnweightedId + i);
        r->setGeometry(12, 210 + 20 * i, 150, 20);
        kinds->addButton(r, i);
    }
    static_cast<QRadioButton*>(kinds->button(distanceKind))->setChecked(true);
    auto* avg = new QCheckBox("Average", this);
    SetControlId(avg, kAverageId);
    avg->setGeometry(170, 210, 80, 20);
    auto* r = new QCheckBox("RMS", this);
    SetControlId(r, kRmsId);
    r->setGeometry(170, 230, 80, 20);
    auto* layerGroup = new QGroupBox("Layer", this);
    SetControlId(layerGroup, kLayerGroupId);
    layerGroup->setGeometry(265, 5, 150, 60);
    auto* layers = new QComboBox(this);
    SetControlId(layers, kLayerId);
    layers->setGeometry(272, 28, 136, 24);
    auto* subsetGroup = new QGroupBox("Subset", this);
    SetControlId(subsetGroup, kSubsetGroupId);
    subsetGroup->setGeometry(265, 75, 150, 60);
    auto* subsets = new QComboBox(this);
    SetControlId(subsets, kSubsetId);
    subsets->setGeometry(272, 98, 136, 24);
    FillLayerCombo(this, kLayerId, session, layer.c_str());
    FillSubsetCombo(this, kSubsetId, session,
                    subset && !subset->IsEmpty() ? subset->GetName().c_str() : nullptr);
    connect(subsets, &QComboBox::currentIndexChanged, this, [this] { OnSubsetChanged(); });

    GetAnchor(kPreviewId, 15);
    GetAnchor(kPatternGroupId, 15);
    for (int id : {kEditId, kUnweightedId, kWeightedId, kSignificanceId, kAverageId, kRmsId})
        GetAnchor(id, 10);
    for (int id : {kLayerGroupId, kSubsetGroupId, kLayerId, kSubsetId})
        GetAnchor(id, 6);
}

ArrangePage4::~ArrangePage4() = default;

quon::PatternEditor* ArrangePage4::ActiveEditor() const {
    return rows_ ? rowEditor_.get() : columnEditor_.get();
}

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
        editor->MakePrograms();
        const std::string text = arrange_calls::PatternCallText(
            distanceKind, rows_, SourceOf(editor->UpperProgram()), SourceOf(editor->LowerProgram()),
            layers->currentText().toStdString(), subsets->currentText().toStdString(), average == 1, rms == 1);
        p.SetSource(text);
    } catch (const std::exception& e) {
        Warn(e.what());
        return false;
    }
    programs.push_back(p);
    return p.IsDefined();
}
