// Subsets: index sets, ordering by programs, filtering from the parent, the tree, pairings, the window
// registries and the SUBSET type.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "script/core/session_lookup.h"
#include "session/subset.h"
#include "session/subset_type.h"
#include "session/updateable.h"
#include "session_test_support.h"

using session::CurveItem;
using session::KResultPart;
using session::KSubsetAccess;
using session::Subset;
using session::SubsetIndexSet;
using session::SubsetNumberLess;
using session::SubsetPairing;
using session::SubsetQuery;
using session::Updateable;

using namespace testing_support;

namespace {

// Accepts the indices of a set.
class SetQuery : public SubsetQuery {
public:
    explicit SetQuery(std::set<std::uint32_t> accepted) : accepted_(std::move(accepted)) {}
    // The clone gets its own copy of the accepted indices, so it does not depend on the life of
    // the query it came from.
    std::unique_ptr<SubsetQuery> Clone() const override { return std::make_unique<SetQuery>(accepted_); }
    bool Matches(std::uint32_t index) override { return accepted_.count(index) != 0; }
    // Writes the name alone; the accepted indices do not go into the document.
    void WriteXml(XmlWriter& writer) const override {
        XmlWriteNode node(writer, "Query");
        node.WriteAttribute("Name", "Set");
    }

private:
    std::set<std::uint32_t> accepted_;
};

// SUBSET variables in a scope, each installed (its subset knows its variable).
struct Subsets : LayerEnvironment {
    Subset& Declare(const std::string& name) {
        script::VariableRecord* v = variables.DeclareVariable(script::GetType<KSubsetAccess>(), name);
        // The unchecked access is needed here: GetSubset raises an error for a subset that does
        // not know its variable yet, and that is set on the next line. The tree lists children by
        // their variable records, so this must come before any SetParent.
        Subset& s = static_cast<KSubsetAccess*>(v->Value())->GetSubsetUnchecked();
        s.SetVariable(v);
        return s;
    }
    Subset& Get(const std::string& name) {
        // The name must have been declared before; the result of the lookup is used directly.
        return static_cast<KSubsetAccess*>(variables.FindVariable(name)->Value())->GetSubsetUnchecked();
    }
    script::VariableRecord* Var(const std::string& name) { return variables.FindVariable(name); }
    // A program giving the vector of the values (error 0), run once.
    script::KProgram KeyProgram(const std::string& name, const std::vector<float>& keys) {
        script::VariableRecord* v = variables.DeclareVariable(script::GetType<RefTable>(), name);
        auto& t = *static_cast<RefTable*>(v->Value());
        for (std::size_t i = 0; i < keys.size(); ++i)
            t.Set(i, keys[i], 0);
        // The program's whole text is the variable's name, so its result is the table filled
        // above. The run matters: SetOrder ignores a program that has not run.
        script::KProgram p = Compile(name);
        p.Run(ProgressLink());
        return p;
    }
};

// Several views write to one shared log, so the log shows the order in which they were reached as
// well as what they were told. An axis notice reads "main notice 2+;", with + or - for the flag.
// The log must outlive the views.
class RecordingView : public Updateable {
public:
    RecordingView(std::string* log, std::string name, bool valid = true)
        : log_(log), name_(std::move(name)), valid_(valid) {}
    void AxisNotice(int axis, bool flag) override {
        *log_ += name_ + " notice " + std::to_string(axis) + (flag ? "+" : "-") + ";";
    }
    CurveItem* AddProfile(const CurveItem&, bool) override { return nullptr; }
    void RemoveProfile(const CurveItem&, bool) override {}
    void Activate() override {}
    void ProfilesChanged() override {}
    void ResultChanged(const KResultPart*) override {}
    void MainColumnResultChanged(const KResultPart*) override {}
    void Close() override {
        *log_ += name_ + " close;";
        // Called after the log entry, so that a hook which unregisters the view does not lose the
        // record of its closing.
        if (onClose) onClose();
    }
    bool IsValid() const override { return valid_; }
    // Lets a test play a view that takes itself off the list while it is being closed. Left empty,
    // the view stays registered.
    std::function<void()> onClose;

private:
    std::string* log_;
    std::string name_;
    bool valid_;
};

class CountingPairing : public SubsetPairing {
public:
    // The counter belongs to the test because the subset takes ownership of the pairing itself.
    explicit CountingPairing(int* count) : count_(count) {}
    void RecalculateHistogram(const ProgressLink&) override { ++*count_; }

private:
    int* count_;
};

} // namespace

