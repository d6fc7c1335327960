// The stored form of a subset: its index sets with their order programs, its queries and its place in
// the tree, read back with every index and name checked against the session.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "foundation/arg_string.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/session_lookup.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/stored_payload.h"
#include "session/subset.h"

namespace session {

namespace {

// Writes a subset as nested elements and reads it back in two levels: the index sets check their
// entries and order against the session, and the subset resolves the names of its parent and
// children to variables. Both readers collect into locals and assign to members only while the
// reader is still without error, so a damaged element leaves the object as it was. Queries go
// through the one function pointer kept here, which has to be installed before a document with
// queries is read. Variables named in the tree must already exist and hold subsets, because a name
// that finds none fails the reader.
std::atomic<SubsetQueryReader> g_queryReader{nullptr};

// The variable of a stored name, which must hold a subset.
script::VariableRecord* SubsetVariable(XmlReader& reader, const SessionLookup& session,
                                       const std::string& name) {
    script::VariableRecord* v = session.FindVariable(name);
    const script::KType* subsetType = script::GetType<KSubsetAccess>();
    // The value is tested as well as the type, since a variable can have the subset type and still
    // hold nothing. A null result means the reader has already failed, so callers only have to
    // stop.
    if (!v || !v->Type() || !v->Type()->IsSameType(subsetType) || !v->content.value) {
        reader.Error(ArgString(LoadResString(kStrNotASubset)).Arg(name).Text());
        return nullptr;
    }
    return v;
}

} // namespace

// A null reader takes the installed one away, and queries are then passed over again.
void InstallSubsetQueryReader(SubsetQueryReader reader) {
    g_queryReader.store(reader);
}

std::unique_ptr<SubsetQuery> ReadSubsetQuery(XmlReader& reader, const SessionLookup& session) {
    // The pointer is loaded once into a local, so the test and the call use the same function even
    // if another thread installs a different one in between.
    if (const SubsetQueryReader read = g_queryReader.load()) return read(reader, session);
    // No query class registered a kind: the element is passed over and reads as no query.
    XmlReadNode node(reader, "Query");
    return nullptr;
}

void WriteSubsetQuery(XmlWriter& writer, const SubsetQuery* query) {
    if (query) {
        query->WriteXml(writer);
        return;
    }
    // A subset without a query still gets a Query element, with an empty name, because reading
    // looks for one in both Row and Column.
    XmlWriteNode node(writer, "Query");
    node.WriteAttribute("Name", "");
}

void SubsetIndexSet::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Entries");
    node.WriteAttribute("Size", static_cast<std::uint32_t>(entries_.size()));
    // The indices are stored as signed int, the same element type that ReadXml asks for; the two
    // must change together.
    std::vector<int> values(entries_.begin(), entries_.end());
    node.WriteVector(values);
    // The Entries node is still open here, so Order becomes its child, and ReadXml looks for it
    // there.
    XmlWriteNode order(writer, "Order");
    // An order is stored only as its program counter; -1 stands for no order, and ReadXml accepts
    // nothing below 0 as a counter.
    order.WriteAttribute("Counter", order_.IsDefined() ? order_.Counter() : -1);
}

// Replaces the whole set or nothing. Without an Entries element the set keeps what it had and no
// error is raised here.
void SubsetIndexSet::ReadXml(XmlReader& reader, const SessionLookup& session, bool rows) {
    XmlReadNode node(reader, "Entries");
    if (!node.Found() || !reader.Ok()) return;
    // The flag chooses which session count bounds the indices: true for rows, false for columns.
    const std::uint32_t limit = session.EntryCount(rows);
    std::vector<std::uint32_t> entries;
    const bool sound = ReadStoredPayload(reader, [&](BinaryReader& in) -> std::string {
        std::vector<int> values;
        if (!in.ReadVector(values)) return {};
        entries.reserve(values.size());
        for (int v : values) {
            // With a limit of 100, index 99 passes, while 100 or -1 stops the reading with a
            // message that names the index and the limit.
            if (v < 0 || static_cast<std::uint32_t>(v) >= limit)
                return ArgString(LoadResString(kStrSubsetEntryBeyond)).Arg(v).Arg(limit).Text();
            entries.push_back(static_cast<std::uint32_t>(v));
        }
        // Duplicates found in a sorted copy: no table sized by the session's count is needed.
        std::vector<std::uint32_t> sorted = entries;
        // Only the copy is sorted, because the stored sequence of the entries has to survive.
        // Entries 7, 2, 7 become 2, 7, 7 in the copy and the message names 7.
        std::sort(sorted.begin(), sorted.end());
        const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
        if (twice != sorted.end()) return ArgString(LoadResString(kStrSubsetEntryTwice)).Arg(*twice).Text();
        return {};
    });
    if (!sound) return;
    script::KProgram order;
    {
        XmlReadNode child(reader, "Order");
        int counter = -1;
        if (child.Found() && child.ReadAttribute("Counter", counter) && counter >= 0) {
            // A counter the session does not know is no error: the entries are kept and the order
            // stays as default-constructed. The separate variable keeps a failed look-up from
            // leaving anything in the result.
            script::KProgram found;
            if (session.FindProgram(counter, found)) order = found;
        }
    }
    if (!reader.Ok()) return;
    // Nothing after this point can fail the reader, so the entries and their order change
    // together.
    entries_.swap(entries);
    order_ = order;
    stamp_ = 0;
}

