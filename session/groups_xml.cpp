// The stored form of a grouping, "GroupCollection", read with every count checked.
#include <algorithm>
#include <string>

#include "foundation/arg_string.h"
#include "foundation/matrix2d.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/query_registry.h"
#include "query/query_session.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/session_lookup.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/default_colours.h"
#include "session/groups.h"
#include "session/stored_payload.h"

namespace session {

namespace {

// Stored colours below this are indices into the default colours, as older documents wrote them.
constexpr long kDefaultColourIndexBound = 40;

// Needed when an element is read into a collection whose entries already have groups: a group the
// entry holds is not listed again.
void AppendUnlessPresent(std::vector<Group*>& list, Group* group) {
    if (std::find(list.begin(), list.end(), group) == list.end()) list.push_back(group);
}

// The membership matrix: x entries by y groups, checked against the stated size and the groups there are
// before a cell is read, so a damaged "x" or "y" can neither allocate nor index beyond them.
bool ReadMembership(XmlReader& reader, unsigned long size, std::size_t groupCount, std::vector<int>& cells,
                    std::size_t& columns) {
    XmlReadNode node(reader, "Matrix2D");
    if (!node.Found() || !reader.Ok()) return false;
    unsigned long x = 0, y = 0;
    node.ReadAttribute("x", x);
    node.ReadAttribute("y", y);
    if (!reader.Ok()) return false;
    // The entry count must match exactly, but fewer columns than groups are accepted; the groups
    // past the last column get no entries from the matrix. With size 10 and three groups, 10 by 2
    // passes and 10 by 4 is refused.
    if (x != size || y > groupCount) {
        reader.Error(ArgString(LoadResString(kStrGroupMatrixShape)).Arg(x).Arg(y).Arg(size).Arg(groupCount).Text());
        return false;
    }
    columns = y;
    const std::size_t wanted = static_cast<std::size_t>(x) * y;
    return ReadStoredPayload(reader, [&](BinaryReader& in) -> std::string {
        // The exact length matters because ReadXml indexes the cells by entry and column without a
        // further check.
        if (!in.ReadSequence(cells, wanted) || cells.size() != wanted) return "Unable to read array.";
        return {};
    });
}

} // namespace

void Groups::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "GroupCollection");
    node.WriteAttribute("Size", static_cast<unsigned long>(membership.size()));
    node.WriteAttribute("Overlap", overlap);
    node.WriteAttribute("Row", isRow);
    node.WriteAttribute("Var", Name());
    {
        // The inner scope closes "Groups" before "Entries" opens, which makes them siblings in the
        // order ReadXml expects.
        XmlWriteNode list(writer, "Groups");
        for (const GroupPtr& g : groups) {
            XmlWriteNode item(writer, "Group");
            item.WriteAttribute("Name", g->name);
            item.WriteAttribute("Colour", static_cast<long>(static_cast<std::int32_t>(g->colour)));
            // Written as a signed number: symbol 0xAC appears as -84, and the mask in ReadXml
            // brings the same byte back.
            item.WriteAttribute("Char", static_cast<int>(g->symbol));
            g->query.Write(writer);
        }
    }
    XmlWriteNode entries(writer, "Entries");
    Matrix2D<int> matrix(membership.size(), groups.size());
    // A cell is 1 where the entry belongs to the group at that position. The order in which an
    // entry joined its groups is not stored; reading lists them in column order.
    for (std::size_t e = 0; e < membership.size(); ++e)
        for (const Group* g : membership[e])
            if (g->index >= 0 && static_cast<std::size_t>(g->index) < groups.size()) matrix[e][g->index] = 1;
    matrix.Write(writer);
}

