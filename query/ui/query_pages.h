// The pages of the query dialog: each reads its controls and builds one query of its kind, or tells the
// person why it cannot.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/resize_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace session {
class Session;
class KGraphicRepr;
} // namespace session
namespace script {
class VariableRecord;
}
namespace quon {
class PatternEditor;
class Tquery;
}

class QueryPage : public ResizePropPage {
    Q_OBJECT
public:
    QueryPage(QString caption, session::Session& session, bool isRow, session::KGraphicRepr* view,
              QWidget* parent = nullptr);

    // A new query from the controls, or none after telling the person why.
    virtual std::unique_ptr<quon::Tquery> MakeQuery() = 0;
    virtual void SetDirection(bool row) { isRow = row; }
    // The data exchange: the controls into the fields; false, with the reason shown, when a number field
    // holds no number (the page then stays active).
    virtual bool SaveFields() { return true; }
    // Every opening: the fields are shown again, and the layer and subset combos go back to the view's
    // current choice.
    virtual void OnOpen() {}
    // OK and Apply send the sheet its apply message (10003) through this relay.
    int OnApply() override;
    std::function<int()> applyRelay;

    session::Session* session;
    bool isRow;
    session::KGraphicRepr* view;

    // The view's current layer and subset variables (the session's when there is no view).
    script::VariableRecord* CurrentLayer() const;
    script::VariableRecord* CurrentSubset() const;

protected:
    void Warn(const std::string& text);
    // A layer or subset combo filled with the session's variables, the current one selected.
    QComboBox* AddLayerCombo(int id);
    QComboBox* AddSubsetCombo(int id);
    void RefillLayerCombos();
    // The variable of a combo's selection; "Accessing undefined reference!" for one without a value.
    script::VariableRecord* ChosenVariable(int comboId) const;
    // False, with the request to choose both, when a layer or a subset is missing.
    bool ChoiceComplete(const script::VariableRecord* layer, const script::VariableRecord* subset);

private:
    QComboBox* layerCombo_ = nullptr;
    QComboBox* subsetCombo_ = nullptr;
};

// The Value and Error pages (templates 314 and 813).
class QueryPage1 : public QueryPage {
    Q_OBJECT
public:
    enum : int {
        kLayerId = 1069,
        kSubsetId = 1070,
        kRangeId = 1075,
        kMinId = 1007,
        kMaxId = 1061,
        kMismatchId = 1065,
    };
    QueryPage1(bool isError, session::Session& session, bool isRow, session::KGraphicRepr* view,
               QWidget* parent = nullptr);
    std::unique_ptr<quon::Tquery> MakeQuery() override;
    bool SaveFields() override;
    void OnOpen() override;

    // The range proposed for the chosen layer over the chosen subset: the range label and both bounds.
    void RefreshRange();

    bool isError;
    float min = 0.0f;
    float max = 0.0f;
    std::uint32_t mismatches = 0;
    script::VariableRecord* layer = nullptr;
    script::VariableRecord* subset = nullptr;

private:
    void ShowFields();
    QLabel* range_;
    QLineEdit* min_;
    QLineEdit* max_;
    QLineEdit* mismatches_;
};

// The bounds the Value (Error) page proposes for a layer's range [lo, hi] and its largest error e: just
// outside the range, since the query's bounds are strict.
struct ProposedRange {
    float min;
    float max;
};
ProposedRange ProposeValueRange(float lo, float hi);
ProposedRange ProposeErrorRange(float maxError);

// The Field page's answer when its whole text selects nothing but `partOnly` entries hold it as a part:
// why nothing is selected, and how a part is found.
std::string PartOnlyExplanation(const std::string& text, const std::string& field, bool allFields,
                                std::int64_t partOnly);

// The Field page (template 315).
class QueryPage3 : public QueryPage {
    Q_OBJECT
public:
    enum : int { kTextId = 1007, kFieldId = 1069, kCaseId = 1074, kRegexId = 1075 };
    QueryPage3(session::Session& session, bool isRow, session::KGraphicRepr* view, QWidget* parent = nullptr);
    std::unique_ptr<quon::Tquery> MakeQuery() override;
    bool SaveFields() override;
    // Refills the field list of the new axis, keeping the choice of each axis.
    void SetDirection(bool row) override;
    void OnOpen() override;

    script::VariableRecord* table = nullptr;
    int rowFieldIndex = 0;
    int columnFieldIndex = 0;
    int caseSensitive = 0;
    std::string text;
    int fieldIndex = 0;
    int useRegex = 0;

private:
    void FillFields();
    QLineEdit* text_;
    QComboBox* fields_;
    QCheckBox* case_;
    QCheckBox* regex_;
};

// The Statistics Query page (template 317).
class QueryPage4 : public QueryPage {
    Q_OBJECT
public:
    enum : int { kExpressionId = 1014, kExpressionBuilderId = 1006, kStatisticsBuilderId = 102 };
    QueryPage4(session::Session& session, bool isRow, session::KGraphicRepr* view, QWidget* parent = nullptr);
    std::unique_ptr<quon::Tquery> MakeQuery() override;
    bool SaveFields() override;
    void OnOpen() override;
    // The statistics wizard's call replaces the text and is applied at once.
    void OnStatisticsBuilder();
    // What the wizard's Finish does with its call.
    void TakeStatistic(const std::string& call);

    std::string expression;

private:
    QPlainTextEdit* edit_;
};

// The Pattern page (template 525). The pattern editor lives with the plot windows; without it no pattern
// can be defined here.
class QueryPage5 : public QueryPage {
    Q_OBJECT
public:
    enum : int { kLayerId = 1069, kSubsetId = 1070, kMismatchId = 1065, kPreviewId = 1006, kEditId = 102 };
    QueryPage5(session::Session& session, bool isRow, session::KGraphicRepr* view, QWidget* parent = nullptr);
    ~QueryPage5() override;
    std::unique_ptr<quon::Tquery> MakeQuery() override;
    bool SaveFields() override;
    void OnOpen() override;
    // Switches to the pattern editor of the axis.
    void SetDirection(bool row) override;
    void OnEditPattern();
    // The editor of the page's axis; null when the workbench installed none.
    quon::PatternEditor* Editor() const;

    script::VariableRecord* layer = nullptr;
    script::VariableRecord* subset = nullptr;
    std::uint32_t mismatches = 0;

private:
    void OnSubsetChanged();
    QLineEdit* mismatches_;
    QWidget* preview_ = nullptr;
    std::unique_ptr<quon::PatternEditor> rowEditor_;
    std::unique_ptr<quon::PatternEditor> columnEditor_;
};

// The Limit Fold Change page (template 687).
class QueryPage6 : public QueryPage {
    Q_OBJECT
public:
    enum : int {
        kLayerId = 1069,
        kSubsetId = 1070,
        kPercentageId = 1007,
        kFittedId = 1074,
        kVisualizeId = 1006
    };
    QueryPage6(session::Session& session, bool isRow, session::KGraphicRepr* view, QWidget* parent = nullptr);
    std::unique_ptr<quon::Tquery> MakeQuery() override;
    bool SaveFields() override;
    void OnOpen() override;

    float percentage = 10.0f;
    script::VariableRecord* layer = nullptr;
    script::VariableRecord* subset = nullptr;
    int fitted = 1;

private:
    void OnVisualize();
    QLineEdit* percentage_;
    QCheckBox* fitted_;
};

// The number in an edit, leading and trailing blanks allowed; false when it holds none.
bool ParseFloatField(const std::string& text, float& value);
bool ParseUnsignedField(const std::string& text, std::uint32_t& value);
