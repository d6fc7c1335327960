// The statistics wizard: a statistic chosen from the session's statistics functions and the extension
// modules' entries, then the arguments it needs over a population (rows or columns) of a layer; Finish
// leaves the text of the call it built and the axis its result runs along.
#pragma once

#include <string>
#include <vector>

#include <QWizard>

#include "dialogs/dialog_setting.h"

class QButtonGroup;
class QFormLayout;
class QLabel;
class QListWidget;
class QRadioButton;
namespace session {
class Session;
} // namespace session

namespace script {
class KFunction;
class VariableRecord;
} // namespace script

// One entry of the statistic list.
struct StatWizardEntry {
    // 0: a statistics function of the session's tables; -3 to -7: an extension module's entry.
    int kind = 0;
    std::string functionName;
    std::string name;
    std::string description;
    // Argument texts after the ones the wizard asks, separated by ";" (a module entry's).
    std::string extraArgs;
    // The function the call is made of; null for a module entry whose function is not defined.
    const script::KFunction* function = nullptr;
};

// The statistics functions of the session (a VECTOR result, a layer among the parameters), in table order,
// then the modules' entries in load order.
std::vector<StatWizardEntry> StatWizardEntries(session::Session& session);

// What a parameter of the chosen function is asked as.
enum class StatArgKind { Layer, Subset, Groups, Population, Flag, Integer, Number, Text, Expression };
StatArgKind StatArgKindOf(const script::KFunction& function, std::size_t parameter);

class StatWizardSheet : public QWizard, public DialogSetting {
    Q_OBJECT
public:
    enum : int {
        kFinishId = 12325,
        kListId = 1034,
        kDescriptionId = 1035,
        kRowsId = 1060,
        kColumnsId = 1032,
        kMissingId = 1036,
        // The editor of parameter i is kFirstArgumentId + i.
        kFirstArgumentId = 1200,
    };
    // `layer`: the layer to propose, none for the first; `population`: the entries are the samples of
    // the rows (true) or of the columns.
    StatWizardSheet(session::Session& session, const std::string* layer, script::VariableRecord* subset,
                    QWidget* parent, bool population);
    std::string SettingName() const override { return "StatWizard"; }

    // After Finish: the call's text, and whether its result has one value per row.
    std::string program;
    bool rows = true;

    const std::vector<StatWizardEntry>& Entries() const { return entries_; }
    QListWidget* List() const { return list_; }
    // The chosen entry; null before one is chosen.
    const StatWizardEntry* Chosen() const;
    // The call for the controls' present state; empty, with the reason, when it cannot be built.
    std::string BuildCall(std::string& reason) const;

protected:
    void accept() override;

private:
    void ShowDescription();
    void BuildArgumentPage();
    void FillGroupings();
    bool Population() const;

    session::Session& session_;
    std::string layer_;
    std::string subset_;
    std::vector<StatWizardEntry> entries_;
    QListWidget* list_;
    QLabel* description_;
    QRadioButton* rowsButton_;
    QRadioButton* columnsButton_;
    QWidget* arguments_;
    QFormLayout* form_;
    QLabel* missing_;
};
