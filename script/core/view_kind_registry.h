// The registry of result-view kinds: per kind id, the factories of its window and of its empty result part.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace session {
class Updateable;
class KResultPart;
class KSubsetAccess;
class Session;
} // namespace session
class MainFrame;

namespace script {
class VariableRecord;
}

struct ViewKindRecord {
    // Opens the kind's view window for a session variable and gives its update interface.
    using WindowFactory = std::function<session::Updateable*(bool rows, script::VariableRecord* variable,
                                                             session::Session* session, MainFrame* frame)>;
    // A new, empty result part of the kind; the caller owns it.
    using ResultPartFactory = std::function<std::unique_ptr<session::KResultPart>()>;

    WindowFactory windowFactory;
    ResultPartFactory resultPartFactory;
    bool transposed = false; // the kind also shows the transposed data (the columns)
    bool menu = false;       // the kind has an entry in the view menu
    std::string name;
};

// Opens a kind's window on a given subset and layer.
using SubsetWindowFactory = std::function<session::Updateable*(
    bool rows, const session::KSubsetAccess& subset, script::VariableRecord* layer, session::Session* session,
    MainFrame* frame)>;

// A kind id that prints as its number; the registering objects are such values.
class ViewKindId {
public:
    ViewKindId() = default;
    explicit ViewKindId(int id) : id_(id) {}
    int Id() const { return id_; }
    operator int() const { return id_; }

    // Stores the id in this object and registers the kind unless the id is registered already (the first
    // registration wins); the kind count covers the id afterwards.
    ViewKindId& Register(int id, ViewKindRecord::WindowFactory window, ViewKindRecord::ResultPartFactory part,
                         std::string name, bool transposed, bool menu);

private:
    int id_ = -1;
};

std::ostream& operator<<(std::ostream& os, const ViewKindId& id);

// One program-wide registry, filled at start-up before any worker thread exists; the lock only keeps a late
// registration from racing a lookup.
class ViewKindRegistry {
public:
    static ViewKindRegistry& Instance();

    // Inserts unless the id is present; true when inserted.
    bool Register(int id, ViewKindRecord record);
    // A copy of the record, or none.
    std::optional<ViewKindRecord> Find(int id) const;
    // The highest id registered plus one; 0 before any registration.
    int Count() const;
    // Empties the registry (for tests that register kinds of their own).
    void Clear();
    // Takes one kind out again (a test's own kind); the count shrinks to the highest id left.
    void Unregister(int id);
    // Gives a kind registered without its window (by the engine) the window's factory.
    void SetWindowFactory(int id, ViewKindRecord::WindowFactory factory);
    // A kind whose windows open on any subset gives this factory too; the frame prefers it.
    void SetSubsetWindowFactory(int id, SubsetWindowFactory factory);
    SubsetWindowFactory FindSubsetWindowFactory(int id) const;

private:
    mutable std::mutex mutex_;
    std::map<int, ViewKindRecord> kinds_;
    std::map<int, SubsetWindowFactory> subsetFactories_;
    int count_ = 0;
};
