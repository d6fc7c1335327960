// Groupings: adding, finding, renaming and removing groups, query membership and its combinations.
#include "session/groups.h"

#include <algorithm>

#include "query/composite_query.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/default_colours.h"

namespace session {

namespace {

// AddGroup tries these codes first, in this order, for n = 1 to 12; from n = 13 on it tries 32 +
// n, so 45 comes next.
constexpr std::uint8_t kFirstSymbols[12] = {0x6C, 0x6D, 0x6E, 0x6F, 0x75, 0xAC,
                                            0xBD, 0xB3, 0xB5, 0xF1, 0x2B, 0x53};
// From this many groups on, new groups get no symbol.
constexpr std::size_t kSymbolLimit = 100;

// Lets GroupsOf return a reference for an entry past the end; the list outlives the call and stays
// empty.
const std::vector<Group*> kNoGroups;

// Every group owns its own query tree, so later changes to the group never reach into the caller's
// query. An empty query stays empty.
std::unique_ptr<quon::Tquery> CopyOf(const KQuery& q) {
    return q.Get() ? q.Get()->CloneQuery() : nullptr;
}

// Takes ownership of both operands; first becomes the first child. K needs a default constructor
// and AddChild.
template <class K>
std::unique_ptr<quon::Tquery> Composite(std::unique_ptr<quon::Tquery> first,
                                        std::unique_ptr<quon::Tquery> second) {
    auto node = std::make_unique<K>();
    node->AddChild(std::move(first));
    node->AddChild(std::move(second));
    return node;
}

std::unique_ptr<quon::Tquery> Negation(std::unique_ptr<quon::Tquery> operand) {
    auto node = std::make_unique<quon::Tquery_not>();
    node->AddChild(std::move(operand));
    return node;
}

// Keeps the rule that an entry lists a group at most once, and keeps the order in which the groups
// were assigned.
void AppendUnlessPresent(std::vector<Group*>& list, Group* group) {
    if (std::find(list.begin(), list.end(), group) == list.end()) list.push_back(group);
}

} // namespace

Groups::~Groups() = default;

// A const method that still hands out a mutable group, because the shared pointer does not pass
// constness on. It leaves the changed flag alone, so callers that modify the group must set it.
Group& Groups::Find(std::string_view name) const {
    for (const GroupPtr& g : groups)
        if (g->name == name) return *g;
    throw KNameNotFound(std::string(name));
}

Group& Groups::AddGroup(const KQuery& q, const std::string& name) {
    changed = true;
    if (GetNumber(name) >= 0) throw KDuplicateName(name);

    const auto colourUsed = [&](std::uint32_t c) {
        return std::any_of(groups.begin(), groups.end(), [c](const GroupPtr& g) { return g->colour == c; });
    };
    // Stops at the first default colour no group has: with defaults 0 and 2 in use, ci ends at 1.
    unsigned ci = 0;
    while (ci < DefaultColourCount() && colourUsed(GetDefaultColour(ci).Value()))
        ++ci;
    // With every default colour taken the cycle starts again.
    const std::uint32_t colour = GetDefaultColour(ci).Value();

    std::uint8_t symbol = 0;
    if (groups.size() < kSymbolLimit) {
        const auto symbolUsed = [&](std::uint8_t s) {
            // Symbols are stored signed, so a code such as 0xAC is held as -84. Without the cast
            // back it would never equal the candidate 172 and would be handed out twice.
            return std::any_of(groups.begin(), groups.end(),
                               [s](const GroupPtr& g) { return static_cast<std::uint8_t>(g->symbol) == s; });
        };
        // Fewer than 100 groups hold fewer than 100 symbols, so a free code lies below 32 + 113.
        for (unsigned n = 1;; ++n) {
            const std::uint8_t candidate = n <= 12 ? kFirstSymbols[n - 1] : static_cast<std::uint8_t>(32 + n);
            if (!symbolUsed(candidate)) {
                symbol = candidate;
                break;
            }
        }
    }

    auto group = std::make_shared<Group>();
    group->colour = colour;
    group->symbol = static_cast<std::int8_t>(symbol);
    group->name = name;
    group->query.Reset(CopyOf(q));
    // The size before the push is the position the group is about to get, which keeps index,
    // groups and order in step.
    group->index = static_cast<std::int32_t>(groups.size());
    groups.push_back(group);
    order.push_back(group.get());
    // Runs last, when the group is already in the collection. With overlap off, the entries
    // selected here leave the groups they were in.
    if (group->query.Get()) AssignSelected(*group, false);
    return *group;
}

// Walks every entry and passes its position to the query. Entries that the query does not select
// keep their lists unchanged, and a group without a query changes nothing.
void Groups::AssignSelected(Group& group, bool alone) {
    quon::Tquery* q = group.query.Get();
    if (!q) return;
    q->Refresh();
    for (std::size_t e = 0; e < membership.size(); ++e) {
        if (!q->Evaluate(static_cast<std::int64_t>(e))) continue;
        if (alone || !overlap) {
            // Replaces the whole list, so the entry leaves every other group in the same step.
            membership[e].assign(1, &group);
        } else {
            AppendUnlessPresent(membership[e], &group);
        }
    }
}

// The flag goes up even if the caller only reads, since the reference allows changes;
// GetGroupConst is the way to look without marking.
Group& Groups::GetGroup(std::string_view name) {
    changed = true;
    return Find(name);
}

const Group& Groups::GetGroupConst(std::string_view name) const {
    return Find(name);
}

std::int32_t Groups::GetNumber(std::string_view name) const {
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i]->name == name) return static_cast<std::int32_t>(i);
    return -1;
}

