// Permutation p-value and maxT script functions over the permutation cores.
#include "analysis/statistics/permutation_functions.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "analysis/statistics/layer_test_functions.h"
#include "analysis/statistics/permutation_p_values.h"
#include "analysis/statistics/permutation_seed.h"
#include "analysis/statistics/statistics_function_support.h"
#include "analysis/statistics/two_group_permutation_statistic.h"
#include "foundation/debug_stream.h"
#include "foundation/progress_link.h"
#include "script/core/functor.h"
#include "script/core/ref_table.h"
#include "session/group_type.h"
#include "session/layer.h"
#include "session/subset.h"

using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::LayerData;
using session::Subset;

namespace script {
namespace {

// Positions: lyr, sub, grp/row, test, perm, then the group numbers.
constexpr std::size_t kFixedArguments = 5;

// One call's arguments after checking. The pointers are borrowed from the argument list and what
// it refers to, so that list has to outlive every statistic built from them; VectorForm and
// LayerForm hold it for the whole run.
struct PermutationArguments {
    LayerData* layer = nullptr;
    Subset* subset = nullptr;
    GroupingChoice grouping; // rows: the samples are rows
    Functor* functor = nullptr;
    int permutations = 0;
    std::vector<int> groupNumbers;
};

// Reads positions 0 to 4 and takes whatever follows as group numbers: with seven arguments,
// positions 5 and 6. The layer and subset are read first with their results dropped and are
// resolved only at the end, after the grouping, the functor and the numbers have been accepted.
PermutationArguments ReadPermutationArguments(SessionReader* session, bool groupingForm,
                                              ArgumentList& arguments) {
    PermutationArguments a;
    StatArgument<KLayerAccess>(arguments, 0);
    StatArgument<KSubsetAccess>(arguments, 1);
    a.grouping = ResolveGrouping(session, groupingForm, arguments, 2);
    a.functor = &StatArgument<Functor>(arguments, 3);
    // A functor bound to nothing would leave every statistic unchanged and report it as a result.
    if (a.functor->Empty()) ThrowUndefinedReference();
    a.permutations = StatArgument<int>(arguments, 4);
    // Exactly five arguments leave groupNumbers empty, which SelectPermutationMembers takes as all
    // groups.
    for (std::size_t i = kFixedArguments; i < arguments.size(); ++i)
        a.groupNumbers.push_back(StatArgument<int>(arguments, i));
    a.layer = &StatLayerArgument(arguments, 0);
    a.subset = &StatSubsetArgument(arguments, 1);
    return a;
}

// The samples to relabel: grouped samples of the subset, judged by the first group each belongs to.
std::vector<int> Members(const PermutationArguments& a) {
    const std::span<const std::uint32_t> samples = SampleIndices(*a.subset, a.grouping.rows);
    const std::vector<int> sampleList(samples.begin(), samples.end());
    const Groups& groups = *a.grouping.groups;
    // -1 marks an entry without a group, and SelectPermutationMembers drops it. An entry in
    // several groups is filed under the front one only, so it can't be picked through its other
    // groups.
    std::vector<int> firstGroup(groups.EntryCount(), -1);
    for (std::size_t e = 0; e < firstGroup.size(); ++e)
        if (!groups.membership[e].empty()) firstGroup[e] = groups.membership[e].front()->index;
    return statistics::SelectPermutationMembers(sampleList, firstGroup, a.groupNumbers);
}

// Shared by the four constructors. The order of the parameters fixes the positions that
// ReadPermutationArguments reads, so a parameter added here also shifts kFixedArguments and the
// indices there.
void Register(KStatGroupFunction& f, bool groupingForm) {
    f.SetReturnType<RefTable>();
    f.AddParameter<KLayerAccess>("lyr");
    f.AddParameter<KSubsetAccess>("sub");
    AddGroupingParameter(f, groupingForm);
    f.AddParameter(GetType<Functor>(), "test");
    // The trailing group numbers are integers, as "perm" is.
    f.AddParameter<int>("perm");
    // The argument count has to stay open, since a varying number of group numbers may follow
    // "perm".
    f.fixedArguments = false;
}

// The functor on one entry's values, the members relabelled.
class EntryVectorStatistic : public statistics::PermutationStatistic {
public:
    // Keeps references to the layer and the functor, which must outlive the statistic, but owns
    // its member and entry lists. VectorForm still needs its own entries afterwards to store the
    // p-values.
    EntryVectorStatistic(const LayerData& layer, bool samplesAreRows, std::vector<int> members,
                         std::vector<std::uint32_t> entries, Functor& functor)
        : layer_(layer), samplesAreRows_(samplesAreRows), members_(std::move(members)),
          entries_(std::move(entries)), functor_(functor) {}