void Subset::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Subset");
    {
        XmlWriteNode row(writer, "Row");
        rows_.WriteXml(writer);
        WriteSubsetQuery(writer, rowQuery_.Get());
    }
    {
        XmlWriteNode column(writer, "Column");
        columns_.WriteXml(writer);
        WriteSubsetQuery(writer, columnQuery_.Get());
    }
    XmlWriteNode tree(writer, "Tree");
    {
        XmlWriteNode parent(writer, "Parent");
        const Subset* p = GetParent();
        // A missing parent, or one that no variable holds, is written as an empty name, which
        // ReadXml takes as no parent.
        parent.WriteAttribute("Name", p && p->variable_ ? p->variable_->name : std::string());
    }
    XmlWriteNode children(writer, "Children");
    for (const script::VariableRecord* child : children_) {
        // Only links to subsets whose variables still hold them are stored.
        const Subset* c = OfVariable(child);
        if (!c || !c->variable_) continue;
        XmlWriteNode link(writer, "Child");
        link.WriteAttribute("Name", c->variable_->name);
    }
}

// Reads everything into locals first; the old sets, queries and links are replaced together at the
// end or not at all.
void Subset::ReadXml(XmlReader& reader, const SessionLookup& session) {
    XmlReadNode node(reader, "Subset");
    if (!node.Found() || !reader.Ok()) return;
    SubsetIndexSet rows;
    SubsetIndexSet columns;
    std::unique_ptr<SubsetQuery> rowQuery;
    std::unique_ptr<SubsetQuery> columnQuery;
    {
        XmlReadNode row(reader, "Row");
        rows.ReadXml(reader, session, true);
        // The query is tried only after sound entries, so the first error ends the work on this
        // part.
        if (reader.Ok()) rowQuery = ReadSubsetQuery(reader, session);
    }
    {
        XmlReadNode column(reader, "Column");
        columns.ReadXml(reader, session, false);
        if (reader.Ok()) columnQuery = ReadSubsetQuery(reader, session);
    }
    script::VariableRecord* parent = nullptr;
    std::vector<script::VariableRecord*> children;
    {
        XmlReadNode tree(reader, "Tree");
        {
            XmlReadNode p(reader, "Parent");
            std::string name;
            reader.ReadAttribute("Name", name);
            if (reader.Ok() && !name.empty()) {
                parent = SubsetVariable(reader, session, name);
                // A subset its own parent would make every walk up the tree endless.
                if (parent && parent == variable_) reader.Error(KParentSubset(name).what());
            }
        }
        // The Tree node is still open, matching WriteXml, which nests Children in Tree beside
        // Parent.
        XmlReadNode list(reader, "Children");
        for (XmlNodeIterator it(reader); it.More(); it.Next()) {
            XmlReadNode child(reader, "Child");
            std::string name;
            reader.ReadAttribute("Name", name);
            if (!reader.Ok()) break;
            // No subset has an empty name: an older document's child of no name was left out of it.
            if (name.empty()) continue;
            script::VariableRecord* v = SubsetVariable(reader, session, name);
            // SubsetVariable has already reported the error, and the check after the block then
            // drops all that was read.
            if (!v) break;
            // A child listed twice is linked once, at its first position.
            if (std::find(children.begin(), children.end(), v) == children.end()) children.push_back(v);
        }
    }
    if (!reader.Ok()) return;
    rows_ = std::move(rows);
    columns_ = std::move(columns);
    rowQuery_.Reset(std::move(rowQuery));
    columnQuery_.Reset(std::move(columnQuery));
    // The links are plain pointers to session variables, not owned here. Only this subset's side
    // of the tree is set; the parent's list of children is not touched.
    parent_ = parent;
    children_ = std::move(children);
}

} // namespace session
