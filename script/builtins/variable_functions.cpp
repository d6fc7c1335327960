// Variable script functions.
#include "script/builtins/variable_functions.h"

#include <algorithm>
#include <memory>

#include "foundation/arg_string.h"
#include "query/kquery.h"
#include "script/builtins/builtin_arguments.h"
#include "script/builtins/builtin_strings.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "session/group_type.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::Session;

namespace script {

namespace {

// Gives scripts access to the session's variables by name: listing, existence tests, comments,
// creation and look-up by reference. A constructor declares the script signature through Describe,
// and Compute later reads its arguments by position and writes into the result cell. Where the
// script passes a type name, TypeNamed resolves it, and an unknown type gives false or a count of
// zero instead of an error. CreateVar and CreateLayer turn a KError into false, while the other
// functions let it reach the caller. The look-ups also keep the records they returned in fetched_,
// which their variable lists report to the calling program.
void Describe(KFunction& f, const KType* result, std::initializer_list<const char*> parameters) {
    f.SetReturnType(result);
    // Parameters named here are strings passed by value; a constructor that needs a reference
    // parameter adds it itself after this call.
    for (const char* p : parameters)
        f.AddParameter<std::string>(p);
    f.BuildSignature();
    AddCategories(f, {kCategoryProgramFlow, kCategoryVariables});
}

// A record without a type matches nothing, so callers need no null test of Type() before asking.
bool IsOfType(const VariableRecord& v, const KType* type) {
    return v.Type() && v.Type()->IsSameType(type);
}

// The registered type of a name; null for a name no type bears.
const KType* TypeNamed(const std::string& name) {
    TypeRegistry& root = TypeRegistry::Root();
    // An unknown name is an ordinary outcome here: the callers test for null and return their
    // false or zero result.
    if (!root.HasName(name)) return nullptr;
    TypeRegistry::Entry* entry = root.FindByName(name);
    return entry ? entry->type : nullptr;
}

// Loads the text resource, puts the given string into its placeholder and throws. Callers rely on
// it not returning: Existing dereferences its pointer directly after the call.
[[noreturn]] void Raise(std::uint32_t id, const std::string& first) {
    ArgString text(LoadResString(id));
    text.Arg(first);
    throw KError(text.Text());
}

// Looks the name up without regard to type and throws when it is missing, so the returned
// reference is usable at once. The four comment functions depend on this for their error handling.
VariableRecord& Existing(Session* session, const std::string& name) {
    VariableRecord* v = session->FindVariable(name);
    if (!v) Raise(kStrVariableMissing, name);
    return *v;
}

// Appends the name with a TAB before every name but the first one this call appends.
void Append(std::string& names, const std::string& name, bool first) {
    // The flag decides, not whether the string is empty: an empty first name followed by "b" gives
    // "\tb", so the number of fields still equals the number of names appended.
    if (!first) names += '\t';
    names += name;
}

// Binds a reference result to the variable's value.
void BindResult(KObject& result, VariableRecord& variable) {
    // Both ends are tested before the copy: the result must know its type and the variable must
    // already hold a value. Callers check the variable's type first, since nothing here compares
    // the two types.
    if (!result.type || !variable.content.value) ThrowUndefinedReference();
    result.type->CopyValue(variable.content.value, result.Cell());
}

} // namespace

KAllLayerNames::KAllLayerNames(Session* s)
    : KSessionFunction(s, "GetLayerNames", "Fills the string 'names' with all the tab-separated layer-names.",
                       4) {
    Describe(*this, GetType<int>(), {});
    // Describe was given no parameters because it can add only by-value strings. The reference
    // parameter comes after it, so the signature has to be built a second time.
    AddParameter(GetRefType<std::string>(), "names", true, true);
    BuildSignature();
}

void KAllLayerNames::Compute(KObject& result, ArgumentList& arguments) {
    std::string& names = Arg<std::string>(arguments, 0);
    int& count = Result<int>(result);
    // The count is both the function's result and the test for the first name, so it must be zero
    // before the loop and rise after each Append.
    count = 0;
    for (const auto& layer : session->Layers()) {
        const VariableRecord* v = layer->data.GetVariable();
        // A layer without a variable adds an empty name and is still counted. Layers "a", one
        // without a variable, and "c" give "a\t\tc" and the result 3, which keeps fields and
        // layers in step.
        Append(names, v ? v->name : std::string(), count == 0);
        ++count;
    }
}

KAllSubsetNames::KAllSubsetNames(Session* s)
    : KSessionFunction(s, "GetSubsetNames",
                       "Fills the string 'names' with all the tab-separated subset-names.", 4) {
    Describe(*this, GetType<int>(), {});
    AddParameter(GetRefType<std::string>(), "names", true, true);
    BuildSignature();
}

void KAllSubsetNames::Compute(KObject& result, ArgumentList& arguments) {
    std::string& names = Arg<std::string>(arguments, 0);
    int& count = Result<int>(result);
    count = 0;
    // The names come from the variable of each entry, which is used without a null test, so
    // ListedSubsets must return entries that have one.
    for (const session::SubsetEntry& entry : session->ListedSubsets()) {
        Append(names, entry.variable->name, count == 0);
        ++count;
    }
}

KAllVarNames::KAllVarNames(Session* s)
    : KSessionFunction(s, "GetVarNames",
                       "Fills the string 'names' with all the tab-separated variable names of type 'type'.",
                       4) {
    Describe(*this, GetType<int>(), {});
    // This order fixes the positions Compute reads: the output string is argument 0 and the type
    // name argument 1.
    AddParameter(GetRefType<std::string>(), "names", true, true);
    AddParameter<std::string>("type");
    BuildSignature();
}

void KAllVarNames::Compute(KObject& result, ArgumentList& arguments) {
    std::string& names = Arg<std::string>(arguments, 0);
    const std::string& typeName = Arg<std::string>(arguments, 1);
    int& count = Result<int>(result);
    // Cleared before the type is resolved, so that an unknown type leaves an empty string beside
    // the count of zero and not the names of an earlier call.
    names.clear();
    count = 0;
    const KType* type = TypeNamed(typeName);
    if (!type) return;
    std::vector<VariableRecord*> variables;
    session->ListVariables(type, variables);
    for (VariableRecord* v : variables) {
        // Keeps the list to records of exactly the requested type, whatever else ListVariables
        // puts into the vector; a skipped record neither adds a tab nor raises the count.
        if (!IsOfType(*v, type)) continue;
        Append(names, v->name, count == 0);
        ++count;
    }
}

KExistsLayer::KExistsLayer(Session* s)
    : KSessionFunction(s, "ExistsLayer",
                       "Checks whether a layer called 'name' exists in the current session.", 4) {
    Describe(*this, GetType<bool>(), {"name"});
}

// Has three outcomes: false for a free name, true for a layer, and an error when the name belongs
// to a variable of another type. A script therefore cannot use it to probe names that may hold
// something else.
void KExistsLayer::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Arg<std::string>(arguments, 0);
    bool& exists = Result<bool>(result);
    VariableRecord* v = session->FindVariable(name);
    if (v && !IsOfType(*v, GetType<KLayerAccess>())) Raise(kStrVariableNotLayer, name);
    // The type test above has already thrown for a variable that is not a layer, so a non-null
    // record is enough here.
    exists = v != nullptr;
}