    std::size_t MemberCount() const override { return members_.size(); }
    // Statistic i belongs to entries_[i], not to layer entry i, so the caller has to map results
    // back through the same list.
    std::size_t EntryCount() const override { return entries_.size(); }
    // A script function runs on the thread that runs the program.
    bool ThreadSafe() const override { return false; }
    // The evaluator keeps a reference to this statistic and must not outlive it.
    std::unique_ptr<statistics::PermutationEvaluator> NewEvaluator() const override {
        return std::make_unique<Evaluator>(*this);
    }

private:
    // Hides the layer's direction: At takes the row first, so the two indices swap places when the
    // samples are columns.
    KElement Cell(std::uint32_t sample, std::uint32_t entry) const {
        return samplesAreRows_ ? layer_.At(sample, entry) : layer_.At(entry, sample);
    }

    // Holds the vector and the result cell that are reused from one functor call to the next, so
    // one evaluator can't serve two threads at once.
    struct Evaluator final : statistics::PermutationEvaluator {
        explicit Evaluator(const EntryVectorStatistic& owner) : s(owner), result(GetType<float>()) {}
        // Calls the functor once per entry. order[j] names the member whose value moves to member
        // j's place: with members {2, 5, 7} and order {1, 2, 0}, position 2 gets sample 5's value,
        // position 5 gets sample 7's and position 7 gets sample 2's. The identity order gives the
        // observed statistic.
        void Evaluate(std::span<const int> order, std::span<double> statistics) override {
            const std::uint32_t samples = s.samplesAreRows_ ? s.layer_.Rows() : s.layer_.Columns();
            const KObject argument(&vector, GetType<RefTable>());
            const KObject* arguments[] = {&argument};
            for (std::size_t i = 0; i < s.entries_.size(); ++i) {
                const std::uint32_t e = s.entries_[i];
                // The whole vector is refilled from the layer before the members are replaced, so
                // samples outside the members keep their own values and nothing of the last entry
                // remains.
                vector.Resize(samples);
                for (std::uint32_t k = 0; k < samples; ++k)
                    vector.Element(k) = s.Cell(k, e);
                // Values come from the layer and not from the vector being written, so a cyclic
                // exchange needs no temporary copy.
                for (std::size_t j = 0; j < order.size(); ++j)
                    vector.Element(static_cast<std::size_t>(s.members_[j])) =
                        s.Cell(static_cast<std::uint32_t>(s.members_[static_cast<std::size_t>(order[j])]), e);
                // Every call starts from a fresh result, as a call in a program does.
                result.type->ResetValue(result.Cell());
                s.functor_.Invoke(result, arguments, ProgressLink());
                // The cast relies on result having been made with the float type in the
                // constructor.
                statistics[i] = *static_cast<const float*>(result.value);
            }
        }
        const EntryVectorStatistic& s;
        RefTable vector;
        OwnedObject result;
    };

    const LayerData& layer_;
    bool samplesAreRows_;
    std::vector<int> members_;
    std::vector<std::uint32_t> entries_;
    Functor& functor_;
};

// The functor on a private copy of the layer whose member samples carry the relabelled values.
class LayerCopyStatistic : public statistics::PermutationStatistic {
public:
    // Keeps a reference to the progress link too, because it goes with each functor call; layer,
    // functor and link must all outlive the statistic.
    LayerCopyStatistic(const LayerData& layer, bool samplesAreRows, std::vector<int> members,
                       Functor& functor, const ProgressLink& progress)
        : layer_(layer), samplesAreRows_(samplesAreRows), members_(std::move(members)), functor_(functor),
          progress_(progress) {}

