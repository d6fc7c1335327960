// Group script functions.
#include "script/builtins/group_functions.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/arg_string.h"
#include "foundation/visible_name.h"
#include "query/kquery.h"
#include "query/leaves/string_query.h"
#include "resources/string_ids.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "session/group_type.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_type.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::Group;
using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::Session;
using session::Subset;
using session::TableField;

namespace script {

namespace {

// Group parameters are references to the caller's grouping.
void AddGroupParameter(KFunction& f, const char* name, bool writes, bool reads) {
    // The two flags give the direction of the reference: the initialising functions pass write
    // without read, the modifying members of the family pass both, and the queries pass read
    // alone.
    f.AddParameter(GetRefType<Groups>(), name, writes, reads);
}

// The session follows the grouping in the functions that call this, so their Compute reads it as
// argument 1.
void AddSessionParameter(KFunction& f) {
    f.AddParameter(GetRefType<Session>(), "sess");
}

// Groups are found by their names as written, so a name is taken as it stands; one that shows nothing could
// not be told from none.
const std::string& NameThatShows(const std::string& name) {
    // The test uses what VisibleName leaves of the name, while the error text carries the name as
    // it was given. A non-empty string can therefore still be refused.
    if (VisibleName(name).empty())
        throw KError(ArgString(LoadResString(kStrGroupNeedsName)).Arg(name).Text());
    // This is a reference to the caller's own string, not a copy, so it must not outlive the
    // argument it came from.
    return name;
}

// Scripts number groups from 1, while `order` is indexed from 0. The subtraction is done unsigned
// so that one comparison rejects both ends: with 3 groups, number 3 gives index 2, number 4 gives
// 3 and throws, and number 0 wraps to 4294967295 and throws too.
Group& GroupAt(Groups& groups, int number) {
    const auto p = static_cast<std::size_t>(static_cast<std::uint32_t>(number) - 1u);
    if (p >= groups.GetCount()) throw KError(kGroupsOutOfRangeText);
    return *groups.order[p];
}

// Entry `entry` counted from `base` (0 or 1); the row or column range error outside the collection.
std::size_t EntryAt(const Groups& groups, int entry, int base) {
    // As in GroupAt, the unsigned conversion turns a value below `base` into a very large index,
    // which the range test below refuses. With 10 entries, base 1 accepts 1 to 10 and base 0
    // accepts 0 to 9; entry 0 with base 1 becomes 4294967295.
    const auto e = static_cast<std::size_t>(static_cast<std::uint32_t>(entry - base));
    if (e >= groups.EntryCount()) {
        const int count = static_cast<int>(groups.EntryCount());
        // The kind of error follows the orientation of the grouping itself, because a function
        // working on a group variable may be handed either a row or a column grouping.
        if (groups.isRow) throw row_range_error(count);
        throw col_range_error(count);
    }
    return e;
}

// percent * 255 / 100 in integer arithmetic, low 8 bits.
std::uint32_t ChannelByte(int percent) {
    // The division truncates: 50 gives 12750 / 100 = 127 and 100 gives 255. Nothing is clamped, so
    // a percentage above 100 wraps round through the mask: 101 gives 257, whose low byte is 1.
    return static_cast<std::uint32_t>(percent * 255 / 100) & 0xFFu;
}

// Red goes in the lowest byte, green in the second and blue in the third; the top byte becomes 0.
// GroupGetColor unpacks the same layout, so the two must change together. Red 100, green 50, blue
// 0 is stored as 0x007FFF.
void SetColour(Group& group, int red, int green, int blue) {
    group.colour = ChannelByte(red) | (ChannelByte(green) << 8) | (ChannelByte(blue) << 16);
}

// A null record is accepted and gives an empty name. The empty string is static because the
// function returns a reference, which must stay valid after the call.
const std::string& VariableName(const VariableRecord* v) {
    static const std::string none;
    return v ? v->name : none;
}

// The name of the variable that holds the table's current grouping; empty when none.
std::string CurrentGroupingName(const KTableInfo* table) {
    if (!table) return {};
    const VariableRecord* v = table->CurrentGroupsVariable();
    // The default grouping stands in when none has been selected. If that is missing as well,
    // VariableName turns the null into an empty string.
    if (!v) v = table->DefaultGroupsVariable();
    return VariableName(v);
}

} // namespace

// Sets up what the row, column and group-variable forms of one function have in common. A derived
// constructor runs afterwards, adds its own parameters and then calls BuildSignature, so the name,
// the help text and the leading "grp" parameter are already settled by then.
GroupFunction::GroupFunction(SessionReader* session, bool isRowForm_, bool onGroupVariable_, bool modifies_,
                             const char* name, const char* help)
    : SessionReaderFunction(session, name, help, 0), modifies(modifies_), onGroupVariable(onGroupVariable_),
      isRowForm(isRowForm_) {
    AddCategory(Category(kCategoryGroup));
    const char* word = "";
    if (onGroupVariable) {
        // The grouping has to be the first parameter, since GetGroups reads it from argument 0. It
        // is marked as written just when the function modifies groups.
        AddGroupParameter(*this, "grp", modifies, true);
    } else if (isRowForm) {
        AddCategory(Category(kCategoryRow));
        word = "row";
    } else {
        AddCategory(Category(kCategoryColumn));
        // Row and column forms take the same parameters, so the prefix is what tells them apart:
        // "GroupAdd" works on rows and "ColGroupAdd" on columns. The group-variable form keeps the
        // bare name and differs by its extra first parameter.
        name_ = std::string("Col") + name;
        word = "column";
    }
    // Fills the %1 of the help text, so "Counts the groups in the %1 groups." reads "Counts the
    // groups in the row groups." for the row form. The group-variable form puts an empty word
    // there.
    ArgString text(help_);
    text.Arg(word);
    help_ = text.Text();
}

// Reports the variable behind the current grouping as changed by this function. That grouping does
// not appear among the arguments, so it has to be named here; in the group-variable form it is an
// argument and nothing is added. A grouping without an owner has no variable to report.
void GroupFunction::AddAssignedVariables(VariableList& list) const {
    if (onGroupVariable || !modifies || !reader) return;
    if (const Groups* g = reader->GetCurrentGroupsConst(isRowForm); g && g->owner)
        list.push_back({g->owner, 0});
}

// Like AddAssignedVariables, but without the test of `modifies`: a function that changes the
// current grouping also counts as using it.
void GroupFunction::AddUsedVariables(VariableList& list) const {
    if (onGroupVariable || !reader) return;
    if (const Groups* g = reader->GetCurrentGroupsConst(isRowForm); g && g->owner)
        list.push_back({g->owner, 0});
}

// Finds the grouping to work on: argument 0 in the group-variable form, otherwise the session's
// current row or column grouping. A missing session or a missing current grouping ends in
// ThrowUndefinedReference, so callers can use the reference without a test of their own.
Groups& GroupFunction::GetGroups(ArgumentList& arguments) const {
    if (onGroupVariable) return Arg<Groups>(arguments, 0);
    Groups* g = reader ? reader->GetCurrentGroups(isRowForm) : nullptr;
    if (!g) ThrowUndefinedReference();
    return *g;
}

// `own` counts the function's own parameters from 0, leaving out a leading "grp". Adding First()
// lets one Compute serve the forms with and without that parameter; TextArg and QueryArg work the
// same way.
int GroupFunction::IntArg(ArgumentList& arguments, std::size_t own) const {
    return Arg<int>(arguments, First() + own);
}

const std::string& GroupFunction::TextArg(ArgumentList& arguments, std::size_t own) const {
    return Arg<std::string>(arguments, First() + own);
}

const KQuery& GroupFunction::QueryArg(ArgumentList& arguments, std::size_t own) const {
    return Arg<KQuery>(arguments, First() + own);
}

// ---- The family

KAddRowGroup::KAddRowGroup(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "GroupAdd", "Add a new group with name 's' to the %1 groups.") {
    SetReturnType(GetType<int>());
    AddParameter<std::string>("name");
    BuildSignature();
}
// The name is checked before the grouping is fetched, so a refused name leaves the groups as they
// were. The new group starts with an empty query, and the result is the number of groups after the
// addition.
void KAddRowGroup::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = NameThatShows(TextArg(arguments, 0));
    int& count = Result<int>(result);
    Groups& g = GetGroups(arguments);
    g.AddGroup(KQuery(), name);
    count = static_cast<int>(g.GetCount());
}

