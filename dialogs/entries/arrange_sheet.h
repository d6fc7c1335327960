// The arrange sheet: one axis of a subset reordered by a vector with one value per entry, made from an
// information field, from entries of the other axis in a layer, or from a typed program. The vector sheet
// reuses the entry and program pages to define profiles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/resize_dialog.h"
#include "script/core/program.h"

class QComboBox;
class QPlainTextEdit;
class QRadioButton;
class IndexListCtrl;
namespace session {
class KSubsetAccess;
class Session;
} // namespace session

// The row flag is set when the vector has one value per row (rows are arranged, columns are listed).
class ArrangePage : public ResizePropPage {
    Q_OBJECT
public:
    ArrangePage(QString caption, session::Session& session, bool rows, session::KSubsetAccess* subset,
                QWidget* parent = nullptr);
    // Appends the page's programs; false, after telling the person why, when input is missing.
    virtual bool BuildPrograms(std::vector<script::KProgram>& programs) = 0;
    // The sheet's handler of an applied page (the relay of every page goes there).
    std::function<int()> applied;
    int OnApply() override { return applied ? applied() : 1; }

protected:
    void Warn(const std::string& text);
    session::Session& session_;
    bool rows_;
    session::KSubsetAccess* subset_;
};

// "By Field".
class ArrangePage1 : public ArrangePage {
    Q_OBJECT
public:
    enum : int { kTemplateId = 299, kFieldId = 1069 };
    ArrangePage1(session::Session& session, bool rows, session::KSubsetAccess* subset,
                 QWidget* parent = nullptr);
    bool BuildPrograms(std::vector<script::KProgram>& programs) override;

private:
    QComboBox* fields_;
};

// Entries of the other axis in a layer ("By _CHAR_" when rows are arranged).
class ArrangePage2 : public ArrangePage {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 300,
        kListId = 1034,
        kLayerId = 1069,
        kAveragedId = 1060,
        kIndividualId = 1061
    };
    ArrangePage2(session::Session& session, bool rows, session::KSubsetAccess* subset, int initialEntry,
                 const std::string& layer, QWidget* parent = nullptr);
    bool BuildPrograms(std::vector<script::KProgram>& programs) override;
    // Set: several chosen entries always give one averaged program, and the mode's buttons are hidden.
    void SetHideMode(bool hide);
    IndexListCtrl* List() const { return list_; }
    int mode = 1; // 0 averaged, 1 individual profiles

private:
    IndexListCtrl* list_;
    QComboBox* layers_;
    QRadioButton* averaged_;
    QRadioButton* individual_;
    bool hideMode_ = true;
};

// "By Function": the program typed by hand.
class ArrangePage3 : public ArrangePage {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 301,
        kPromptId = 1094,
        kTextId = 1014,
        kExpressionBuilderId = 1006,
        kStatisticsBuilderId = 102
    };
    // `layer`: the caller's layer, which the statistics wizard proposes.
    ArrangePage3(session::Session& session, bool rows, session::KSubsetAccess* subset,
                 QWidget* parent = nullptr, std::string layer = {});
    bool BuildPrograms(std::vector<script::KProgram>& programs) override;
    // "Statistics Builder >>": the call the wizard builds replaces the text.
    void OnExpressionBuilder();
    void OnStatisticsBuilder();

private:
    QPlainTextEdit* text_;
    std::string layer_;
};

namespace arrange_calls {
// RowFieldToVector(field) or ColFieldToVector(field); 0 is the internal field, i + 1 information field i.
bool BuildFieldProgram(script::KProgram& program, bool rows, int field);
// Column(L, ColIndex("key")) (Row, RowIndex for columns), one per entry; or one AverageCol(L, ColIndex(..),
// ...) (AverageRow) over all of them when `average` is set and there are several.
void BuildEntryPrograms(session::Session& session, std::vector<script::KProgram>& programs, bool rows,
                        const std::string& layer, const std::vector<std::uint32_t>& entries, bool average);
} // namespace arrange_calls

class Arrangesheet : public ResizePropSheet {
    Q_OBJECT
public:
    // `caption` has its row and column words in place already; initialEntry is an entry of the other axis
    // (-1 for none).
    Arrangesheet(bool rows, int initialEntry, session::Session& session, session::KSubsetAccess& subset,
                 const std::string& layer, const QString& caption, QWidget* parent = nullptr,
                 int firstPage = 0);
    // The active page's programs, the first of them handed to the session's arrange; 0 keeps the sheet open.
    int OnPageApplied();
    ArrangePage* PageAt(int i) const;

protected:
    void accept() override;

private:
    session::Session& session_;
    bool rows_;
    session::KSubsetAccess& subset_;
    std::vector<ArrangePage*> pages_;
};
