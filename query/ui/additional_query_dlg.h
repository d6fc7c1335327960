// "Additional Queries" (dialog 899): the queries that extension modules offer for one axis; the chosen
// entry's script makes the text of a custom query.
#pragma once

#include <memory>

#include <QDialog>

class KAdvancedQuery;
class QLabel;
class QListWidget;
namespace session {
class Session;
}

class AddionalQueryDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 899, kListId = 1034, kDescriptionId = 1101 };
    AddionalQueryDlg(bool isRow, session::Session& session, QWidget* parent = nullptr);
    ~AddionalQueryDlg() override;

    bool isRow;
    session::Session* session;
    // After OK: the custom query the chosen entry's script made.
    std::unique_ptr<KAdvancedQuery> query;

protected:
    // A script that fails, or gives no text, keeps the dialog open (a failure with its reason).
    void accept() override;

private:
    void ShowDescription();
    QListWidget* list_;
    QLabel* description_;
};
