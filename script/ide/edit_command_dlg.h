// Dialog 675 "Edit Command": the source text of one command, kept only when it compiles and the session
// accepts it.
#pragma once

#include <functional>
#include <string>

#include <QDialog>

#include "script/core/program.h"

namespace session {
class Session;
}
class QPlainTextEdit;
class QTextEdit;

class EditCommandDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { kTemplateId = 675, kDisplayId = 1139, kRawId = 1014, kBuilderId = 1006, kOkId = 1, kCancelId = 2 };

    EditCommandDlg(script::KProgram program, session::Session& session, QWidget* parent = nullptr);

    // The text being edited (what 1014 shows).
    std::string RawText() const;

    // A further check of the caller on the compiled text: a non-empty answer is shown as a warning and
    // keeps the dialog open.
    std::function<std::string(const script::KProgram& candidate)> check;

    void accept() override;

private:
    void OnExpressionBuilder();

    script::KProgram program_;
    session::Session& session_;
    QTextEdit* display_;
    QPlainTextEdit* raw_;
};
