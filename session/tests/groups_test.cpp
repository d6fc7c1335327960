// Groupings: names, colours and symbols of new groups, query membership with and without overlap,
// removal and renumbering, the shared copy, the GROUP type and the stored form.
#include "session/groups.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "model_test_support.h"
#include "script/core/error.h"
#include "session/default_colours.h"
#include "session/group_type.h"
#include "session/selection_type.h"

using session::CurrentGroupsOf;
using session::DefaultGroupsOf;
using session::GetDefaultColour;
using session::Group;
using session::GroupPtr;
using session::Groups;
using session::KTableInfo;
using session::RegisterSelectionAndGroupTypes;
using session::SelectionOf;

using testing_support::EntriesQuery;

namespace {

// The names of entry e's groups, in assignment order, "-" for none.
std::string Members(const Groups& g, std::size_t e) {
    // Names are joined without a separator, so the tests use short ones: "ab" means groups a and
    // b, with a assigned first. The order matters, as "eb" and "be" would be different results.
    std::string out;
    for (const Group* group : g.GroupsOf(e))
        out += group->name;
    return out.empty() ? "-" : out;
}

// One word for each entry, so "a ab -" says that entry 0 is in a, entry 1 in a and b, and entry 2
// in none.
std::string AllMembers(const Groups& g) {
    std::string out;
    for (std::size_t e = 0; e < g.EntryCount(); ++e)
        out += (e ? " " : "") + Members(g, e);
    return out;
}

// The printed query counts entries from one while the tests pass them from zero: entries 1 and 3
// read "SetQuery(2,4)".
std::string QueryText(const Group& g) {
    std::ostringstream os;
    g.query.Print(os);
    return os.str();
}

} // namespace

TEST(Groups, DuplicateNamesAreRefused) {
    Groups g(3);
    g.AddGroup(EntriesQuery({0}), "a");
    // Cleared so that the check below shows that even a refused group sets the flag.
    g.changed = false;
    try {
        g.AddGroup(EntriesQuery({1}), "a");
        FAIL();
    } catch (const KDuplicateName& e) {
        EXPECT_STREQ(e.what(), "A variable with name \"a\" already exists.\n");
    }
    EXPECT_TRUE(g.changed);
    // The refused group leaves nothing behind: it is not in the list, and entry 1 belongs to no
    // group.
    EXPECT_EQ(g.GetCount(), 1u);
    EXPECT_EQ(AllMembers(g), "a - -");
    // A group's own name counts as taken too, so renaming it to itself is refused.
    EXPECT_THROW(g.RenameGroup("a", "a"), KDuplicateName);
    g.AddGroup(KQuery(), "b");
    EXPECT_THROW(g.RenameGroup("a", "b"), KDuplicateName);
    g.RenameGroup("b", "c");
    // Renaming keeps the group's number. For an unknown name GetNumber answers -1, whereas the
    // lookups and the removal below throw.
    EXPECT_EQ(g.GetNumber("c"), 1);
    EXPECT_EQ(g.GetNumber("b"), -1);
    try {
        g.GetGroup("zz");
        FAIL();
    } catch (const KNameNotFound& e) {
        EXPECT_STREQ(e.what(), "No object named zz was found!\n");
    }
    EXPECT_THROW(g.RemoveGroup("zz"), KNameNotFound);
    EXPECT_THROW(g.GetGroupConst("zz"), KNameNotFound);
}

TEST(Groups, NewGroupsTakeTheFirstFreeColourAndSymbol) {
    Groups g(1);
    for (const char* name : {"a", "b", "c"})
        g.AddGroup(KQuery(), name);
    const std::uint8_t symbols[] = {0x6C, 0x6D, 0x6E};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.groups[i]->colour, GetDefaultColour(static_cast<unsigned>(i)).Value());
        EXPECT_EQ(static_cast<std::uint8_t>(g.groups[i]->symbol), symbols[i]);
        EXPECT_EQ(g.groups[i]->index, static_cast<std::int32_t>(i));
    }
    // This frees colour 0 and symbol 0x6C. The new group takes both, although b and c still hold
    // the later ones: the search starts from the front, not after the last group.
    g.RemoveGroup("a");
    const Group& d = g.AddGroup(KQuery(), "d");
    EXPECT_EQ(d.colour, GetDefaultColour(0).Value());
    EXPECT_EQ(static_cast<std::uint8_t>(d.symbol), 0x6C);

    Groups many(0);
    for (int i = 0; i < 13; ++i)
        many.AddGroup(KQuery(), "g" + std::to_string(i));
    EXPECT_EQ(static_cast<std::uint8_t>(many.groups[11]->symbol), 0x53);
    EXPECT_EQ(static_cast<std::uint8_t>(many.groups[12]->symbol), 0x2D);
    for (int i = 13; i < 100; ++i)
        many.AddGroup(KQuery(), "g" + std::to_string(i));
    // The first 100 groups each get a symbol. The 101st finds none left and is given 0, which
    // therefore stands for no symbol.
    for (const GroupPtr& group : many.groups)
        EXPECT_NE(group->symbol, 0) << group->name;
    EXPECT_EQ(many.AddGroup(KQuery(), "last").symbol, 0);
    // Beyond the 84 default colours the cycle starts again.
    EXPECT_EQ(many.groups[84]->colour, GetDefaultColour(0).Value());
}

