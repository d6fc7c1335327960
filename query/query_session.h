// What queries need of the session they are read into: its variables by name and new programs.
#pragma once

#include "script/core/program.h"
#include "script/core/session_lookup.h"

// The session implements it (tests use a small double). Names resolve without regard to case.
class QuerySession : public SessionLookup {
public:
    // A new empty program of the session, compiled against its variables, with the next program number.
    virtual script::KProgram NewProgram() const = 0;
};

// A session view over a plain lookup: its variables, and programs that know no variable (so a stored
// program that names one fails to compile with a clear error instead of reading the wrong thing).
class LookupQuerySession : public QuerySession {
public:
    explicit LookupQuerySession(const SessionLookup& lookup) : lookup_(&lookup) {}
    std::uint32_t EntryCount(bool rows) const override { return lookup_->EntryCount(rows); }
    script::VariableRecord* FindVariable(std::string_view name) const override {
        return lookup_->FindVariable(name);
    }
    bool FindProgram(int counter, script::KProgram& program) const override {
        return lookup_->FindProgram(counter, program);
    }
    script::KProgram NewProgram() const override { return script::KProgram(); }

private:
    const SessionLookup* lookup_;
};

// No variables, no programs, no entries: what a value read outside a session document resolves against.
class EmptyQuerySession : public QuerySession {
public:
    std::uint32_t EntryCount(bool) const override { return 0; }
    script::VariableRecord* FindVariable(std::string_view) const override { return nullptr; }
    bool FindProgram(int, script::KProgram&) const override { return false; }
    script::KProgram NewProgram() const override { return script::KProgram(); }
};