KAddRowGroupQuery::KAddRowGroupQuery(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "GroupAdd",
                    "Add a new group with name 's' to the %1 groups, defined by query 'q'.") {
    SetReturnType(GetType<int>());
    AddParameter<std::string>("name");
    AddQueryParameter(*this, "q");
    BuildSignature();
}
// Works as KAddRowGroup does, except that the query argument goes to AddGroup in place of an empty
// one. The name is again checked before anything is added.
void KAddRowGroupQuery::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = NameThatShows(TextArg(arguments, 0));
    const KQuery& q = QueryArg(arguments, 1);
    int& count = Result<int>(result);
    Groups& g = GetGroups(arguments);
    g.AddGroup(q, name);
    count = static_cast<int>(g.GetCount());
}

KRowGroupGetIdx::KRowGroupGetIdx(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, false, "GroupGetIdx",
                    "Returns the groups number of a %1 with index 'entry'.") {
    SetReturnType(GetType<int>());
    AddParameter<int>("entry");
    BuildSignature();
}
// Gives the number of the first group in the entry's list, counted from 1, so that 0 is free to
// mean that the entry belongs to no group. With overlap an entry may have further groups;
// KRowGroupGetIdxExt reaches those by position.
void KRowGroupGetIdx::Compute(KObject& result, ArgumentList& arguments) {
    const int entry = IntArg(arguments, 0);
    int& number = Result<int>(result);
    Groups& g = GetGroups(arguments);
    g.changed = true;
    // Entries are counted from 1 here, so entry 1 reads the list at index 0.
    const auto& list = g.GroupsOf(EntryAt(g, entry, 1));
    number = list.empty() ? 0 : list.front()->index + 1;
}

KRowGroupIsIdx::KRowGroupIsIdx(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, false, "GroupHasIdx",
                    "Return whether the group number 'nr' is present in the %1 with index 'entry'.") {
    SetReturnType(GetType<bool>());
    AddParameter<int>("entry");
    AddParameter<int>("nr");
    BuildSignature();
}
// Looks through the entry's whole list, not just its first group, so it also answers correctly for
// overlapping groups. An entry without groups gives false.
void KRowGroupIsIdx::Compute(KObject& result, ArgumentList& arguments) {
    const int entry = IntArg(arguments, 0);
    const int nr = IntArg(arguments, 1);
    bool& present = Result<bool>(result);
    Groups& g = GetGroups(arguments);
    g.changed = true;
    const auto& list = g.GroupsOf(EntryAt(g, entry, 1));
    // `index` is counted from 0 and `nr` from 1, hence the +1 in the comparison.
    present =
        std::any_of(list.begin(), list.end(), [&](const Group* group) { return group->index + 1 == nr; });
}

KRowGroupGetIdxExt::KRowGroupGetIdxExt(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, false, "GroupGetIdx",
                    "Returns the groups index with nr 'grouppos' of a %1 with index 'entry'.") {
    SetReturnType(GetType<int>());
    AddParameter<int>("entry");
    AddParameter<int>("grouppos");
    BuildSignature();
}
// `position` picks one group out of the entry's list and is counted from 1. For an entry in two
// groups, positions 1 and 2 are accepted; 0 and 3 throw KGroupOverflow, which receives the entry
// as given and the length of the list.
void KRowGroupGetIdxExt::Compute(KObject& result, ArgumentList& arguments) {
    const int entry = IntArg(arguments, 0);
    const int position = IntArg(arguments, 1);
    int& number = Result<int>(result);
    Groups& g = GetGroups(arguments);
    g.changed = true;
    const auto& list = g.GroupsOf(EntryAt(g, entry, 1));
    if (position < 1 || static_cast<std::size_t>(position) > list.size())
        throw KGroupOverflow(entry, static_cast<int>(list.size()));
    // The range test above has to come first, because an entry without groups has an empty list
    // and no position is valid for it.
    number = g.GetNumber(list[static_cast<std::size_t>(position) - 1]->name);
}

KRowGroupCountIdx::KRowGroupCountIdx(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, false, "GroupCountIdx",
                    "Returns the number of groups of a %1 with index 'entry'.") {
    SetReturnType(GetType<int>());
    AddParameter<int>("entry");
    BuildSignature();
}
// The count is the length of the entry's list: 0 for an entry outside the groups, and more than 1
// where it belongs to several. It gives the upper bound for the position that KRowGroupGetIdxExt
// accepts.
void KRowGroupCountIdx::Compute(KObject& result, ArgumentList& arguments) {
    const int entry = IntArg(arguments, 0);
    int& count = Result<int>(result);
    Groups& g = GetGroups(arguments);
    g.changed = true;
    count = static_cast<int>(g.GroupsOf(EntryAt(g, entry, 1)).size());
}

