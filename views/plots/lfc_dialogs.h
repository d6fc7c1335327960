// The fold-change limit's two dialogs: its settings (layer, subset, the share kept in percent, the 1/x fit)
// and a viewer that plots every entry's highest fold change against its absolute expression value.
#pragma once

#include <QDialog>

#include "dialogs/resize_dialog.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "query/builder_context.h"
#include "session/action_manager.h"
#include "session/curve_list.h"
#include "session/subset.h"
#include "views/plots/plot_labels.h"
#include "views/plots/plot_scales.h"
#include "views/plots/plot_settings.h"

class QCheckBox;
class QLineEdit;

namespace script {
class VariableRecord;
}
namespace session {
class Session;
}

namespace views {

class PlotTypeBase;
class PlotViewBase;
class ScatterPlot;

// The two viewer programs' texts: AbsExpressValue and HighestFoldChange (the "Col" forms for columns) on
// the layer and subset names.
std::string LfcAbsExpressionCall(bool isRow, const std::string& layer, const std::string& subset);
std::string LfcFoldChangeCall(bool isRow, const std::string& layer, const std::string& subset);

// "Export to plot": the subset's plot window for the plot's row flag gets the first profile, switches to
// the scatter plot and gets the second; its undo steps go into the list. Installed by the workbench; false
// when no plot window could be had.
using LfcExportHook =
    std::function<bool(const session::KSubsetAccess& subset, bool plotRows, const session::CurveItem& first,
                       const session::CurveItem& second, session::ActionList& actions)>;
LfcExportHook& LfcExportToPlot();

class PlotFrame;
// What the export does to the plot window found for it: the first profile, the scatter kind, the second.
void ExportLfcProfiles(PlotFrame& plot, const session::CurveItem& first, const session::CurveItem& second,
                       session::ActionList& actions);

class LfcViewDlg : public ResizeDialog {
public:
    enum : int { kTemplateId = 688, kExitId = 1, kExportId = 1006, kPlotId = 1000 };
    LfcViewDlg(const session::KSubsetAccess& subset, const std::string& layerName, bool isRow,
               session::Session& session, QWidget* parent = nullptr);
    ~LfcViewDlg() override;

    void OnExport();
    PlotSettings& Settings() { return settings_; }
    session::CurveList& Profiles() { return profiles_; }
    ScatterPlot& Renderer() { return *renderer_; }
    std::string SettingName() const override { return "LfcViewDlg"; }

protected:
    void OnInitDialog() override;

private:
    session::KSubsetAccess subset_;
    session::Session& session_;
    session::CurveList profiles_;
    PlotSettings settings_;
    KeyLabel xLabel_;
    KeyLabel yLabel_;
    LineairScale xScale_;
    LineairScale yScale_;
    std::unique_ptr<ScatterPlot> renderer_;
    PlotTypeBase* current_ = nullptr;
    PlotViewBase* view_ = nullptr;
};

class LfcPropertiesDlg : public QDialog {
public:
    enum : int {
        kTemplateId = 687,
        kVisualizeId = 1006,
        kPercentageId = 1007,
        kLayerId = 1069,
        kSubsetId = 1070,
        kFittedId = 1074
    };
    // Preset with the view's current layer and subset (either may be null).
    LfcPropertiesDlg(bool isRow, session::Session& session, script::VariableRecord* currentLayer,
                     script::VariableRecord* currentSubset, QWidget* parent = nullptr);

    // Reads the controls into the fields; false (with a message) when the percentage is no number.
    bool SaveFields();
    void OnVisualize();
    // Opens the viewer modally; tests replace it.
    std::function<void(LfcViewDlg&)> showViewer = [](LfcViewDlg& d) { d.exec(); };

    bool isRow;
    session::Session& session;
    float percentage = 10.0f;
    script::VariableRecord* layer;
    script::VariableRecord* subset;
    int fitted = 1;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    QLineEdit* percentageEdit_;
    QCheckBox* fittedCheck_;
    bool filled_ = false;
};

// "Visualize >>" of the settings dialog and of the query dialog's fold-change page: nothing without a layer
// or a subset, a message for a variable without value, else the viewer on them, shown by `show`.
void VisualizeFoldChange(
    QWidget* parent, session::Session& session, bool isRow, script::VariableRecord* layer,
    script::VariableRecord* subset,
    const std::function<void(LfcViewDlg&)>& show = [](LfcViewDlg& d) { d.exec(); });

// The fold-change leaf's editor for the query builder: the settings dialog preset with the choice (the
// builder's current layer and subset where the query has none); on OK the choice holds the user's.
bool EditFoldChange(QWidget* parent, session::Session& session, quon::BuilderContext& builder,
                    quon::BuilderContext::FoldChangeChoice& choice);

} // namespace views