TEST(Groups, QueriesAssignEntriesWithAndWithoutOverlap) {
    for (bool overlap : {false, true}) {
        SCOPED_TRACE(overlap);
        Groups g(4);
        // Set before the groups are added, because it decides how each query assigns its entries.
        g.overlap = overlap;
        g.AddGroup(EntriesQuery({0, 1}), "a");
        g.AddGroup(EntriesQuery({1, 2}), "b");
        g.AddGroup(KQuery(), "e");
        // Both queries select entry 1. With overlap it belongs to a and b; without, the later
        // group takes it from a.
        EXPECT_EQ(AllMembers(g), overlap ? "a ab b -" : "a b b -");
        EXPECT_EQ(g.GetMaxOverlap(), overlap ? 2u : 1u);
        // The new query's entries belong to the group alone; entries it no longer selects keep it.
        g.SetGroupQuery(EntriesQuery({1, 3}), "e");
        // Even with overlap, entry 1 leaves a and b and belongs to e alone, so both modes agree
        // here.
        EXPECT_EQ(AllMembers(g), "a e b e");
        EXPECT_EQ(QueryText(g.GetGroupConst("e")), "SetQuery(2,4)");
        g.AddToGroup(EntriesQuery({0}), "b");
        // The widened query is applied as a whole. The query of b still selects entry 1, which e
        // had taken, so entry 1 gets b again: beside e with overlap, in its place without.
        EXPECT_EQ(AllMembers(g), overlap ? "ab eb b e" : "b b b e");
        EXPECT_EQ(QueryText(g.GetGroupConst("b")), "(SetQuery(1) OR SetQuery(2,3))");
        g.RemoveFromGroup(EntriesQuery({0, 1}), "b");
        // With overlap, entries 0 and 1 fall back to the groups they still have. Without, b had
        // replaced those groups, so the entries end up in none.
        EXPECT_EQ(AllMembers(g), overlap ? "a e b e" : "- - b e");
        // Queries are not simplified: each change wraps the previous one, so the text shows the
        // whole chain of edits.
        EXPECT_EQ(QueryText(g.GetGroupConst("b")), "((SetQuery(1) OR SetQuery(2,3)) AND not(SetQuery(1,2)))");
    }
}

TEST(Groups, ClearEntriesNarrowsTouchedGroups) {
    Groups g(4);
    g.overlap = true;
    g.AddGroup(EntriesQuery({0, 1}), "a");
    g.AddGroup(EntriesQuery({2}), "b");
    g.AddGroup(EntriesQuery({3}), "c");
    // Entry 1 leaves a and entry 2 leaves b, while c has neither and keeps its query as it was.
    g.ClearEntries(EntriesQuery({1, 2}));
    EXPECT_EQ(AllMembers(g), "a - - c");
    // "a" kept a member, so its query narrows; every member of "b" went, so its query goes.
    EXPECT_EQ(QueryText(g.GetGroupConst("a")), "(SetQuery(1,2) AND not(SetQuery(2,3)))");
    EXPECT_TRUE(g.GetGroupConst("b").query.IsEmpty());
    EXPECT_EQ(QueryText(g.GetGroupConst("c")), "SetQuery(4)");
    // An empty query selects nothing and so clears nothing.
    g.ClearEntries(KQuery());
    EXPECT_EQ(AllMembers(g), "a - - c");
}

