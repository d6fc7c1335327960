// "Statistics Query" (dialog 317): the expression of a custom query, typed or built with the statistics
// wizard; and the check every query expression of the dialogs passes before it becomes a query.
#pragma once

#include <string>

#include <QDialog>

#include "script/core/program.h"

class QPlainTextEdit;
namespace session {
class Session;
class KGraphicRepr;
} // namespace session

// Compiles `text` into `program` and checks that it gives a QUERY. False with the message the warning box
// shows: the compile error, or the expression and the type it should have.
bool CompileQueryExpression(const std::string& text, script::KProgram& program, std::string& message);
// The same, the message written to the warning stream.
bool CompileQueryExpressionOrWarn(const std::string& text, script::KProgram& program);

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
