// Groupings: named groups of rows or columns with colour, symbol and defining query, membership kept per
// entry, and the stored element "GroupCollection".
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "query/kquery.h"
#include "session/table_info.h"

class Classifier;
class SessionLookup;
class XmlReader;
class XmlWriter;

namespace script {
class VariableRecord;
} // namespace script

namespace session {

// One group. Copies clone the query.
class Group {
public:
    Group() = default;
    Group(const Group&) = default;
    Group& operator=(const Group&) = default;

    KQuery query;
    // A character of the symbol font; 0 = no symbol.
    std::int8_t symbol = 0;
    // 0x00BBGGRR.
    std::uint32_t colour = 0;
    std::string name;
    // The position in its collection.
    std::int32_t index = 0;
};

using GroupPtr = std::shared_ptr<Group>;

// Positions count from 0. The operations that look a group up by name raise KNameNotFound for a name no
// group has; those marked "changes" set the changed flag first, before any check.
class Groups : public TableEntrySlots {
public:
    Groups() = default;
    explicit Groups(std::uint32_t entryCount) { membership.resize(entryCount); }
    Groups(const Groups&) = delete;
    Groups& operator=(const Groups&) = delete;
    ~Groups() override;

    // Changes. A name that exists raises KDuplicateName. The group takes the first default colour and the
    // first free symbol no group has, a copy of q as its query, and the entries q selects.
    Group& AddGroup(const KQuery& q, const std::string& name);
    // Changes.
    Group& GetGroup(std::string_view name);
    const Group& GetGroupConst(std::string_view name) const;
    // -1 when no group has the name.
    std::int32_t GetNumber(std::string_view name) const;
    // p must lie below GetCount().
    const std::string& GetName(std::size_t p) const;
    // The most groups one entry belongs to; 0 without entries.
    unsigned GetMaxOverlap() const;
    // KDuplicateName when any group (itself included) has the new name.
    void RenameGroup(std::string_view oldName, const std::string& newName);
    // Changes. The later groups move up one position.
    void RemoveGroup(std::string_view name);
    // Changes; p must lie below GetCount().
    void RemoveGroupAt(std::size_t p);
    // Changes. No groups; every entry's list empty; the entry count stays.
    void Clear() override;
    // Changes. No groups and no entries (SetEntryCount never shrinks).
    void DropEntries() override;
    // Grows to n entries; never shrinks.
    void SetEntryCount(std::uint32_t n) override;
    void AddEntries(std::uint32_t k) override;
    // Changes. The group's query becomes a copy of q; the entries it selects belong to it alone.
    void SetGroupQuery(const KQuery& q, std::string_view name);
    // Changes. The query widens to "or" over q and the old one; the entries it selects join the group.
    void AddToGroup(const KQuery& q, std::string_view name);
    // Changes. The query narrows to "and" over the old one and "not" q; q's entries leave the group.
    void RemoveFromGroup(const KQuery& q, std::string_view name);
    // Changes. The entries q selects leave every group.
    void ClearEntries(const KQuery& q);
    // Changes. Shares the source's groups and copies its membership and overlap; the owner and the
    // orientation stay. Gives 16 x the largest overlap afterwards.
    unsigned Assign(const Groups& source);

    // "GroupCollection" with Size, Overlap, Row and Var, then "Groups" and the "Entries" matrix.
    void WriteXml(XmlWriter& writer) const;
    // Adds what the element holds to the collection. Every count is checked (at most the largest table;
    // the matrix as wide as the groups read and as long as "Size"); a damaged element fails the reader
    // and leaves the collection as it was.
    void ReadXml(XmlReader& reader, const SessionLookup* session);

    std::size_t GetCount() const { return groups.size(); }
    std::size_t EntryCount() const { return membership.size(); }
    // The groups of entry e, none past the entries.
    const std::vector<Group*>& GroupsOf(std::size_t e) const;
    bool IsMember(std::size_t e, const Group* group) const;
    // The name of the owner variable; empty without one.
    std::string Name() const;

    // The classifier slot: the session's current classifier is the one of the row table's current grouping.
    // Holders share it, so replacing it (from a script on the worker thread, say) never frees one that a
    // command or another script is still using.
    void SetClassifier(std::shared_ptr<Classifier> classifier) {
        std::lock_guard lock(classifierMutex_);
        classifier_.swap(classifier);
    }
    std::shared_ptr<Classifier> GetClassifier() const {
        std::lock_guard lock(classifierMutex_);
        return classifier_;
    }

    bool changed = true;
    // Per entry, the groups it belongs to in the order they were assigned; each at most once.
    std::vector<std::vector<Group*>> membership;
    std::vector<GroupPtr> groups;
    // Position to group, in the order of groups.
    std::vector<Group*> order;
    bool overlap = false;
    script::VariableRecord* owner = nullptr;
    bool isRow = false;

private:
    mutable std::mutex classifierMutex_;
    std::shared_ptr<Classifier> classifier_;

    Group& Find(std::string_view name) const;
    void RemoveFromEntries(const Group* group);
    void Renumber();
    // Assigns the entries the group's own query selects: alone, or added unless overlapping is off.
    void AssignSelected(Group& group, bool alone);
};

// The current groups of a table: the value of its current-groups variable, or its default groups when no
// variable is set or the variable's name is internal. "Accessing undefined reference!" when the variable
// holds no GROUP value or the table has no default groups.
Groups& CurrentGroupsOf(const KTableInfo& table);
Groups& DefaultGroupsOf(const KTableInfo& table);

} // namespace session