namespace {
// With overlap the group joins the entry's list unless present; without, it becomes the only one.
void SetEntryGroup(Groups& g, std::size_t entry, Group& group) {
    // The entry must already have passed EntryAt, since `membership` is indexed below without a
    // test.
    g.changed = true;
    auto& list = g.membership[entry];
    if (g.overlap) {
        // Groups are compared by address, not by name, so calling this twice with the same group
        // leaves it in the list once. A new member goes to the end, which leaves the entry's first
        // group, the one KRowGroupGetIdx reports, unchanged.
        if (std::find(list.begin(), list.end(), &group) == list.end()) list.push_back(&group);
    } else {
        // Whatever the entry belonged to before is dropped, so its list has exactly one group
        // afterwards.
        list.assign(1, &group);
    }
}
} // namespace

KRowGroupSetIdx::KRowGroupSetIdx(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "GroupSetIdx",
                    "Adds or replaces the group with name 'name' to %1 'entry'.") {
    SetReturnType(GetType<int>());
    AddParameter<int>("entry");
    AddParameter<std::string>("name");
    BuildSignature();
}
// Finds the group by its name, then hands it to SetEntryGroup, which adds or replaces depending on
// the grouping's overlap setting.
void KRowGroupSetIdx::Compute(KObject& result, ArgumentList& arguments) {
    const int entry = IntArg(arguments, 0);
    const std::string& name = TextArg(arguments, 1);
    Result<int>(result);
    Groups& g = GetGroups(arguments);
    Group& group = g.GetGroup(name);
    // Entries are counted from 0 here, unlike in the functions that read an entry's groups, which
    // count from 1. EntryAt is evaluated before SetEntryGroup starts, so an entry out of range
    // throws before the membership is touched.
    SetEntryGroup(g, EntryAt(g, entry, 0), group);
}

KRowGroupSetIdxNr::KRowGroupSetIdxNr(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "GroupSetIdx",
                    "Adds or replaces the group with number 'grp' to %1 'entry'.") {
    SetReturnType(GetType<int>());
    AddParameter<int>("entry");
    AddParameter<int>("grp");
    BuildSignature();
}
// The two numbers are counted differently: the group number from 1, through GroupAt, and the entry
// from 0, through EntryAt. With 3 groups and 10 entries the accepted ranges are 1 to 3 and 0 to 9.
// Both are checked before SetEntryGroup changes the list.
void KRowGroupSetIdxNr::Compute(KObject& result, ArgumentList& arguments) {
    const int entry = IntArg(arguments, 0);
    const int nr = IntArg(arguments, 1);
    Result<int>(result);
    Groups& g = GetGroups(arguments);
    Group& group = GroupAt(g, nr);
    SetEntryGroup(g, EntryAt(g, entry, 0), group);
}

KRowGroupGetName::KRowGroupGetName(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, false, "GroupGetName",
                    "Returns the name of the %1 group with number 'i'.") {
    SetReturnType(GetType<std::string>());
    AddParameter<int>("nr");
    BuildSignature();
}
// The number is counted from 1, and one outside the grouping throws the range error of GroupAt.
void KRowGroupGetName::Compute(KObject& result, ArgumentList& arguments) {
    const int nr = IntArg(arguments, 0);
    std::string& name = Result<std::string>(result);
    name = GroupAt(GetGroups(arguments), nr).name;
}

KRemoveRowGroup::KRemoveRowGroup(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "GroupDelete", "Removes a group with name 's' from %1 groups.") {
    SetReturnType(GetType<int>());
    AddParameter<std::string>("name");
    BuildSignature();
}
// Deletes by name; KRemoveRowGroupNr carries the same script name and takes an integer, so the
// type of the argument decides which of the two runs.
void KRemoveRowGroup::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = TextArg(arguments, 0);
    Result<int>(result);
    GetGroups(arguments).RemoveGroup(name);
}

KRowSetGroupColour::KRowSetGroupColour(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "SetGroupColor",
                    "Set the color of the %1 group with number 'nr'.") {
    SetReturnType(GetType<int>());
    AddParameter<int>("nr");
    AddParameter<int>("red");
    AddParameter<int>("green");
    AddParameter<int>("blue");
    BuildSignature();
}
// The three components are percentages, not bytes; SetColour converts and packs them. The group
// number is counted from 1.
void KRowSetGroupColour::Compute(KObject& result, ArgumentList& arguments) {
    const int nr = IntArg(arguments, 0);
    const int red = IntArg(arguments, 1), green = IntArg(arguments, 2), blue = IntArg(arguments, 3);
    Result<int>(result);
    Groups& g = GetGroups(arguments);
    g.changed = true;
    SetColour(GroupAt(g, nr), red, green, blue);
}

KRemoveRowGroupNr::KRemoveRowGroupNr(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "GroupDelete",
                    "Removes a group with number 'nr' from %1 groups.") {
    SetReturnType(GetType<int>());
    AddParameter<int>("nr");
    BuildSignature();
}
void KRemoveRowGroupNr::Compute(KObject& result, ArgumentList& arguments) {
    const int nr = IntArg(arguments, 0);
    Result<int>(result);
    Groups& g = GetGroups(arguments);
    // The number is the position counted from 0 here.
    if (nr < 0 || static_cast<std::size_t>(nr) >= g.GetCount()) throw KError(kGroupsOutOfRangeText);
    // The index can be passed on unchanged because the position is already counted from 0. With 3
    // groups, 0 to 2 are accepted, and the test for a negative number has to precede the
    // conversion to an unsigned type.
    g.RemoveGroupAt(static_cast<std::size_t>(nr));
}

// The three components come back through reference parameters marked as written but not read, so
// whatever the caller's variables held before plays no part.
GroupGetColor::GroupGetColor(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, false, "GroupGetColor",
                    "Returns the color of the %1 group with number 'i'.") {
    SetReturnType(GetType<int>());
    AddParameter<int>("nr");
    AddParameter(GetRefType<float>(), "r", true, false);
    AddParameter(GetRefType<float>(), "g", true, false);
    AddParameter(GetRefType<float>(), "b", true, false);
    BuildSignature();
}
// Reverses the packing of SetColour and gives percentages as floats. ChannelByte truncates, so a
// value need not come back exactly: 50 is stored as 127 and returned as about 49.8, while 0 and
// 100 return as 0 and 100.
void GroupGetColor::Compute(KObject& result, ArgumentList& arguments) {
    const int nr = IntArg(arguments, 0);
    float& red = Arg<float>(arguments, First() + 1);
    float& green = Arg<float>(arguments, First() + 2);
    float& blue = Arg<float>(arguments, First() + 3);
    Result<int>(result);
    const std::uint32_t colour = GroupAt(GetGroups(arguments), nr).colour;
    // This is 100 / 255, the inverse of the scale used by ChannelByte.
    constexpr double kPercentPerByte = 0.3921568627450981;
    red = static_cast<float>((colour & 0xFFu) * kPercentPerByte);
    green = static_cast<float>(((colour >> 8) & 0xFFu) * kPercentPerByte);
    blue = static_cast<float>(((colour >> 16) & 0xFFu) * kPercentPerByte);
}

