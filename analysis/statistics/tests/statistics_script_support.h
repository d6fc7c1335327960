// A script environment for the statistics functions: a calculator with the operators, the functor functions,
// the switches the scripts pass, every statistics function, and builders for layers, subsets, groupings and
// vectors; the current groups of rows and columns are settable.
#pragma once

#include <atomic>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/statistics/statistics_registration.h"
#include "foundation/progress_link.h"
#include "query/index_set_query.h"
#include "query/leaves/leaf_queries.h"
#include "query/query_type.h"
#include "script/core/array_type.h"
#include "script/core/calculator.h"
#include "script/core/functor.h"
#include "script/core/logic_functions.h"
#include "script/core/operator_functions.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "session/group_type.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/subset.h"

namespace testing_support {

// A constant of the scripts ("true", "AllOtherGroups_", ...).
template <class T> class Constant : public script::KFunction {
public:
    // Registered as a function with no parameters, so a script can write the name like a literal.
    // The return type is set before the signature is built, since a signature begins with it.
    Constant(std::string name, T value) : KFunction(std::move(name), "", 0), value_(value) {
        SetReturnType<T>();
        BuildSignature();
    }
    void Compute(script::KObject& result, script::ArgumentList&) override {
        *script::CheckedRef<T>::Get(result) = value_;
    }

private:
    T value_;
};

// A progress sink that records the status texts and stops the run after a number of them.
class RecordingSink : public CalculationInterfaceBase {
public:
    void SetRunning(bool running) override { running_ = running; }
    // Hands out the address of the sink's own flag, so the sink must outlive any run that polls
    // it.
    const std::atomic<bool>* RunningFlag() const override { return &running_; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    // The text is stored before the limit is tested, so the one that reaches the limit is still
    // recorded: with stopAfter = 2 the second text is kept and then the flag drops. Texts that
    // arrive later are recorded too. The test for a positive limit comes first, which keeps a
    // negative number from turning into a huge size_t.
    void StatusText(std::string text) override {
        texts.push_back(std::move(text));
        if (stopAfter > 0 && texts.size() >= static_cast<std::size_t>(stopAfter)) running_ = false;
    }
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

    std::vector<std::string> texts;
    // Zero or a negative number means that the sink does not stop the run.
    int stopAfter = 0;

private:
    // Starts true, so that a run is not seen as cancelled before its first status text. It is
    // atomic because RunningFlag shares it with whoever polls it, possibly on another thread.
    std::atomic<bool> running_{true};
};

class StatisticsCalculator : public script::Calculator {
public:
    // Types are registered before the functions whose parameters and results refer to them. The
    // functions go into the builtin scope, where the compiled script texts find them by name; some
    // registrations also receive this calculator, while it is still under construction.
    StatisticsCalculator() {
        session::RegisterSessionTypes();
        RegisterQueryType();
        script::TypeRegistry::Root().Register(std::make_shared<script::KGroupType>(), 1);
        script::FunctionTable& t = BuiltinScope();
        script::RegisterOperatorFunctions(t);
        script::RegisterLogicFunctions(t);
        script::RegisterFunctorFunctions(t, this);
        // The switches in a call such as StatPearson(x, x, false, S, true, false) are resolved as
        // functions without parameters. Without these entries the words true and false would have
        // no meaning here.
        t.Add(std::make_shared<Constant<bool>>("true", true));
        t.Add(std::make_shared<Constant<bool>>("false", false));
        t.Add(std::make_shared<Constant<int>>("AllOtherGroups_", 0));
        script::RegisterStatisticsSampleFunctions(t, this);
        script::RegisterStatisticsPairedAndResamplingFunctions(t);
        script::RegisterStatisticsCorrectionPermutationAndLayerFunctions(t, this);
        RestoreSettings({false, 0, 2, 60});
    }
    void LoadSelection(XmlReader&, script::VariableRecord&) override {}
    // Reports the size of the layer built last, or 0 before there is one. With several layers of
    // different size the latest call to Layer decides, so a test that depends on these counts must
    // build that layer last.
    int RowCount() const override { return rows_; }
    int ColumnCount() const override { return columns_; }
    void InstallVariable(script::VariableRecord&) override {}
    // Returns what the test has put into the two public pointers, which stay null until then.
    session::Groups* GetCurrentGroups(bool rows) override {
        return rows ? currentRowGroups : currentColumnGroups;
    }

    // A layer of rows x columns; cell (r, c) from fill.
    session::LayerData& Layer(const std::string& name, std::uint32_t rows, std::uint32_t columns,
                              const std::function<KElement(std::uint32_t, std::uint32_t)>& fill) {
        // The variable holds the layer, and the returned reference points into it, so the
        // reference is good for as long as the variable exists.
        script::VariableRecord* v = CreateVariable(script::GetType<session::KLayerAccess>(), name);
        session::LayerData& data = static_cast<session::KLayerAccess*>(v->Value())->GetData();
        data.SetVariable(v);
        // The size must be set before the loop below writes through At.
        data.Resize(rows, columns);
        for (std::uint32_t r = 0; r < rows; ++r)
            for (std::uint32_t c = 0; c < columns; ++c)
                data.At(r, c) = fill(r, c);
        rows_ = static_cast<int>(rows);
        columns_ = static_cast<int>(columns);
        return data;
    }
    // A layer from plain values (error 0), one row per inner list.
    session::LayerData& Layer(const std::string& name, const std::vector<std::vector<float>>& values) {
        // The column count is taken from the first row and values[r][c] is read unchecked, so the
        // other rows must be at least as long. An empty list gives a 0 x 0 layer and the fill
        // function is not called.
        return Layer(name, static_cast<std::uint32_t>(values.size()),
                     static_cast<std::uint32_t>(values.empty() ? 0 : values[0].size()),
                     [&](std::uint32_t r, std::uint32_t c) { return KElement(values[r][c], 0.0f); });
    }