KExistsSubset::KExistsSubset(Session* s)
    : KSessionFunction(s, "ExistsSubset",
                       "Checks whether a subset called 'name' exists in the current session.", 4) {
    Describe(*this, GetType<bool>(), {"name"});
}

// Follows the same three outcomes as the layer test: a name held by something other than a subset
// raises an error and does not yield false.
void KExistsSubset::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Arg<std::string>(arguments, 0);
    bool& exists = Result<bool>(result);
    VariableRecord* v = session->FindVariable(name);
    if (v && !IsOfType(*v, GetType<KSubsetAccess>())) Raise(kStrVariableNotSubset, name);
    exists = v != nullptr;
}

KExistsVar::KExistsVar(Session* s)
    : KSessionFunction(
          s, "ExistsVar",
          "Checks whether a variable of type 'type' called 'name' exists in the current session.", 4) {
    Describe(*this, GetType<bool>(), {"name", "type"});
}

void KExistsVar::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Arg<std::string>(arguments, 0);
    const std::string& typeName = Arg<std::string>(arguments, 1);
    bool& exists = Result<bool>(result);
    // Set before the type is resolved, because an unknown type name returns early with this
    // answer.
    exists = false;
    const KType* type = TypeNamed(typeName);
    if (!type) return;
    VariableRecord* v = session->FindVariable(name);
    // A free name is false, but a name in use with another type is an error: asking for a string
    // "x" while "x" is an integer throws.
    if (v && !IsOfType(*v, type)) {
        ArgString text(LoadResString(kStrVariableNotOfType));
        // The message takes the variable's name first and then the type as the type itself reports
        // it, not the text the script passed.
        text.Arg(name).Arg(type->TypeName());
        throw KError(text.Text());
    }
    exists = v != nullptr;
}

