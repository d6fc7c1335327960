// The session's life: construction, the reserved variables of a new session, resizing, reset and the
// reading interface.
#include "session/session.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "foundation/question.h"
#include "foundation/row_column_words.h"
#include "foundation/xml_reader.h"
#include "import/experiment_design.h"
#include "query/query_registry.h"
#include "query/query_type.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "session/group_type.h"
#include "session/groups.h"
#include "session/layer_type.h"
#include "session/selection.h"
#include "session/selection_type.h"
#include "session/session_type.h"
#include "session/subset_type.h"
#include "session/table_type.h"

namespace session {

namespace {

constexpr const char* kPopupTemplate = "Key: <:J:Internal Entry:>";

} // namespace

// Asks the table at each call and keeps no copy, so a reader that holds the view while the session
// grows sees the new count.
std::uint32_t SessionQueryView::EntryCount(bool rows) const {
    return session_->GetTableInfoConst(rows)->Count();
}

script::VariableRecord* SessionQueryView::FindVariable(std::string_view name) const {
    return session_->FindVariable(name);
}

// The caller's handle is written only when the number is found; on false it still holds what it
// held before.
bool SessionQueryView::FindProgram(int counter, script::KProgram& program) const {
    const std::optional<script::KProgram> found = session_->FindProgramById(counter);
    if (!found) return false;
    program = *found;
    return true;
}

script::KProgram SessionQueryView::NewProgram() const {
    return session_->NewProgram();
}

Session::SessionTypes::SessionTypes() {
    RegisterSelectionAndGroupTypes();
    RegisterSessionType();
}

Session::Session() {
    // A table made while another slot factory was installed is given its selection and groups here.
    for (KTableInfo* table : {&rowTable_, &columnTable_}) {
        // The cast gives null both for a table without a selection and for one whose selection is
        // of another class, so either gets a fresh KSelection. SelectionOf can then be used on
        // both tables below.
        if (!dynamic_cast<KSelection*>(table->GetSelection()))
            table->SetSelection(std::make_unique<KSelection>());
        if (!dynamic_cast<Groups*>(table->GetDefaultGroups()))
            table->SetDefaultGroups(std::make_unique<Groups>());
    }
    rowTable_.SetAxis(true);
    columnTable_.SetAxis(false);
    // The selection keeps an axis flag of its own, apart from the table's, and one made in the
    // loop above has not been told its side yet.
    SelectionOf(rowTable_).SetAxis(true);
    SelectionOf(columnTable_).SetAxis(false);
    RegisterSessionFunctions(*this);
}

Session::~Session() {
    ActionManager::Clear();
    DropSubsetPrograms();
    // The pairings refer to the calculator's change counters, which the calculator frees first.
    for (const KSubsetAccess& s : subsets_) {
        // The variables that go after this may hand a subset on; the session is no longer there to hear.
        s.GetSubsetUnchecked().SetHost(nullptr);
        for (const auto& layer : layers_)
            if (layer) s.GetSubsetUnchecked().RemoveLayer(layer->data.GetVariable());
    }
    // The borrowed variables point at members of this object or at the object itself. The
    // calculator base is destroyed after this body and after the members, so the pointers must be
    // null by then, or it would free values that belong to the session.
    ReturnBorrowed();
    rowTable_.SetVariable(nullptr);
    columnTable_.SetVariable(nullptr);
}

// An order program or a profile may name the subset that keeps it: the value it holds then keeps the
// subset alive, and a subset that left the session would never be freed. The program list breaks that
// cycle for the programs it holds, and this for the ones kept inside subsets.
void Session::DropSubsetPrograms() {
    // The list holds weak pointers, so it never keeps a subset alive itself, and one already freed
    // is passed over. The locked pointer keeps the subset alive until the end of its turn, even
    // when dropping its order or profiles releases the last other handle to it.
    for (const std::weak_ptr<SubsetAccessImpl>& held : installedSubsets_) {
        const std::shared_ptr<SubsetAccessImpl> impl = held.lock();
        if (!impl) continue;
        impl->subset.Rows().SetOrder(script::KProgram());
        impl->subset.Columns().SetOrder(script::KProgram());
        impl->rowProfiles.Items().clear();
        impl->columnProfiles.Items().clear();
    }
    installedSubsets_.clear();
}

// ---------------------------------------------------------------- reading interface

void Session::LoadSelection(XmlReader& reader, script::VariableRecord& variable) {
    const script::KType* type = variable.Type();
    if (!type) return;
    if (type->IsSameType(QueryType())) {
        std::unique_ptr<quon::Tquery> query = ReadQueryElement(reader, queryView_);
        // The query is replaced only after a read without error; after a failed one the variable
        // keeps the query it had.
        if (reader.Ok()) static_cast<KQuery*>(variable.Value())->Reset(std::move(query));
    } else if (type->IsSameType(script::GetType<KSubsetAccess>())) {
        // Unlike the query above, the subset is read straight into the object the variable holds,
        // with no temporary in between.
        static_cast<KSubsetAccess*>(variable.Value())->GetSubsetUnchecked().ReadXml(reader, queryView_);
    }
}

// Signed on purpose of use: SetCurrentEntries compares the result with -1, and against an unsigned
// count -1 would turn into a huge number and be refused.
int Session::RowCount() const {
    return static_cast<int>(rowTable_.Count());
}

int Session::ColumnCount() const {
    return static_cast<int>(columnTable_.Count());
}

// Null before RecordCreation and after Reset. The cast needs no type check because completeSet_ is
// only ever set to the variable that RecordCreation makes with the subset type.
KSubsetAccess* Session::CompleteSet() {
    return completeSet_ ? static_cast<KSubsetAccess*>(completeSet_->content.value) : nullptr;
}

KLayerAccess* Session::CurrentLayer() {
    // SetCurrentLayer takes any variable record, so the type is compared before the cast; a
    // variable without a type or of another type gives null.
    if (!currentLayer_ || !currentLayer_->Type() ||
        !currentLayer_->Type()->IsSameType(script::GetType<KLayerAccess>()))
        return nullptr;
    return static_cast<KLayerAccess*>(currentLayer_->content.value);
}

KSubsetAccess* Session::CurrentSubset() {
    if (!currentSubset_ || !currentSubset_->Type() ||
        !currentSubset_->Type()->IsSameType(script::GetType<KSubsetAccess>()))
        return nullptr;
    return static_cast<KSubsetAccess*>(currentSubset_->content.value);
}

Groups* Session::GetCurrentGroups(bool rows) {
    return &CurrentGroupsOf(*GetTableInfo(rows));
}

const Groups* Session::GetCurrentGroupsConst(bool rows) const {
    return &CurrentGroupsOf(*GetTableInfoConst(rows));
}

KSelection* Session::GetSelection(bool rows) {
    return &SelectionOf(*GetTableInfo(rows));
}

const KSelection* Session::GetSelectionConst(bool rows) const {
    return &SelectionOf(*GetTableInfoConst(rows));
}

int Session::ShowMessage(const ArgMessageBox& message) {
    return ShowMessageBox(message);
}

void Session::SetCurrentEntries(int row, int column) {
    // Both entries are checked before either is stored. With 10 rows, -1 to 9 pass; row 10 raises
    // the error with the numbers 11 and 10, as the message counts entries from 1.
    if (row < -1 || row >= RowCount())
        throw std::out_of_range(ArgString(LoadResString(kStrNoSuchEntry)).Arg(row + 1).Arg(RowCount()).Text());
    if (column < -1 || column >= ColumnCount())
        throw std::out_of_range(ArgString(LoadResString(kStrNoSuchEntry)).Arg(column + 1).Arg(ColumnCount()).Text());
    currentRow_ = row;
    currentColumn_ = column;
}

// ---------------------------------------------------------------- life

void Session::Create(std::uint32_t rows, std::uint32_t columns, const std::string& rowWord,
                     const std::string& columnWord) {
    // All checks for both tables come before the first setter, so a check that throws leaves both
    // tables as they were.
    KTableInfo::CheckEntryCount(rows);
    KTableInfo::CheckEntryCount(columns);
    KTableInfo::CheckCellCount(rows, columns);
    KTableInfo::CheckEntryWord(rowWord);
    KTableInfo::CheckEntryWord(columnWord);
    rowTable_.SetEntryCount(rows);
    columnTable_.SetEntryCount(columns);
    rowTable_.SetEntryWord(rowWord);
    columnTable_.SetEntryWord(columnWord);
}

void Session::SetKeyFields(int rowKey, int columnKey) {
    rowTable_.SetKeyField(rowKey);
    columnTable_.SetKeyField(columnKey);
}

void Session::ResizeColumns(std::uint32_t count) {
    KTableInfo::CheckEntryCount(count);
    // The table only grows: a count of 5 for a table of 8 columns adds nothing and cuts nothing.
    // The steps below still run, so layers that lag behind the table catch up.
    if (count > columnTable_.Count()) columnTable_.AddEntries(count - columnTable_.Count());
    const auto allocated = static_cast<std::uint32_t>(columnTable_.EntryFlags().size());
    // Layers follow the length of the flag array, not `count`. Only the first layer is measured
    // and the same number is added to each, which relies on all layers having equal shape: with 12
    // flags and a first layer of 10 columns, every layer gets 2 more. A layer of another shape has
    // to go through FitToTables instead.
    if (!layers_.empty() && layers_.front()->data.Columns() < allocated) {
        const std::uint32_t more = allocated - layers_.front()->data.Columns();
        for (const auto& layer : layers_)
            layer->data.AddColumns(more);
    }
    if (GetRecalcMode() == 2)
        if (KSubsetAccess* complete = CompleteSet()) {
            SubsetIndexSet& columns = complete->GetSubsetUnchecked().Columns();
            // The index set is rebuilt from the member flags, and the order is applied afterwards
            // because it has to arrange the new entries too.
            columns.FromFlags(columnTable_.MemberFlags());
            columns.ApplyOrder();
        }
}

void Session::FitToTables() {
    const auto rows = static_cast<std::uint32_t>(rowTable_.EntryFlags().size());
    const auto columns = static_cast<std::uint32_t>(columnTable_.EntryFlags().size());
    // Each layer is fitted on its own, where ResizeRows and ResizeColumns trust the first one,
    // because a single layer that was given back can differ in shape from the others.
    for (const auto& layer : layers_)
        layer->data.FitShape(rows, columns);
    rowTable_.FitToEntries();
    columnTable_.FitToEntries();
}

void Session::InitialValuesRestored(const script::DependencyList&) {
    // A table, selection or grouping given back alone holds fewer entries than the session when rows were
    // added since; the commands that added them do not run again for it.
    FitToTables();
}

void Session::ResizeRows(std::uint32_t count) {
    KTableInfo::CheckEntryCount(count);
    if (count > rowTable_.Count()) rowTable_.AddEntries(count - rowTable_.Count());
    const auto allocated = static_cast<std::uint32_t>(rowTable_.EntryFlags().size());
    // The same rule as for columns: the first layer stands for all, so the layers must have equal
    // row counts on entry.
    if (!layers_.empty() && layers_.front()->data.Rows() < allocated) {
        const std::uint32_t more = allocated - layers_.front()->data.Rows();
        for (const auto& layer : layers_)
            layer->data.AddRows(more);
    }
    if (GetRecalcMode() == 2)
        if (KSubsetAccess* complete = CompleteSet()) {
            SubsetIndexSet& rows = complete->GetSubsetUnchecked().Rows();
            rows.FromFlags(rowTable_.MemberFlags());
            rows.ApplyOrder();
        }
}

void Session::Borrow(script::VariableRecord& variable, void* value) {
    // Frees the value the variable was created with, which would otherwise leak. The comparison
    // keeps a second call with the same object, or a variable that already holds it, from freeing
    // the session's own object.
    if (variable.content.value && variable.content.value != value)
        variable.content.type->FreeValue(variable.content.value);
    variable.content.value = value;
    // The raw pointer is written through in ReturnBorrowed, so the record must live until then;
    // Reset and the destructor call that before the calculator lets its variables go.
    borrowed_.push_back(&variable);
}

// Detaches the values without freeing them. The list is emptied as well, so a second call does
// nothing.
void Session::ReturnBorrowed() {
    for (script::VariableRecord* v : borrowed_)
        v->content.value = nullptr;
    borrowed_.clear();
}

// Stores a program that calls the function with the named variables as arguments, in the order
// given: "MakeCompleteSet" with {"Complete set", name} passes the subset first and the session
// second. When the builder cannot finish, the error is raised before anything is inserted.
void Session::InsertConstructionProgram(const std::string& function,
                                        const std::vector<std::string>& variables) {
    script::KProgram program = NewProgram();
    script::ProgramBuilder builder(program);
    builder.PushFunction(function);
    for (const std::string& v : variables)
        builder.PushVariable(v);
    if (!builder.Finish()) throw KError(ArgString(LoadResString(kStrCannotMakeProgram)).Arg(function).Text());
    InsertProgram(program);
}

void Session::RecordCreation(const std::string& name, std::uint32_t rows, std::uint32_t columns,
                             const std::string& rowWord, const std::string& columnWord, bool record) {
    CreateVariable(script::GetType<int>(), "_col", true);
    CreateVariable(script::GetType<int>(), "_row", true);
    // Numbering restarts here, before InstallSubset runs below, so the complete set is numbered
    // ahead of every later subset.
    layerCounter_ = 0;
    subsetCounter_ = 0;

    script::VariableRecord* self = nullptr;
    {
        // The adoption is confined to this block, so it covers the making of the session variable
        // and none of the variables made after it.
        const ScopedSessionAdoption adoption(*this);
        self = CreateVariable(script::GetType<Session>(), name);
    }
    if (!self) throw KError(ArgString(LoadResString(kStrCannotMakeProgram)).Arg(name).Text());
    // From here the variable's value is this object. If it held this object already, Borrow frees
    // nothing.
    Borrow(*self, this);
    sessionVariable_ = self;
    GetVarInfo(self)->undeletable = true;

    // Inserted ahead of the programs that take the session as an argument. For 100 rows and 12
    // columns the call carries 100, 12, the row word and the column word, in that order.
    if (record) {
        script::KProgram program = NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction("CreateSession");
        builder.PushInt(static_cast<int>(rows));
        builder.PushInt(static_cast<int>(columns));
        builder.PushString(rowWord);
        builder.PushString(columnWord);
        if (!builder.Finish()) throw KError(ArgString(LoadResString(kStrCannotMakeProgram)).Arg("CreateSession").Text());
        InsertProgram(program);
    }

    script::VariableRecord* complete = CreateVariable(script::GetType<KSubsetAccess>(), "Complete set");
    complete->comment = ArgString(LoadResString(kStrContainsAllRowsColumns)).Arg(RowWord(true)).Arg(ColumnWord(true)).Text();
    if (record) InsertConstructionProgram("MakeCompleteSet", {"Complete set", name});
    GetVarInfo(complete)->undeletable = true;
    InstallSubset(*complete);
    completeSet_ = complete;

    // The row table is untimed, the column table keeps times.
    rowTable_.SetAxis(true);
    rowTable_.SetHasTimes(false);
    columnTable_.SetAxis(false);
    columnTable_.SetHasTimes(true);
    // sessionVariable_ must be set by now, since the programs made in here name the session;
    // without it they would get an empty name.
    CreateTableVariables(rowWord, true, rows, true);
    CreateTableVariables(columnWord, false, columns, true);

    RebuildVariableIndex();
    std::vector<script::KProgram> all;
    GetAllPrograms(all);
    // The variables already hold what these programs would produce, so the programs are marked as
    // done and a recalculation has no cause to run them again.
    for (const script::KProgram& p : all)
        p.Info().UpToDate = true;

    rowTable_.Clear();
    columnTable_.Clear();
    rowTable_.SetPopupTemplate(kPopupTemplate);
    columnTable_.SetPopupTemplate(kPopupTemplate);
    // The mark is taken after the last construction program was inserted, so those programs lie
    // before it.
    SetSavedMark(ProgramCounter());
}

void Session::AliasTableVariables(bool rows) {
    // The table variables are named after the singular word; sessions imported before held the plural, so
    // either spelling finds them, in old files and in scripts written for either.
    const KTableInfo& table = *GetTableInfo(rows);
    const std::string singular = rows ? RowWord(false) : ColumnWord(false);
    const std::string plural = rows ? RowWord(true) : ColumnWord(true);
    const std::string& word = table.EntryWord();
    std::string other;
    // With the singular "Gene", the plural "Genes" and a table word "Gene", `other` becomes
    // "Genes" and "Genes_fields" finds "Gene_fields". A table word that matches neither leaves
    // `other` empty, and no alias is made.
    if (script::NoCaseEqual(word, singular)) other = plural;
    else if (script::NoCaseEqual(word, plural)) other = singular;
    // The second test covers words whose singular and plural are alike, where the alias would be
    // the variable's own name.
    if (other.empty() || script::NoCaseEqual(other, word)) return;
    script::Scope& scope = VariableScope();
    const struct {
        const char* suffix;
        script::VariableRecord* variable;
    } own[] = {{"_fields", table.GetVariable()},
               {"_group", table.DefaultGroupsVariable()},
               {"_selection", SelectionOf(*GetTableInfo(rows)).GetVariable()}};
    for (const auto& o : own)
        if (o.variable && script::NoCaseEqual(o.variable->name, word + o.suffix))
            scope.SetAlias(other + o.suffix, o.variable);
}

// Makes the three variables of one table. Each is created with a value of its own, which Borrow
// then swaps for the object the table already has, so that a script using the variable works on
// the table's fields, groups or selection and not on a copy.
void Session::CreateTableVariables(const std::string& word, bool rows, std::uint32_t count, bool record) {
    KTableInfo& table = *GetTableInfo(rows);
    const std::string sessionName = sessionVariable_ ? sessionVariable_->name : std::string();

    KTableInfo::CheckEntryWord(word);
    table.SetEntryWord(word);
    script::VariableRecord* fields = CreateVariable(script::GetType<KTableInfo>(), word + "_fields");
    Borrow(*fields, &table);
    GetVarInfo(fields)->undeletable = true;
    table.Resize(count);
    table.SetVariable(fields);
    if (record) InsertConstructionProgram("InitializeFields", {fields->name, sessionName});

    Groups& groups = DefaultGroupsOf(table);
    script::VariableRecord* grouping = CreateVariable(script::GetType<Groups>(), word + "_group");
    Borrow(*grouping, &groups);
    GetVarInfo(grouping)->undeletable = true;
    InstallVariable(*grouping);
    table.SetDefaultGroupsVariable(grouping);
    // Makes the default groups the current ones too, so GetCurrentGroups gives them until another
    // grouping is selected.
    table.SelectGroups(grouping);
    groups.isRow = rows;
    groups.owner = grouping;
    if (record)
        InsertConstructionProgram(rows ? "InitializeRowGroup" : "InitializeColGroup",
                                  {grouping->name, sessionName});

    KSelection& selection = SelectionOf(table);
    script::VariableRecord* selected = CreateVariable(script::GetType<KSelection>(), word + "_selection");
    Borrow(*selected, &selection);
    GetVarInfo(selected)->undeletable = true;
    selection.SetVariable(selected);
    selection.SetAxis(rows);
    if (record)
        InsertConstructionProgram(rows ? "InitializeRowSelection" : "InitializeColSelection", {sessionName});
    // Has to come last: it finds the three variables through the links that the table and the
    // selection were given above.
    AliasTableVariables(rows);
}

// Takes the session down from its dependents to its base: undo steps, programs, subsets, layers,
// the tables' links, and only then the calculator with its variables. The tables, their selections
// and default groups are kept as objects and used again by the next RecordCreation.
void Session::Reset() {
    ActionManager::Clear();
    // The programs are gathered into a separate list first, because erasing one changes the
    // calculator's own list.
    std::vector<script::KProgram> all;
    GetAllPrograms(all);
    for (const script::KProgram& p : all)
        EraseProgram(p.Counter());
    // Ends only because each turn shortens the list: ReleaseSubset must take the subset out of
    // subsets_, and one without a variable is popped directly. Changing ReleaseSubset so that it
    // leaves the entry in place would make this loop endless.
    while (!subsets_.empty()) {
        script::VariableRecord* v = subsets_.back().GetSubsetUnchecked().GetVariable();
        if (v) {
            ReleaseSubset(*v);
        } else {
            subsets_.pop_back();
        }
    }
    // The released subsets are nobody's now (the undo list is empty), but their own programs may still
    // hold them.
    DropSubsetPrograms();
    while (!layers_.empty()) {
        script::VariableRecord* v = layers_.back()->data.GetVariable();
        if (v) {
            ReleaseLayer(*v);
        } else {
            layers_.pop_back();
        }
    }
    // The tables outlive the variables, so every pointer from a table, its default groups and its
    // selection to a variable record is cut before the records go.
    for (KTableInfo* table : {&rowTable_, &columnTable_}) {
        table->Clear();
        table->SetVariable(nullptr);
        table->SetDefaultGroupsVariable(nullptr);
        table->SelectGroups(nullptr);
        DefaultGroupsOf(*table).owner = nullptr;
        SelectionOf(*table).SetVariable(nullptr);
    }
    // Must precede Calculator::Reset, which would otherwise find the session's own members as the
    // values of its variables.
    ReturnBorrowed();
    // These maps are keyed by the address of a variable record. A new record could get the address
    // of an old one and would then be taken for a variable given back, with the old number or
    // profiles.
    givenUpLayers_.clear();
    givenUpSubsets_.clear();
    givenUpCurves_.clear();
    Calculator::Reset();
    programResults_.Clear();
    completeSet_ = nullptr;
    sessionVariable_ = nullptr;
    currentLayer_ = nullptr;
    currentSubset_ = nullptr;
    currentRow_ = -1;
    currentColumn_ = -1;
    rowNamedCurves_.Items().clear();
    columnNamedCurves_.Items().clear();
    resultsMode_ = 0;
    scriptCodes_.clear();
    experimentDesign_.reset();
}

bool Session::AddScriptCode(const std::string& name, const std::string& code) {
    return scriptCodes_.emplace(name, code).second;
}

import::ExperimentDesign* Session::ExperimentDesign() const {return experimentDesign_.get();
} // namespace session

// Takes ownership and frees the design held before, so pointers got earlier from
// ExperimentDesign() are no longer valid. Null removes the design.
void Session::SetExperimentDesign(std::unique_ptr<import::ExperimentDesign> design) {
    experimentDesign_ = std::move(design);
}

int Session::VariableKind(const script::KType* type) {
    if (!type) return 2;
    const struct {
        const script::KType* type;
        int kind;
    } kinds[] = {
        {script::GetType<KLayerAccess>(), 0}, {script::GetType<KSubsetAccess>(), 1},
        {script::GetType<Session>(), 3},      {script::GetType<KTableInfo>(), 4},
        {script::GetType<RefTable>(), 5},     {script::GetType<Groups>(), 6},
    };
    // The listed types are tried first, so one of them keeps its kind whatever its registration
    // class is: a subset type gives 1 without a look at the registry.
    for (const auto& k : kinds)
        if (type->IsSameType(k.type)) return k.kind;
    // Only the root registry is asked. A type without an entry there falls back to 2, the same as
    // a type of any class other than 2.
    const script::TypeRegistry::Entry* entry = script::TypeRegistry::Root().EntryOf(type);
    return entry && entry->registrationClass == 2 ? 7 : 2;
}

} // namespace session