    std::size_t MemberCount() const override { return members_.size(); }
    // Counts the layer's full other direction, whatever the subset holds, because the functor sees
    // a whole layer and answers for all entries at once.
    std::size_t EntryCount() const override { return samplesAreRows_ ? layer_.Columns() : layer_.Rows(); }
    bool ThreadSafe() const override { return false; }
    std::unique_ptr<statistics::PermutationEvaluator> NewEvaluator() const override {
        return std::make_unique<Evaluator>(*this);
    }

private:
    // Owns one full layer copy, made once at construction and rewritten for each permutation, so
    // every evaluator alive costs the memory of a layer.
    struct Evaluator final : statistics::PermutationEvaluator {
        explicit Evaluator(const LayerCopyStatistic& owner) : s(owner), result(GetType<RefTable>()) {
            copy.GetData().CopyFrom(owner.layer_);
        }
        // Rewrites the member samples of the copy, calls the functor once and hands out its vector
        // entry by entry. The order is a permutation of all members, so each member sample is
        // overwritten every time, and as the source is the untouched original, relabellings don't
        // build on one another.
        void Evaluate(std::span<const int> order, std::span<double> statistics) override {
            LayerData& data = copy.GetData();
            const std::uint32_t entries = static_cast<std::uint32_t>(s.EntryCount());
            // A discarded layer holds no values to relabel.
            if (!data.IsDiscarded())
                for (std::size_t k = 0; k < order.size(); ++k) {
                    const auto to = static_cast<std::uint32_t>(s.members_[k]);
                    const auto from =
                        static_cast<std::uint32_t>(s.members_[static_cast<std::size_t>(order[k])]);
                    for (std::uint32_t e = 0; e < entries; ++e) {
                        if (s.samplesAreRows_)
                            data.At(to, e) = s.layer_.At(from, e);
                        else
                            data.At(e, to) = s.layer_.At(e, from);
                    }
                }
            const KObject argument(&copy, GetType<KLayerAccess>());
            const KObject* arguments[] = {&argument};
            // Cleared so that values left from the previous permutation can't pass for this one's.
            result.type->ResetValue(result.Cell());
            s.functor_.Invoke(result, arguments, s.progress_);
            const RefTable& values = *static_cast<const RefTable*>(result.value);
            for (std::uint32_t i = 0; i < entries; ++i)
                statistics[i] = values.At(i).value;
        }
        const LayerCopyStatistic& s;
        KLayerAccess copy;
        OwnedObject result;
    };

