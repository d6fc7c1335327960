// Test doubles of the few script functions a session is built with by programs (the built-in library
// comes later), a synchronous recalculation, commands recorded as the frame records them, and a
// fingerprint of everything a session holds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "query/kquery.h"
#include "query/leaves/kquery_subset_query.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/function.h"
#include "script/core/ref_table.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/table_info.h"
#include "session/updateable.h"

namespace session_script {

using script::ArgumentList;
using script::KObject;

// Gives a reference to the argument itself, so a Compute that writes through it changes the
// caller's variable, as FillLayer does with its layer. The index counts from 0 over the script
// arguments; the session of a KSessionFunction is not among them.
template <class T> T& Ref(ArgumentList& arguments, std::size_t i) {
    return *script::CheckedRef<T>::Get(arguments[i]);
}

// "CreateSession(rows, columns, rowname, colname)".
class CreateSessionFunction : public script::KSessionFunction {
public:
    explicit CreateSessionFunction(session::Session* s) : KSessionFunction(s, "CreateSession", "", 0) {
        SetReturnType<int>();
        AddParameter<int>("rows");
        AddParameter<int>("column");
        AddParameter<std::string>("rowname");
        AddParameter<std::string>("colname");
        BuildSignature();
    }
    void Compute(KObject&, ArgumentList& a) override {
        session->Create(static_cast<std::uint32_t>(Ref<int>(a, 0)),
                        static_cast<std::uint32_t>(Ref<int>(a, 1)), Ref<std::string>(a, 2),
                        Ref<std::string>(a, 3));
    }
};

// "MakeCompleteSet(subset c, session s)": every present row and column.
class CompleteSubsetFunction : public script::KFunction {
public:
    CompleteSubsetFunction() : KFunction("MakeCompleteSet", "", 0) {
        SetReturnType<int>();
        // The parameter that Compute fills carries true as its first flag, while the session,
        // which it reads, leaves both flags out.
        AddParameter(script::GetRefType<session::KSubsetAccess>(), "c", true, false);
        AddParameter(script::GetRefType<session::Session>(), "s");
        BuildSignature();
    }
    void Compute(KObject&, ArgumentList& a) override {
        session::Subset& c = Ref<session::KSubsetAccess>(a, 0).GetSubsetUnchecked();
        session::Session& s = Ref<session::Session>(a, 1);
        // The flags are read from both tables when the command runs, so CreateSession has to come
        // first for the set to hold the session's rows and columns.
        c.Rows().FromFlags(s.GetTableInfo(true)->EntryFlags());
        c.Columns().FromFlags(s.GetTableInfo(false)->EntryFlags());
    }
};

// "InitializeFields(TABLE f, session s)": no information fields.
class InitializeFieldsFunction : public script::KFunction {
public:
    InitializeFieldsFunction() : KFunction("InitializeFields", "", 0) {
        SetReturnType<int>();
        AddParameter(script::GetRefType<session::KTableInfo>(), "fields", true, false);
        AddParameter(script::GetRefType<session::Session>(), "session");
        BuildSignature();
    }
    // A rerun drops the fields that AddField commands have made, so those commands have to run
    // again after it.
    void Compute(KObject&, ArgumentList& a) override { Ref<session::KTableInfo>(a, 0).RemoveFields(); }
};

// "InitializeRowGroup(GROUP g, session s)" and the column form.
class InitGroupFunction : public script::KFunction {
public:
    // The flag is kept beside the name it picks because Compute needs it again to choose the side
    // of the session.
    explicit InitGroupFunction(bool rows)
        : KFunction(rows ? "InitializeRowGroup" : "InitializeColGroup", "", 0), rows_(rows) {
        SetReturnType<int>();
        AddParameter(script::GetRefType<session::Groups>(), "grp", true, false);
        AddParameter(script::GetRefType<session::Session>(), "sess");
        BuildSignature();
    }
    void Compute(KObject&, ArgumentList& a) override {
        session::Groups& g = Ref<session::Groups>(a, 0);
        session::Session& s = Ref<session::Session>(a, 1);
        g.isRow = rows_;
        // In a session of 5 rows and 3 columns the row form gets 5 entries and the column form 3.
        g.SetEntryCount(static_cast<std::uint32_t>(rows_ ? s.RowCount() : s.ColumnCount()));
        g.Clear();
    }

private:
    bool rows_;
};

// "InitializeRowSelection(session s)" and the column form: a cleared selection, which they assign.
class InitSelectFunction : public script::KSessionFunction {
public:
    InitSelectFunction(session::Session* s, bool rows)
        : KSessionFunction(s, rows ? "InitializeRowSelection" : "InitializeColSelection", "", 0),
          rows_(rows) {
        SetReturnType<int>();
        AddParameter(script::GetRefType<session::Session>(), "s");
        BuildSignature();
    }
    // The selection is no argument of the call, so the function itself has to name the variable it
    // changes. A selection without a variable adds nothing to the list.
    void AddAssignedVariables(script::VariableList& list) const override {
        if (script::VariableRecord* v = session->GetSelection(rows_)->GetVariable()) list.push_back({v, 0});
    }
    // The selection is found through the session given to the constructor; the script argument is
    // not read here.
    void Compute(KObject&, ArgumentList&) override { session->GetSelection(rows_)->Clear(); }

private:
    bool rows_;
};

// "RowSetSel(QUERY q)": the row selection replaced by the query's.
class RowSetSelFunction : public script::KSessionFunction {
public:
    explicit RowSetSelFunction(session::Session* s) : KSessionFunction(s, "RowSetSel", "", 0) {
        SetReturnType<int>();
        AddParameter<KQuery>("q");
        BuildSignature();
    }
    // The call's one argument is the query, so the row selection that it changes is named here, as
    // in InitSelectFunction.
    void AddAssignedVariables(script::VariableList& list) const override {
        if (script::VariableRecord* v = session->GetSelection(true)->GetVariable()) list.push_back({v, 0});
    }
    void Compute(KObject&, ArgumentList& a) override {
        const KQuery& q = Ref<KQuery>(a, 0);
        // The selection gets a clone, which leaves the argument's own query untouched. An argument
        // that holds no query passes null on. With kReplace the rows selected before do not stay
        // selected.
        session->GetSelection(true)->Select(q.Get() ? q.Get()->CloneQuery() : nullptr,
                                            session::KSelection::kReplace);
    }
};

// "MakeSubset(dest, parent, rowquery, colquery)".
class MakeSubsetFunction : public script::KFunction {
public:
    MakeSubsetFunction() : KFunction("MakeSubset", "", 0) {
        SetReturnType<int>();
        AddParameter(script::GetRefType<session::KSubsetAccess>(), "dest", true, true);
        AddParameter(script::GetRefType<session::KSubsetAccess>(), "parent");
        AddParameter<KQuery>("rows");
        AddParameter<KQuery>("columns");
        BuildSignature();
    }
    void Compute(KObject&, ArgumentList& a) override {
        session::Subset& dest = Ref<session::KSubsetAccess>(a, 0).GetSubset();
        session::Subset& parent = Ref<session::KSubsetAccess>(a, 1).GetSubset();
        // The wrappers are locals handed over by address; they last until Compute returns, so they
        // are still there while Recompute runs.
        const KQuerySubsetQuery rows(Ref<KQuery>(a, 2));
        const KQuerySubsetQuery columns(Ref<KQuery>(a, 3));
        // The parent and the queries go in before Recompute, which works out the entries from
        // them. Under a complete parent of 6 rows the row query 1, 3, 5, 6 gives the entries 0, 2,
        // 4 and 5.
        dest.SetParent(&parent);
        dest.SetQueries(&rows, &columns);
        dest.Recompute();
    }
};

// "FillLayer(LAYER l, float base)": cell (r, c) becomes (base + 10 r + c, 0.5).
class FillLayerFunction : public script::KFunction {
public:
    FillLayerFunction() : KFunction("FillLayer", "", 0) {
        SetReturnType<int>();
        AddParameter(script::GetRefType<session::KLayerAccess>(), "l", true, false);
        AddParameter<float>("base");
        BuildSignature();
    }
    void Compute(KObject&, ArgumentList& a) override {
        session::LayerData& l = Ref<session::KLayerAccess>(a, 0).GetData();
        const float base = Ref<float>(a, 1);
        // The layer keeps the size it has, and one without cells stays as it is. With base 1, cell
        // (2, 1) becomes 1 + 20 + 1 = 22. Values tell the cells apart up to 10 columns; beyond
        // that, (0, 10) and (1, 0) would both hold base + 10.
        for (std::uint32_t r = 0; r < l.Rows(); ++r)
            for (std::uint32_t c = 0; c < l.Columns(); ++c)
                l.At(r, c) = KElement(base + 10.0f * static_cast<float>(r) + static_cast<float>(c), 0.5f);
    }
};

// "GroupAdd(GROUP g, string name, QUERY q)".
class GroupAddFunction : public script::KFunction {
public:
    GroupAddFunction() : KFunction("GroupAdd", "", 0) {
        SetReturnType<int>();
        AddParameter(script::GetRefType<session::Groups>(), "g", true, true);
        AddParameter<std::string>("name");
        AddParameter<KQuery>("q");
        BuildSignature();
    }
    void Compute(KObject&, ArgumentList& a) override {
        // AddGroup takes the query before the name, the reverse of the script's order, hence
        // argument 2 ahead of argument 1.
        Ref<session::Groups>(a, 0).AddGroup(Ref<KQuery>(a, 2), Ref<std::string>(a, 1));
    }
};

// "AddField(TABLE t, string title, string prefix)": a field whose value i is prefix + i.
class AddFieldFunction : public script::KFunction {
public:
    AddFieldFunction() : KFunction("AddField", "", 0) {
        SetReturnType<int>();
        AddParameter(script::GetRefType<session::KTableInfo>(), "t", true, true);
        AddParameter<std::string>("title");
        AddParameter<std::string>("prefix");
        BuildSignature();
    }
    void Compute(KObject&, ArgumentList& a) override {
        session::KTableInfo& t = Ref<session::KTableInfo>(a, 0);
        // AddField answers with a number that counts from 1 while SetValue counts fields from 0,
        // so the first field comes back as 1 and is filled as 0.
        const int f = t.AddField(Ref<std::string>(a, 1)) - 1;
        // The suffix is the entry counted from 0: the prefix "g" over three entries gives g0, g1
        // and g2, so the row that scripts call 1 holds g0.
        for (std::size_t i = 0; i < t.Count(); ++i)
            t.SetValue(f, i, Ref<std::string>(a, 2) + std::to_string(i));
    }
};

// "Profile(float a, float b)": the VECTOR (a, 0), (b, 0), as a displayed profile's program gives one.
class ProfileFunction : public script::KFunction {
public:
    ProfileFunction() : KFunction("Profile", "", 0) {
        SetReturnType<RefTable>();
        AddParameter<float>("a");
        AddParameter<float>("b");
        BuildSignature();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        RefTable& r = *script::CheckedRef<RefTable>::Get(result);
        // Cleared first, so that the result holds these two entries and nothing it may have held
        // before.
        r.Clear();
        r.Set(0, Ref<float>(a, 0), 0.0f);
        r.Set(1, Ref<float>(a, 1), 0.0f);
    }
};

// The session's construction functions and the ones above, in its global table.
inline void AddTestFunctions(session::Session& s) {
    // Commands are compiled from text that names these functions, so the fixtures call this before
    // they record the creation or run a command. The session functions keep the address of s, so
    // the session must stay where it is while they are in use.
    s.AddFunction(std::make_shared<CreateSessionFunction>(&s), false);
    s.AddFunction(std::make_shared<CompleteSubsetFunction>(), false);
    s.AddFunction(std::make_shared<InitializeFieldsFunction>(), false);
    s.AddFunction(std::make_shared<InitGroupFunction>(true), false);
    s.AddFunction(std::make_shared<InitGroupFunction>(false), false);
    s.AddFunction(std::make_shared<InitSelectFunction>(&s, true), false);
    s.AddFunction(std::make_shared<InitSelectFunction>(&s, false), false);
    s.AddFunction(std::make_shared<RowSetSelFunction>(&s), false);
    s.AddFunction(std::make_shared<MakeSubsetFunction>(), false);
    s.AddFunction(std::make_shared<FillLayerFunction>(), false);
    s.AddFunction(std::make_shared<GroupAddFunction>(), false);
    s.AddFunction(std::make_shared<AddFieldFunction>(), false);
    s.AddFunction(std::make_shared<ProfileFunction>(), false);
}

// Runs the out-of-date programs at once, as the background framework would.
struct SyncProgress : script::RecalcProgress {
    // The steps are ignored because the caller waits for Recalc to return and has no progress to
    // show.
    void StepStarted(std::size_t) override {}
    void StepDone(std::size_t) override {}
    CalculationInterfaceBase* Context() override { return nullptr; }
};

inline void Recalculate(session::Session& s) {
    script::ProgramStack stack;
    // The stack receives the programs that are out of date. With none there is nothing to run, and
    // the running flag is left alone.
    s.MakeProgramStack(stack);
    if (stack.empty()) return;
    SyncProgress progress;
    // Raised for the length of Recalc, so that code which asks the flag sees a calculation under
    // way, and lowered again before the test goes on.
    s.RunningFlag()->store(true);
    s.Recalc(progress, stack);
    s.RunningFlag()->store(false);
}

// A new program of the session compiled from the text; compile errors fail the test.
inline script::KProgram Compiled(session::Session& s, const std::string& text) {
    // The program is compiled but not yet part of the session; the caller adds it, and can set its
    // flags first. A compile error is recorded as a failure without ending the test, so the
    // program is returned even then.
    script::KProgram p = s.NewProgram();
    EXPECT_NO_THROW(p.SetSource(text)) << text;
    return p;
}

// A command as the frame records it: its undo step first (so that it keeps the values before the run),
// then the program added and run.
inline script::KProgram Command(session::Session& s, const std::string& text,
                                session::ActionList before = {}) {
    script::KProgram p = Compiled(s, text);
    // The action is made before the program is added and run, and it goes behind the caller's
    // actions, so a variable's declaration stands ahead of the program that uses it. The list is a
    // copy; the caller's own is not changed.
    before.push_back(std::make_shared<session::NewScriptAction>(s, std::vector<script::KProgram>{p}));
    EXPECT_TRUE(s.AddProgram(p)) << text;
    // A lone action is recorded as it is. Several are wrapped into one, so a single undo takes
    // back the program together with the variables declared for it.
    s.RecordAction(before.size() == 1 ? before.front()
                                      : std::make_shared<session::ImplicitAction>(std::move(before)));
    EXPECT_TRUE(s.RunProgram(p)) << text;
    return p;
}

// A variable declared by a command, taken into the session by its type.
inline script::VariableRecord& Declare(session::Session& s, const script::KType* type,
                                       const std::string& name, session::ActionList& actions) {
    // The variable is made and installed at once, but its action is only appended to the list. It
    // becomes undoable when the caller hands the list to Command; a caller that drops the list
    // leaves no undo step.
    script::VariableRecord* v = s.CreateVariable(type, name);
    s.InstallByType(*v);
    actions.push_back(std::make_shared<session::NewVarAction>(s, *v));
    return *v;
}

// Everything a test compares of a session: its visible variables with their contents and its programs.
inline std::string Fingerprint(session::Session& s) {
    std::ostringstream os;
    std::vector<script::VariableRecord*> variables;
    // With null for the type the list is not narrowed to one type, which is why the loop below has
    // to tell the types apart.
    s.ListVariables(nullptr, variables);
    for (script::VariableRecord* v : variables) {
        os << v->name << ":";
        const script::KType* type = v->Type();
        // Each branch prints the contents and no addresses, so two sessions that hold the same
        // things give the same text. After FillLayer with base 1, the cell (0, 0) reads 1/0.5.
        if (type->IsSameType(script::GetType<session::KLayerAccess>())) {
            const session::LayerData& l = static_cast<session::KLayerAccess*>(v->Value())->GetData();
            os << l.Rows() << "x" << l.Columns();
            for (const KElement& e : l.Pairs())
                os << " " << e.value << "/" << e.error;
        } else if (type->IsSameType(script::GetType<session::KSubsetAccess>())) {
            const session::Subset& sub =
                static_cast<session::KSubsetAccess*>(v->Value())->GetSubsetUnchecked();
            // Entries are printed counted from 0: rows chosen as 1, 3, 5 and 6 read "rows 0 2 4
            // 5".
            os << "rows";
            for (auto e : sub.Rows().Entries())
                os << " " << e;
            os << " columns";
            for (auto e : sub.Columns().Entries())
                os << " " << e;
        } else if (type->IsSameType(script::GetType<session::Groups>())) {
            const auto& g = *static_cast<session::Groups*>(v->Value());
            for (const session::GroupPtr& group : g.groups)
                os << " " << group->name << "#" << group->colour;
            os << " |";
            // After the bar comes one place for each entry with the names of its groups run
            // together; an entry in no group leaves just the space, so the positions still tell
            // the entries apart.
            for (std::size_t e = 0; e < g.EntryCount(); ++e) {
                os << " ";
                for (const session::Group* group : g.GroupsOf(e))
                    os << group->name;
            }
        } else if (type->IsSameType(script::GetType<session::KSelection>())) {
            const auto& sel = *static_cast<session::KSelection*>(v->Value());
            // Printed as numbers, since a flag of byte size would otherwise come out as a
            // character. Rows 2, 3, 4 and 6 selected out of 6 read 011101.
            for (auto f : sel.SelectedFlags())
                os << int(f);
            os << " ";
            // A selection can be without a query, and then only its flags are printed.
            if (sel.Query()) sel.Query()->Print(os);
        } else if (type->IsSameType(script::GetType<session::KTableInfo>())) {
            const auto& t = *static_cast<session::KTableInfo*>(v->Value());
            os << t.Count();
            // A field reads as its title and its values, each value followed by a comma, such as
            // "Name=g0,g1,g2,".
            for (int f = 0; f < t.GetFieldCount(); ++f) {
                os << " " << t.GetField(f).title << "=";
                for (const std::string& value : t.GetField(f).values)
                    os << value << ",";
            }
        } else {
            type->PrintValue(os, v->content.value);
        }
        os << "\n";
    }
    // The current row and column are no variables of the list above, so they are added separately.
    os << "current " << s.CurrentRow() << " " << s.CurrentColumn() << "\n";
    std::vector<script::KProgram> programs;
    s.GetAllPrograms(programs);
    for (const script::KProgram& p : programs) {
        // The number is part of the text, so the same program under another number makes a
        // difference. Whether a program is up to date is not printed, and a test that cares has to
        // check it itself.
        os << "#" << p.Counter() << " ";
        p.Print(os);
        os << "\n";
    }
    return os.str();
}

// A session of 5 rows and 3 columns made by its own programs.
struct Built {
    session::Session s;
    // The functions come first, then the recorded creation, then CreateSession with the real size
    // in place of 0 by 0, and last the complete set, which reads the tables made by then.
    Built(std::uint32_t rows = 5, std::uint32_t columns = 3) {
        AddTestFunctions(s);
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", true);
        Command(s, "CreateSession(" + std::to_string(rows) + ", " + std::to_string(columns) +
                       ", \"Gene\", \"Array\")");
        // The quoted names are looked up in the session, so the second one has to match the name
        // given to RecordCreation.
        Command(s, "MakeCompleteSet('Complete set', 'Tarvex Session')");
        s.Clear();
    }
    script::VariableRecord& Layer(const std::string& name) {
        // Made and installed without an action, unlike Declare, so an undo does not take the layer
        // away.
        script::VariableRecord* v = s.CreateVariable(script::GetType<session::KLayerAccess>(), name);
        s.InstallLayer(*v);
        return *v;
    }
    script::VariableRecord& SubsetVariable(const std::string& name) {
        script::VariableRecord* v = s.CreateVariable(script::GetType<session::KSubsetAccess>(), name);
        s.InstallSubset(*v);
        return *v;
    }
};

// A view that records what it is told and takes itself off its subset when closed.
struct RecordingView : session::Updateable {
    session::KSubsetAccess subset;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<session::CurveItem>> shown;
    // The subset is given the address of this view, and only Close takes it back, so the view has
    // to stay in place until then.
    explicit RecordingView(const session::KSubsetAccess& s) : subset(s) { subset.AddView(this); }
    void AxisNotice(int axis, bool flag) override {
        // The two numbers are joined without a space: axis 1 with a false flag is logged as "axis
        // 10".
        log.push_back("axis " + std::to_string(axis) + std::to_string(flag));
    }
    session::CurveItem* AddProfile(const session::CurveItem& profile, bool) override {
        // The view keeps its own copy. Each copy is held by pointer, so the address returned stays
        // good when the list grows.
        shown.push_back(std::make_unique<session::CurveItem>(profile));
        log.push_back("add");
        return shown.back().get();
    }
    // Only logged: the copy stays in the list, and pointers handed out by AddProfile remain
    // usable.
    void RemoveProfile(const session::CurveItem&, bool) override { log.push_back("remove"); }
    void Activate() override { log.push_back("activate"); }
    void ProfilesChanged() override { log.push_back("profiles"); }
    void ResultChanged(const session::KResultPart*) override { log.push_back("result"); }
    void MainColumnResultChanged(const session::KResultPart*) override {
        log.push_back("main column result");
    }
    void Close() override {
        // Logged before the view leaves the subset, so the entry is there whatever the removal
        // sets off.
        log.push_back("close");
        subset.RemoveView(this);
    }
    bool IsValid() const override { return true; }
};

} // namespace session_script
