// The database side of the experiment design: the graphic query over the experiment table, its SQL text,
// the condition dialog of one leaf, and the window of arrays that are dragged into the design table.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "import/design/sql_query_dlg.h"
#include "import/ui/conditional_showing.h"
#include "query/ui/query_builder_window.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QueryBuilderModel;
class QueryRegistry;
class ExperDesignDlg1;

namespace import {
class ExperimentDesign;
class Format;
} // namespace import
namespace session {
class Session;
}

// Dialog 889 "Query": the column, the comparison and the value of one condition.
class SqlQueryEditDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 889, kColumnId = 1069, kOperatorId = 1070, kValueId = 1007 };
    SqlQueryEditDlg(SqlQueryChoice& choice, QWidget* parent = nullptr);

protected:
    void accept() override;

private:
    SqlQueryChoice& choice_;
    QComboBox* column_;
    QComboBox* operator_;
    QLineEdit* value_;
};

// The builder window of the experiment query: its leaves edit their conditions in dialog 889.
class SqlQueryBuilderWin : public quon::Tquerybuilderwin, public SqlQueryEditor {
    Q_OBJECT
public:
    using Tquerybuilderwin::Tquerybuilderwin;
    bool EditSqlQuery(SqlQueryChoice& choice) override;
};

// Dialog 890 "Experiment Query": the condition on the experiment table, built graphically.
class ExperDesignBd1Dlg : public CondiontalShowing {
    Q_OBJECT
public:
    enum : int { kTemplateId = 890, kBuilderId = 1034 };
    // Reads the experiment table's column names at once, for the leaves to offer.
    ExperDesignBd1Dlg(bool& modified, import::ExperimentDesign& design, const import::Format& format,
                      QWidget* parent = nullptr);
    ~ExperDesignBd1Dlg() override;

    // For a database format with an experiment table, unless its condition was typed by hand.
    bool IsApplicable() override;
    const std::vector<std::string>& Columns() const { return columns_; }
    SqlQueryBuilderWin& Builder() const { return *builder_; }
    QueryBuilderModel& Model() const { return *model_; }
    const QueryRegistry& Registry() const { return *registry_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void accept() override;

private:
    bool& modified_;
    import::ExperimentDesign& design_;
    const import::Format& format_;
    std::vector<std::string> columns_;
    std::unique_ptr<QueryRegistry> registry_;
    std::unique_ptr<session::Session> session_;
    std::unique_ptr<QueryBuilderModel> model_;
    SqlQueryBuilderWin* builder_ = nullptr;
};

// Dialog 891 "Edit SQL": the condition as text.
class ExperDesignBd2Dlg : public CondiontalShowing {
    Q_OBJECT
public:
    enum : int { kTemplateId = 891, kTableId = 1008, kQueryId = 1007 };
    ExperDesignBd2Dlg(bool& modified, import::ExperimentDesign& design, const import::Format& format,
                      QWidget* parent = nullptr);
    bool IsApplicable() override;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    bool& modified_;
    import::ExperimentDesign& design_;
    const import::Format& format_;
    QLineEdit* table_;
    QPlainTextEdit* query_;
    bool edited_ = false;
};

// Dialog 879 "Select Arrays": the records of the experiment table, to drag into the design table.
class ArrayQueryDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 879, kListId = 1034, kQueryId = 1007, kCountId = 1103, kEvaluateId = 1006,
                 kTransferId = 102 };
    static constexpr const char* kMimeType = "application/x-tarvex-arrays";
    ArrayQueryDlg(import::ExperimentDesign& design, const import::Format& format, ExperDesignDlg1& table,
                  QWidget* parent = nullptr);

    // The selected records, the titles first, into the design table.
    void Transfer();
    // The records of the experiment table under the condition of the Query box.
    void List();
    QTableWidget* Records() const { return list_; }
    const std::string& ArrayIdColumn() const { return arrayIdColumn_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    import::ExperimentDesign& design_;
    const import::Format& format_;
    ExperDesignDlg1& table_;
    std::string arrayIdColumn_;
    QString countTemplate_;
    QString listed_;
    bool started_ = false;
    QTableWidget* list_;
    QLineEdit* query_;
    QLabel* count_;
};
