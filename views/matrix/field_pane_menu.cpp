// The field panes' context menu, written once for both axes.
#include "views/matrix/field_pane_menu.h"

#include <QAction>
#include <QMenu>

#include "platform/qt/mnemonics.h"

namespace views {

// The menu belongs to `parent`. Each item carries its command id as data and, for lookup, as
// object name; the id is the number RunFieldPaneCommand sorts by.
QMenu* BuildFieldPaneMenu(QWidget* parent, bool rows, bool overMarkers, const std::vector<QString>& fieldTitles,
                          int shown) {
    auto* menu = new QMenu(parent);
    auto add = [&](const QString& text, int id) {
        QAction* a = menu->addAction(text);
        a->setData(id);
        a->setObjectName(QString::number(id));
        return a;
    };
    // The marker strip's menu ends here, so `fieldTitles` and `shown` count only over the texts.
    if (overMarkers) {
        add("Selection to Groups", rows ? 33040 : 620);
        add("Edit Groups", rows ? 32961 : 32962);
        menu->addSeparator();
        add("Edit Selection", rows ? 32954 : 805);
        add("Clear Selection", rows ? 727 : 728);
        add("Invert Selection", rows ? 32907 : 32906);
        return menu;
    }
    // The id encodes the field's position in `fieldTitles`: the third title gets 0x9002. A `shown`
    // outside the list leaves every field unchecked.
    for (int i = 0; i < static_cast<int>(fieldTitles.size()); ++i) {
        QAction* a = add(platform::qt::EscapeMnemonics(fieldTitles[static_cast<std::size_t>(i)]),
                         kFirstFieldMenuCommand + i);
        a->setCheckable(true);
        a->setChecked(i == shown);
    }
    menu->addSeparator();
    add(rows ? "Arrange columns by row values" : "Arrange rows by column values", kArrangeByEntryCommand);
    add(rows ? "Row to profile" : "Column to profile", kEntryToProfileCommand);
    return menu;
}

// Ids are told apart by range. With three fields, 0x9000 to 0x9002 show views 0 to 2, so 0x9001
// calls showField(1).
void RunFieldPaneCommand(int command, int fieldCount, const FieldPaneCommands& handlers) {
    if (command >= kFirstFieldMenuCommand && command < kFirstFieldMenuCommand + fieldCount) {
        // An unset handler swallows its command: the return keeps a field id from reaching
        // sendCommand.
        if (handlers.showField) handlers.showField(static_cast<unsigned>(command - kFirstFieldMenuCommand));
        return;
    }
    if (command == kArrangeByEntryCommand || command == kEntryToProfileCommand) {
        if (handlers.entryCommand) handlers.entryCommand(command == kEntryToProfileCommand);
        return;
    }
    if (command > 0 && handlers.sendCommand) handlers.sendCommand(command);
}

} // namespace views
