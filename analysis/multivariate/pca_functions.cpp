// The PCA script functions.
#include "analysis/multivariate/pca_functions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "analysis/multivariate/multivariate_kinds.h"
#include "analysis/multivariate/pca.h"
#include "foundation/progress_link.h"
#include "query/index_set_query.h"
#include "query/kquery.h"
#include "query/leaves/leaf_queries.h"
#include "query/query_type.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/ref_table.h"
#include "session/group_type.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/subset.h"

namespace session {
void RegisterSessionTypes();
} // namespace session

using session::CalculationSession;
using session::Groups;
using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;

namespace script {

namespace {

// The index follows the order in which the constructors add their parameters, so a parameter added
// or moved there shifts the numbers used in Evaluate and Compute.
template <class T> T& Arg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<T>::Get(arguments[i]);
}
template <class T> T& Result(KObject& result) {
    return *CheckedRef<T>::Get(result);
}

void PcaCategories(KFunction& f) {
    f.AddCategory(Category(kCategoryResults));
    f.AddCategory(Category(kCategoryPCA));
}

// Puts the subset at argument 0 and the layer at argument 1, where PartOf reads them. A
// constructor therefore calls this before it adds parameters of its own.
void SubsetAndLayer(KFunction& f) {
    session::RegisterSessionTypes();
    RegisterQueryType();
    f.AddParameter<KSubsetAccess>("sub");
    f.AddParameter<KLayerAccess>("lyr");
}

// Looks the part up by subset, layer and orientation; rows is true for the plain PCA and false for
// the transposed one. A failed lookup ends the call with an exception, so callers get a usable
// reference and need no null test.
Pca& PartOf(ArgumentList& arguments, bool rows) {
    Pca* part = Pca::Find(Arg<KSubsetAccess>(arguments, 0), Arg<KLayerAccess>(arguments, 1), rows);
    if (!part) ThrowUndefinedReference();
    return *part;
}

[[noreturn]] void ThrowComponentRange() {
    throw KError("PCA components out of range.");
}

// Leaves out stdComponents and entriesOutnumber: Evaluate copies both from the part, so they
// cannot differ. A new setting that a call can choose has to be compared here, or changing it
// would not by itself cause a recalculation.
bool SameSettings(const PcaSettings& a, const PcaSettings& b) {
    return a.quantities == b.quantities && a.entryMean == b.entryMean && a.entryStdDev == b.entryStdDev &&
           a.charMean == b.charMean && a.charStdDev == b.charStdDev && a.discriminant == b.discriminant &&
           a.useVariance == b.useVariance && a.useCovariance == b.useCovariance;
}

} // namespace

// Fixes the argument positions that Evaluate reads by number: 0 and 1 are the subset and layer, 2
// to 6 the five flags below. From 7 on the layout depends on the form.
CalcPcaFunction::CalcPcaFunction(CalculationSession* session, SessionReader* reader, const char* name,
                                 const char* help, bool rows, bool discriminant, bool withGroups)
    : KResultCalcFunction(session, name, help, 0), reader_(reader), rows_(rows), discriminant_(discriminant),
      withGroups_(withGroups) {
    SetReturnType<int>();
    SubsetAndLayer(*this);
    AddParameter<bool>("quant");
    AddParameter<bool>("meanrow");
    AddParameter<bool>("stddevrow");
    AddParameter<bool>("meancol");
    AddParameter<bool>("stddevcol");
    if (discriminant) {
        // With groups the collection is argument 7, variance 8 and covariance 9; without it
        // variance is 7 and covariance 8.
        if (withGroups) AddParameter<Groups>("grp");
        AddParameter<bool>("variance");
        AddParameter<bool>("covariance");
    }
    // The form without groups is listed in no category: the form with them stands for both.
    if (!discriminant || withGroups) PcaCategories(*this);
    BuildSignature();
}

// The trailing flags of the base constructor are rows, discriminant and withGroups, in that order.
// The derived classes here differ just in these flags and their texts.
KCalcPca::KCalcPca(CalculationSession* session, SessionReader* reader)
    : CalcPcaFunction(session, reader, "CalculatePca", "Calculates the PCA with settings.", true, false,
                      false) {}
