/*
 * Finds a pane's field by number, reads an entry's text from it and keeps one parsed popup between
 * calls. A number without a field gives null, which FieldValue accepts.
 */
#include "views/matrix/field_texts.h"

#include "session/table_info.h"

namespace views {

const session::TableField* FieldOf(const session::KTableInfo& table, int field) {
    if (field == -1) return &table.InternalField();
    if (field == -2) return &table.TimeField();
    return field >= 0 && field < table.GetFieldCount() ? &table.GetField(field) : nullptr;
}

const std::string& FieldValue(const session::TableField* field, std::uint32_t entry) {
    // Static, because the result is a reference that must outlive the call.
    static const std::string none;
    return field && entry < field->values.size() ? field->values[entry] : none;
}

popup::EntryPopup* FieldPopup::For(const session::KTableInfo* table) {
    if (!table) return nullptr;
    popup_.SetContext(table);
    // ok_ keeps the last parse's outcome, so an unchanged template is parsed again only while the
    // popup is empty.
    if (table->PopupTemplate() != template_ || popup_.IsEmpty()) {
        template_ = table->PopupTemplate();
        try {
            popup_.Parse(template_);
            ok_ = true;
        } catch (...) {
            ok_ = false;
        }
    }
    return ok_ && !template_.empty() ? &popup_ : nullptr;
}

} // namespace views
