// Profile pattern matching: a pattern (a band around one profile over the entries of the other axis)
// drawn and dragged in a plot, taken from the selection or from programs, and then used to rank the
// entries by their match, to select the entries inside the band, or to start a time analysis. Two
// reduced forms edit the pattern of a "Pattern" query.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/resize_dialog.h"
#include "query/ui/pattern_editor_hook.h"
#include "script/core/program.h"
#include "session/subset.h"
#include "views/plots/pattern_plots.h"
#include "views/plots/plot_view.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace quon {
class Tquery;
}

namespace views {

class PatternMatchingDlg;

// What the dialog asks of the main frame; an unset hook leaves its button without effect.
struct PatternMatchingHost {
    // The programs of the stored profiles of the axis.
    std::function<std::vector<script::KProgram>(bool rows)> storedProfiles;
    // The query as the row or the column selection, replacing it.
    std::function<void(std::unique_ptr<quon::Tquery> query, bool rows)> applyQuery;
    // The ranking program: arrange the subset by it and show it as a profile of the analysis view.
    std::function<void(script::KProgram program, bool rows)> rankBy;
    std::function<void(script::KProgram pattern, const std::string& layer)> timeAnalysis;
    // The statistics wizard's expression (the dialog's row flag as the column flag); empty when cancelled.
    std::function<std::string(QWidget* parent, bool rows)> statisticsBuilder;
    // The expression builder over VECTOR with the start text; false when cancelled.
    std::function<bool(QWidget* parent, std::string& text)> expressionBuilder;
};

// The plot of the dialog: handles and their dragging, drawing by hand, zoom by rubber band.
class PatternMatchView : public PlotViewBase {
public:
    enum DragMode { kNone = 0, kValue = 1, kUpper = 2, kLower = 3, kDrawing = 4 };
    PatternMatchView(PatternMatchingDlg& dialog, PatternPlot& plot);
    int DragModeNow() const { return dragMode_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The pattern at the mouse's y, through the y scale.
    float ValueAt(int y) const;
    void DragHandle(int y, bool ctrl);
    void Draw(int x, int y);

    PatternMatchingDlg& dialog_;
    PatternPlot& plot_;
    int dragMode_ = kNone;
    std::int64_t dragPoint_ = -1;
    int lastX_ = -1;
    int lastY_ = 0;
};

// "Setup Plot": renderer, label and scales as radio indices.
class PlotSetupDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 522 };
    explicit PlotSetupDlg(QWidget* parent = nullptr);
    // Reads the radios into the fields on OK.
    void accept() override;
    void Load();
    int xLabel = 0;   // 1033 key, 1032 group, 1034 time
    int plotType = 0; // 1060 line, 1061 time
    int xScale = 0;   // 1062, 1063
    int yScale = 0;   // 1064, 1065
};