KCalcColPca::KCalcColPca(CalculationSession* session, SessionReader* reader)
    : CalcPcaFunction(session, reader, "CalculateTransPca", "Calculates the transposed PCA with settings.",
                      false, false, false) {}
// Both forms go by the same script name and differ in the "grp" parameter: one takes the groups
// from the call, the other asks the session reader for the current ones.
KDiscrAnaPca::KDiscrAnaPca(CalculationSession* session, SessionReader* reader, bool withGroups)
    : CalcPcaFunction(session, reader, "CalculateDiscrAna", "Calculates the PCA with settings.", true, true,
                      withGroups) {}
KDiscrAnaColPca::KDiscrAnaColPca(CalculationSession* session, SessionReader* reader, bool withGroups)
    : CalcPcaFunction(session, reader, "CalculateTransDiscrAna",
                      "Calculates the transposed PCA with settings.", false, true, withGroups) {}

// settingsChanged_ carries the outcome of the comparison in Evaluate to this test. It is set
// before Calculate and cleared afterwards, so it describes the call in progress and not the part.
bool CalcPcaFunction::NeedsRecalc(const KResultPart& part) const {
    // A discriminant analysis depends on groups that no stamp follows; a part made with other settings
    // does not answer this call either.
    return discriminant_ || settingsChanged_ || part.IsStale() || !part.IsValid();
}

// Collects the requested settings, stores them in the part together with the groups, then lets
// Calculate work from the part. Arguments are read and groups resolved before the part is touched,
// so a failure up to there leaves its settings as they were.
void CalcPcaFunction::Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) {
    Result<int>(result);
    PcaSettings wanted;
    wanted.quantities = Arg<bool>(a, 2);
    wanted.entryMean = Arg<bool>(a, 3);
    wanted.entryStdDev = Arg<bool>(a, 4);
    wanted.charMean = Arg<bool>(a, 5);
    wanted.charStdDev = Arg<bool>(a, 6);
    wanted.discriminant = discriminant_;
    Groups* groups = nullptr;
    if (discriminant_) {
        // The position moves on when a groups argument is present: next ends at 8 with groups and
        // stays at 7 without, so the two reads below fit both forms.
        std::size_t next = 7;
        if (withGroups_) groups = &Arg<Groups>(a, next++);
        wanted.useVariance = Arg<bool>(a, next);
        wanted.useCovariance = Arg<bool>(a, next + 1);
        if (!withGroups_) {
            // The form without groups cannot work without a reader, so a null one is reported as
            // an undefined reference. The groups it returns may be null, which the SetGroups calls
            // below allow for.
            if (!reader_) ThrowUndefinedReference();
            groups = reader_->GetCurrentGroups(rows_);
        }
    }
    Pca& part = PartOf(a, rows_);
    {
        // The windows read the settings while they paint.
        auto lock = part.ReadLock();
        // The plain PCA has no variance or covariance parameters. It keeps the part's values, so
        // these two can neither be overwritten nor count as a change.
        if (!discriminant_) {
            wanted.useVariance = part.settings.useVariance;
            wanted.useCovariance = part.settings.useCovariance;
        }
        // No parameter sets these two either; without the copy, storing wanted would reset them to
        // their defaults.
        wanted.stdComponents = part.settings.stdComponents;
        wanted.entriesOutnumber = part.settings.entriesOutnumber;
        // Must come before the assignment below, after which both sides would be equal. For
        // example, a plain PCA on a part last set up for a discriminant analysis differs in the
        // discriminant flag, so it is recalculated even if the part is valid and not stale.
        settingsChanged_ = !SameSettings(wanted, part.settings);
        part.settings = wanted;
        if (discriminant_) part.SetGroups(groups, groups ? groups->owner : nullptr);
    }
    // The groups and the flag are put back on both ways out. A flag left set would make a later
    // NeedsRecalc answer true for a call whose settings match, and the bare throw passes the
    // original exception on to the caller.
    try {
        Calculate(part, progress);
    } catch (...) {
        settingsChanged_ = false;
        if (discriminant_) part.SetGroups(nullptr, groups ? groups->owner : nullptr);
        throw;
    }
    settingsChanged_ = false;
    // The collection of a call is not kept beyond it: only a variable outlives the call.
    if (discriminant_) part.SetGroups(nullptr, groups ? groups->owner : nullptr);
}