KSetVarComment::KSetVarComment(Session* s)
    : KSessionFunction(s, "SetVarComment", "Set the comment of a variable to a string.", 4) {
    Describe(*this, GetType<bool>(), {"name", "comment"});
}

// Replaces the whole comment of a variable of whatever type. The result is true whenever the call
// returns, since a missing variable leaves through the exception in Existing.
void KSetVarComment::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Arg<std::string>(arguments, 0);
    const std::string& comment = Arg<std::string>(arguments, 1);
    bool& done = Result<bool>(result);
    Existing(session, name).comment = comment;
    done = true;
}

KGetVarComment::KGetVarComment(Session* s)
    : KSessionFunction(s, "GetVarComment", "Get the comment of a variable to a string.", 4) {
    Describe(*this, GetType<std::string>(), {"name"});
}

void KGetVarComment::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Arg<std::string>(arguments, 0);
    std::string& comment = Result<std::string>(result);
    // The text is copied into the result, so a later change of the variable's comment does not
    // alter a string already returned.
    comment = Existing(session, name).comment;
}

KSetHiddenVarComment::KSetHiddenVarComment(Session* s)
    : KSessionFunction(s, "SetHiddenVarComment", "Set the hidden comment of a variable to a string.", 4) {
    Describe(*this, GetType<bool>(), {"name", "comment"});
}

// Works like SetVarComment on a separate field; neither function touches the other's text.
void KSetHiddenVarComment::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Arg<std::string>(arguments, 0);
    const std::string& comment = Arg<std::string>(arguments, 1);
    bool& done = Result<bool>(result);
    Existing(session, name).hiddenComment = comment;
    done = true;
}

KGetHiddenVarComment::KGetHiddenVarComment(Session* s)
    : KSessionFunction(s, "GetHiddenVarComment", "Get the hidden comment of a variable to a string.", 4) {
    Describe(*this, GetType<std::string>(), {"name"});
}

// A missing variable throws here too, so an empty result means that the variable exists and its
// hidden comment is empty.
void KGetHiddenVarComment::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Arg<std::string>(arguments, 0);
    std::string& comment = Result<std::string>(result);
    comment = Existing(session, name).hiddenComment;
}

CreateTypedVariable::CreateTypedVariable(Session* s, const char* name, const char* help, const KType* type,
                                         std::uint32_t takenText)
    : KSessionFunction(s, name, help, 3), type_(type), takenText_(takenText) {
    // The return type is a reference to the given type, so the script receives the session's
    // variable itself and can assign through it.
    Describe(*this, TypeRegistry::Root().RefTypeFor(type), {"name"});
}

// Reuses a variable of the right type and creates one only for a free name. Calling CreateInt("n")
// twice therefore yields the same variable, and the second call does not reset its value.
void CreateTypedVariable::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Arg<std::string>(arguments, 0);
    // Tested before anything is created, so a call without a usable result type leaves no new
    // variable in the session.
    if (!result.type) ThrowUndefinedReference();
    VariableRecord* v = session->FindVariable(name);
    // The text is specific to the type being created and is thrown as loaded, without the name
    // being inserted.
    if (v && !IsOfType(*v, type_)) throw KError(LoadResString(takenText_));
    if (!v) v = session->CreateVariable(type_, name, false);
    if (!v) ThrowUndefinedReference();
    BindResult(result, *v);
}

CreateString::CreateString(Session* s)
    : CreateTypedVariable(s, "CreateString", "Creates a global string variable.", GetType<std::string>(),
                          kStrStringNameTaken) {}
CreateQuery::CreateQuery(Session* s)
    : CreateTypedVariable(s, "CreateQuery", "Creates a global query variable.", QueryResultType(),
                          kStrQueryNameTaken) {}