TEST(Groups, RemovalRenumbersAndCountsStay) {
    Groups g(4);
    // The letter gives the entry: "a" takes entry 0 and "d" entry 3, so each group has one entry
    // of its own.
    for (const char* name : {"a", "b", "c", "d"})
        g.AddGroup(EntriesQuery({static_cast<std::int32_t>(name[0] - 'a')}), name);
    // Removing b moves c and d down by one. The number, the stored index and the order list must
    // all follow, so d is 2 in each.
    g.RemoveGroupAt(1);
    EXPECT_EQ(g.GetNumber("d"), 2);
    EXPECT_EQ(g.GetGroupConst("d").index, 2);
    EXPECT_EQ(g.order[2]->name, "d");
    EXPECT_EQ(g.GetName(2), "d");
    EXPECT_EQ(AllMembers(g), "a - c d");
    // Index 3 was d before the removal. With three groups left it is just past the end.
    EXPECT_THROW(g.RemoveGroupAt(3), KNameNotFound);
    g.Clear();
    EXPECT_EQ(g.GetCount(), 0u);
    EXPECT_EQ(g.EntryCount(), 4u);
    // A smaller count does not shrink the grouping: asked for 2, it stays at 4.
    g.SetEntryCount(2);
    EXPECT_EQ(g.EntryCount(), 4u);
    EXPECT_EQ(g.GetMaxOverlap(), 0u);
    EXPECT_EQ(Groups().GetMaxOverlap(), 0u);
}

TEST(Groups, AssignSharesTheGroupObjects) {
    Groups a(3);
    a.overlap = true;
    a.isRow = true;
    a.AddGroup(EntriesQuery({0, 1}), "x");
    a.AddGroup(EntriesQuery({1}), "y");
    Groups b(1);
    // Set against the source to show that Assign keeps the target's own isRow while it takes over
    // the overlap flag and the entries, growing from 1 entry to 3.
    b.isRow = false;
    EXPECT_EQ(b.Assign(a), 32u);
    EXPECT_EQ(AllMembers(b), "x xy -");
    EXPECT_TRUE(b.overlap);
    EXPECT_FALSE(b.isRow);
    // Both groupings point to the same group object, so a colour set through b is also seen in a.
    b.GetGroup("x").colour = 0x123456;
    EXPECT_EQ(a.GetGroupConst("x").colour, 0x123456u);
    // A group that one side removes lives on in the other.
    a.RemoveGroup("y");
    EXPECT_EQ(AllMembers(b), "x xy -");
    EXPECT_EQ(b.GetGroupConst("y").name, "y");
}

TEST(Groups, GroupTypePrintsAndCopies) {
    // Has to come before the lookup of the GROUP type.
    RegisterSelectionAndGroupTypes();
    const script::KType* type = script::GetType<Groups>();
    EXPECT_STREQ(type->TypeName(), "GROUP");
    script::OwnedObject a(type), b(type);
    auto& g = *static_cast<Groups*>(a.value);
    g.SetEntryCount(2);
    g.AddGroup(EntriesQuery({0}), "first");
    g.AddGroup(EntriesQuery({1}), "second");
    std::ostringstream os;
    type->PrintValue(os, a.value);
    EXPECT_EQ(os.str(), "Number of groups: 2 first second ");
    // The copy goes from cell to cell through the type, without either side being named as Groups.
    // Both groups have to arrive.
    EXPECT_EQ(type->CopySized(a.value, b.Cell()), 16u);
    EXPECT_EQ(static_cast<Groups*>(b.value)->GetCount(), 2u);
    // A grouping converts from its own type, but not from an int.
    EXPECT_TRUE(type->IsConvertibleFrom(type));
    EXPECT_FALSE(type->IsConvertibleFrom(script::GetType<int>()));
}

namespace {

std::string Written(const Groups& g) {
    std::ostringstream os;
    {
        // The inner block ends the writer before its text is taken.
        XmlWriter w(os);
        g.WriteXml(w);
    }
    return os.str();
}

// Returns the reader's error text, which is empty when the read succeeded, so one comparison tells
// success and failure apart.
std::string ReadInto(const std::string& text, Groups& g, const SessionLookup* session = nullptr) {
    std::istringstream in(text);
    XmlReader r(in);
    g.ReadXml(r, session);
    return r.ErrorText();
}

} // namespace