// The plain entry point runs the same evaluation with a default progress link.
void CalcPcaFunction::Compute(KObject& result, ArgumentList& arguments) {
    Evaluate(result, arguments, ProgressLink());
}

PcaFunction::PcaFunction(CalculationSession* session, const char* name, const char* help, Kind kind,
                         bool rows, bool entries, bool large)
    : ResultFunction(session, name, help, 0), kind_(kind), rows_(rows), entries_(entries), large_(large) {
    shared = false;
    // The switch below can name the query type as return type before SubsetAndLayer gets to
    // register it, so the registration is done here first.
    session::RegisterSessionTypes();
    RegisterQueryType();
    // Compute reads the arguments after the layer by position: a component is argument 2, and a
    // percentage is argument 3 after a component but 2 for a radius.
    switch (kind) {
    case Kind::Vector:
        SetReturnType<RefTable>();
        SubsetAndLayer(*this);
        AddParameter<int>("component");
        break;
    case Kind::Count:
        SetReturnType<int>();
        // Compute uses the pair at arguments 0 and 1; the second pair of the transposed count has
        // no influence on the result.
        SubsetAndLayer(*this);
        // The transposed count declares the pair twice, as stored scripts call it.
        if (!rows) SubsetAndLayer(*this);
        break;
    case Kind::Component:
        SetReturnType(QueryType());
        SubsetAndLayer(*this);
        AddParameter<int>("component");
        AddParameter<float>("percentage");
        break;
    case Kind::Radius:
        SetReturnType(QueryType());
        SubsetAndLayer(*this);
        AddParameter<float>("percentage");
        break;
    }
    PcaCategories(*this);
    BuildSignature();
}

// The copy takes over kind and flags as well as the signature already built, so the constructor's
// setup is not repeated.
std::shared_ptr<KFunction> PcaFunction::Clone() {
    return std::make_shared<PcaFunction>(*this);
}