CreateInt::CreateInt(Session* s)
    : CreateTypedVariable(s, "CreateInt", "Creates a global integer variable.", GetType<int>(),
                          kStrIntegerNameTaken) {}

KCreateVar::KCreateVar(Session* s)
    : KSessionFunction(s, "CreateVar", "Add a variable 'name' of type 'type' to the current session.", 3) {
    Describe(*this, GetType<bool>(), {"name", "type"});
    shared = false;
}

// A plain copy is enough because this class keeps no state between runs; the look-ups below must
// also empty their list.
std::shared_ptr<KFunction> KCreateVar::Clone() {
    return std::make_shared<KCreateVar>(*this);
}

void KCreateVar::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Arg<std::string>(arguments, 0);
    const std::string& typeName = Arg<std::string>(arguments, 1);
    bool& created = Result<bool>(result);
    created = false;
    const KType* type = TypeNamed(typeName);
    if (!type) return;
    // A KError from creating or from installing the variable both end as false; exceptions of
    // other types pass through.
    try {
        script::VariableRecord* v = session->CreateVariable(type, name, false);
        // Layers, subsets and groupings belong to the session as those its dialogs or its file make: a
        // subset is numbered and paired with every layer, so that MakeSubset can fill it.
        if (v) session->InstallByType(*v);
        // Assigned after the installation, so a variable whose installation throws is not reported
        // as created.
        created = v != nullptr;
    } catch (const KError&) {
        created = false;
    }
}

KCreateLayer::KCreateLayer(Session* s)
    : KSessionFunction(s, "CreateLayer", "Add a layer 'name' to the current session.", 3) {
    Describe(*this, GetType<bool>(), {"name"});
    shared = false;
}

std::shared_ptr<KFunction> KCreateLayer::Clone() {
    return std::make_shared<KCreateLayer>(*this);
}

// Like CreateVar with the type fixed, so it calls InstallLayer directly and needs no type name.
// True is set last, once the layer is both created and installed.
void KCreateLayer::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Arg<std::string>(arguments, 0);
    bool& created = Result<bool>(result);
    created = false;
    try {
        VariableRecord* v = session->CreateVariable(GetType<KLayerAccess>(), name, false);
        if (!v) return;
        session->InstallLayer(*v);
        created = true;
    } catch (const KError&) {
        created = false;
    }
}

NameLookupFunction::NameLookupFunction(Session* s, const char* name, const char* help, const KType* type,
                                       const char* typeName)
    : KSessionFunction(s, name, help, 3), type_(type), typeName_(typeName) {
    Describe(*this, TypeRegistry::Root().RefTypeFor(type), {"name"});
    shared = false;
}

void NameLookupFunction::Compute(KObject& result, ArgumentList& arguments) {
    const std::string& name = Arg<std::string>(arguments, 0);
    VariableRecord* v = session->FindVariable(name);
    // A missing name and a name of another type give the same error, so the script cannot tell
    // them apart from the text.
    if (!v || !IsOfType(*v, type_)) {
        ArgString text(LoadResString(kStrNoObjectOfType));
        text.Arg(typeName_).Arg(name);
        throw KError(text.Text());
    }
    // Each record is kept once, in order of first use: a loop fetching a, b, a leaves a, b. It is
    // noted before the result is bound, so it counts even if binding throws. The list holds plain
    // pointers, so the records must outlive it or be dropped through ForgetFetched.
    if (std::find(fetched_.begin(), fetched_.end(), v) == fetched_.end()) fetched_.push_back(v);
    BindResult(result, *v);
}

void NameLookupFunction::ConstantArgument(std::size_t index, const KObject& value) {
    // Only a string constant in the first position is a name to remember; other constants are
    // ignored without an error.
    if (index != 0 || !value.value || !value.type || !value.type->IsSameType(GetType<std::string>())) return;
    // Copied, so the constant's storage need not live as long as this object.
    literal_ = *static_cast<const std::string*>(value.value);
    hasLiteral_ = true;
}

// Resolves the remembered literal without running the call and adds its record to the mutable
// fetched_. Unlike Compute it stays silent when the name is missing or has another type, since the
// variable may not exist yet when lists are taken.
void NameLookupFunction::TakeLiteralName() const {
    if (!hasLiteral_ || !session || !LiteralNamesTaken::Active()) return;
    VariableRecord* v = session->FindVariable(literal_);
    if (v && IsOfType(*v, type_) && std::find(fetched_.begin(), fetched_.end(), v) == fetched_.end())
        fetched_.push_back(v);
}

