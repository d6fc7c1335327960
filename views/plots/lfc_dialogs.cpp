// The viewer's two programs stay the dialog's own until they are exported: the plot window then brings
// them into the session as it does with any profile it is given.
#include "views/plots/lfc_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <sstream>

#include "dialogs/combo_fillers.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/session.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_view.h"
#include "views/plots/scatter_plot.h"

using platform::qt::SetControlId;

namespace views {

namespace {

// Edits the layer, subset, limit and fit flag of a fold change choice and shows two computed
// profiles in a scatter plot. EditFoldChange fills LfcPropertiesDlg, runs it and copies the fields
// back on OK; its Visualize button goes through VisualizeFoldChange, which evaluates layer and
// subset before it opens LfcViewDlg. The viewer runs two generated script calls, plots the results
// and on export hands them to the function stored in LfcExportToPlot, then records the resulting
// actions in the session.
std::string Call(const char* function, bool isRow, const std::string& layer, const std::string& subset) {
    std::ostringstream os;
    // Columns use the same function name with Col added, such as HighestFoldChangeCol; the layer
    // comes before the subset in both forms.
    os << function << (isRow ? "" : "Col") << '(';
    script::PrintQuotedName(os, layer) << ',';
    script::PrintQuotedName(os, subset) << ')';
    return os.str();
}

} // namespace

std::string LfcAbsExpressionCall(bool isRow, const std::string& layer, const std::string& subset) {
    return Call("AbsExpressValue", isRow, layer, subset);
}

std::string LfcFoldChangeCall(bool isRow, const std::string& layer, const std::string& subset) {
    return Call("HighestFoldChange", isRow, layer, subset);
}

// The one instance starts empty and is handed out by reference so that other code can set it;
// OnExport does nothing while it is empty.
LfcExportHook& LfcExportToPlot() {
    static LfcExportHook hook;
    return hook;
}

// Both additions log to the same list, which lets the caller record them as one action.
void ExportLfcProfiles(PlotFrame& plot, const session::CurveItem& first, const session::CurveItem& second,
                       session::ActionList& actions) {
    plot.AddProfile(first, actions);
    plot.SetPlotType(0);
    plot.AddProfile(second, actions);
    plot.Refresh();
}

// ---------------------------------------------------------------- viewer

LfcViewDlg::LfcViewDlg(const session::KSubsetAccess& subset, const std::string& layerName, bool isRow,
                       session::Session& session, QWidget* parent)
    : ResizeDialog(parent), subset_(subset), session_(session), settings_(!isRow, &profiles_),
      xLabel_(session.GetTableInfoConst(isRow)), yLabel_(session.GetTableInfoConst(!isRow)) {
    setWindowTitle(tr("Limit Fold Change"));
    // settings_ only points at the dialog's labels, scales and profiles, so these are members and
    // not locals of the constructor.
    settings_.xLabel = &xLabel_;
    settings_.yLabel = &yLabel_;
    settings_.xScale = &xScale_;
    settings_.yScale = &yScale_;
    renderer_ = std::make_unique<ScatterPlot>(settings_, subset_, session_);
    current_ = renderer_.get();
    const std::string subsetName = subset_.IsEmpty() ? std::string() : subset_.GetName();
    // The order matters: the first profile becomes the x axis, and OnExport passes the front and
    // back of the list on in this order.
    const struct {
        std::string text;
        std::int32_t colour;
    } programs[] = {{LfcAbsExpressionCall(isRow, layerName, subsetName), 0},
                    {LfcFoldChangeCall(isRow, layerName, subsetName), 51200}};
    for (const auto& p : programs) {
        try {
            script::KProgram program = session_.NewProgram();
            program.SetSource(p.text);
            program.Run(ProgressLink());
            profiles_.Add(session::CurveItem(program, p.colour, false));
        } catch (const std::exception&) {
            // A profile that cannot be computed is left out; the plot shows what remains.
        }
    }
    // Taken after the loop, when no further Add can move the items in the list.
    if (!profiles_.Empty()) settings_.xAxisProfile = &profiles_.Items().front();
    // The list marks what it takes as drawn; the first range must still be computed.
    for (session::CurveItem& c : profiles_.Items())
        c.Invalidate();
    renderer_->AutoRange(settings_.xMin, settings_.xMax, settings_.yMin, settings_.yMax);

    // The template's layout: the plot above the buttons, inset by the Exit button's distance from the
    // right and bottom edges.
    constexpr int kWidth = 640, kHeight = 480, kButtonW = 90, kButtonH = 25, kMargin = 10;
    resize(kWidth, kHeight);
    auto* exit = new QPushButton(tr("Exit"), this);
    SetControlId(exit, kExitId);
    exit->setDefault(true);
    // With these numbers Exit starts at 540, 445 and Export at 440, which leaves 10 pixels between
    // them; the plot is 425 high and ends at 435, 10 above the buttons.
    exit->setGeometry(kWidth - kMargin - kButtonW, kHeight - kMargin - kButtonH, kButtonW, kButtonH);
    auto* exportButton = new QPushButton(tr("Export to plot"), this);
    SetControlId(exportButton, kExportId);
    exportButton->setGeometry(kWidth - 2 * (kMargin + kButtonW), kHeight - kMargin - kButtonH, kButtonW,
                              kButtonH);
    view_ = new PlotViewBase(this, &settings_, &current_, 0);
    SetControlId(view_, kPlotId);
    view_->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, kHeight - 3 * kMargin - kButtonH);
    // A QWidget subclass without paint code of its own for it shows a style sheet border only with
    // this attribute set.
    view_->setAttribute(Qt::WA_StyledBackground);
    view_->setStyleSheet("border: 1px inset gray;");
    // The plot stretches with the dialog while both buttons keep their size and their distance
    // from the lower right corner.
    GetAnchor(kPlotId, anchor::Left | anchor::Right | anchor::Top | anchor::Bottom);
    GetAnchor(kExitId, anchor::Right | anchor::Bottom);
    GetAnchor(kExportId, anchor::Right | anchor::Bottom);
    placementSaving = true;
    connect(exportButton, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
}

void LfcViewDlg::OnInitDialog() {
    ResizeDialog::OnInitDialog();
    RecordMinSize(this);
}

LfcViewDlg::~LfcViewDlg() = default;

void LfcViewDlg::OnExport() {
    const LfcExportHook& hook = LfcExportToPlot();
    // Both programs must have succeeded: with fewer than two profiles there is no pair to export.
    if (!hook || profiles_.Size() < 2) return;
    session::ActionList actions;
    // When the hook returns false, whatever it logged is dropped and the session records nothing.
    if (!hook(subset_, settings_.rows, profiles_.Items().front(), profiles_.Items().back(), actions)) return;
    if (!actions.empty())
        session_.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
}

// ---------------------------------------------------------------- settings

LfcPropertiesDlg::LfcPropertiesDlg(bool row, session::Session& s, script::VariableRecord* currentLayer,
                                   script::VariableRecord* currentSubset, QWidget* parent)
    : QDialog(parent), isRow(row), session(s), layer(currentLayer), subset(currentSubset) {
    setWindowTitle(tr("Limit Fold Change"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* layerCombo = new QComboBox(this);
    // The combos are kept only by control id: showEvent fills them and SaveFields reads them
    // through it.
    SetControlId(layerCombo, kLayerId);
    auto* subsetCombo = new QComboBox(this);
    SetControlId(subsetCombo, kSubsetId);
    percentageEdit_ = new QLineEdit(this);
    SetControlId(percentageEdit_, kPercentageId);
    form->addRow(tr("&Layer:"), layerCombo);
    form->addRow(tr("&Subset:"), subsetCombo);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(percentageEdit_);
    limitRow->addWidget(new QLabel(tr("%"), this));
    form->addRow(tr("Limit:"), limitRow);
    layout->addLayout(form);
    fittedCheck_ = new QCheckBox(tr("Fitted to a 1/x curve"), this);
    SetControlId(fittedCheck_, kFittedId);
    layout->addWidget(fittedCheck_);
    auto* visualize = new QPushButton(tr("Visualize >>"), this);
    SetControlId(visualize, kVisualizeId);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(box->button(QDialogButtonBox::Ok), 1);
    SetControlId(box->button(QDialogButtonBox::Cancel), 2);
    // An action button neither accepts nor rejects the box, so the dialog stays open behind the
    // viewer.
    box->addButton(visualize, QDialogButtonBox::ActionRole);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &LfcPropertiesDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &LfcPropertiesDlg::reject);
    connect(visualize, &QPushButton::clicked, this, [this] { OnVisualize(); });
}

void LfcPropertiesDlg::showEvent(QShowEvent* event) {
    // Filled at the first show, not in the constructor, because callers such as EditFoldChange set
    // percentage and fitted in between. The flag keeps a second show from overwriting what the
    // user typed.
    if (!filled_) {
        filled_ = true;
        const std::string layerName = layer ? layer->name : std::string();
        const std::string subsetName = subset ? subset->name : std::string();
        FillLayerCombo(this, kLayerId, session, layer ? layerName.c_str() : nullptr);
        FillSubsetCombo(this, kSubsetId, session, subset ? subsetName.c_str() : nullptr);
        percentageEdit_->setText(QString::number(static_cast<double>(percentage)));
        fittedCheck_->setChecked(fitted != 0);
    }
    QDialog::showEvent(event);
}

bool LfcPropertiesDlg::SaveFields() {
    bool ok = false;
    // toFloat reads the C locale, so 2.5 passes while 2,5 or 5% brings the message. The return
    // comes before the first assignment, so a bad number changes none of the fields.
    const float value = percentageEdit_->text().trimmed().toFloat(&ok);
    if (!ok) {
        platform::qt::ShowBox(this, "Please enter a number.", message_box::Ok | message_box::IconWarning);
        percentageEdit_->setFocus();
        return false;
    }
    percentage = value;
    fitted = fittedCheck_->isChecked() ? 1 : 0;
    layer = GetComboSelectionData(this, kLayerId);
    subset = GetComboSelectionData(this, kSubsetId);
    return true;
}

void LfcPropertiesDlg::accept() {
    if (SaveFields()) QDialog::accept();
}

void LfcPropertiesDlg::OnVisualize() {
    // The fields are saved even if the dialog is cancelled later; EditFoldChange copies them out
    // only on OK.
    if (SaveFields()) VisualizeFoldChange(this, session, isRow, layer, subset, showViewer);
}

void VisualizeFoldChange(QWidget* parent, session::Session& session, bool isRow,
                         script::VariableRecord* layer, script::VariableRecord* subset,
                         const std::function<void(LfcViewDlg&)>& show) {
    if (!layer || !subset) return;
    session::KSubsetAccess* subsetValue = nullptr;
    try {
        // Called for its errors alone: the viewer's constructor swallows exceptions from its
        // programs, so a layer or subset that fails to evaluate has to be reported here.
        layer->Value();
        // The subset variable must hold a KSubsetAccess, as static_cast does no check.
        subsetValue = static_cast<session::KSubsetAccess*>(subset->Value());
    } catch (const std::exception& e) {
        std::string text = e.what();
        // The error's text ends its line for the output streams; the box wants it bare.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        platform::qt::ShowBox(parent, text, message_box::Ok | message_box::IconWarning);
        return;
    }
    // The viewer lives on the stack, so show must not return before it is closed, nor keep the
    // reference.
    LfcViewDlg viewer(*subsetValue, layer->name, isRow, session, parent);
    show(viewer);
}

bool EditFoldChange(QWidget*, session::Session& session, quon::BuilderContext& builder,
                    quon::BuilderContext::FoldChangeChoice& choice) {
    // The dialog has no parent window, as the builder's own property dialogs.
    LfcPropertiesDlg dialog(choice.isRow, session, choice.layer ? choice.layer : builder.CurrentLayer(),
                            choice.subset ? choice.subset : builder.CurrentSubset());
    // Set before exec, since the first show copies them into the controls.
    dialog.percentage = choice.percentage;
    dialog.fitted = choice.fitted ? 1 : 0;
    // A cancelled dialog leaves choice untouched, whatever was tried with Visualize before.
    if (dialog.exec() != QDialog::Accepted) return false;
    choice.percentage = dialog.percentage;
    choice.layer = dialog.layer;
    choice.subset = dialog.subset;
    choice.fitted = dialog.fitted != 0;
    return true;
}

} // namespace views