    session::Subset& SubsetVariable(const std::string& name, const std::vector<std::uint32_t>& rows,
                                    const std::vector<std::uint32_t>& columns) {
        script::VariableRecord* v = CreateVariable(script::GetType<session::KSubsetAccess>(), name);
        session::Subset& s = static_cast<session::KSubsetAccess*>(v->Value())->GetSubsetUnchecked();
        s.SetVariable(v);
        // The indices are stored as given, with no sorting, range check or removal of duplicates
        // here. An empty list leaves that direction without entries.
        s.Rows().Entries() = rows;
        s.Columns().Entries() = columns;
        return s;
    }

    // A grouping of `entries` rows (or columns); group g's members are listed, and its query accepts
    // exactly them.
    session::Groups& Grouping(const std::string& name, bool isRow, std::uint32_t entries,
                              const std::vector<std::pair<std::string, std::vector<std::int32_t>>>& groups) {
        script::VariableRecord* v = CreateVariable(script::GetType<session::Groups>(), name);
        session::Groups& g = *static_cast<session::Groups*>(v->Value());
        g.isRow = isRow;
        g.overlap = true;
        g.SetEntryCount(entries);
        // Membership comes from the index list alone, so a grouping can be built without a layer:
        // {"A", {0, 2}} gives a group A whose query accepts entries 0 and 2. Groups are added in
        // the order of the list.
        for (const auto& [groupName, members] : groups)
            g.AddGroup(KQuery(std::make_unique<KIndexSetQuery>(members)), groupName);
        return g;
    }

    // Takes whole elements, value and error, so a test can place absent entries. Values below is
    // the shorter way when each entry has error 0.
    RefTable& Vector(const std::string& name, std::initializer_list<KElement> elements) {
        script::VariableRecord* v = CreateVariable(script::GetType<RefTable>(), name);
        RefTable& t = *static_cast<RefTable*>(v->Value());
        std::size_t i = 0;
        for (const KElement& e : elements)
            t.Element(i++) = e;
        return t;
    }
    RefTable& Values(const std::string& name, const std::vector<float>& values) {
        script::VariableRecord* v = CreateVariable(script::GetType<RefTable>(), name);
        RefTable& t = *static_cast<RefTable*>(v->Value());
        for (std::size_t i = 0; i < values.size(); ++i)
            t.Set(i, values[i], 0.0f);
        return t;
    }
    // An integer array variable and its elements.
    void IntArray(const std::string& name, const std::vector<int>& values) {
        // The script type of a one-dimensional int array is reached through the registry entry of
        // int, so int must be registered first; the constructor's type registration comes before
        // any call to this method.
        const script::KType* type =
            script::TypeRegistry::Root().EntryOf(script::GetType<int>())->TypeOfDimension(1);
        script::VariableRecord* v = CreateVariable(type, name);
        for (int x : values) {
            // The item refers to the loop variable by address and is valid for this one iteration
            // only.
            script::KObject item(&x, script::GetType<int>());
            type->Add(item, v->Value());
        }
    }
    // Precondition: the name belongs to an existing int array, since neither the lookup nor the
    // casts are checked. The elements are copied out, so the returned vector does not follow later
    // changes to the variable.
    std::vector<int> IntArrayValues(const std::string& name) {
        const auto& a = *static_cast<script::ArrayValue*>(FindVariable(name)->Value());
        const int* first = static_cast<const int*>(a.elements);
        return std::vector<int>(first, first + a.count);
    }

    // Compiles and runs the text; its result value, kept until the next run.
    script::KObject& Evaluate(const std::string& text, const ProgressLink& progress = ProgressLink()) {
        // Replacing the program drops the previous result with it, so a reference from an earlier
        // Evaluate must not be used after this point. Errors raised while the text is compiled or
        // run pass through to the caller, which is what ErrorOf relies on.
        program_ = NewProgram();
        program_.SetSource(text);
        program_.Run(progress);
        script::KObject* r = program_.GetResultValue();
        // A text that yields no value becomes an exception, as there is nothing to return a
        // reference to.
        if (!r) throw std::runtime_error("no result");
        return *r;
    }
    // The casts here and in the next three methods are unchecked: the text must yield exactly the
    // named type, because an int result read through Float would be its bits taken as a float. The
    // value is copied before another run can replace it.
    float Float(const std::string& text) { return *static_cast<float*>(Evaluate(text).value); }
    int Int(const std::string& text) { return *static_cast<int*>(Evaluate(text).value); }
    bool Bool(const std::string& text) { return *static_cast<bool*>(Evaluate(text).value); }
    RefTable VectorOf(const std::string& text, const ProgressLink& progress = ProgressLink()) {
        return *static_cast<RefTable*>(Evaluate(text, progress).value);
    }

    // Set by the test and not owned by the calculator; a grouping put here must live as long as
    // scripts may ask for it.
    session::Groups* currentRowGroups = nullptr;
    session::Groups* currentColumnGroups = nullptr;

private:
    int rows_ = 0;
    int columns_ = 0;
    // Declared last and therefore destroyed first, ahead of the Calculator base whose variables
    // its compiled text may refer to.
    script::KProgram program_;
};

// The message of the error the call raises, or "" when it raises none.
template <class F> std::string ErrorOf(F&& f) {
    // Catches what derives from std::exception and lets anything else fail the test. The message
    // is copied into a string because the exception ends with its handler. An exception with an
    // empty message looks the same as no exception.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

inline bool Absent(const KElement& m) {
    return !m.IsPresent();
}

} // namespace testing_support