// Answers from a finished part and never starts a calculation: a part without a valid result
// raises an error that names this function. The part is registered before that test, so this also
// happens for a call that then fails.
void PcaFunction::Compute(KObject& result, ArgumentList& a) {
    Pca& part = PartOf(a, rows_);
    RegisterResult(part);
    // One result for the whole answer, also when a calculation on another thread publishes meanwhile.
    const auto lock = part.ReadLock();
    if (!part.IsValid()) ThrowResultNotCalculated(part, GetName());
    // Matrix and index list must be chosen by the same flag, because row i of the matrix belongs
    // to the item numbered indices[i].
    const MeasurementMatrix& m = entries_ ? part.entryScores : part.charLoadings;
    const std::vector<std::uint32_t>& indices = entries_ ? part.entryIndices : part.charIndices;
    // Scripts count components from 1 and the matrix columns from 0. With K = 3 the values 1 to 3
    // become 0 to 2, while 0, negative values and 4 are refused.
    const auto component = [&](int value) {
        if (value < 1 || static_cast<std::uint32_t>(value) > part.K) ThrowComponentRange();
        return static_cast<std::size_t>(value - 1);
    };
    switch (kind_) {
    case Kind::Count:
        Result<int>(result) = static_cast<int>(part.K);
        return;
    case Kind::Vector: {
        RefTable& r = Result<RefTable>(result);
        // Checked before the table is changed, so a component out of range leaves the result
        // untouched.
        const std::size_t c = component(Arg<int>(a, 2));
        // The loop writes just the elements listed in indices; any other element keeps the absent
        // state set here.
        r.MakeAbsent();
        for (std::size_t i = 0; i < indices.size(); ++i)
            r.Element(indices[i]) = m[i][c];
        return;
    }
    case Kind::Component:
    case Kind::Radius: {
        KQuery& r = Result<KQuery>(result);
        const bool byComponent = kind_ == Kind::Component;
        // A radius uses all components, so c is a mere placeholder there and is not read.
        const std::size_t c = byComponent ? component(Arg<int>(a, 2)) : 0;
        const float percentage = Arg<float>(a, byComponent ? 3 : 2);
        // The sort below is ascending, so negated keys bring the largest first. Values 2, 5, 5
        // become -2, -5, -5 and give the order 1, 2, 0; reversing an ascending order instead would
        // also reverse the ties.
        const double sign = large_ ? -1.0 : 1.0;
        const std::size_t n = indices.size();
        std::vector<double> key(n);
        for (std::size_t i = 0; i < n; ++i) {
            double k = 0.0;
            if (byComponent) {
                k = m[i][c].value;
            } else {
                // Sums the squares without taking the root, since the ranking is the same: the
                // scores 3 and 4 give 25 instead of 5. Widening the first factor makes the product
                // a double.
                for (std::size_t j = 0; j < part.K; ++j)
                    k += double(m[i][j].value) * m[i][j].value;
            }
            key[i] = k * sign;
        }
        // The number of items is rounded down: 10 percent of 25 items is 2.5 and selects 2, and 5
        // percent of 10 items selects none.
        double wanted = std::trunc(double(percentage) * double(n) * 0.01);
        // Written as a negated comparison so that NaN becomes zero along with negative values;
        // neither may reach the conversion to an unsigned integer.
        if (!(wanted > 0.0)) wanted = 0.0;
        // The limit is applied while the value is still a double, so a huge percentage cannot
        // overflow the conversion. At 150 percent of 20 items, all 20 are taken.
        const std::size_t k = std::min<std::size_t>(n, static_cast<std::size_t>(std::min(wanted, double(n))));
        // Positions are sorted instead of the keys themselves, which keeps key[i] and indices[i]
        // matched.
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t(0));
        // Equal keys keep the part's order, so a selection repeats.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return key[x] < key[y]; });
        // Holds the part's item numbers, not positions, in order of rank. With indices 4, 7, 9,
        // the order 1, 2, 0 and k = 2, it receives 7 and 9.
        std::vector<std::int32_t> chosen;
        chosen.reserve(k);
        for (std::size_t i = 0; i < k; ++i)
            chosen.push_back(static_cast<std::int32_t>(indices[order[i]]));
        // The query is given its own list of indices, so the selection stays as it is when the
        // part is recalculated later.
        r = KQuery(std::make_unique<KIndexSetQuery>(std::move(chosen)));
        return;
    }
    }
}