// Everything is parsed into local variables first. The members change only after the last early
// return, which is what keeps the collection intact when an element is damaged.
void Groups::ReadXml(XmlReader& reader, const SessionLookup* session) {
    XmlReadNode node(reader, "GroupCollection");
    if (!node.Found() || !reader.Ok()) return;
    unsigned long size = 0;
    bool readOverlap = false;
    // Starts from the present orientation, so an element without "Row" leaves it alone.
    bool readRow = isRow;
    std::string var;
    node.ReadAttribute("Size", size);
    node.ReadAttribute("Overlap", readOverlap);
    if (reader.HasAttribute("Row")) node.ReadAttribute("Row", readRow);
    // Tells a missing "Var", which keeps the present owner, from one that is empty or names no
    // GROUP variable, which clears it.
    const bool hasVar = reader.HasAttribute("Var");
    if (hasVar) reader.ReadAttribute("Var", var);
    if (!reader.Ok()) return;
    // Bounds the size before it sets the length of the matrix and of the membership lists.
    if (size > KTableInfo::kMaxEntries) {
        reader.Error(ArgString(LoadResString(kStrGroupingTooLarge)).Arg(size).Arg(KTableInfo::kMaxEntries).Text());
        return;
    }

    std::vector<GroupPtr> read;
    {
        XmlReadNode list(reader, "Groups");
        if (!list.Found() || !reader.Ok()) return;
        for (XmlNodeIterator it(reader); it.More(); it.Next()) {
            XmlReadNode item(reader, "Group");
            if (!item.Found() || !reader.Ok()) return;
            auto g = std::make_shared<Group>();
            long colour = 0;
            int symbol = 0;
            reader.ReadAttribute("Name", g->name);
            item.ReadAttribute("Colour", colour);
            item.ReadAttribute("Char", symbol);
            if (!reader.Ok()) return;
            // The read groups join the existing ones, so a name must be new among both; lookups by
            // name rely on names being unique.
            if (GetNumber(g->name) >= 0 || std::any_of(read.begin(), read.end(), [&](const GroupPtr& r) {
                    return r->name == g->name;
                })) {
                // The exception is built only for its text and is not thrown; the failure goes
                // through the reader, without the trailing line break.
                std::string message = KDuplicateName(g->name).what();
                if (!message.empty() && message.back() == '\n') message.pop_back();
                reader.Error(message);
                return;
            }
            // A stored 3 means default colour 3, while 40 and above, or a negative number, is
            // taken as a colour value.
            if (colour >= 0 && colour < kDefaultColourIndexBound) {
                g->colour = GetDefaultColour(static_cast<unsigned>(colour)).Value();
            } else {
                g->colour = ColorRef::FromValue(static_cast<std::uint32_t>(colour)).Value();
            }
            g->symbol = static_cast<std::int8_t>(static_cast<std::uint8_t>(symbol & 0xFF));
            // The query is optional; a group without a child element keeps an empty one.
            if (!reader.PendingName().empty() || reader.NextChild()) {
                std::unique_ptr<quon::Tquery> query;
                if (session) {
                    // A lookup that is already a query session is used directly, another is
                    // wrapped, and without a session the query is read against an empty one.
                    if (const auto* qs = dynamic_cast<const QuerySession*>(session)) {
                        query = ReadQueryElement(reader, *qs);
                    } else {
                        query = ReadQueryElement(reader, LookupQuerySession(*session));
                    }
                } else {
                    query = ReadQueryElement(reader, EmptyQuerySession());
                }
                if (!reader.Ok()) return;
                g->query.Reset(std::move(query));
            }
            read.push_back(std::move(g));
        }
        if (!reader.Ok()) return;
    }

    std::vector<int> cells;
    std::size_t columns = 0;
    {
        XmlReadNode entries(reader, "Entries");
        if (!entries.Found() || !reader.Ok()) return;
        if (!ReadMembership(reader, size, groups.size() + read.size(), cells, columns)) return;
    }
    if (!reader.Ok()) return;

    // Only a variable that exists and has the GROUP type becomes the owner, so a stale name ends
    // with no owner instead of a wrong one.
    script::VariableRecord* ownerRead = owner;
    if (hasVar) {
        ownerRead = nullptr;
        if (session && !var.empty())
            if (script::VariableRecord* v = session->FindVariable(var);
                v && v->Type() && v->Type()->IsSameType(script::GetType<Groups>()))
                ownerRead = v;
    }

    changed = true;
    overlap = readOverlap;
    isRow = readRow;
    owner = ownerRead;
    SetEntryCount(static_cast<std::uint32_t>(size));
    for (GroupPtr& g : read)
        groups.push_back(std::move(g));
    // Must come before the loop below, which finds each column's group through order; the groups
    // just added also get their index here.
    Renumber();
    // SetEntryCount only grows, so this cuts a longer list down to exactly size entries.
    membership.resize(size);
    // Cells lie entry by entry: with 3 columns, entry 2 and column 1 is cell 7. ReadMembership
    // held columns to the number of groups, so order[c] stays in range.
    for (std::size_t e = 0; e < size; ++e)
        for (std::size_t c = 0; c < columns; ++c)
            if (cells[e * columns + c] != 0) AppendUnlessPresent(membership[e], order[c]);
}

} // namespace session
