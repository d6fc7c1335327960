// The engine's questions answered by message boxes, input dialogs and the file dialog.
#include "platform/qt/questions.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "platform/qt/dialogs.h"
#include "platform/qt/gui_thread.h"

namespace platform::qt {

namespace {
// Each question is carried to the GUI thread, shown there as a modal dialog, and its answer is
// written into the waiting caller's locals or arguments by reference. That is sound only because
// RunOnGuiThread blocks until the work is done. A report goes to an installed window function if
// there is one, else to a plain dialog built here. A scoped object makes these dialogs the current
// question target and puts the former one back.
QString ToQ(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

int QtQuestions::Ask(const std::string& text, std::uint32_t style) {
    // The pointer is read on the GUI thread, where the window it guards lives.
    int answer = CautiousAnswer(style);
    // If the work is not run because the application is shutting down, the answer stays the
    // cautious one set above.
    RunOnGuiThread([&] { answer = ShowBox(Parent(), text, style); });
    return answer;
}

bool QtQuestions::Prompt(const std::string& title, const std::string& text, std::string& value) {
    bool ok = false;
    RunOnGuiThread([&] {
        QInputDialog dialog(Parent());
        dialog.setObjectName("PromptDialog");
        dialog.setWindowTitle(ToQ(title));
        dialog.setLabelText(ToQ(text));
        dialog.setTextValue(ToQ(value));
        // The caller's value is overwritten only on acceptance, so a cancelled prompt leaves it as
        // it was.
        if (dialog.exec() == QDialog::Accepted) {
            value = dialog.textValue().toStdString();
            ok = true;
        }
    });
    return ok;
}

bool QtQuestions::PromptFileName(const std::string& title, std::string& name, bool multiple) {
    FileDialogRequest request;
    request.title = title;
    request.initialName = name;
    request.multiple = multiple;
    request.filter = "All (*.*)|*.*||";
    std::optional<FileDialogResult> result;
    RunOnGuiThread([&] { result = RunFileDialog(Parent(), request); });
    // Nothing comes back when the dialog was cancelled or could not be run; the name is then left
    // untouched.
    if (!result) return false;
    std::string joined;
    // Several files are returned in the one string, separated by tabs: "/a/x" and "/a/y" give
    // "/a/x", a tab, "/a/y".
    for (const std::string& f : result->files)
        joined += (joined.empty() ? "" : "\t") + f;
    name = joined;
    return true;
}

namespace {
ReportWindow& InstalledReportWindow() {
    static ReportWindow window;
    return window;
}
} // namespace

void SetReportWindow(ReportWindow window) {
    InstalledReportWindow() = std::move(window);
}

bool QtQuestions::ShowReport(const std::string& title, const std::string& text, const std::string& link) {
    // An empty function tests false, so with no window installed the built-in dialog below is
    // used.
    if (const ReportWindow& window = InstalledReportWindow()) {
        RunOnGuiThread([&] { window(Parent(), title, text, link); });
        return true;
    }
    RunOnGuiThread([&] {
        QDialog dialog(Parent());
        dialog.setObjectName("ReportDialog");
        dialog.setWindowTitle(ToQ(title));
        auto* layout = new QVBoxLayout(&dialog);
        // The dialog is the parent of its widgets and deletes them when it leaves scope.
        auto* body = new QTextBrowser(&dialog);
        body->setObjectName("ReportText");
        body->setPlainText(ToQ(text));
        layout->addWidget(body);
        if (!link.empty()) {
            auto* label = new QLabel(&dialog);
            label->setObjectName("ReportLink");
            label->setTextFormat(Qt::RichText);
            label->setOpenExternalLinks(true);
            // The one argument fills both %1 places, the target and the visible text; escaping
            // keeps quotes and "&" from breaking the markup.
            label->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(ToQ(link).toHtmlEscaped()));
            layout->addWidget(label);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        dialog.resize(520, 380);
        dialog.exec();
    });
    return true;
}

ScopedQtQuestions::ScopedQtQuestions(QWidget* parent)
    : questions_(parent), previous_(SetQuestionTarget(&questions_)) {}

// Nested scopes must end in reverse order, or a target already destroyed could be put back.
ScopedQtQuestions::~ScopedQtQuestions() {
    SetQuestionTarget(previous_);
}

} // namespace platform::qt
