// The window of a time-course analysis: a plot window over the analysed entries of one subset that shows,
// for one layer, the correlation (dark red) and the time shift (black) of every entry as two profiles.
#pragma once

#include <string>

#include "views/plots/plot_frame.h"

namespace script {
class VariableRecord;
}

class TimeAnaFrame : public views::PlotFrame {
public:
    static constexpr int kViewKind = 4;

    // `rows`: the analysis of the subset's rows (the plot then runs over the rows); `layer` may be null.
    TimeAnaFrame(bool rows, session::KSubsetAccess subset, script::VariableRecord* layer,
                 session::Session& session, QWidget* parent = nullptr);
    ~TimeAnaFrame() override;

    bool AnalysisRows() const { return analysisRows_; }
    script::VariableRecord* LayerVariable() const { return layer_; }
    std::string Title() const;

    // The profiles of another layer: the old ones and their programs go (recorded in `actions`), then
    // "RowTimeCorr" and "RowTimeShift" ("Col..." for columns) of the layer join when they run.
    void SetLayer(script::VariableRecord* layer, session::ActionList& actions);

    // The plot's state, then "Layer" with the layer's name.
    void WriteState(XmlWriter& writer) const;
    // A stored layer that is gone leaves the window without profiles; a name that holds no layer raises
    // "Accessing undefined reference!".
    bool ReadState(XmlReader& reader);

    void ResultChanged(const session::KResultPart* part) override;
    // The window moves to the layer when its pairing holds this window's analysis.
    void SubsetChanged(script::VariableRecord* layer) override;
    void VariableRenamed(const script::VariableRecord& variable, const std::string& oldName) override;

protected:
    bool ReadStateElement(const std::string& part, XmlReader& reader) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Unregister();

    bool analysisRows_;
    script::VariableRecord* layer_;
    std::string storedLayer_;
    bool layerRead_ = false;
};
