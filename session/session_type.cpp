// SESSION values: a session adopted by its own variable, the copy of the entry tables, the stored and
// printed forms.
#include "session/session_type.h"

#include <mutex>
#include <ostream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/error.h"
#include "session/session.h"

namespace session {

namespace {

// Gives the script system a SESSION value whose body is a Session object. A pointer kept per
// thread lets NewValue hand out a session that already exists: ScopedSessionAdoption sets it, the
// first NewValue takes and clears it, and later calls allocate. Copying, storing and reading back
// work on the column and row entry tables alone, and registration makes the type known to the root
// registry.
thread_local Session* t_adopted = nullptr;

} // namespace

ScopedSessionAdoption::ScopedSessionAdoption(Session& session) {
    t_adopted = &session;
}

// Withdraws an offer that no NewValue took, so a SESSION value made later on this thread does not
// become this session by mistake.
ScopedSessionAdoption::~ScopedSessionAdoption() {
    t_adopted = nullptr;
}

} // namespace session

using session::Session;

namespace script {

void* KSessionType::NewValue() const {
    if (Session* s = session::t_adopted) {
        // Cleared before returning, so one scope serves one value; a second NewValue in the same
        // scope allocates.
        session::t_adopted = nullptr;
        return s;
    }
    return new Session();
}

std::size_t KSessionType::CopySized(const void* source, void** cell) const {
    // The copy fills an existing target session and does not create one, so an empty cell is an
    // error just like a null source.
    if (!source || !cell || !*cell) ThrowUndefinedReference();
    const auto& from = *static_cast<const Session*>(source);
    auto& to = *static_cast<Session*>(*cell);
    if (&from == &to) return from.GetTableInfoConst(false)->Count() + from.GetTableInfoConst(true)->Count();
    to.GetTableInfo(false)->CopyEntries(*from.GetTableInfoConst(false));
    to.GetTableInfo(true)->CopyEntries(*from.GetTableInfoConst(true));
    return to.GetTableInfoConst(false)->Count() + to.GetTableInfoConst(true)->Count();
}

void KSessionType::CopySnapshot(const void* source, void** cell) const {
    CopySized(source, cell);
}

void KSessionType::WriteValueXml(const void* value, XmlWriter& writer) const {
    if (!value) return;
    const auto& s = *static_cast<const Session*>(value);
    XmlWriteNode node(writer, "Session");
    for (bool rows : {true, false}) {
        XmlWriteNode table(writer, rows ? "Row" : "Column");
        const std::vector<std::uint8_t> flags = s.GetTableInfoConst(rows)->StoredEntryFlags();
        table.WriteArray(flags.data(), flags.size());
    }
}

void KSessionType::ReadValueXml(void* value, XmlReader& reader, bool) const {
    XmlReadNode node(reader, "Session");
    if (!node.Found() || !reader.Ok() || !value) return;
    auto& s = *static_cast<Session*>(value);
    for (bool rows : {true, false}) {
        XmlReadNode table(reader, rows ? "Row" : "Column");
        // Rows come first, as in writing; when "Column" is missing, the row flags already read
        // stay in place.
        if (!table.Found() || !reader.Ok()) return;
        s.GetTableInfo(rows)->ReadEntryFlags(reader);
    }
}

std::ostream& KSessionType::PrintValue(std::ostream& os, const void* value) const {
    if (!value) return os;
    const auto& s = *static_cast<const Session*>(value);
    return os << "Session: " << s.RowCount() << "x" << s.ColumnCount()
              << ", Number of Layers : " << s.Layers().size()
              << ", Number of Subsets : " << s.ListedSubsets().size();
}

} // namespace script

namespace session {

void RegisterSessionType() {
    static std::once_flag once;
    std::call_once(once, [] {
        script::TypeRegistry::Root().Register(std::make_shared<script::KSessionType>(), 0)->Registered();
    });
}

} // namespace session
