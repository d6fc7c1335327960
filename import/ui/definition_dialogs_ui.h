// The workbench's format and mapping dialogs for the script functions that open them: shown on the GUI
// thread while the script's thread waits.
#pragma once

#include <QPointer>
#include <QWidget>

#include "import/engine/definition_dialogs.h"

class WorkbenchDefinitionDialogs : public import::DefinitionDialogs {
public:
    // The dialogs are owned by `parent` (the main frame).
    explicit WorkbenchDefinitionDialogs(QWidget* parent) : parent_(parent) {}
    bool EditFormat(import::Format& format, session::Session& session) override;
    bool EditMapping(const import::Format& format, import::Mapping& mapping) override;

private:
    QPointer<QWidget> parent_;
};

// Installs the dialogs for its lifetime and puts the previous ones back.
class ScopedDefinitionDialogs {
public:
    explicit ScopedDefinitionDialogs(QWidget* parent);
    ~ScopedDefinitionDialogs();
    ScopedDefinitionDialogs(const ScopedDefinitionDialogs&) = delete;
    ScopedDefinitionDialogs& operator=(const ScopedDefinitionDialogs&) = delete;

private:
    WorkbenchDefinitionDialogs dialogs_;
    import::DefinitionDialogs* previous_;
};
