// Storing a user-defined function: the dialog that collects its help text, category path and whether it is
// kept for all sessions, and the "As Function..." command of the script editor that uses it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/resize_dialog.h"
#include "script/core/function_category.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class FuncClassTreeCtrl;

namespace script {
class FunctionTable;
}
namespace session {
class Session;
}

class CustFuncDlg3 : public ResizeDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 343,
        kHelpId = 1007,
        kSyntaxBoxId = 1073,
        kStoreAllId = 1074,
        kCategoryBoxId = 1101,
        kSignatureId = 1102,
        kHelpBoxId = 1103,
        kCategoryTreeId = 1115,
    };

    // The category tree shows the categories of the functions visible from `scope` (not owned).
    explicit CustFuncDlg3(script::FunctionTable* scope, QWidget* parent = nullptr);
    std::string SettingName() const override { return "CustFuncDlg3"; }

    // Set by the caller before the dialog runs; the results after OK.
    std::string help;
    std::string signature;
    int storeInAllSessions = 1;
    void SetCategories(const std::vector<script::CategoryEntry>& entries) { categories_ = entries; }
    // Outermost first.
    const std::vector<script::CategoryEntry>& Categories() const { return categories_; }

    // The selected node and its ancestors become the categories, outermost first; with no node selected
    // they stay as they are.
    void StoreCategoryPath();
    FuncClassTreeCtrl* CategoryTree() const { return tree_; }

protected:
    void OnInitDialog() override;
    void accept() override;

private:
    std::vector<script::CategoryEntry> categories_;
    FuncClassTreeCtrl* tree_;
    QLabel* signatureText_;
    QLineEdit* helpEdit_;
    QCheckBox* storeAll_;
};

// What "As Function..." did with the editor's text.
struct StoreFunctionOutcome {
    enum Result { kStored, kCancelled, kSyntaxError, kFailed };
    Result result = kFailed;
    // For a syntax error: the culprit's character range in the text and its 0-based line.
    std::ptrdiff_t errorStart = -1;
    std::ptrdiff_t errorEnd = -1;
    int errorLine = -1;
};

// Runs the dialog; the default runs it modally and gives whether it ended with OK.
using RunCustFuncDialog = std::function<bool(CustFuncDlg3&)>;

// Parses the text as a function definition seen from the session's user scope; a syntax error goes to the
// warning stream as "Syntax Error in line " with the 1-based line and the message, any other error to a
// warning box. Then the storing dialog opens with the new function's signature, preset with the help text
// and categories of a visible function of the same name and signature. On OK the function takes them, is
// registered in the session (kept for all sessions when ticked) and the kept functions are written to
// their file; on Cancel it is dropped. The editor clears its text and forgets its file when stored.
StoreFunctionOutcome StoreAsFunction(session::Session& session, const std::string& text, QWidget* parent,
                                     const RunCustFuncDialog& run = {});