    const LayerData& layer_;
    bool samplesAreRows_;
    std::vector<int> members_;
    Functor& functor_;
    const ProgressLink& progress_;
};

// Runs either method with a fresh seed. Drawing the seed here, instead of leaving it to the core,
// lets it be logged before the first evaluation, so a run that fails or is cancelled leaves its
// seed in the debug stream as well. With a null progress link the run sends no status and can't be
// cancelled.
statistics::PermutationResult RunPermutations(const char* name, const statistics::PermutationStatistic& s,
                                              int permutations, bool maxT, const ProgressLink* progress) {
    statistics::PermutationSettings settings;
    settings.permutations = permutations;
    settings.seed = statistics::NextPermutationCallSeed();
    settings.progress = progress;
    DebugStream() << name << ": " << permutations << " permutations, seed " << *settings.seed << std::endl;
    StopWatch watch(name);
    return maxT ? statistics::WestfallYoungMaxT(s, settings) : statistics::PermutationPValues(s, settings);
}

// p-value k goes to element entries[k]; a p-value that does not exist leaves its element absent.
void StorePValues(RefTable& result, const statistics::PermutationResult& r,
                  std::span<const std::uint32_t> entries) {
    // Elements not named in entries aren't touched; the callers make the result absent first, so
    // these stay absent. With entries {3, 8}, r.pValues[1] lands in element 8.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const double p = r.pValues[k];
        result.Element(entries[k]) =
            std::isnan(p) ? KElement::Absent() : KElement(static_cast<float>(p), 0.0f);
    }
}

// The identity list, with which StorePValues puts p-value k in element k.
std::vector<std::uint32_t> AllEntries(const LayerData& layer, bool samplesAreRows) {
    std::vector<std::uint32_t> entries(samplesAreRows ? layer.Columns() : layer.Rows());
    for (std::uint32_t e = 0; e < entries.size(); ++e)
        entries[e] = e;
    return entries;
}

// When the functor is a vector-form t test giving test values, with only the vector left open: the test it
// makes. Anything else, and any argument the test would refuse, gives none.
std::optional<TwoGroupKernelTest> VectorKernelTestOfFunctor(const Functor& functor) {
    const KFunction* f = functor.Function().get();
    const auto* pooled = dynamic_cast<const KStatTTestIndep*>(f);
    const auto* welch = dynamic_cast<const KStatWelchTTestIndep*>(f);
    // Position 0 is where each entry's vector would go, so it has to be open, while the loop below
    // requires all later positions to be bound: the kernel needs them settled before the first
    // permutation.
    if ((!pooled && !welch) || functor.Positions() == 0 || functor.IsBound(0)) return std::nullopt;
    ArgumentList arguments;
    arguments.reserve(functor.Positions());
    for (std::size_t k = 0; k < functor.Positions(); ++k) {
        if (k > 0 && !functor.IsBound(k)) return std::nullopt;
        arguments.push_back(functor.Argument(k));
    }
    OwnedObject& holder = arguments[0];
    // An empty vector fills the open position, because KernelTest is given a complete argument
    // list. The real values reach the kernel later, through the table that VectorForm builds.
    RefTable empty;
    const KObject vector(&empty, GetType<RefTable>());
    if (!holder.type || !holder.type->IsConvertibleFrom(vector.type)) return std::nullopt;
    // A refused argument isn't reported from here: the caller falls back to calling the functor,
    // which then meets the same argument itself.
    try {
        holder.type->ResetValue(holder.Cell());
        holder.type->AssignConverted(vector, holder.Cell());
        return pooled ? pooled->KernelTest(arguments) : welch->KernelTest(arguments);
    } catch (const KError&) {
        return std::nullopt;
    }
}

// The vector-form test fails on a group of fewer than two present values; the kernel may take its place only
// where no relabelling can come to that: every cell of the groups' samples present, two samples at least
// in each group.
bool KernelKeepsTheVectorForm(const TwoGroupKernelTest& k, const LayerData& layer,
                              std::span<const std::uint32_t> entries) {
    // The choice is made once for all entries, so a single absent cell in one tested entry sends
    // the entire call to the functor.
    if (k.first.size() < 2 || k.second.size() < 2) return false;
    const std::uint32_t samples = k.samplesAreRows ? layer.Rows() : layer.Columns();
    for (const auto* list : {&k.first, &k.second})
        for (const int sample : *list) {
            // The sign is tested before the cast, which would turn -1 into a huge index; the range
            // test then guards the cell reads below.
            if (sample < 0 || static_cast<std::uint32_t>(sample) >= samples) return false;
            for (const std::uint32_t e : entries) {
                const KElement& cell = k.samplesAreRows ? layer.At(static_cast<std::uint32_t>(sample), e)
                                                        : layer.At(e, static_cast<std::uint32_t>(sample));
                if (!cell.IsPresent()) return false;
            }
        }
    return true;
}

// Path of the functions that test one vector per entry: read the arguments, choose the entries,
// then compute through the kernel or through EntryVectorStatistic. Both branches end in
// RunPermutations and StorePValues, and in both p-value k belongs to entries[k].
void VectorForm(const char* name, SessionReader* session, bool groupingForm, bool maxT, KObject& result,
                ArgumentList& arguments) {
    RefTable& r = StatResult<RefTable>(result);
    const PermutationArguments a = ReadPermutationArguments(session, groupingForm, arguments);
    // Cleared only after the arguments have been read. Elements that get no p-value stay absent.
    r.MakeAbsent();
    const bool rows = a.grouping.rows;
    // maxT adjusts over the subset's entries; the unadjusted p-values cover every entry.
    std::vector<std::uint32_t> entries;
    if (maxT) {
        // Members asks the subset with rows and gets the samples; the inverted flag asks for the
        // other direction, the entries.
        const std::span<const std::uint32_t> tested = SampleIndices(*a.subset, !rows);
        entries.assign(tested.begin(), tested.end());
    } else {
        entries = AllEntries(*a.layer, rows);
    }
    const LayerData& layer = *a.layer;
    // A t test of two groups runs on the multi-threaded kernel, over the tested entries' values.
    const std::optional<TwoGroupKernelTest> kernel = VectorKernelTestOfFunctor(*a.functor);
    // The kernel's groups must lie in the direction that is relabelled, and a discarded layer has
    // to be ruled out before KernelKeepsTheVectorForm reads cells.
    if (kernel && kernel->samplesAreRows == rows && !layer.IsDiscarded() &&
        KernelKeepsTheVectorForm(*kernel, layer, entries)) {
        const std::size_t samples = rows ? layer.Rows() : layer.Columns();
        // One stretch of samples per entry: with 6 samples, sample 4 of the entry at i = 2 sits at
        // 2 * 6 + 4 = 16. Stretch i is entries[i], which keeps the numbering that StorePValues
        // expects.
        std::vector<double> values(entries.size() * samples);
        for (std::size_t i = 0; i < entries.size(); ++i)
            for (std::uint32_t k = 0; k < samples; ++k) {
                const KElement& cell = rows ? layer.At(k, entries[i]) : layer.At(entries[i], k);
                // After the check above, only samples outside the two tested groups can still be
                // absent here.
                values[i * samples + k] =
                    cell.IsPresent() ? cell.value : std::numeric_limits<double>::quiet_NaN();
            }
        std::optional<statistics::TwoGroupPermutationStatistic> built;
        // Building inside the optional lets the statistic outlive the try block, while an index
        // out of range surfaces as a KError with the same text.
        try {
            built.emplace(kernel->test, std::move(values), samples, kernel->first, kernel->second,
                          Members(a));
        } catch (const std::out_of_range& e) {
            throw KError(e.what());
        }
        // Set before the run, so that the observed and the permuted statistics are computed under
        // the same setting.
        built->DivideWithoutSpread(kernel->spreadDivides);
        const statistics::PermutationResult p = RunPermutations(name, *built, a.permutations, maxT, nullptr);
        StorePValues(r, p, entries);
        return;
    }
    // General path: one thread, and one functor call per entry for the observed values and for
    // each permutation. 1000 entries and 500 permutations make 501 * 1000 = 501000 calls.
    const EntryVectorStatistic statistic(layer, rows, Members(a), entries, *a.functor);
    const statistics::PermutationResult p = RunPermutations(name, statistic, a.permutations, maxT, nullptr);
    StorePValues(r, p, entries);
}

// When the functor is a per-entry two-group test of the layer, giving test values, with only the layer left
// open: the test it would make on the permuted layer. Anything else, and any argument the test would refuse
// (the general path then raises it the usual way), gives none.
std::optional<TwoGroupKernelTest> KernelTestOfFunctor(const Functor& functor, const KObject& layer) {
    const auto* test = dynamic_cast<const KStatTwoGroupLayerTest*>(functor.Function().get());
    // As in the vector form, the layer's position must be open and the loop below insists that the
    // others are bound.
    if (!test || functor.Positions() == 0 || functor.IsBound(0)) return std::nullopt;
    ArgumentList arguments;
    arguments.reserve(functor.Positions());
    for (std::size_t k = 0; k < functor.Positions(); ++k) {
        if (k > 0 && !functor.IsBound(k)) return std::nullopt;
        arguments.push_back(functor.Argument(k));
    }
    OwnedObject& holder = arguments[0];
    if (!holder.type || !layer.type || !holder.type->IsConvertibleFrom(layer.type)) return std::nullopt;
    try {
        holder.type->ResetValue(holder.Cell());
        // Here the open position gets the layer itself and not an empty placeholder, so KernelTest
        // sees the layer as it is before relabelling.
        holder.type->AssignConverted(layer, holder.Cell());
        return test->KernelTest(arguments);
    } catch (const KError&) {
        return std::nullopt;
    }
}

// Path of the functions whose functor takes a whole layer. The subset only narrows the samples:
// entries aren't filtered, so under maxT the adjustment runs over all entries of the layer, where
// VectorForm adjusts over the subset's entries.
void LayerForm(const char* name, SessionReader* session, bool maxT, KObject& result, ArgumentList& arguments,
               const ProgressLink& progress) {
    RefTable& r = StatResult<RefTable>(result);
    const PermutationArguments a = ReadPermutationArguments(session, true, arguments);
    r.MakeAbsent();
    const bool rows = a.grouping.rows;
    const LayerData& layer = *a.layer;
    // A two-group test of the layer runs on the multi-threaded kernel: the same statistic, computed from
    // the samples' values without a layer copy per permutation.
    const KObject layerObject(&StatArgument<KLayerAccess>(arguments, 0), GetType<KLayerAccess>());
    const std::optional<TwoGroupKernelTest> kernel = KernelTestOfFunctor(*a.functor, layerObject);
    // A test that groups the other direction than the grouping argument can't use these
    // relabellings, so it takes the general path.
    if (kernel && kernel->samplesAreRows == rows && !layer.IsDiscarded()) {
        const std::size_t samples = rows ? layer.Rows() : layer.Columns();
        std::optional<statistics::TwoGroupPermutationStatistic> built;
        try {
            built.emplace(kernel->test,
                          statistics::TwoGroupPermutationStatistic::DenseValues<KElement>(
                              layer.Pairs(), layer.Rows(), layer.Columns(), rows),
                          samples, kernel->first, kernel->second, Members(a));
        } catch (const std::out_of_range& e) {
            throw KError(e.what());
        }
        const statistics::TwoGroupPermutationStatistic& statistic = *built;
        const statistics::PermutationResult p =
            RunPermutations(name, statistic, a.permutations, maxT, &progress);
        StorePValues(r, p, AllEntries(layer, rows));
        return;
    }
    // One functor call per permutation, whatever the number of entries, on a single thread because
    // ThreadSafe is false.
    const LayerCopyStatistic statistic(layer, rows, Members(a), *a.functor, progress);
    const statistics::PermutationResult p = RunPermutations(name, statistic, a.permutations, maxT, &progress);
    StorePValues(r, p, AllEntries(layer, rows));
}

constexpr const char* kPermHelp =
    "Calculates the unadjusted permutation p-value for the statistic 'test' of each entry of subset 's' in "
    "layer 'l' (maximum 'perm' permutations - over all the groups listed at the end, all groups if none). "
    "'test' takes a vector as an argument and returns a statistic.";
constexpr const char* kPerm2Help =
    "Calculates the unadjusted permutation p-value for the statistic 'test' of each entry of subset 's' in "
    "layer 'l' (maximum 'perm' permutations - over all the groups listed at the end, all groups if none). "
    "'test' takes a layer as an argument and returns a statistic.";
// Shared by both maxT functions, so it leaves open whether 'test' takes a vector or a layer.
constexpr const char* kWyHelp =
    "Calculates the Westfall & Young max T adjusted p-value for the statistic 'test' of each entry of subset "
    "'s' in layer 'l' (maximum 'perm' permutations - over all the groups listed at the end, all groups if "
    "none).";

} // namespace

