// The engine's questions answered by the workbench: message boxes, text prompts, the file prompt and the
// report window, shown on the GUI thread while a worker that asks waits.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "foundation/question.h"

namespace platform::qt {

class QtQuestions : public QuestionTarget {
public:
    // The boxes are owned by `parent` (the main frame), or by the active window when it is gone.
    explicit QtQuestions(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    int Ask(const std::string& text, std::uint32_t style) override;
    bool Prompt(const std::string& title, const std::string& text, std::string& value) override;
    bool PromptFileName(const std::string& title, std::string& name, bool multiple) override;
    bool ShowReport(const std::string& title, const std::string& text, const std::string& link) override;

private:
    QWidget* Parent() const { return parent_.data(); }
    QPointer<QWidget> parent_;
};

// How ShowReport shows its report (the link is the report window's link template); the statistics report
// window of the workbench is put here. Without one a plain text window stands in.
using ReportWindow = std::function<void(QWidget* parent, const std::string& title, const std::string& text,
                                        const std::string& link)>;
void SetReportWindow(ReportWindow window);

// Installs a QtQuestions as the engine's question target for its lifetime and puts the previous back.
class ScopedQtQuestions {
public:
    explicit ScopedQtQuestions(QWidget* parent = nullptr);
    ~ScopedQtQuestions();
    ScopedQtQuestions(const ScopedQtQuestions&) = delete;
    ScopedQtQuestions& operator=(const ScopedQtQuestions&) = delete;
    QtQuestions& Get() { return questions_; }

private:
    QtQuestions questions_;
    QuestionTarget* previous_;
};

} // namespace platform::qt
