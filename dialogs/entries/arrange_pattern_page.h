// The arrange sheet's "By Pattern" page: the entries ordered by their match to a profile pattern drawn in
// the pattern editor, by unweighted or weighted distance or by significance.
#pragma once

#include <memory>
#include <string>

#include "dialogs/entries/arrange_sheet.h"

namespace quon {
class PatternEditor;
}

class ArrangePage4 : public ArrangePage {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 302,
        kPreviewId = 1006,
        kPatternGroupId = 1096,
        kEditId = 102,
        kUnweightedId = 201,
        kWeightedId = 202,
        kSignificanceId = 203,
        kAverageId = 1074,
        kRmsId = 1075,
        kLayerGroupId = 1093,
        kSubsetGroupId = 1095,
        kLayerId = 1069,
        kSubsetId = 1070
    };
    ArrangePage4(session::Session& session, bool rows, session::KSubsetAccess* subset,
                 const std::string& layer, QWidget* parent = nullptr);
    ~ArrangePage4() override;
    bool BuildPrograms(std::vector<script::KProgram>& programs) override;
    void OnEditPattern();
    void OnSubsetChanged();
    // The editor of the arranged axis; null when the workbench installed none.
    quon::PatternEditor* ActiveEditor() const;

    int distanceKind = 0;
    int average = 0;
    int rms = 0;

private:
    void SaveData();
    std::unique_ptr<quon::PatternEditor> rowEditor_;
    std::unique_ptr<quon::PatternEditor> columnEditor_;
    QWidget* preview_ = nullptr;
};

namespace arrange_calls {
// RowMatchPattern...(pattern, [upper,] 'layer', 'subset', average, RMS) as text; kind 0 unweighted (one
// pattern), 1 weighted, 2 significance.
std::string PatternCallText(int kind, bool rows, const std::string& first, const std::string& second,
                            const std::string& layer, const std::string& subset, bool average, bool rms);
} // namespace arrange_calls