TEST(SubsetIndexSet, FillsFromCountsAndFlags) {
    SubsetIndexSet s;
    s.InitAll(4);
    EXPECT_EQ(s.Entries(), (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // Any value other than zero counts as set: the 2 at index 4 is taken like the 1s, which gives
    // 1, 2, 4.
    const std::uint8_t flags[] = {0, 1, 1, 0, 2};
    s.FromFlags(flags);
    EXPECT_EQ(s.Entries(), (std::vector<std::uint32_t>{1, 2, 4}));
    // Filling from flags leaves the set without an order program.
    EXPECT_FALSE(s.OrderProgram().IsDefined());
    EXPECT_EQ(SubsetIndexSet::Iota(3), (std::vector<std::uint32_t>{0, 1, 2}));
    s.Clear();
    EXPECT_EQ(s.Size(), 0u);
}

TEST(SubsetIndexSet, OrderProgramsSortStablyByTheirVector) {
    Subsets env;
    SubsetIndexSet s;
    s.InitAll(5);
    // Keys by index: 3, 1, 3, 0, and index 4 beyond the vector reads 0.
    s.SetOrder(env.KeyProgram("keys", {3, 1, 3, 0}));
    // Indices 3 and 4 both read 0, index 1 reads 1, and 0 and 2 both read 3. Equal keys keep their
    // earlier order, hence 3, 4, 1, 0, 2.
    EXPECT_EQ(s.Entries(), (std::vector<std::uint32_t>{3, 4, 1, 0, 2}));

    SubsetIndexSet one;
    one.Entries() = {4, 0, 2};
    // A vector of one value does not reorder. Read as keys it would give index 0 the 9 and the
    // others 0, and the result would be 4, 2, 0.
    one.SetOrder(env.KeyProgram("single", {9}));
    EXPECT_EQ(one.Entries(), (std::vector<std::uint32_t>{4, 0, 2}));

    // Compiled but never run: the run counter is not above the stamp, nothing happens.
    SubsetIndexSet idle;
    // Sorted by these keys, index 1 with key 1 would come before index 2 with key 3, so an
    // unchanged 2, 1 shows that no sorting took place.
    idle.Entries() = {2, 1};
    idle.SetOrder(env.Compile("keys"));
    EXPECT_EQ(idle.Entries(), (std::vector<std::uint32_t>{2, 1}));
}

TEST(Subset, FilteringKeepsTheParentsOrderAndTakesItsOrderProgram) {
    Subsets env;
    Subset& parent = env.Declare("Parent");
    Subset& child = env.Declare("Child");
    parent.Rows().Entries() = {5, 2, 9};
    parent.Columns().InitAll(3);
    // The single key leaves the parent's rows at 5, 2, 9 while still giving them an order program
    // for the child to take over.
    script::KProgram order = env.KeyProgram("k", {0});
    parent.Rows().SetOrder(order);
    child.SetParent(&parent);
    const SetQuery rows({2, 9});
    // No column query means no filter: the child gets all three of the parent's columns.
    child.SetQueries(&rows, nullptr);
    // The filtering is done here; the entries checked below are read after this call.
    child.Recompute();
    EXPECT_EQ(child.Rows().Entries(), (std::vector<std::uint32_t>{2, 9}));
    EXPECT_TRUE(child.Rows().OrderProgram() == order);
    EXPECT_EQ(child.Columns().Entries(), (std::vector<std::uint32_t>{0, 1, 2}));
    // SetParent works on both ends: the child knows its parent, and the parent lists the child's
    // variable.
    EXPECT_EQ(parent.Children(), (std::vector<script::VariableRecord*>{env.Var("Child")}));
    EXPECT_EQ(child.GetRoot(), &parent);
    // Making a subset its own parent is refused with an error, as following parents to the root
    // would then not end.
    EXPECT_EQ(ErrorOf([&] { parent.SetParent(&parent); }), "Parent was defined to be it's own parent!");
}

TEST(Subset, DestroyedSubsetsHandTheirChildrenToTheirParent) {
    Subsets env;
    Subset& root = env.Declare("root");
    Subset& a = env.Declare("A");
    Subset& b = env.Declare("B");
    a.SetParent(&root);
    b.SetParent(&a);
    // Removing the variable destroys the subset A, so the reference a must not be used from here
    // on. B moves up to A's parent and takes a place among root's children.
    env.variables.RemoveVariable("A");
    EXPECT_EQ(b.GetParent(), &root);
    EXPECT_EQ(root.Children(), (std::vector<script::VariableRecord*>{env.Var("B")}));
    env.variables.RemoveVariable("root");
    // With no grandparent left to take it, B has no parent and is its own root.
    EXPECT_EQ(b.GetParent(), nullptr);
    EXPECT_EQ(b.GetRoot(), &b);
}

TEST(Subset, CopyFromTakesSetsQueriesAndTree) {
    Subsets env;
    Subset& root = env.Declare("root");
    Subset& source = env.Declare("source");
    Subset& target = env.Declare("target");
    source.SetParent(&root);
    source.Rows().Entries() = {3, 1};
    source.Columns().InitAll(4);
    const SetQuery q({1});
    source.SetQueries(&q, &q);
    // The result is a size in bytes: two rows and four columns make six entries of four bytes, 24
    // in all. The queries are not counted.
    EXPECT_EQ(target.CopyFrom(source), 4u * 6u);
    EXPECT_EQ(target.Rows().Entries(), (std::vector<std::uint32_t>{3, 1}));
    EXPECT_EQ(target.GetParent(), &root);
    ASSERT_NE(target.RowQuery(), nullptr);
    // The target owns a query of its own that accepts the same indices, so changing or destroying
    // one subset leaves the other's filter alone.
    EXPECT_NE(target.RowQuery(), source.RowQuery());
    EXPECT_TRUE(target.RowQuery()->Matches(1));
}

TEST(Subset, PairingsPerLayerVariable) {
    Subsets env;
    Subset& s = env.Declare("s");
    env.DeclareLayer("L1", 1, 1);
    env.DeclareLayer("L2", 1, 1);
    int count = 0;
    // Pairings are found by the layer's variable, and the subset takes over the object passed in.
    s.AddLayer(env.Var("L1"), std::make_unique<CountingPairing>(&count));
    s.AddLayer(env.Var("L2"), std::make_unique<CountingPairing>(&count));
    EXPECT_EQ(s.PairingCount(), 2u);
    s.RecalculatePairings(ProgressLink());
    // One recalculation reaches both pairings once, and each adds one to the shared counter.
    EXPECT_EQ(count, 2);
    s.RemoveLayer(env.Var("L1"));
    EXPECT_EQ(s.FindPairing(env.Var("L1")), nullptr);
    EXPECT_NE(s.FindPairing(env.Var("L2")), nullptr);
}

TEST(SubsetAccess, AnalysisViewKeysAndClosing) {
    std::string log;
    KSubsetAccess access;
    RecordingView main(&log, "main");
    RecordingView pca(&log, "pca");
    access.AddAnalysisView(0, false, &main);
    // For number 0 the flag makes no difference: main was added with false and is found with true.
    // For number 1 it does, so pca is found with false alone.
    EXPECT_EQ(access.FindAnalysisView(0, true), &main);
    access.AddAnalysisView(1, false, &pca);
    EXPECT_EQ(access.FindAnalysisView(1, true), nullptr);
    EXPECT_EQ(access.FindAnalysisView(1, false), &pca);

    RecordingView stubborn(&log, "stubborn");
    RecordingView leaving(&log, "leaving");
    // This view removes itself in the middle of CloseAllViews, so closing must cope with the list
    // changing under it.
    leaving.onClose = [&] { access.RemoveView(&leaving); };
    access.AddView(&stubborn);
    access.AddView(&leaving);
    access.NotifyViews(2, true);
    // Analysis views are notified along with plain ones, in the order they were added.
    EXPECT_EQ(log, "main notice 2+;pca notice 2+;stubborn notice 2+;leaving notice 2+;");
    log.clear();
    // Views that do not unregister themselves are taken off, so closing ends.
    access.CloseAllViews();
    EXPECT_EQ(log, "main close;pca close;stubborn close;leaving close;");
    EXPECT_TRUE(access.GetViews().empty());
    // Closing also drops the analysis keys, so a closed view cannot be found by its number
    // afterwards.
    EXPECT_EQ(access.FindAnalysisView(0, true), nullptr);

    log.clear();
    RecordingView invalid(&log, "invalid", false);
    access.AddView(&stubborn);
    access.AddView(&invalid);
    access.CloseInvalidViews();
    // The invalid view is closed and taken off although it does not unregister itself; the valid
    // one is not even asked to close.
    EXPECT_EQ(log, "invalid close;");
    EXPECT_EQ(access.GetViews(), (std::list<Updateable*>{&stubborn}));
}

TEST(SubsetType, PrintedFormAndUninitializedSubsets) {
    Subsets env;
    const script::KType* type = script::GetType<KSubsetAccess>();
    EXPECT_STREQ(type->TypeName(), "SUBSET");
    script::OwnedObject fresh(type);
    // A new value of the type has a subset but no variable, and both printing and checked access
    // refuse that.
    EXPECT_EQ(ErrorOf([&] { Printed(fresh); }), "You are using an uninitialized subset!\n");
    EXPECT_EQ(ErrorOf([&] { static_cast<KSubsetAccess*>(fresh.value)->GetSubset(); }),
              "You are using an uninitialized subset!\n");
    Subset& s = env.Declare("s");
    s.Rows().InitAll(10);
    s.Columns().InitAll(4);
    EXPECT_EQ(Printed(env.Var("s")->content), "SUBSET: size : 10x4");

    script::OwnedObject shared(type);
    type->CopyValue(env.Var("s")->Value(), shared.Cell());
    // Copying a value copies the handle, not the subset: both handles lead to the same object.
    EXPECT_EQ(&static_cast<KSubsetAccess*>(shared.value)->GetSubset(), &s);
    KSubsetAccess a, b;
    // The number is kept even by handles whose subset has no variable, and the comparison uses it:
    // 0 comes before 3.
    a.SetSubsetNumber(0);
    b.SetSubsetNumber(3);
    EXPECT_TRUE(SubsetNumberLess(a, b));
    EXPECT_FALSE(SubsetNumberLess(b, a));
}

TEST(Subset, ASubsetLeavesItsVariableWhenTheVariableLetsItGo) {
    Subsets env;
    Subset& root = env.Declare("root");
    Subset& a = env.Declare("A");
    Subset& b = env.Declare("B");
    a.SetParent(&root);
    b.SetParent(&a);
    // Another handle keeps A alive after its variable is gone.
    const KSubsetAccess kept = *static_cast<KSubsetAccess*>(env.Var("A")->Value());
    env.variables.RemoveVariable("A");
    // The subset is alive through the second handle, so a may still be read here, but it has lost
    // its variable. Checked access through that handle then fails just as for a subset that was
    // never installed.
    EXPECT_EQ(a.GetVariable(), nullptr);
    EXPECT_EQ(ErrorOf([&] { kept.GetSubset(); }), "You are using an uninitialized subset!\n");
    EXPECT_EQ(b.GetParent(), &root);
    EXPECT_EQ(root.Children(), (std::vector<script::VariableRecord*>{env.Var("B")}));
    EXPECT_EQ(Subset::OfVariable(env.Var("B")), &b);

    // A variable that takes another subset lets its old one go the same way.
    Subset& c = env.Declare("C");
    c.SetParent(&root);
    auto& handle = *static_cast<KSubsetAccess*>(env.Var("C")->Value());
    // This copy keeps the old subset alive past the assignment below; without it the reference c
    // would be left dangling.
    const KSubsetAccess oldC = handle;
    handle = KSubsetAccess();
    EXPECT_EQ(c.GetVariable(), nullptr);
    EXPECT_EQ(root.Children(), (std::vector<script::VariableRecord*>{env.Var("B")}));
    // The variable C still exists, but the subset it now holds was not installed with SetVariable,
    // so none is found for it.
    EXPECT_EQ(Subset::OfVariable(env.Var("C")), nullptr);
}

TEST(Subset, LinksToVariablesThatAreGoneReadAsNone) {
    // Resolves names in whichever scope env points to, so the link can be made to a variable that
    // lives shorter than the child.
    struct Lookup : SessionLookup {
        Subsets* env;
        std::uint32_t EntryCount(bool) const override { return 10; }
        script::VariableRecord* FindVariable(std::string_view name) const override {
            return env->Var(std::string(name));
        }
        bool FindProgram(int, script::KProgram&) const override { return false; }
    };
    Subsets env;
    Subset& child = env.Declare("child");
    {
        // The parent lives in this block, the child outside it, so leaving the block destroys the
        // parent while the child still refers to it.
        Subsets other;
        other.Declare("parent");
        Lookup lookup;
        lookup.env = &other;
        // Stored links are taken as written: the parent does not list the child, as in a damaged document.
        const std::string text =
            "<Subset><Row><Entries Size=\"0\" Encryption=\"BASE64\">AAAAAA==<Order Counter=\"-1\"/>"
            "</Entries><Query Name=\"\"/></Row><Column><Entries Size=\"0\" Encryption=\"BASE64\">"
            "AAAAAA==<Order Counter=\"-1\"/></Entries><Query Name=\"\"/></Column><Tree>"
            "<Parent Name=\"parent\"/><Children/></Tree></Subset>";
        std::istringstream is(text);
        XmlReader r(is);
        child.ReadXml(r, lookup);
        ASSERT_TRUE(r.Ok()) << r.ErrorText();
        ASSERT_NE(child.GetParent(), nullptr);
        // The parent cannot reach the child through its own list, so destroying it does not tell
        // the child. The link must still read as none afterwards.
        EXPECT_TRUE(child.GetParent()->Children().empty());
    }
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(child.GetRoot(), &child);
    std::ostringstream os;
    {
        XmlWriter w(os);
        child.WriteXml(w);
    }
    // A link to a vanished parent is saved as an empty name, the same as having no parent.
    EXPECT_NE(os.str().find("<Parent Name=\"\"/>"), std::string::npos) << os.str();
}