// The same groupingForm has to reach the base class and Register, since Compute later reads the
// arguments by the stored groupingForm_.
KPermPValue::KPermPValue(SessionReader* session, bool groupingForm)
    : KStatGroupFunction(session, groupingForm, "PermutPValue", kPermHelp, kLayerTestCategories) {
    Register(*this, groupingForm);
    SetTexts(
        "PermutPValue",
        "vector PermutPValue(layer* 'l', subset* 's',GROUP* 'grp', functor 'test', integer 'perm', integer "
        "'groupnr', ...);",
        kPermHelp);
}

// Passing false for maxT also widens the result to all entries of the layer.
void KPermPValue::Compute(KObject& result, ArgumentList& arguments) {
    VectorForm("PermutPValue", reader, groupingForm_, false, result, arguments);
}

// Exists in the grouping form only, which matches the fixed true that LayerForm passes on.
KPermPValue2::KPermPValue2(SessionReader* session)
    : KStatGroupFunction(session, true, "PermutPValue2", kPerm2Help, kLayerTestCategories) {
    Register(*this, true);
    SetTexts(
        "PermutPValue2",
        "vector PermutPValue2(layer* 'l', subset* 's',GROUP* 'grp', functor 'test', integer 'perm', integer "
        "'groupnr', ...);",
        kPerm2Help);
}

// Overrides Evaluate because the progress link arrives here; LayerForm hands it to the permutation
// loop and, on the general path, to the functor.
void KPermPValue2::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    LayerForm("PermutPValue2", reader, false, result, arguments, progress);
}

KWyMaxTPerm::KWyMaxTPerm(SessionReader* session, bool groupingForm)
    : KStatGroupFunction(session, groupingForm, "WyMaxTPValue", kWyHelp, kLayerTestCategories) {
    Register(*this, groupingForm);
}

// Passing true for maxT also limits the result to the subset's entries; the others stay absent.
void KWyMaxTPerm::Compute(KObject& result, ArgumentList& arguments) {
    VectorForm("WyMaxTPValue", reader, groupingForm_, true, result, arguments);
}

KWyMaxTPerm2::KWyMaxTPerm2(SessionReader* session)
    : KStatGroupFunction(session, true, "WyMaxTPValue2", kWyHelp, kLayerTestCategories) {
    Register(*this, true);
}

// The adjustment compares entries within one permutation, which fits a functor that returns all
// their statistics from one call.
void KWyMaxTPerm2::Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) {
    LayerForm("WyMaxTPValue2", reader, true, result, arguments, progress);
}

} // namespace script
