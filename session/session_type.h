// The script type SESSION over a session, its registration, and the adoption of an existing session as
// the value of the session's own variable.
#pragma once

#include "script/core/function.h"
#include "script/core/type_templates.h"

namespace session {

class Session;

} // namespace session

namespace script {

class KSessionType : public KConcreteNoCopyType<session::Session> {
public:
    const char* TypeName() const override { return "SESSION"; }
    // A new session, or the one a ScopedSessionAdoption offers on this thread.
    void* NewValue() const override;
    // A session value is never copied.
    void CopyValue(const void*, void**) const override {}
    // Takes the entry flags, the entry count and the internal names of the other session's column table,
    // then its row table; gives the sum of their entry counts.
    std::size_t CopySized(const void* source, void** cell) const override;
    // The entries of both tables, as CopySized: the starting value that a recalculation gives back, so
    // that the rows and columns added since are added once when their commands run again.
    void CopySnapshot(const void* source, void** cell) const override;
    // Element "Session" with "Row" and "Column" holding the tables' entry flags as byte blocks.
    void WriteValueXml(const void* value, XmlWriter& writer) const override;
    void ReadValueXml(void* value, XmlReader& reader, bool flag) const override;
    // "Session: " rows "x" columns ", Number of Layers : " n ", Number of Subsets : " m.
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

template <> struct ParameterByReference<session::Session> : std::true_type {};

} // namespace script

namespace session {

// While it lives, the next SESSION value made on this thread is the given session instead of a new one.
class ScopedSessionAdoption {
public:
    explicit ScopedSessionAdoption(Session& session);
    ~ScopedSessionAdoption();
    ScopedSessionAdoption(const ScopedSessionAdoption&) = delete;
    ScopedSessionAdoption& operator=(const ScopedSessionAdoption&) = delete;
};

// Registers SESSION with the root registry; any number of calls, from any thread.
void RegisterSessionType();

} // namespace session