void NameLookupFunction::AddAssignedVariables(VariableList& list) const {
    // Must come before the loop, so that a literal name is listed even if the call has not run.
    TakeLiteralName();
    // Without a literal and without a run there is no record to list, so the type is noted in its
    // place. A literal that finds no variable is not noted, and AddUsedVariables leaves the note
    // to this method.
    if (!hasLiteral_ && fetched_.empty() && LiteralNamesTaken::Active()) LiteralNamesTaken::NoteComputedName(type_);
    for (VariableRecord* v : fetched_)
        list.push_back({v, 0});
}

// Lists the same records as AddAssignedVariables, because a returned reference can be read as well
// as written and this object cannot see which.
void NameLookupFunction::AddUsedVariables(VariableList& list) const {
    TakeLiteralName();
    for (VariableRecord* v : fetched_)
        list.push_back({v, 0});
}

KLayerByName::KLayerByName(Session* s)
    : NameLookupFunction(s, "LayerByName", "Returns the layer with name 'c'.", GetType<KLayerAccess>(),
                         "LAYER") {}
std::shared_ptr<KFunction> KLayerByName::Clone() {
    auto copy = std::make_shared<KLayerByName>(*this);
    // The copy keeps the type, the error text and a remembered literal but starts with no fetched
    // variables; otherwise it would report those of the call it was copied from.
    copy->ForgetFetched();
    return copy;
}

// Scripts know this as VectorByName, and the variables it accepts are of type RefTable.
KProfileByName::KProfileByName(Session* s)
    : NameLookupFunction(s, "VectorByName", "Returns the vector with name 'c'.", GetType<RefTable>(),
                         "VECTOR") {}
std::shared_ptr<KFunction> KProfileByName::Clone() {
    auto copy = std::make_shared<KProfileByName>(*this);
    copy->ForgetFetched();
    return copy;
}

KGroupByName::KGroupByName(Session* s)
    : NameLookupFunction(s, "GroupByName", "Returns the group with name 'c'.", GetType<Groups>(), "GROUP") {}
// Repeated in each derived class because make_shared needs the concrete type to copy.
std::shared_ptr<KFunction> KGroupByName::Clone() {
    auto copy = std::make_shared<KGroupByName>(*this);
    copy->ForgetFetched();
    return copy;
}

KSubsetByName::KSubsetByName(Session* s)
    : NameLookupFunction(s, "SubsetByName", "Returns the subset with name 'c'.", GetType<KSubsetAccess>(),
                         "SUBSET") {}
std::shared_ptr<KFunction> KSubsetByName::Clone() {
    auto copy = std::make_shared<KSubsetByName>(*this);
    copy->ForgetFetched();
    return copy;
}

// All functions get the same session, and their Compute methods use it without a null test, so it
// must be valid whenever a script runs.
void RegisterVariableFunctions(FunctionTable& t, Session* s) {
    t.Add(std::make_shared<KAllLayerNames>(s));
    t.Add(std::make_shared<KLayerByName>(s));
    t.Add(std::make_shared<KGroupByName>(s));
    t.Add(std::make_shared<KProfileByName>(s));
    t.Add(std::make_shared<KExistsLayer>(s));
    t.Add(std::make_shared<CreateString>(s));
    t.Add(std::make_shared<CreateQuery>(s));
    t.Add(std::make_shared<CreateInt>(s));
    t.Add(std::make_shared<KAllVarNames>(s));
    t.Add(std::make_shared<KExistsVar>(s));
    t.Add(std::make_shared<KCreateVar>(s));
    t.Add(std::make_shared<KSetVarComment>(s));
    t.Add(std::make_shared<KGetVarComment>(s));
    t.Add(std::make_shared<KSetHiddenVarComment>(s));
    t.Add(std::make_shared<KGetHiddenVarComment>(s));
    t.Add(std::make_shared<KSubsetByName>(s));
    t.Add(std::make_shared<KExistsSubset>(s));
    t.Add(std::make_shared<KAllSubsetNames>(s));
    t.Add(std::make_shared<KCreateLayer>(s));
}

} // namespace script
