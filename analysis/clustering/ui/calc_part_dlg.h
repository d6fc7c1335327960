// "Partitioning": the layer, subset and direction whose partition window is to be shown.
#pragma once

#include <string>

#include "analysis/clustering/ui/layer_subset_dlg.h"

// Writes no program: the main frame opens (or shows) the partition window of the answers.
class CalcPartDlg : public DataAnaDlg {
    Q_OBJECT
public:
    enum : int { kTemplateId = 583 };

    CalcPartDlg(session::Session& session, const std::string& subsetName, const std::string& layerName,
                QWidget* parent, bool rows);

    DataAnaMaker& Maker() override { return maker_; }

protected:
    void accept() override;

private:
    DataAnaMaker maker_;
};
