// The two windows that show a background calculation: the modeless "Calculation" dialog with its tree of
// steps, and the progress bar in pane 1 of the status bar. Either can hand the display to the other while
// the worker runs. The worker reaches them only by posted messages; everything here runs on the GUI thread.
#pragma once

#include <QDialog>
#include <QProgressBar>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "session/calc_gui_element.h"

namespace session {
class CalculationInterface;
} // namespace session
class QLabel;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform::qt {
class QtMessageTarget;
}

namespace frame {

// What an element needs of its owner (the frame's calculation control).
class CalcElementOwner {
public:
    virtual ~CalcElementOwner() = default;
    // The run is over and the element is done with it (the synchronous end notice).
    virtual void CalculationOver(session::CalcGuiElement* element) = 0;
    // A result notice from the worker; posted, so it may come from any thread.
    virtual void PostResult(platform::Message message) = 0;
    // The element hands the display to the other kind of element while the worker runs.
    virtual void HandOver(session::CalcGuiElement* from, bool toStatusBar) = 0;
    // The person pressed "Interrupt Calculation".
    virtual void Interrupted(session::CalcGuiElement* element) { (void)element; }
};

// The part both elements share: the message port, the failure text and the dispatch of the worker's
// messages. The step and status handlers are the element's own.
class ProgressElement : public session::CalcGuiElement {
public:
    ProgressElement(session::CalculationInterface* calculation, CalcElementOwner* owner);
    ~ProgressElement() override;

    platform::MessageTarget* GetWindow() override;
    void EndNotice() override;
    void PostToOwner(platform::Message message) override;

    // The failure text of the run; empty while it did not fail.
    const std::string& MessageText() const { return message_; }
    session::CalculationInterface* Interface() const { return interface_; }

protected:
    void OpenPort(QObject* window);
    void ClosePort();
    void Dispatch(platform::Message& message);
    virtual void OnStepStarted(const thread::Calculation* step) = 0;
    virtual void OnStepDone(const thread::Calculation* step) = 0;
    virtual void OnStatus(const std::string& text) = 0;
    virtual void OnTick() = 0;
    virtual void OnShow(bool show) = 0;

    session::CalculationInterface* interface_;
    CalcElementOwner* owner_;
    std::string message_;
    std::shared_ptr<platform::qt::QtMessageTarget> port_;
};

// Dialog 294 "Calculation".
class KCalcDlg : public QDialog, public ProgressElement {
    Q_OBJECT
public:
    KCalcDlg(session::CalculationInterface* calculation, CalcElementOwner* owner, QWidget* parent);
    ~KCalcDlg() override;

    // Shows the dialog centred over its parent and attaches it, which fills the tree.
    void Open();

    void ClearSteps() override;
    void AddStep(const thread::Calculation* calculation, const std::string& text) override;
    void EnterLastStep() override;
    void LeaveGroup() override;
    void DestroyWindow() override;

    // The image of a step's line: 0 running, 1 done, 2 waiting, 3 a group line; -1 when not found.
    int StepImage(const thread::Calculation* calculation) const;
    QString StatusLine() const;
    QPushButton* InterruptButton() const { return interrupt_; }
    QTreeWidget* Tree() const { return tree_; }
    QProgressBar* Bar() const { return bar_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void OnStepStarted(const thread::Calculation* step) override;
    void OnStepDone(const thread::Calculation* step) override;
    void OnStatus(const std::string& text) override;
    void OnTick() override;
    void OnShow(bool show) override;
    void OnInterrupt();
    QTreeWidgetItem* FindStep(const thread::Calculation* calculation);
    void SetImage(QTreeWidgetItem* item, int image);
    void Step();

    QProgressBar* bar_;
    bool measured_ = false; // the bar stands at the share the last status line told
    QTreeWidget* tree_;
    QLabel* status_;
    QPushButton* interrupt_;
    QTreeWidgetItem* last_ = nullptr;
    QTreeWidgetItem* parentItem_ = nullptr;
    int timer_ = 0;
    bool closing_ = false;
};

// The same progress in pane 1 of the status bar: the step's text to the left, the bar in the rest.
class CalculBar : public QProgressBar, public ProgressElement {
    Q_OBJECT
public:
    CalculBar(session::CalculationInterface* calculation, CalcElementOwner* owner, QStatusBar* bar,
              QLabel* pane);
    ~CalculBar() override;

    // Takes the pane over with `message` and attaches the element; false when there is no status bar.
    bool ShowInPane(const std::string& message, int widthPercent);
    void RestorePane();

    void ClearSteps() override {}
    void AddStep(const thread::Calculation* calculation, const std::string& text) override;
    void EnterLastStep() override {}
    void LeaveGroup() override {}
    void DestroyWindow() override;

    QString Message() const { return messageText_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void OnStepStarted(const thread::Calculation* step) override;
    void OnStepDone(const thread::Calculation*) override {}
    void OnStatus(const std::string& text) override;
    void OnTick() override;
    void OnShow(bool) override {}
    void Place();

    QStatusBar* status_;
    QLabel* pane_;
    QString previous_;
    QString messageText_;
    int widthPercent_ = 100;
    int timer_ = 0;
    bool shown_ = false;
    std::map<const thread::Calculation*, std::string> texts_;
};

} // namespace frame
