// Group script functions: the family of 24 functions on a grouping, each in up to three forms (on a GROUP
// argument, on the session's current row grouping, on its current column grouping, the last named "Col"
// followed by the name), and the single functions that initialise groupings, make them current, read or
// set their properties, list them, and name the current layer and subset.
//
// Numbering in scripts: group numbers count from 1, except in GroupDelete by number, which takes the
// position from 0; entries count from 1 in GroupGetIdx, GroupHasIdx and GroupCountIdx and from 0 in
// GroupSetIdx. A group number outside the groups raises "Groups out of range"; an entry outside the
// collection the row or column range error with the entry count.
#pragma once

#include <string>

#include "script/core/function.h"

namespace session {
class Groups;
} // namespace session
class KQuery;
namespace session {
class KTableInfo;
} // namespace session

namespace script {

class FunctionTable;

inline constexpr const char* kGroupsOutOfRangeText = "Groups out of range";

class GroupFunction : public SessionReaderFunction {
public:
    // The row form keeps the name and gets the category "Row"; the column form is named "Col" + name and
    // gets "Column"; the GROUP form takes the grouping as its first parameter "grp". "%1" of the help text
    // becomes "", "row" or "column".
    GroupFunction(SessionReader* session, bool isRowForm, bool onGroupVariable, bool modifies,
                  const char* name, const char* help);
    // The row and column forms read (and, when they change it, write) the variable of the current grouping.
    void AddAssignedVariables(VariableList& list) const override;
    void AddUsedVariables(VariableList& list) const override;

    const bool modifies;
    const bool onGroupVariable;
    const bool isRowForm;

protected:
    // The grouping the function works on: the "grp" argument or the session's current grouping.
    session::Groups& GetGroups(ArgumentList& arguments) const;
    // The index of the first own argument.
    std::size_t First() const { return onGroupVariable ? 1 : 0; }
    int IntArg(ArgumentList& arguments, std::size_t own) const;
    const std::string& TextArg(ArgumentList& arguments, std::size_t own) const;
    const ::KQuery& QueryArg(ArgumentList& arguments, std::size_t own) const;
};

#define TARVEX_GROUP_MEMBER(Class)                                                                           \
    class Class : public GroupFunction {                                                                     \
    public:                                                                                                  \
        Class(SessionReader* session, bool isRowForm, bool onGroupVariable);                                 \
        void Compute(KObject& result, ArgumentList& arguments) override;                                     \
    };

TARVEX_GROUP_MEMBER(KAddRowGroup)
TARVEX_GROUP_MEMBER(KAddRowGroupQuery)
TARVEX_GROUP_MEMBER(KRowGroupGetIdx)
TARVEX_GROUP_MEMBER(KRowGroupIsIdx)
TARVEX_GROUP_MEMBER(KRowGroupGetIdxExt)
TARVEX_GROUP_MEMBER(KRowGroupCountIdx)
TARVEX_GROUP_MEMBER(KRowGroupSetIdx)
TARVEX_GROUP_MEMBER(KRowGroupSetIdxNr)
TARVEX_GROUP_MEMBER(KRowGroupGetName)
TARVEX_GROUP_MEMBER(KRemoveRowGroup)
TARVEX_GROUP_MEMBER(KRowSetGroupColour)
TARVEX_GROUP_MEMBER(KRemoveRowGroupNr)
TARVEX_GROUP_MEMBER(GroupGetColor)
TARVEX_GROUP_MEMBER(KCountRowGroup)
TARVEX_GROUP_MEMBER(KAddToRowGroup)
TARVEX_GROUP_MEMBER(KRemoveAllRowGroup)
TARVEX_GROUP_MEMBER(KRenameRowGroup)
TARVEX_GROUP_MEMBER(KLargestRowGroup)
TARVEX_GROUP_MEMBER(KLargestSepGroup)
TARVEX_GROUP_MEMBER(KRowGroupGetNumber)
TARVEX_GROUP_MEMBER(KRowGroupGetQuery)
TARVEX_GROUP_MEMBER(KReplaceRowGroup)
TARVEX_GROUP_MEMBER(KRemoveRowGroupFromSel)
TARVEX_GROUP_MEMBER(KClearSelRowGroup)

#undef TARVEX_GROUP_MEMBER

// GroupFromMaxField: groups made of the `max` most frequent texts of a field (or of its pieces between the
// separators), each with at least minNr and, unless maxNr is 0, at most maxNr entries, in ascending order
// of their counts. A text whose query cannot be built makes no group.
void GroupsFromLargestField(session::Groups& groups, const ::session::KTableInfo& table, int field, int max,
                            int minNr, int maxNr, const std::string& separator);
// The text with every character of \ . | * ? + ( ) { } [ ] ^ $ preceded by a backslash.
std::string EscapeRegularExpression(const std::string& text);

#define TARVEX_PLAIN_SINGLE(Class)                                                                           \
    class Class : public KFunction {                                                                         \
    public:                                                                                                  \
        Class();                                                                                             \
        void Compute(KObject& result, ArgumentList& arguments) override;                                     \
    };
#define TARVEX_READER_SINGLE(Class)                                                                          \
    class Class : public SessionReaderFunction {                                                             \
    public:                                                                                                  \
        explicit Class(SessionReader* session);                                                              \
        void Compute(KObject& result, ArgumentList& arguments) override;                                     \
    };

TARVEX_PLAIN_SINGLE(KIsGroupRow)
TARVEX_PLAIN_SINGLE(KGetGroupsName)
TARVEX_PLAIN_SINGLE(KGetSubsetName)
TARVEX_PLAIN_SINGLE(KGetLayerName)
TARVEX_PLAIN_SINGLE(KInitGroup)
TARVEX_PLAIN_SINGLE(KColInitGroup)
TARVEX_PLAIN_SINGLE(KSetCurrGroup)
TARVEX_READER_SINGLE(KSetCurrGroup2)
TARVEX_PLAIN_SINGLE(KSetCurrColGroup)
TARVEX_READER_SINGLE(KSetCurrColGroup2)
TARVEX_READER_SINGLE(KGetCurrGroup)
TARVEX_READER_SINGLE(KSetGroupOverlap)
TARVEX_PLAIN_SINGLE(KSetGroupColor)
TARVEX_PLAIN_SINGLE(KSetGroupSymbol)
TARVEX_READER_SINGLE(KGroupIndices)
TARVEX_READER_SINGLE(KGetCurrLayer)
TARVEX_READER_SINGLE(KGetCurrSubset)

#undef TARVEX_PLAIN_SINGLE
#undef TARVEX_READER_SINGLE

// "GetGroupingNames": the GROUP variables of the session whose orientation is the asked one.
class KAllGroupNames : public KSessionFunction {
public:
    explicit KAllGroupNames(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The family in its three forms (70 objects: GroupGetColor has only the GROUP form).
void RegisterGroupFamily(FunctionTable& table, SessionReader* session, bool isRowForm, bool onGroupVariable);
// Block 12: initialisation, colours, symbols, overlap, current grouping, current layer and subset.
void RegisterGroupSettingFunctions(FunctionTable& table, SessionReader* session);
// The three "GetName" of a grouping, a subset and a layer (after the functor's "GetName").
void RegisterObjectNameFunctions(FunctionTable& table);
// "GetGroupsIndices" (among the statistics) and "GetGroupingNames" (among the variable functions).
void RegisterGroupIndicesFunction(FunctionTable& table, SessionReader* session);
void RegisterGroupingNamesFunction(FunctionTable& table, session::Session* session);

} // namespace script