// Both registration functions register the view kinds themselves, so neither relies on the other
// having run.
void RegisterPcaResultFunctions(FunctionTable& table, CalculationSession* session) {
    RegisterMultivariateViewKinds();
    using K = PcaFunction::Kind;
    // The rows of the table below are filled by position, so the field order here must match them.
    // The large flag matters for the Component and Radius kinds; Vector and Count ignore it.
    struct Entry {
        const char* name;
        K kind;
        bool rows, entries, large;
        const char* help;
    };
    // In the selections, entries names the matrix and not the word in the function name. In a
    // plain PCA the Row functions use entryScores and the Col functions charLoadings; in the
    // transposed one the Row selections use charLoadings and the Col selections entryScores.
    static const Entry entries[] = {
        {"PCARowLargeComp", K::Component, true, true, true,
         "Selects the 'p'% largest row-entries of 'component' in the PCA of subset 'sub' and layer 'lyr'."},
        {"PCARowSmallComp", K::Component, true, true, false,
         "Selects the 'p'% row-entries whose 'component' in the PCA of subset 'sub' and layer 'lyr' is "
         "smallest."},
        {"PCARowSmallRadius", K::Radius, true, true, false,
         "Selects the 'p'% row-entries whose radius in the PCA of subset 'sub' and layer 'lyr' is smalles."},
        {"PCARowLargeRadius", K::Radius, true, true, true,
         "Selects the 'p'% row-entries whose radius in the PCA of subset 'sub' and layer 'lyr' is largest."},
        {"PCAColLargeComp", K::Component, true, false, true,
         "Selects the 'p'% column-entries whose 'component' in the PCA of subset 'sub' and layer 'lyr' is "
         "largest."},
        {"PCAColSmallComp", K::Component, true, false, false,
         "Selects the 'p'% column-entries whose 'component' in the PCA of subset 'sub' and layer 'lyr' is "
         "smallest."},
        {"PCAColSmallRadius", K::Radius, true, false, false,
         "Selects the 'p'% column-entries whose radius in the PCA of subset 'sub' and layer 'lyr' is "
         "smalles."},
        {"PCAColLargeRadius", K::Radius, true, false, true,
         "Selects the 'p'% column-entries whose radius in the PCA of subset 'sub' and layer 'lyr' is "
         "largest."},
        {"TransPCARowLargeComp", K::Component, false, false, true,
         "Selects the 'p'% largest row-entries of 'component' in the transposed PCA of subset 'sub' and "
         "layer "
         "'lyr'."},
        {"TransPCARowSmallComp", K::Component, false, false, false,
         "Selects the 'p'% row-entries whose 'component' in the PCA of subset 'sub' and layer 'lyr' is "
         "smallest."},
        {"TransPCARowSmallRadius", K::Radius, false, false, false,
         "Selects the 'p'% row-entries whose radius in the transposed PCA of subset 'sub' and layer 'lyr' is "
         "smalles."},
        {"TransPCARowLargeRadius", K::Radius, false, false, true,
         "Selects the 'p'% row-entries whose radius in the transposed PCA of subset 'sub' and layer 'lyr' is "
         "largest."},
        {"TransPCAColLargeComp", K::Component, false, true, true,
         "Selects the 'p'% column-entries whose 'component' in the transposed PCA of subset 'sub' and layer "
         "'lyr' is largest."},
        {"TransPCAColSmallComp", K::Component, false, true, false,
         "Selects the 'p'% column-entries whose 'component' in the transposed PCA of subset 'sub' and layer "
         "'lyr' is smallest."},
        {"TransPCAColSmallRadius", K::Radius, false, true, false,
         "Selects the 'p'% column-entries whose radius in the transposed PCA of subset 'sub' and layer 'lyr' "
         "is smalles."},
        {"TransPCAColLargeRadius", K::Radius, false, true, true,
         "Selects the 'p'% column-entries whose radius in the transposed PCA of subset 'sub' and layer 'lyr' "
         "is largest."},
        {"GetColPCA", K::Vector, true, false, false,
         "Get the column component 'component' of the PCA calculated for layer 'lyr' and subset 'sub'."},
        {"GetRowPCA", K::Vector, true, true, false,
         "Get the row component 'component' of the PCA calculated for layer 'lyr' and subset 'sub'."},
        {"GetColTransPCA", K::Vector, false, false, false,
         "Get the column component 'component' of the transposed PCA calculated for layer 'lyr' and subset "
         "'sub'."},
        {"GetRowTransPCA", K::Vector, false, true, false,
         "Get the row component 'component' of the transposed PCA calculated for layer 'lyr' and subset "
         "'sub'."},
        {"CountCompTransPCA", K::Count, false, true, false,
         "Count the components of the transposed PCA calculated for layer 'lyr' and subset 'sub'."},
        {"CountCompPCA", K::Count, true, true, false,
         "Count the components of the PCA calculated for layer 'lyr' and subset 'sub'."},
    };
    for (const Entry& e : entries)
        table.Add(std::make_shared<PcaFunction>(session, e.name, e.help, e.kind, e.rows, e.entries, e.large));
}

// The reader is handed to every function but used just by the discriminant forms without groups.
// With a null reader the registration still works and the other forms can run; those two throw
// when called.
void RegisterPcaCalculationFunctions(FunctionTable& table, CalculationSession* session,
                                     SessionReader* reader) {
    RegisterMultivariateViewKinds();
    table.Add(std::make_shared<KCalcPca>(session, reader));
    // Each discriminant name is added twice, first with and then without the groups parameter, so
    // a script can call either form.
    table.Add(std::make_shared<KDiscrAnaColPca>(session, reader, true));
    table.Add(std::make_shared<KDiscrAnaPca>(session, reader, true));
    table.Add(std::make_shared<KDiscrAnaColPca>(session, reader, false));
    table.Add(std::make_shared<KDiscrAnaPca>(session, reader, false));
    table.Add(std::make_shared<KCalcColPca>(session, reader));
}

} // namespace script