class PatternMatchingDlg : public ResizeDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 521,
        kTextId = 1007,
        kMatchingGroupId = 1101,
        kSecondGroupId = 1102,
        kUnweightedId = 201,
        kWeightedId = 202,
        kSignificanceId = 203,
        kAverageId = 1074,
        kRmsId = 1075,
        kStoredId = 1069,
        kSecondComboId = 1070,
        kMismatchesId = 1061,
        kMismatchesLabelId = 1073,
        kEditScriptId = 1126,
        kFixedErrorId = 1140,
        kSelectionId = 101,
        kResetId = 102,
        kStatisticsId = 104,
        kSetupId = 1006,
        kZoomId = 1127,
        kTimeAnalysisId = 6,
        kRankId = 1,
        kExitId = 2,
        kSelectMatchesId = 103,
        kViewId = 1200
    };
    // `profileSource`: whether the session's stored profiles, arranging and the analysis view are offered
    // (the main frame's dialog); the reduced forms have none.
    PatternMatchingDlg(session::KSubsetAccess subset, std::string layer, session::Session& session, bool rows,
                       bool profileSource = true, PatternMatchingHost host = {}, QWidget* parent = nullptr);
    ~PatternMatchingDlg() override;
    std::string SettingName() const override { return "PatternMatching"; }

    void SetSubset(session::KSubsetAccess subset);
    PatternPlot& Plot() { return *plot_; }
    PatternMatchView& View() { return *view_; }
    session::CurveList& Pattern() { return plot_->Pattern(); }
    bool manual = false;
    int matchingType = 0;
    int subtractAverage = 1;
    int divideByRms = 1;
    int mismatches = 0;

    // After every change of the pattern: range, lower items filled from upper ones, the text, a redraw.
    void Refresh();
    // The hand-made pattern as two new "MakeVector" programs of the session.
    void ProgramsFromValues();
    // Both items from one program (or two); false, leaving the pattern, when the first gives no VECTOR.
    bool TakePrograms(script::KProgram first, script::KProgram second);
    // A hand-made pattern from its two vectors.
    void TakeVectors(const RefTable& upper, const RefTable& lower);
    void OnResetAll();
    void OnSelectionToPattern();
    void OnStoredProfile(int index);
    void OnFixedError();
    void OnEditScript();
    void OnStatisticsBuilder();
    void OnSetupView();
    void OnSelectMatches();
    void OnRank();
    void OnTimeAnalysis();
    // The ranking call of the current choice over the pattern's programs.
    script::KProgram MatchingProgram();
    // The selected point, -1 for none.
    std::int32_t SelectedPoint() const;
    void SelectPoint(std::int64_t entry);
    bool ZoomMode() const { return zoomMode_; }
    void EndZoom() { zoomMode_ = false; }
    // The point editor of a double click; true when the pattern changed.
    bool EditPoint(std::uint32_t entry);
    // Mutable values of the pattern items, detached from any program first (a stored profile's values
    // must not change under the person's mouse).
    RefTable& UpperValues();
    RefTable& LowerValues();
    const std::string& Layer() const { return layer_; }
    const session::KSubsetAccess& Subset() const { return subset_; }
    bool Rows() const { return rows_; }

protected:
    void OnInitDialog() override;
    // Reads the radios, boxes and edits.
    void SaveData();
    void Warn(const std::string& text);
    // Hides the controls of the given ids.
    void HideControls(std::initializer_list<int> ids);
    // A VECTOR program from a compiled text, run; false (with string 141) for another result.
    bool TakeExpression(const std::string& text);

    session::KSubsetAccess subset_;
    std::string layer_;
    session::Session& session_;
    bool rows_;
    bool profileSource_;
    PatternMatchingHost host_;
    std::unique_ptr<PatternPlot> plot_;
    PatternMatchView* view_ = nullptr;
    bool zoomMode_ = false;
    QPlainTextEdit* text_ = nullptr;
    QGroupBox* group1_ = nullptr;
    QGroupBox* group2_ = nullptr;
    QComboBox* stored_ = nullptr;
    QComboBox* second_ = nullptr;
    QLineEdit* mismatchEdit_ = nullptr;
    QPushButton* rank_ = nullptr;
    QPushButton* exit_ = nullptr;
    std::vector<script::KProgram> storedPrograms_;
};

// The pattern editor of the query dialog's Pattern page, the time-analysis dialog and the arrange
// sheet's "By Pattern" page: modeless, Exit only hides it.
class PatternQueryEditDlg : public PatternMatchingDlg {
    Q_OBJECT
public:
    PatternQueryEditDlg(session::KSubsetAccess subset, std::string layer, session::Session& session,
                        bool rows, QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
    void reject() override;
};

// The properties of an existing pattern query: the pattern with its layer, subset and mismatches.
class PatternEditDlg : public PatternMatchingDlg {
    Q_OBJECT
public:
    PatternEditDlg(session::KSubsetAccess subset, std::string layerName, session::Session& session,
                   script::KProgram upper, script::KProgram lower, std::int32_t mismatches, bool rows,
                   QWidget* parent = nullptr);
    std::string layerName;
    std::string subsetName;

protected:
    void OnInitDialog() override;
    void accept() override;
};

// Installs the pattern editors for the windows below the plots: the editor factory of the arrange sheet
// and the query dialog, and the query builder's Pattern leaf editor.
void RegisterPatternEditors();

// The factory of the windows below the plots: a PatternQueryEditDlg behind the PatternEditor interface.
std::unique_ptr<quon::PatternEditor> MakePatternQueryEditor(const session::KSubsetAccess& subset,
                                                            session::Session& session, bool rows,
                                                            std::string layer);

} // namespace views
