// What the readers of stored layers, tables, subsets and profiles need of the session they are read into.
#pragma once

#include <cstdint>
#include <string_view>

namespace script {
class KProgram;
class VariableRecord;
} // namespace script

// The session implements it (or a test double does). Readers check every stored count and index against it.
class SessionLookup {
public:
    virtual ~SessionLookup() = default;
    // Entries of the row table (rows true) or the column table.
    virtual std::uint32_t EntryCount(bool rows) const = 0;
    virtual script::VariableRecord* FindVariable(std::string_view name) const = 0;
    // The loaded program with that number (its "Counter"); false when there is none.
    virtual bool FindProgram(int counter, script::KProgram& program) const = 0;
};

// Makes a lookup the current one of this thread while the session document is read, for the readers that
// are reached through a value type and get no session of their own. Scopes nest.
class ScopedSessionLookup {
public:
    explicit ScopedSessionLookup(const SessionLookup& lookup);
    ~ScopedSessionLookup();
    ScopedSessionLookup(const ScopedSessionLookup&) = delete;
    ScopedSessionLookup& operator=(const ScopedSessionLookup&) = delete;

    // The innermost active lookup of this thread; null when none.
    static const SessionLookup* Current();

private:
    const SessionLookup* previous_;
};
