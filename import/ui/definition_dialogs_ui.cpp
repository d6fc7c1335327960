// The workbench's format and mapping dialogs for the script functions that open them.
#include "import/ui/definition_dialogs_ui.h"

#include "import/format.h"
#include "import/mapping.h"
#include "import/ui/column_definition_page.h"
#include "import/ui/mapping_wizard.h"
#include "platform/qt/gui_thread.h"
#include "script/runtime/tvql_internal_odbc.h"

bool WorkbenchDefinitionDialogs::EditFormat(import::Format& format, session::Session& session) {
    bool confirmed = false;
    platform::qt::RunOnGuiThread([&] {
        // A connection of its own for a database format, closed with the dialog.
        quon::Tvql_internal_odbc connection;
        ImportNewFormat2 dialog(format, connection, session, true, parent_.data());
        confirmed = dialog.exec() == CondiontalShowing::kNext;
        connection.Close();
    });
    return confirmed;
}

bool WorkbenchDefinitionDialogs::EditMapping(const import::Format& format, import::Mapping& mapping) {
    bool confirmed = false;
    platform::qt::RunOnGuiThread([&] {
        MappingImportWizard wizard(format, mapping, false, parent_.data());
        confirmed = wizard.exec() == QDialog::Accepted;
    });
    return confirmed;
}

ScopedDefinitionDialogs::ScopedDefinitionDialogs(QWidget* parent)
    : dialogs_(parent), previous_(import::SetDefinitionDialogs(&dialogs_)) {}

ScopedDefinitionDialogs::~ScopedDefinitionDialogs() {
    import::SetDefinitionDialogs(previous_);
}
