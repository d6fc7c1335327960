// The window of a dialog that a script built, and the host that shows it for the calculation thread.
#pragma once

#include <QDialog>
#include <QPointer>
#include <vector>

#include "script/runtime/dialog_functions.h"

namespace quon {

// One showing of a DIALOG value: its controls are made when the window opens and read when it is
// accepted. Each control's widget is named by its control id; radio buttons by id + 100 x item.
class TvqlDialog : public QDialog {
    Q_OBJECT
public:
    TvqlDialog(Tvql_internal_dialog& dialog, QWidget* parent);

    // The answers of the controls' windows, one per control, in order.
    std::vector<DialogAnswer> Answers() const;

    void accept() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControl(TvqlDialogObject& control);
    void OnButton(int id);
    void PlaceOkCancel();

    Tvql_internal_dialog& dialog_;
    // The widget of each control (the first radio button for a radio list); null for frames.
    std::vector<QWidget*> widgets_;
    std::vector<std::vector<QWidget*>> radios_;
    QPointer<QWidget> ok_;
    QPointer<QWidget> cancel_;
};

// Shows script dialogs over `parent` (the main frame) on the GUI thread while the script waits.
class QtScriptDialogHost : public ScriptDialogHost {
public:
    explicit QtScriptDialogHost(QWidget* parent = nullptr) : parent_(parent) {}
    int Show(Tvql_internal_dialog& dialog) override;

private:
    QPointer<QWidget> parent_;
};

// Installs a QtScriptDialogHost for its lifetime and puts the previous host back.
class ScopedScriptDialogHost {
public:
    explicit ScopedScriptDialogHost(QWidget* parent = nullptr);
    ~ScopedScriptDialogHost();
    ScopedScriptDialogHost(const ScopedScriptDialogHost&) = delete;
    ScopedScriptDialogHost& operator=(const ScopedScriptDialogHost&) = delete;

private:
    QtScriptDialogHost host_;
    ScriptDialogHost* previous_;
};

} // namespace quon
