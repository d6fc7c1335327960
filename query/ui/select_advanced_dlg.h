// "Statistics Query" (dialog 317): the expression of a custom query, typed or built with the statistics
// wizard; and the check every query expression of the dialogs passes before it becomes a query.
#pragma once

#include <string>

#include <QDialog>

#include "script/core/program.h"

class QPlainTextEdit;
class QPushButton;
namespace session {
class Session;
class KGraphicRepr;
} // namespace session

// Compiles `text` into `program` and checks that it gives a QUERY. False with the message the warning box
// shows: the compile error, or the expression and the type it should have.
bool CompileQueryExpression(const std::string& text, script::KProgram& program, std::string& message);
// The same, the message written to the warning stream.
bool CompileQueryExpressionOrWarn(const std::string& text, script::KProgram& program);

// The layout of template 317 on `owner`: the prompt, edit 1014, and a row with "Expression Builder >>"
// (1006) and "Statistics Builder>> " (102). The statistics button stays off: the statistics wizard cannot
// yet end its statistic in the comparison that makes a query of it. The caller adds to the row and
// connects the buttons.
struct QueryExpressionLayout {
    QPlainTextEdit* edit;
    QPushButton* builder;
    QPushButton* statistics;
    class QHBoxLayout* row;
};
QueryExpressionLayout MakeQueryExpressionLayout(QWidget* owner);

// The expression builder for a QUERY expression on the edit's text; on OK its text replaces the edit's.
void RunQueryExpressionBuilder(session::Session& session, QPlainTextEdit* edit);

// The custom query's properties: the dialog preset with the program's text; after OK `program` is the
// dialog's compiled program and the answer is true.
bool EditCustomQueryProgram(session::Session& session, session::KGraphicRepr* view,
                            script::KProgram& program);

// Makes the dialog the custom query's editor in the query builder; start-up calls it once.
void InstallCustomQueryEditor();

class SelectAdvanced : public QDialog {
    Q_OBJECT
public:
    enum : int {
        kTemplateId = 317,
        kExpressionId = 1014,
        kExpressionBuilderId = 1006,
        kStatisticsBuilderId = 102
    };
    SelectAdvanced(session::Session& session, session::KGraphicRepr* view, QWidget* parent = nullptr);

    // After OK: the compiled expression, run once.
    script::KProgram program;
    session::Session* session;
    std::string expression;
    session::KGraphicRepr* view;

    // The wizard's call goes in at the caret, over the selected text only.
    void InsertStatistic(const std::string& call);

protected:
    void showEvent(QShowEvent* event) override;
    // A compile error or a result that is no query keeps the dialog open; the run's outcome does not.
    void accept() override;

private:
    void OnStatisticsBuilder();
    QPlainTextEdit* edit_;
};