TEST(Groups, StoredFormReadsBack) {
    Groups g(4);
    g.overlap = true;
    g.isRow = true;
    g.AddGroup(EntriesQuery({0, 1}), "a");
    g.AddGroup(EntriesQuery({1, 3}), "b");
    g.AddGroup(KQuery(), "none");
    // One colour below 40 and one above it: 5 is read back as an index, 0xABCDEF as the colour
    // itself.
    g.GetGroup("b").colour = 5;
    g.GetGroup("none").colour = 0xABCDEF;
    const std::string text = Written(g);
    EXPECT_NE(text.find("<GroupCollection Size=\"4\" Overlap=\"1\" Row=\"1\" Var=\"\">"), std::string::npos)
        << text;
    // 0xAC is written signed.
    EXPECT_NE(text.find("Name=\"none\" Colour=\"11259375\" Char=\"110\""), std::string::npos) << text;
    EXPECT_NE(text.find("Char=\"109\""), std::string::npos);
    // The symbol is a signed byte: 0xAC is 172, and 172 - 256 = -84 is what the text holds.
    g.GetGroup("a").symbol = static_cast<std::int8_t>(0xAC);
    const std::string signedText = Written(g);
    EXPECT_NE(signedText.find("Char=\"-84\""), std::string::npos);

    Groups back;
    EXPECT_EQ(ReadInto(signedText, back), "");
    EXPECT_EQ(back.EntryCount(), 4u);
    EXPECT_TRUE(back.overlap);
    EXPECT_TRUE(back.isRow);
    ASSERT_EQ(back.GetCount(), 3u);
    EXPECT_EQ(AllMembers(back), "a ab - b");
    // The cast back to unsigned makes -84 read as 0xAC again.
    EXPECT_EQ(static_cast<std::uint8_t>(back.groups[0]->symbol), 0xAC);
    EXPECT_EQ(QueryText(*back.groups[1]), "SetQuery(2,4)");
    EXPECT_TRUE(back.groups[2]->query.IsEmpty());
    // A colour below 40 comes back as the default colour of that index.
    EXPECT_EQ(back.groups[1]->colour, GetDefaultColour(5).Value());
    EXPECT_EQ(back.groups[2]->colour, 0xABCDEFu);
    // The index is not lost on the way: the third group has index 2 again.
    EXPECT_EQ(back.groups[2]->index, 2);
}

TEST(Groups, DamagedStoredFormsAreRefused) {
    Groups source(3);
    source.AddGroup(EntriesQuery({0}), "a");
    source.AddGroup(EntriesQuery({2}), "b");
    // Each damaged text starts from this valid one and differs in one place, so the error can be
    // put down to that place.
    const std::string good = Written(source);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const std::size_t at = t.find(from);
        // If the text to be replaced were not found, the case would run on an undamaged form. The
        // check reports that, and the condition below keeps replace() from throwing on npos.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    };
    // The matrix needs one row for each entry and one column for each group, here 3 by 2. Two rows
    // disagree with Size, and seven columns are more than the two groups.
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"huge size", replaced("Size=\"3\"", "Size=\"4294967295\""), "The grouping has 4294967295 entries"},
        {"matrix rows differ", replaced("x=\"3\"", "x=\"2\""), "The group matrix has 2 x 2 cells"},
        {"matrix wider than the groups", replaced("y=\"2\"", "y=\"7\""), "The group matrix has 3 x 7 cells"},
        {"repeated name", replaced("Name=\"b\"", "Name=\"a\""), "A variable with name \"a\" already exists."},
        {"cut payload",
         good.substr(0, good.find("</Matrix2D>") - 4) + "</Matrix2D></Entries></GroupCollection>",
         "Unable to read array."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The target already holds a group: a failed read must leave it untouched, which the last
        // two checks confirm.
        Groups g(1);
        g.AddGroup(EntriesQuery({0}), "kept");
        const std::string error = ReadInto(c.text, g);
        // Only a part of the message is looked for, so text around it does not matter.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(g.GetCount(), 1u);
        EXPECT_EQ(AllMembers(g), "kept");
    }
}

TEST(Groups, TableCurrentGroups) {
    RegisterSelectionAndGroupTypes();
    KTableInfo table;
    table.Resize(3);
    // The reference is kept while the table grows below, so growing must not replace the grouping.
    Groups& own = DefaultGroupsOf(table);
    EXPECT_EQ(own.EntryCount(), 3u);
    EXPECT_EQ(&CurrentGroupsOf(table), &own);
    EXPECT_EQ(SelectionOf(table).Size(), 3u);
    // Adding rows has to extend the grouping and the selection together: 3 + 2 = 5 in both.
    table.AddEntries(2);
    EXPECT_EQ(own.EntryCount(), 5u);
    EXPECT_EQ(SelectionOf(table).Size(), 5u);

    script::VariableRecord other(script::GetType<Groups>(), "mine");
    // From here on the variable's grouping is the current one, and the table's own is set aside
    // but kept.
    table.SelectGroups(&other);
    EXPECT_EQ(&CurrentGroupsOf(table), other.content.value);
    // A selected variable that holds no grouping is an error, not a reason to fall back on the
    // table's own groups.
    script::VariableRecord wrong(script::GetType<int>(), "number");
    table.SelectGroups(&wrong);
    EXPECT_THROW(CurrentGroupsOf(table), KError);
    // The prefix marks the variable as hidden. Unlike the wrong type, this does lead back to the
    // table's own groups.
    script::VariableRecord hidden(script::GetType<Groups>(), "__000001__mine");
    table.SelectGroups(&hidden);
    EXPECT_EQ(&CurrentGroupsOf(table), &own);
}