// An index past the end throws std::out_of_range.
const std::string& Groups::GetName(std::size_t p) const {
    return groups.at(p)->name;
}

unsigned Groups::GetMaxOverlap() const {
    std::size_t most = 0;
    for (const auto& list : membership)
        most = std::max(most, list.size());
    return static_cast<unsigned>(most);
}

void Groups::RenameGroup(std::string_view oldName, const std::string& newName) {
    // Checked before GetGroup, so a duplicate name leaves the changed flag as it was. The new name
    // shows in every collection that shares the group through Assign.
    if (GetNumber(newName) >= 0) throw KDuplicateName(newName);
    GetGroup(oldName).name = newName;
}

// Compares pointers only; the group itself is not read.
void Groups::RemoveFromEntries(const Group* group) {
    for (auto& list : membership)
        std::erase(list, group);
}

// Must follow every insertion or removal in groups other than at the end: order and each index are
// derived from it, and ClearEntries and WriteXml find a group's slot by index.
void Groups::Renumber() {
    order.clear();
    order.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        groups[i]->index = static_cast<std::int32_t>(i);
        order.push_back(groups[i].get());
    }
}

void Groups::RemoveGroup(std::string_view name) {
    changed = true;
    const Group& group = Find(name);
    RemoveGroupAt(static_cast<std::size_t>(group.index));
}

void Groups::RemoveGroupAt(std::size_t p) {
    changed = true;
    if (p >= groups.size()) throw KNameNotFound(std::to_string(p + 1));
    // Membership holds plain pointers, so the entries let go of the group before it is erased;
    // this copy keeps it alive until the end of the method.
    const GroupPtr keep = groups[p];
    RemoveFromEntries(keep.get());
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(p));
    Renumber();
}

void Groups::Clear() {
    changed = true;
    // The lists are emptied before the groups are released, so no entry is left pointing at a
    // freed group.
    for (auto& list : membership)
        list.clear();
    groups.clear();
    order.clear();
}

void Groups::DropEntries() {
    Clear();
    membership.clear();
}

void Groups::SetEntryCount(std::uint32_t n) {
    if (membership.size() < n) membership.resize(n);
}

// New entries start without groups; the stored queries are not run over them.
void Groups::AddEntries(std::uint32_t k) {
    membership.resize(membership.size() + k);
}

void Groups::SetGroupQuery(const KQuery& q, std::string_view name) {
    Group& group = GetGroup(name);
    group.query.Reset(CopyOf(q));
    AssignSelected(group, true);
}