KCountRowGroup::KCountRowGroup(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, false, "GroupGetCount", "Counts the groups in the %1 groups.") {
    SetReturnType(GetType<int>());
    BuildSignature();
}
void KCountRowGroup::Compute(KObject& result, ArgumentList& arguments) {
    int& count = Result<int>(result);
    count = static_cast<int>(GetGroups(arguments).GetCount());
}

KAddToRowGroup::KAddToRowGroup(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "GroupAddTo",
                    "Add the defined by query 'q' to the group with name 's' in the %1 group.") {
    SetReturnType(GetType<int>());
    AddParameter<std::string>("name");
    AddQueryParameter(*this, "q");
    BuildSignature();
}
// The query comes first in the call to AddToGroup and the name second, the reverse of the script's
// parameter order. KReplaceRowGroup and KRemoveRowGroupFromSel swap them in the same way.
void KAddToRowGroup::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = TextArg(arguments, 0);
    const KQuery& q = QueryArg(arguments, 1);
    Result<int>(result);
    GetGroups(arguments).AddToGroup(q, name);
}

KRemoveAllRowGroup::KRemoveAllRowGroup(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "GroupRemoveAll", "Remove all the groups from the %1s.") {
    SetReturnType(GetType<int>());
    BuildSignature();
}
void KRemoveAllRowGroup::Compute(KObject& result, ArgumentList& arguments) {
    Result<int>(result);
    GetGroups(arguments).Clear();
}

KRenameRowGroup::KRenameRowGroup(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "GroupRename",
                    "Rename the group with name 'old' in the %1 groups.") {
    SetReturnType(GetType<int>());
    AddParameter<std::string>("name");
    AddParameter<std::string>("name");
    BuildSignature();
}
// Only the new name has to show something; the old one is used as it stands to find the group. The
// check runs before the grouping is marked as changed, so a refused name has no effect on it.
void KRenameRowGroup::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& oldName = TextArg(arguments, 0);
    const std::string& newName = NameThatShows(TextArg(arguments, 1));
    Result<int>(result);
    Groups& g = GetGroups(arguments);
    g.changed = true;
    g.RenameGroup(oldName, newName);
}

namespace {
// The table of the grouping's orientation.
const KTableInfo& TableOf(const SessionReader* session, const Groups& g) {
    // The orientation is taken from the grouping, not from the form of the function: in the
    // group-variable form the caller may pass a row or a column grouping, and the field number
    // must refer to the matching table.
    const KTableInfo* table = session ? session->GetTableInfoConst(g.isRow) : nullptr;
    if (!table) ThrowUndefinedReference();
    return *table;
}
} // namespace

KLargestRowGroup::KLargestRowGroup(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(
          s, row, onGroup, true, "GroupFromMaxField",
          "Generate the 'max' largest %1 groups from field 'field' with minimum 'minNr' members per group.") {
    SetReturnType(GetType<int>());
    AddParameter<int>("field");
    AddParameter<int>("max");
    AddParameter<int>("minNr");
    BuildSignature();
}
// Passes 0 as the upper size and an empty separator, which GroupsFromLargestField takes as no
// upper limit and as whole field values not to be split.
void KLargestRowGroup::Compute(KObject& result, ArgumentList& arguments) {
    const int field = IntArg(arguments, 0), max = IntArg(arguments, 1), minNr = IntArg(arguments, 2);
    Result<int>(result);
    Groups& g = GetGroups(arguments);
    GroupsFromLargestField(g, TableOf(reader, g), field, max, minNr, 0, std::string());
}

KLargestSepGroup::KLargestSepGroup(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(
          s, row, onGroup, true, "GroupFromMaxField",
          "Generate the 'max' largest %1 groups from field 'field' with minimum 'minNr' and minimum 'maxnr' "
          "members per group, individual entries separated by 'sep.") {
    SetReturnType(GetType<int>());
    AddParameter<int>("field");
    AddParameter<int>("max");
    AddParameter<int>("minNr");
    AddParameter<int>("maxNr");
    AddParameter<std::string>("sep");
    BuildSignature();
}
// The same work as KLargestRowGroup with an upper size and a separator. A `maxNr` of 0 means no
// upper limit, and an empty separator leaves the values unsplit.
void KLargestSepGroup::Compute(KObject& result, ArgumentList& arguments) {
    const int field = IntArg(arguments, 0), max = IntArg(arguments, 1), minNr = IntArg(arguments, 2);
    const int maxNr = IntArg(arguments, 3);
    const std::string& separator = TextArg(arguments, 4);
    Result<int>(result);
    Groups& g = GetGroups(arguments);
    GroupsFromLargestField(g, TableOf(reader, g), field, max, minNr, maxNr, separator);
}

KRowGroupGetNumber::KRowGroupGetNumber(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, false, "GroupGetNumber",
                    "Returns the number of the %1 group called 'name'.") {
    SetReturnType(GetType<int>());
    AddParameter<std::string>("name");
    BuildSignature();
}
// Shifts the position that GetNumber gives by one, so that the result counts from 1 as GroupAt
// expects.
void KRowGroupGetNumber::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = TextArg(arguments, 0);
    int& number = Result<int>(result);
    number = GetGroups(arguments).GetNumber(name) + 1;
}

KRowGroupGetQuery::KRowGroupGetQuery(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, false, "GroupGetQuery",
                    "Returns the query describing the %1 group number 'nr'.") {
    SetReturnType(QueryResultType());
    AddParameter<int>("nr");
    BuildSignature();
}
void KRowGroupGetQuery::Compute(KObject& result, ArgumentList& arguments) {
    const int nr = IntArg(arguments, 0);
    KQuery& out = Result<KQuery>(result);
    // A group without a query gives the empty query.
    out = GroupAt(GetGroups(arguments), nr).query;
}

KReplaceRowGroup::KReplaceRowGroup(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(
          s, row, onGroup, true, "GroupReplaceBy",
          "Assign the entries defined by query 'q' only to the group with name 's' in the %1 group.") {
    SetReturnType(GetType<int>());
    AddParameter<std::string>("name");
    AddQueryParameter(*this, "q");
    BuildSignature();
}
// Hands the query to SetGroupQuery, where KAddToRowGroup uses AddToGroup: the one sets what the
// group consists of, the other extends it.
void KReplaceRowGroup::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = TextArg(arguments, 0);
    const KQuery& q = QueryArg(arguments, 1);
    Result<int>(result);
    GetGroups(arguments).SetGroupQuery(q, name);
}

KRemoveRowGroupFromSel::KRemoveRowGroupFromSel(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "ClearOneGroup",
                    "Clear the entries defined by query 'q' from the group with name 's' in the %1 group.") {
    SetReturnType(GetType<int>());
    AddParameter<std::string>("name");
    AddQueryParameter(*this, "q");
    BuildSignature();
}
void KRemoveRowGroupFromSel::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = TextArg(arguments, 0);
    const KQuery& q = QueryArg(arguments, 1);
    Result<int>(result);
    GetGroups(arguments).RemoveFromGroup(q, name);
}

