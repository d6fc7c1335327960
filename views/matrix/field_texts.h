// What the row and column information-field panes read alike: a field by the pane's number (-1 the internal
// names, -2 the times), an entry's text of it, and the entry popup made from the table's template.
#pragma once

#include <cstdint>
#include <string>

#include "session/popup_text.h"

namespace session {
class KTableInfo;
struct TableField;
} // namespace session

namespace views {

const session::TableField* FieldOf(const session::KTableInfo& table, int field);
// The entry's text, empty for an entry past the field's values or no field.
const std::string& FieldValue(const session::TableField* field, std::uint32_t entry);

// The popup of a table, parsed again only when its template changed; none while the template is empty or
// does not parse.
class FieldPopup {
public:
    popup::EntryPopup* For(const session::KTableInfo* table);

private:
    popup::EntryPopup popup_;
    std::string template_;
    bool ok_ = false;
};

} // namespace views
