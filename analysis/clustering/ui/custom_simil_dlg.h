// "Custom Similarity": the name of a script function that fills the similarity matrix itself, chosen
// from the function tree, and the extra arguments it takes after the subset and the layer.
#pragma once

#include <string>

#include <QDialog>

#include "script/ide/tree_notify.h"

class FuncTreeCtrl;
class QLabel;
class QLineEdit;

namespace session {
class Session;
}

class CustomSimilDlg : public QDialog, public TreeNotifyTarget {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 859,
        kFunctionEditId = 1007,
        kArgumentsEditId = 1061,
        kTreeId = 1115,
        kSyntaxId = 1102,
        kArgumentsTextId = 1101,
    };

    CustomSimilDlg(session::Session& session, QWidget* parent = nullptr);

    // Set before the dialog runs, read after OK.
    std::string functionName;
    std::string extraArguments;

    // A function chosen in the tree: its overloads that take a subset and then a layer are shown with
    // their help, and the name goes into the edit; none of them: the edit is emptied and the person told.
    int OnInsertText(const std::string& name) override;

    FuncTreeCtrl* Tree() const { return tree_; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    session::Session& session_;
    QLineEdit* function_;
    QLineEdit* arguments_;
    QLabel* syntax_;
    FuncTreeCtrl* tree_;
    bool filled_ = false;
};