KClearSelRowGroup::KClearSelRowGroup(SessionReader* s, bool row, bool onGroup)
    : GroupFunction(s, row, onGroup, true, "GroupClear",
                    "Clear the entries defined by query 'q' in the %1 group.") {
    SetReturnType(GetType<int>());
    AddQueryParameter(*this, "q");
    BuildSignature();
}
// Takes no group name, unlike KRemoveRowGroupFromSel: the query alone selects what is cleared.
void KClearSelRowGroup::Compute(KObject& result, ArgumentList& arguments) {
    const KQuery& q = QueryArg(arguments, 0);
    Result<int>(result);
    GetGroups(arguments).ClearEntries(q);
}

// ---- GroupFromMaxField

std::string EscapeRegularExpression(const std::string& text) {
    // The backslash belongs to the set, since one in the text would otherwise start an escape of
    // its own.
    static const std::string metacharacters = "\\.|*?+(){}[]^$";
    std::string out;
    // Twice the length is the worst case, in which each character needs a backslash, so the string
    // does not have to grow while it is built.
    out.reserve(text.size() * 2);
    for (char c : text) {
        // "A.1" becomes "A\.1", so the dot matches a dot and not an arbitrary character.
        if (metacharacters.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Counts how often each value, or each piece between separators, occurs in one field, keeps the
// `max` most frequent that meet the size limits, and replaces the contents of `groups` with one
// group per kept text. A group is defined by a query on the field, not by a list of entries.
// `field` is counted from 1.
void GroupsFromLargestField(Groups& groups, const KTableInfo& table, int field, int max, int minNr, int maxNr,
                            const std::string& separator) {
    const TableField& f = table.GetField(field - 1);
    // The field may hold fewer values than the table has entries, so the smaller of the two bounds
    // the loop.
    const std::size_t entries = std::min<std::size_t>(table.Count(), f.values.size());
    std::vector<std::string> texts;
    texts.reserve(entries);
    for (std::size_t e = 0; e < entries; ++e) {
        const std::string& value = f.values[e];
        // An empty separator means no splitting and has to be handled apart: find would match it
        // at `start` again and again without moving forward, and the loop below would not end.
        if (separator.empty()) {
            texts.push_back(value);
            continue;
        }
        std::size_t start = 0;
        for (;;) {
            const std::size_t at = value.find(separator, start);
            // The last piece runs to the end of the value. With ";" the value "a;b" gives "a" and
            // "b", and "a;" gives "a" and an empty piece, which is dropped later for showing
            // nothing.
            texts.push_back(value.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos) break;
            start = at + separator.size();
        }
    }
    // The old groups go once the texts have been collected, so a field that cannot be read and
    // throws leaves them in place. From here on they are gone, even if no text qualifies.
    groups.Clear();

    // Runs of equal texts, kept ordered by their counts; a new run goes after kept runs of its count.
    std::sort(texts.begin(), texts.end());
    std::vector<std::pair<std::size_t, std::string>> kept;
    // A negative `max` counts as 0, and with a limit of 0 the loop keeps nothing.
    const std::size_t limit = max < 0 ? 0 : static_cast<std::size_t>(max);
    // Sorting has put equal texts next to each other, so each pass takes one run from i up to j,
    // and its length n is the number of occurrences. The sorted texts a, a, b give runs of 2 and
    // 1.
    for (std::size_t i = 0; i < texts.size();) {
        std::size_t j = i + 1;
        while (j < texts.size() && texts[j] == texts[i])
            ++j;
        const std::size_t n = j - i;
        const std::string& text = texts[i];
        // The move to the next run comes before the tests, because they leave the pass with
        // `continue` and the loop would otherwise stay on the same run.
        i = j;
        // A value that shows nothing is no group's name, as an empty one is not.
        if (VisibleName(text).empty()) continue;
        // A `minNr` of 0 or less sets no lower limit; the sign is tested before the conversion,
        // which would turn a negative number into a huge one.
        if (minNr > 0 && n < static_cast<std::size_t>(minNr)) continue;
        // 0 means no upper limit, and a negative `maxNr` rejects every run.
        if (maxNr != 0 && (maxNr < 0 || n > static_cast<std::size_t>(maxNr))) continue;
        // `kept` runs from the smallest count to the largest, so its front is the one to beat.
        // Once the list is full, a run no larger than the front is skipped, and an equal count
        // does not displace it. The test for an empty list covers a limit of 0, where there is no
        // front to look at.
        if (kept.size() >= limit && (kept.empty() || kept.front().first >= n)) continue;
        const auto at = std::upper_bound(kept.begin(), kept.end(), n, [](std::size_t count, const auto& run) {
            return count < run.first;
        });
        // The list may exceed the limit by one for a moment, and the next line then drops the
        // front. With a limit of 2 and the runs a twice, b twice, c three times, the list becomes
        // a, b, c and loses a, leaving b and c.
        kept.insert(at, {n, text});
        if (kept.size() > limit) kept.erase(kept.begin());
    }

    const bool pieces = !separator.empty();
    std::string escapedSeparator;
    if (pieces) {
        // An entry such as "a;b" can belong to the groups of both pieces, so overlap has to be on
        // before the groups are added. Without a separator the setting is left as it was.
        groups.overlap = true;
        escapedSeparator = EscapeRegularExpression(separator);
    }
    // The groups are added in the order of `kept`, from the smallest count to the largest, so the
    // most frequent text becomes the last group.
    for (const auto& [count, text] : kept) {
        std::unique_ptr<KStringQuery> query;
        try {
            if (pieces) {
                // The piece has to be bounded by the start or end of the value or by a separator,
                // so that "ab" is not found inside "abc". For ";" and "A.1" the pattern is
                // "(^|;)A\.1($|;)", which matches "B;A.1;C".
                const std::string pattern = "(^|" + escapedSeparator + ")" + EscapeRegularExpression(text) +
                                            "($|" + escapedSeparator + ")";
                query = std::make_unique<KStringQuery>(table.GetVariable(), pattern, field - 1, false, true);
            } else {
                // Whole values are passed as plain text, so they are not escaped, and the last
                // argument is false where the pattern above passes true.
                query = std::make_unique<KStringQuery>(table.GetVariable(), text, field - 1, false, false);
            }
        } catch (const KError&) {
            // A text for which no query can be built is left out and the rest are still added, so
            // the result may have fewer than `max` groups.
            continue;
        }
        // The text itself names the group, and it was checked above to show something.
        groups.AddGroup(KQuery(std::move(query)), text);
    }
}

// ---- The single functions

KIsGroupRow::KIsGroupRow()
    : KFunction("IsGroupRow", "Returns is a group variable contains gene groups, otherwise false.", 4) {
    SetReturnType(GetType<bool>());
    AddGroupParameter(*this, "grp", false, true);
    BuildSignature();
    AddCategories(*this, {kCategoryProgramFlow});
}
void KIsGroupRow::Compute(KObject& result, ArgumentList& arguments) {
    const Groups& g = Arg<Groups>(arguments, 0);
    Result<bool>(result) = g.isRow;
}

KGetGroupsName::KGetGroupsName() : KFunction("GetName", "Gets the name of a group variable.", 4) {
    SetReturnType(GetType<std::string>());
    AddGroupParameter(*this, "grp", false, true);
    BuildSignature();
    AddCategories(*this, {kCategoryProgramFlow});
}
// A grouping without an owning variable gives an empty name, not an error.
void KGetGroupsName::Compute(KObject& result, ArgumentList& arguments) {
    const Groups& g = Arg<Groups>(arguments, 0);
    Result<std::string>(result) = VariableName(g.owner);
}

KGetSubsetName::KGetSubsetName() : KFunction("GetName", "Gets the name of a subset variable.", 4) {
    SetReturnType(GetType<std::string>());
    AddSubsetParameter(*this, "grp");
    BuildSignature();
    AddCategories(*this, {kCategoryProgramFlow});
}
void KGetSubsetName::Compute(KObject& result, ArgumentList& arguments) {
    const KSubsetAccess& s = SubsetAccessArg(arguments, 0);
    Result<std::string>(result) = s.GetName();
}

KGetLayerName::KGetLayerName() : KFunction("GetName", "Gets the name of a layer variable.", 4) {
    SetReturnType(GetType<std::string>());
    AddLayerParameter(*this, "grp");
    BuildSignature();
    AddCategories(*this, {kCategoryProgramFlow});
}
void KGetLayerName::Compute(KObject& result, ArgumentList& arguments) {
    const LayerData& layer = LayerArg(arguments, 0);
    Result<std::string>(result) = VariableName(layer.GetVariable());
}

KAllGroupNames::KAllGroupNames(Session* s)
    : KSessionFunction(
          s, "GetGroupingNames",
          "Fills the string 'names' with all the tab-separated grouping-names in direction 'row'.", 4) {
    SetReturnType(GetType<int>());
    AddParameter(GetRefType<std::string>(), "names", true, true);
    AddParameter<bool>("row");
    BuildSignature();
    AddCategories(*this, {kCategoryProgramFlow});
}
// Appends to whatever `names` already holds and does not clear it. The result counts just the
// names added by this call, so it can be smaller than the number of fields in the string.
void KAllGroupNames::Compute(KObject& result, ArgumentList& arguments) {
    std::string& names = Arg<std::string>(arguments, 0);
    const bool row = Arg<bool>(arguments, 1);
    int& count = Result<int>(result);
    count = 0;
    std::vector<VariableRecord*> variables;
    session->ListVariables(GetType<Groups>(), variables);
    for (VariableRecord* v : variables) {
        // The cast relies on ListVariables having been asked for variables of type Groups; another
        // type in that call would make it invalid.
        const auto* g = static_cast<const Groups*>(v->Value());
        if (g->isRow != row) continue;
        // The tab goes in before a name and only when the string has content, so there is none at
        // the front or the end. Starting from "x", the groupings G1 and G2 give "x", "G1", "G2"
        // with tabs between them.
        if (!names.empty()) names += '\t';
        names += v->name;
        ++count;
    }
}

namespace {
// Ties a group variable to the size of a session: sets its orientation, gives it one entry per row
// or column, and empties its groups. The grouping is argument 0 and the session argument 1.
void InitialiseGroups(ArgumentList& arguments, KObject& result, bool rows) {
    Groups& g = Arg<Groups>(arguments, 0);
    const Session& s = Arg<Session>(arguments, 1);
    Result<int>(result);
    g.isRow = rows;
    // A negative count is raised to 0 first, because the conversion to an unsigned type would turn
    // -1 into 4294967295 entries.
    g.SetEntryCount(static_cast<std::uint32_t>(std::max(0, rows ? s.RowCount() : s.ColumnCount())));
    g.Clear();
}
} // namespace

KInitGroup::KInitGroup()
    : KFunction("InitializeRowGroup", "Initialize the row group collection 'g' to session 's'.", 5) {
    SetReturnType(GetType<int>());
    AddGroupParameter(*this, "grp", true, false);
    AddSessionParameter(*this);
    BuildSignature();
    AddCategories(*this, {kCategoryGroup, kCategoryRow});
}
void KInitGroup::Compute(KObject& result, ArgumentList& arguments) {
    InitialiseGroups(arguments, result, true);
}

KColInitGroup::KColInitGroup()
    : KFunction("InitializeColGroup", "Initialize the column group collection 'g' to session 's'.", 5) {
    SetReturnType(GetType<int>());
    AddGroupParameter(*this, "grp", true, false);
    AddSessionParameter(*this);
    BuildSignature();
    AddCategories(*this, {kCategoryGroup, kCategoryColumn});
}
void KColInitGroup::Compute(KObject& result, ArgumentList& arguments) {
    InitialiseGroups(arguments, result, false);
}

namespace {
constexpr const char* kSetCurrentHelp = "Set the grouping 'grp' as current grouping in session 's'.";

// Selects by the variable that owns the grouping, so what the table receives is the variable and
// not the Groups object. `rows` comes from the function that was called and decides which table's
// selection changes.
void SelectCurrent(SessionReader* session, const Groups& g, bool rows) {
    KTableInfo* table = session ? session->GetTableInfo(rows) : nullptr;
    if (!table) ThrowUndefinedReference();
    table->SelectGroups(g.owner);
}
} // namespace

KSetCurrGroup::KSetCurrGroup() : KFunction("SetCurrentRowGroup", kSetCurrentHelp, 0) {
    SetReturnType(GetType<int>());
    AddGroupParameter(*this, "grp", false, true);
    AddSessionParameter(*this);
    BuildSignature();
}
// Uses the session given as an argument, where KSetCurrGroup2, of the same script name, uses the
// one it was constructed with. Both end in SelectCurrent; the column pair is arranged alike.
void KSetCurrGroup::Compute(KObject& result, ArgumentList& arguments) {
    const Groups& g = Arg<Groups>(arguments, 0);
    Session& s = Arg<Session>(arguments, 1);
    Result<int>(result);
    SelectCurrent(&s, g, true);
}

KSetCurrGroup2::KSetCurrGroup2(SessionReader* s)
    : SessionReaderFunction(s, "SetCurrentRowGroup", kSetCurrentHelp, 0) {
    SetReturnType(GetType<int>());
    AddGroupParameter(*this, "grp", false, true);
    BuildSignature();
    AddCategories(*this, {kCategoryGroup, kCategoryRow});
}
void KSetCurrGroup2::Compute(KObject& result, ArgumentList& arguments) {
    const Groups& g = Arg<Groups>(arguments, 0);
    Result<int>(result);
    SelectCurrent(reader, g, true);
}

KSetCurrColGroup::KSetCurrColGroup() : KFunction("SetCurrentColGroup", kSetCurrentHelp, 0) {
    SetReturnType(GetType<int>());
    AddGroupParameter(*this, "grp", false, true);
    AddSessionParameter(*this);
    BuildSignature();
    AddCategories(*this, {kCategoryGroup, kCategoryColumn});
}
void KSetCurrColGroup::Compute(KObject& result, ArgumentList& arguments) {
    const Groups& g = Arg<Groups>(arguments, 0);
    Session& s = Arg<Session>(arguments, 1);
    Result<int>(result);
    SelectCurrent(&s, g, false);
}

KSetCurrColGroup2::KSetCurrColGroup2(SessionReader* s)
    : SessionReaderFunction(s, "SetCurrentColGroup", kSetCurrentHelp, 0) {
    SetReturnType(GetType<int>());
    AddGroupParameter(*this, "grp", false, true);
    BuildSignature();
    AddCategories(*this, {kCategoryGroup, kCategoryColumn});
}
void KSetCurrColGroup2::Compute(KObject& result, ArgumentList& arguments) {
    const Groups& g = Arg<Groups>(arguments, 0);
    Result<int>(result);
    SelectCurrent(reader, g, false);
}

KGetCurrGroup::KGetCurrGroup(SessionReader* s)
    : SessionReaderFunction(s, "GetCurrentGroup", "Get the name of the current grouping.", 0) {
    SetReturnType(GetType<std::string>());
    AddParameter<bool>("row");
    BuildSignature();
    AddCategories(*this, {kCategoryGroup});
}
// Without a session or a table the result is an empty name, whereas the functions that set the
// current grouping throw in that case.
void KGetCurrGroup::Compute(KObject& result, ArgumentList& arguments) {
    const bool row = Arg<bool>(arguments, 0);
    Result<std::string>(result) = CurrentGroupingName(reader ? reader->GetTableInfoConst(row) : nullptr);
}

KSetGroupOverlap::KSetGroupOverlap(SessionReader* s)
    : SessionReaderFunction(s, "GroupSetOverlap", "Allow or disallow overlapping groups.", 0) {
    SetReturnType(GetType<int>());
    AddParameter<bool>("overlap");
    BuildSignature();
}
// One call sets both current groupings, rows first and then columns. If the column grouping is
// missing, the throw comes after the row grouping has been set. Only the setting changes here; the
// entries' lists stay as they are.
void KSetGroupOverlap::Compute(KObject& result, ArgumentList& arguments) {
    const bool overlap = Arg<bool>(arguments, 0);
    Result<int>(result);
    for (bool rows : {true, false}) {
        Groups* g = reader ? reader->GetCurrentGroups(rows) : nullptr;
        if (!g) ThrowUndefinedReference();
        g->overlap = overlap;
    }
}

KSetGroupColor::KSetGroupColor()
    : KFunction("SetGroupColor", "Set the color of the group with number 'nr' in group collection 'g'.", 0) {
    SetReturnType(GetType<int>());
    AddGroupParameter(*this, "grp", false, true);
    AddParameter<int>("nr");
    AddParameter<int>("red");
    AddParameter<int>("green");
    AddParameter<int>("blue");
    BuildSignature();
    AddCategories(*this, {kCategoryGroup});
}
// Takes its arguments at fixed positions, with the grouping at 0, as this function has a single
// form and needs no First().
void KSetGroupColor::Compute(KObject& result, ArgumentList& arguments) {
    Groups& g = Arg<Groups>(arguments, 0);
    const int nr = Arg<int>(arguments, 1);
    const int red = Arg<int>(arguments, 2), green = Arg<int>(arguments, 3), blue = Arg<int>(arguments, 4);
    Result<int>(result);
    g.changed = true;
    SetColour(GroupAt(g, nr), red, green, blue);
}

KSetGroupSymbol::KSetGroupSymbol()
    : KFunction("SetGroupSymbol", "Set the symbol of the group with name 's' in group collection 'g'.", 0) {
    SetReturnType(GetType<int>());
    AddGroupParameter(*this, "grp", false, true);
    AddParameter<int>("nr");
    AddParameter<int>("symb");
    BuildSignature();
    AddCategories(*this, {kCategoryGroup});
}
void KSetGroupSymbol::Compute(KObject& result, ArgumentList& arguments) {
    Groups& g = Arg<Groups>(arguments, 0);
    const int nr = Arg<int>(arguments, 1);
    const int symbol = Arg<int>(arguments, 2);
    Result<int>(result);
    g.changed = true;
    // Just the low 8 bits are kept and then read as a signed number: 5 stays 5, 200 becomes -56
    // and 256 becomes 0.
    GroupAt(g, nr).symbol = static_cast<std::int8_t>(static_cast<std::uint8_t>(symbol & 0xFF));
}

KGroupIndices::KGroupIndices(SessionReader* s)
    : SessionReaderFunction(
          s, "GetGroupsIndices",
          "Gets the indices of the rows or columns (fix by 'row') of the subset 'sub' which belong to "
          "a group putting the number of the index in 'idx' and the group number in 'grps'.",
          0) {
    SetReturnType(GetType<int>());
    AddParameter(ArrayRefOf<int>(), "idx", true, true);
    AddParameter(ArrayRefOf<int>(), "grps", true, true);
    AddSubsetParameter(*this, "sub");
    AddParameter<bool>("row");
    BuildSignature();
    AddCategories(*this, {kCategoryGroup});
}
// Walks the subset's rows or columns and, for an entry in exactly one group, adds a pair: its
// position in the subset to the first array and its group number to the second. For three entries
// of which the first is in group 1, the second in two groups and the third in group 3, the arrays
// gain 0, 2 and 1, 3.
void KGroupIndices::Compute(KObject& result, ArgumentList& arguments) {
    ArrayArg(arguments, 0);
    ArrayArg(arguments, 1);
    const Subset& subset = CheckedSubsetArg(arguments, 2);
    const bool row = Arg<bool>(arguments, 3);
    Result<int>(result);
    const Groups* g = reader ? reader->GetCurrentGroups(row) : nullptr;
    if (!g) ThrowUndefinedReference();
    // The element types are taken from the arguments because values are added through the type
    // object, not through a typed array.
    const KType* idxType = ValueTypeOf(arguments[0].type);
    const KType* grpsType = ValueTypeOf(arguments[1].type);
    const auto& list = row ? subset.Rows().Entries() : subset.Columns().Entries();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& groups = g->GroupsOf(list[i]);
        // An entry in no group has no number to report, and one in several has no single number,
        // so both are skipped. Adding to both arrays or to neither keeps the two additions in
        // step.
        if (groups.size() != 1) continue;
        // The position in the subset is counted from 0, while the group number is counted from 1.
        int position = static_cast<int>(i);
        int number = groups.front()->index + 1;
        idxType->Add(KObject(&position, GetType<int>()), arguments[0].value);
        grpsType->Add(KObject(&number, GetType<int>()), arguments[1].value);
    }
}

KGetCurrLayer::KGetCurrLayer(SessionReader* s)
    : SessionReaderFunction(s, "CurrentLayer", "Get the name of the current layer.", 0) {
    SetReturnType(GetType<std::string>());
    BuildSignature();
}
// A missing session, a missing current layer and an empty one give an empty name. IsEmpty has to
// be asked before GetData is used.
void KGetCurrLayer::Compute(KObject& result, ArgumentList&) {
    std::string& name = Result<std::string>(result);
    KLayerAccess* layer = reader ? reader->CurrentLayer() : nullptr;
    name = layer && !layer->IsEmpty() ? VariableName(layer->GetData().GetVariable()) : std::string();
}

KGetCurrSubset::KGetCurrSubset(SessionReader* s)
    : SessionReaderFunction(s, "CurrentSubset", "Get the name of the current subset.", 0) {
    SetReturnType(GetType<std::string>());
    BuildSignature();
}
// Handles the missing and empty cases as KGetCurrLayer does, but takes the variable straight from
// the subset access.
void KGetCurrSubset::Compute(KObject& result, ArgumentList&) {
    std::string& name = Result<std::string>(result);
    KSubsetAccess* subset = reader ? reader->CurrentSubset() : nullptr;
    name = subset && !subset->IsEmpty() ? VariableName(subset->GetVariable()) : std::string();
}

// ---- Registration

namespace {
// F must have a constructor taking the session, the row flag and the group-variable flag, as the
// members of the family do.
template <class F> void Member(FunctionTable& t, SessionReader* s, bool row, bool onGroup) {
    t.Add(std::make_shared<F>(s, row, onGroup));
}
} // namespace

// Adds one form of the whole family to the table. With `onGroup` set, the value of `row` makes no
// difference here, because GroupFunction tests the group-variable flag first.
void RegisterGroupFamily(FunctionTable& t, SessionReader* s, bool row, bool onGroup) {
    Member<KAddRowGroup>(t, s, row, onGroup);
    Member<KAddRowGroupQuery>(t, s, row, onGroup);
    Member<KRowGroupGetIdx>(t, s, row, onGroup);
    Member<KRowGroupIsIdx>(t, s, row, onGroup);
    Member<KRowGroupGetIdxExt>(t, s, row, onGroup);
    Member<KRowGroupCountIdx>(t, s, row, onGroup);
    Member<KRowGroupSetIdx>(t, s, row, onGroup);
    Member<KRowGroupSetIdxNr>(t, s, row, onGroup);
    Member<KRowGroupGetName>(t, s, row, onGroup);
    Member<KRemoveRowGroup>(t, s, row, onGroup);
    Member<KRowSetGroupColour>(t, s, row, onGroup);
    Member<KRemoveRowGroupNr>(t, s, row, onGroup);
    // This function exists only in the group-variable form, so the row and column forms have one
    // function fewer.
    if (onGroup) Member<GroupGetColor>(t, s, row, onGroup);
    Member<KCountRowGroup>(t, s, row, onGroup);
    Member<KAddToRowGroup>(t, s, row, onGroup);
    Member<KRemoveAllRowGroup>(t, s, row, onGroup);
    Member<KRenameRowGroup>(t, s, row, onGroup);
    Member<KLargestRowGroup>(t, s, row, onGroup);
    Member<KLargestSepGroup>(t, s, row, onGroup);
    Member<KRowGroupGetNumber>(t, s, row, onGroup);
    Member<KRowGroupGetQuery>(t, s, row, onGroup);
    Member<KReplaceRowGroup>(t, s, row, onGroup);
    Member<KRemoveRowGroupFromSel>(t, s, row, onGroup);
    Member<KClearSelRowGroup>(t, s, row, onGroup);
}

// The functions constructed with `s` act on that session; the others get what they need from their
// arguments. The two pairs that set the current grouping share their script names and differ by
// the session parameter.
void RegisterGroupSettingFunctions(FunctionTable& t, SessionReader* s) {
    t.Add(std::make_shared<KInitGroup>());
    t.Add(std::make_shared<KColInitGroup>());
    t.Add(std::make_shared<KSetGroupColor>());
    t.Add(std::make_shared<KIsGroupRow>());
    t.Add(std::make_shared<KSetGroupSymbol>());
    t.Add(std::make_shared<KSetGroupOverlap>(s));
    t.Add(std::make_shared<KSetCurrGroup>());
    t.Add(std::make_shared<KSetCurrColGroup>());
    t.Add(std::make_shared<KSetCurrGroup2>(s));
    t.Add(std::make_shared<KSetCurrColGroup2>(s));
    t.Add(std::make_shared<KGetCurrGroup>(s));
    t.Add(std::make_shared<KGetCurrLayer>(s));
    t.Add(std::make_shared<KGetCurrSubset>(s));
}

// The three share the script name "GetName" and are told apart by the type of their one argument.
void RegisterObjectNameFunctions(FunctionTable& t) {
    t.Add(std::make_shared<KGetGroupsName>());
    t.Add(std::make_shared<KGetSubsetName>());
    t.Add(std::make_shared<KGetLayerName>());
}

void RegisterGroupIndicesFunction(FunctionTable& t, SessionReader* s) {
    t.Add(std::make_shared<KGroupIndices>(s));
}

// Takes a Session where the other registrations take a SessionReader, since KAllGroupNames lists
// the session's variables through it.
void RegisterGroupingNamesFunction(FunctionTable& t, Session* s) {
    t.Add(std::make_shared<KAllGroupNames>(s));
}

} // namespace script