void Groups::AddToGroup(const KQuery& q, std::string_view name) {
    Group& group = GetGroup(name);
    if (group.query.Get()) {
        // The old tree moves into the new node without a copy: adding B to a group with query A
        // gives or(B, A).
        if (q.Get()) group.query.Reset(Composite<quon::Tquery_or>(CopyOf(q), group.query.Release()));
    } else {
        group.query.Reset(CopyOf(q));
    }
    // Evaluates the combined query, so entries of the old part that had left the group join it
    // again.
    AssignSelected(group, false);
}

void Groups::RemoveFromGroup(const KQuery& q, std::string_view name) {
    Group& group = GetGroup(name);
    quon::Tquery* removed = q.Get();
    if (!removed) return;
    removed->Refresh();
    if (!group.query.Get()) return;
    // Removing B from a group with query A gives and(A, not(B)), so a later evaluation leaves B's
    // entries out too.
    group.query.Reset(Composite<quon::Tquery_and>(group.query.Release(), Negation(CopyOf(q))));
    for (std::size_t e = 0; e < membership.size(); ++e)
        if (removed->Evaluate(static_cast<std::int64_t>(e))) std::erase(membership[e], &group);
}

void Groups::ClearEntries(const KQuery& q) {
    changed = true;
    quon::Tquery* cleared = q.Get();
    if (!cleared) return;
    // touched marks groups that lose an entry; whole stays 1 only while no unselected entry is in
    // the group. If group 0 holds entries 0 and 1 and q selects entry 0, touched is 1 and whole 0,
    // so its query is narrowed. If q selects both, whole stays 1 and the query is dropped.
    std::vector<std::uint8_t> touched(groups.size(), 0);
    std::vector<std::uint8_t> whole(groups.size(), 1);
    for (std::size_t e = 0; e < membership.size(); ++e) {
        const bool selected = cleared->Evaluate(static_cast<std::int64_t>(e));
        for (const Group* g : membership[e]) {
            const auto p = static_cast<std::size_t>(g->index);
            if (p >= groups.size()) continue;
            if (selected) {
                touched[p] = 1;
            } else {
                whole[p] = 0;
            }
        }
        // Emptied only after the loop above has recorded which groups the entry was in.
        if (selected) membership[e].clear();
    }
    for (std::size_t p = 0; p < groups.size(); ++p) {
        Group& g = *groups[p];
        if (!touched[p] || !g.query.Get()) continue;
        if (whole[p]) {
            g.query.Reset();
        } else {
            g.query.Reset(Composite<quon::Tquery_and>(g.query.Release(), Negation(CopyOf(q))));
        }
    }
}

unsigned Groups::Assign(const Groups& source) {
    changed = true;
    if (&source != this) {
        // The copied plain pointers stay valid because the next line shares ownership of the same
        // groups.
        membership = source.membership;
        groups = source.groups;
        overlap = source.overlap;
        // The source's order is not copied but rebuilt here from the shared groups.
        Renumber();
    }
    // An entry in three groups, the most of any, gives 48. Assigning a collection to itself still
    // sets the flag and gives this result.
    return 16 * GetMaxOverlap();
}

const std::vector<Group*>& Groups::GroupsOf(std::size_t e) const {
    return e < membership.size() ? membership[e] : kNoGroups;
}

bool Groups::IsMember(std::size_t e, const Group* group) const {
    const auto& list = GroupsOf(e);
    return std::find(list.begin(), list.end(), group) != list.end();
}

std::string Groups::Name() const {
    return owner ? owner->name : std::string();
}

Groups& DefaultGroupsOf(const KTableInfo& table) {
    // The cast gives null both for a table without default groups and for a slot of another kind,
    // so one test covers both.
    auto* groups = dynamic_cast<Groups*>(table.GetDefaultGroups());
    if (!groups) script::ThrowUndefinedReference();
    return *groups;
}

Groups& CurrentGroupsOf(const KTableInfo& table) {
    if (table.UsesDefaultGroups()) return DefaultGroupsOf(table);
    const script::VariableRecord* v = table.CurrentGroupsVariable();
    // The value is an untyped pointer, so its type must be confirmed before the static_cast below.
    if (!v->content.value || !v->Type() || !v->Type()->IsSameType(script::GetType<Groups>()))
        script::ThrowUndefinedReference();
    return *static_cast<Groups*>(v->content.value);
}

} // namespace session
