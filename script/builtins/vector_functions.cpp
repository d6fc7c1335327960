// The vector script functions: element-wise functions, Average, Max, Min, constructors, ranking queries.
#include "script/builtins/vector_functions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "query/index_set_query.h"
#include "query/kquery.h"
#include "query/leaves/leaf_queries.h"
#include "query/query_type.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/error.h"
#include "script/core/function_category.h"

namespace script {

namespace {

// Computes vectors and ranking queries from script arguments. Element-wise functions share one
// loop and differ in the operation they pass to it, while Average, Max and Min combine any number
// of vectors position by position over the length WalkedLength finds. Elements carry a value and
// an error bar and may be absent; the combining and ranking functions skip absent ones, so these
// do not count as zero. Max_Elements and Min_Elements return a query over the positions they
// choose. Three registration functions add the objects to the function table.
void VectorCategories(KFunction& f) {
    f.AddCategory(Category(kCategoryMathematics));
    f.AddCategory(Category(kCategoryVector));
}

// This and the functions below give element operations the plain function form that
// TableUnaryFunction stores; the copy keeps the error bar as well as the value.
KElement Copy(const KElement& e) {
    return e;
}
KElement Negate(const KElement& e) {
    return e.Negated();
}
KElement Absolute(const KElement& e) {
    return e.Abs();
}
KElement Logarithm(const KElement& e) {
    return e.Log();
}
KElement Exponential(const KElement& e) {
    return e.Exp();
}
KElement Sign(const KElement& e) {
    if (!e.IsPresent()) return KElement::Absent();
    // The sign is exact, so its error is zero: -2.5 gives -1. Zero gives 0, and so does NaN,
    // because both comparisons are false for it.
    return KElement(e.value > 0.0f ? 1.0f : (e.value < 0.0f ? -1.0f : 0.0f), 0.0f);
}
KElement ErrorAsValue(const KElement& e) {
    // An element 3 with error 0.5 becomes 0.5 with error 0; an absent one stays absent, as it has
    // no error bar to show.
    return e.IsPresent() ? KElement(e.error, 0.0f) : KElement::Absent();
}

// The vectors of all arguments of a variadic call, each checked.
std::vector<const RefTable*> VectorArguments(ArgumentList& a) {
    // The pointers refer to the arguments themselves and own nothing, so they are valid only while
    // the argument list is.
    std::vector<const RefTable*> vectors;
    vectors.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        vectors.push_back(&Arg<RefTable>(a, i));
    return vectors;
}

std::size_t WalkedLength(const std::vector<const RefTable*>& vectors) {
    // A Length of -1 turns into this same largest value when cast, so such a vector sets no limit.
    // Lengths 5, -1 and 3 give 3. If no vector sets a limit, or there are none, one position is
    // walked.
    std::uint32_t n = 0xFFFFFFFFu;
    for (const RefTable* v : vectors)
        n = std::min(n, static_cast<std::uint32_t>(v->Length()));
    return n == 0xFFFFFFFFu ? 1 : n;
}

} // namespace

std::size_t WalkedLength(std::initializer_list<const RefTable*> vectors) {
    // The explicit vector selects the overload above; passing the list on unchanged would make
    // this function call itself without end.
    return WalkedLength(std::vector<const RefTable*>(vectors));
}

// The operation is the only thing that differs between the derived classes, apart from their
// texts; it must return a usable element for absent input too, as Compute passes those on.
TableUnaryFunction::TableUnaryFunction(const char* name, const char* signature, const char* help,
                                       Operation op)
    : op_(op) {
    SetTexts(name, signature, help);
    SetReturnType<RefTable>();
    AddParameter(GetRefType<RefTable>(), "");
    VectorCategories(*this);
}

void TableUnaryFunction::Compute(KObject& result, ArgumentList& a) {
    const RefTable& source = Arg<RefTable>(a, 0);
    RefTable& r = Result<RefTable>(result);
    // A vector of Length -1 yields a single element here; otherwise the result has as many
    // elements as the source.
    const std::size_t n = source.Length() == -1 ? 1 : source.Count();
    std::vector<KElement>& out = r.Elements();
    out.resize(n);
    // Absent elements are not skipped, so position k of the result always belongs to position k of
    // the source.
    for (std::size_t k = 0; k < n; ++k)
        out[k] = op_(source.At(static_cast<std::int64_t>(k)));
}

KTableUnaryPlus::KTableUnaryPlus() : TableUnaryFunction("+", "+vector", "Returns input vector.", Copy) {}
KTableUnaryMinus::KTableUnaryMinus() : TableUnaryFunction("-", "-vector", "Flips sign.", Negate) {}
KTableAbs::KTableAbs()
    : TableUnaryFunction("abs", "vector abs(vector)", "Returns the absolute value of a vector.", Absolute) {}
KTableSign::KTableSign()
    : TableUnaryFunction("sign", "vector sign(vector)", "Returns the sign of a vector.", Sign) {}
KTableLog::KTableLog()
    : TableUnaryFunction("log", "vector log(vector)", "Returns the natural logarithm of the argument.",
                         Logarithm) {}
KTableExp::KTableExp()
    : TableUnaryFunction("exp", "vector exp(vector arg)", "Returns the exponential of 'arg'.", Exponential) {}
// Registered by RegisterErrorVectorFunction and not with the other element-wise functions.
KErrorVec::KErrorVec()
    : TableUnaryFunction("ErrorVector", "VECTOR ErrorVector(VECTOR* arg)",
                         "Returns the errorbars of vector 'arg' as values.", ErrorAsValue) {}

// Stands apart from TableUnaryFunction because its operation needs an exponent, which a function
// of one element cannot receive.
KTablePower::KTablePower() {
    SetTexts("^", "vector a ^ float b", "Returns a to the power b.");
    SetReturnType<RefTable>();
    AddParameter(GetRefType<RefTable>(), "");
    AddParameter(GetType<float>(), "");
    VectorCategories(*this);
}

void KTablePower::Compute(KObject& result, ArgumentList& a) {
    const RefTable& source = Arg<RefTable>(a, 0);
    const float exponent = Arg<float>(a, 1);
    Result<RefTable>(result).SetPower(source, exponent);
}

KTableAvg::KTableAvg() {
    SetTexts("Average", "VECTOR Average(VECTOR v1, VECTOR v2, ...)",
             "Returns the average of the vectors v1,v2,...");
    SetReturnType<RefTable>();
    AddParameter(GetType<RefTable>(), "");
    // The one declared parameter stands for any number of vectors; Compute goes by the size of the
    // argument list.
    fixedArguments = false;
    VectorCategories(*this);
}

// Makes two passes per position, since the deviations need the finished mean. The error is the
// root of the summed squared errors and squared deviations, divided by the number of present
// values. Values 1 and 3 without errors give mean 2 and error sqrt(2)/2, about 0.71; a single 4
// with error 0.5 comes out unchanged.
void KTableAvg::Compute(KObject& result, ArgumentList& a) {
    const std::vector<const RefTable*> vectors = VectorArguments(a);
    RefTable& r = Result<RefTable>(result);
    // Needed because positions without a present value are not set below and would otherwise keep
    // what the result held before.
    r.Clear();
    const std::size_t n = WalkedLength(vectors);
    for (std::size_t j = 0; j < n; ++j) {
        const auto pos = static_cast<std::int64_t>(j);
        double sum = 0.0;
        int k = 0;
        for (const RefTable* v : vectors) {
            const KElement e = v->At(pos);
            if (!e.IsPresent()) continue;
            sum += e.value;
            ++k;
        }
        // Also guards the division: k counts the present values, not the vectors.
        if (k == 0) continue;
        const double mean = sum / k;
        double spread = 0.0;
        for (const RefTable* v : vectors) {
            const KElement e = v->At(pos);
            if (!e.IsPresent()) continue;
            const double d = e.value - mean;
            // The product is formed in double, so squaring a large float error does not overflow.
            spread += double(e.error) * e.error + d * d;
        }
        r.Set(j, static_cast<float>(mean), static_cast<float>(std::sqrt(spread) / k));
    }
}

KTableExtreme::KTableExtreme(bool maximum) : maximum_(maximum) {
    name_ = maximum ? "Max" : "Min";
    help_ = maximum ? "Returns the maximum of the vectors v1,v2,..."
                    : "Returns the minimum of the vectors v1,v2,...";
    SetReturnType<RefTable>();
    // As in Average, this one parameter serves for all the vectors passed.
    AddParameter(GetType<RefTable>(), "v");
    fixedArguments = false;
    VectorCategories(*this);
    SetTemplate(maximum ? "[b][c;green]maximum[b][c;] of : [p0;, ]."
                        : "[b][c;green]minimum[c;][b] of : [p0;, ].");
}

void KTableExtreme::Compute(KObject& result, ArgumentList& a) {
    const std::vector<const RefTable*> vectors = VectorArguments(a);
    RefTable& r = Result<RefTable>(result);
    const std::size_t n = WalkedLength(vectors);
    // Starting from absent elements leaves a position absent when no vector has a value there.
    std::vector<KElement> out(n, KElement::Absent());
    for (std::size_t j = 0; j < n; ++j) {
        const auto pos = static_cast<std::int64_t>(j);
        bool any = false;
        float best = 0.0f;
        for (const RefTable* v : vectors) {
            const KElement e = v->At(pos);
            if (!e.IsPresent()) continue;
            // The first present value is taken without comparison, so the initial zero never
            // competes: the maximum of -5 and -3 is -3.
            if (!any || (maximum_ ? e.value >= best : e.value <= best)) best = e.value;
            any = true;
        }
        // The error bar of the chosen element is not carried over.
        if (any) out[j] = KElement(best, 0.0f);
    }
    // The result changes only after all arguments have been read.
    r.Elements().swap(out);
}

KMakeTable::KMakeTable() {
    SetTexts("MakeVector", "vector MakeVector(float 'val', float 'error,...);",
             "Constructs a table from the given values and errorbars (negative error=undefined).");
    SetReturnType<RefTable>();
    AddParameter(GetType<float>(), "");
    fixedArguments = false;
    VectorCategories(*this);
}

void KMakeTable::Compute(KObject& result, ArgumentList& a) {
    RefTable& r = Result<RefTable>(result);
    std::vector<KElement> out;
    // Rounds up to make room for an unpaired last value: five arguments need three elements.
    out.reserve((a.size() + 1) / 2);
    std::size_t i = 0;
    // Written as i + 1 < size so that an empty argument list does not wrap below zero. Arguments
    // 1, 0.1, 2, 0.2, 3 give 1 with error 0.1 and 2 with error 0.2 in this loop, then 3 with error
    // 0 from the line after it.
    for (; i + 1 < a.size(); i += 2)
        out.emplace_back(Arg<float>(a, i), Arg<float>(a, i + 1));
    if (i < a.size()) out.emplace_back(Arg<float>(a, i), 0.0f);
    r.Elements().swap(out);
}

SetTableValue::SetTableValue() {
    SetTexts("SetVectorValue", "SetVectorValue(vector 'vec',integer 'index',float 'value', float 'error');",
             "Sets the index of a vector to a certain value and errorbar.");
    SetReturnType<int>();
    // Passed by reference because the function works by changing the caller's vector.
    AddParameter(GetRefType<RefTable>(), "", true, false);
    AddParameter(GetType<int>(), "");
    AddParameter(GetType<float>(), "");
    AddParameter(GetType<float>(), "");
    VectorCategories(*this);
}

void SetTableValue::Compute(KObject& result, ArgumentList& a) {
    RefTable& vec = Arg<RefTable>(a, 0);
    const int index = Arg<int>(a, 1);
    const float value = Arg<float>(a, 2);
    const float error = Arg<float>(a, 3);
    Result<int>(result);
    // Must come before the conversion below: index 0 would wrap to the largest position. Script
    // index 1 is position 0 in the table.
    if (index < 1) throw KError("Negative indices or a zero index are not supported: indices start at one!");
    vec.Set(static_cast<std::size_t>(index) - 1, value, error);
}

RankingQueryFunction::RankingQueryFunction(bool greatest, bool filtered)
    : greatest_(greatest), filtered_(filtered) {
    const char* name = greatest ? "Max_Elements" : "Min_Elements";
    if (greatest && !filtered)
        SetTexts(name, "QUERY Max_Elements(vector 't',integer 'n');",
                 "Returns true for the 'n' greatest elements in vector 't'.");
    else if (greatest)
        SetTexts(name, "QUERY Max_Elements(vector 't',query 'q',integer 'n');",
                 "Returns true for the 'n' greatest elements in vector 't' restricted to the query 'q'.");
    else if (!filtered)
        SetTexts(name, "QUERY Min_Elements(vector 't',integer 'n');",
                 "Returns true for the 'n' smallest elements in vector 't'.");
    else
        SetTexts(name, "QUERY Min_Elements(vector 't',query 'b',integer 'n');",
                 "Returns true for the 'n' smallest elements in vector 't' restricted to the QUERY 'b'.");
    // Comes before QueryType() is asked for below; keep this order.
    RegisterQueryType();
    SetReturnType(QueryType());
    AddParameter(GetRefType<RefTable>(), "");
    // The filter sits between the vector and the count, which moves the count from argument 1 to
    // argument 2; Compute relies on the same flag.
    if (filtered) AddParameter(GetRefType<KQuery>(), "");
    AddParameter(GetType<int>(), "");
    AddCategory(Category(kCategoryQuery));
}

// Collects the elements that may be ranked, moves the best n to the front and returns their
// positions as a query. For values 4, 9, 1, 7 and n = 2, the greatest are at positions 1 and 3.
void RankingQueryFunction::Compute(KObject& result, ArgumentList& a) {
    const RefTable& t = Arg<RefTable>(a, 0);
    const KQuery* filter = filtered_ ? &Arg<KQuery>(a, 1) : nullptr;
    const int n = Arg<int>(a, filtered_ ? 2 : 1);
    KQuery& r = Result<KQuery>(result);
    // The filter is brought up to date once before the loop, as Matches is then asked for one
    // position after another.
    if (filter && filter->Get()) filter->Get()->Refresh();
    struct Candidate {
        float value;
        std::int32_t position;
    };
    std::vector<Candidate> candidates;
    const std::size_t count = t.Count();
    candidates.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const KElement e = t.At(static_cast<std::int64_t>(i));
        // Absent or NaN values have no rank; a query without a tree selects nothing.
        if (!e.IsPresent() || std::isnan(e.value)) continue;
        // This is the position in the vector, counted from zero, so skipped elements do not shift
        // those after them.
        const auto position = static_cast<std::int32_t>(i);
        if (filter && !filter->Matches(position)) continue;
        candidates.push_back({e.value, position});
    }
    // The sign is tested before the cast, which would turn a negative n into a huge count. An n
    // beyond the number of candidates keeps them all.
    const std::size_t k = n <= 0 ? 0 : std::min(candidates.size(), static_cast<std::size_t>(n));
    // If all candidates are kept there is nothing to separate. Otherwise nth_element puts the best
    // k in front without sorting everything; among equal values at the cut, which ones get in is
    // not determined. Its comparison needs ordered values, so NaN must have been removed earlier.
    if (k < candidates.size()) {
        const auto nth = candidates.begin() + static_cast<std::ptrdiff_t>(k);
        if (greatest_)
            std::nth_element(candidates.begin(), nth, candidates.end(),
                             [](const Candidate& x, const Candidate& y) { return x.value > y.value; });
        else
            std::nth_element(candidates.begin(), nth, candidates.end(),
                             [](const Candidate& x, const Candidate& y) { return x.value < y.value; });
    }
    std::vector<std::int32_t> kept;
    kept.reserve(k);
    // The first k candidates are in no particular order, so the positions are handed over
    // unsorted.
    for (std::size_t i = 0; i < k; ++i)
        kept.push_back(candidates[i].position);
    // The query owns a fixed set of positions and not the vector, so later changes to the vector
    // do not alter the selection.
    r.Reset(std::make_unique<KIndexSetQuery>(std::move(kept)));
}

void RegisterVectorConstructionFunctions(FunctionTable& table) {
    table.Add(std::make_shared<KMakeTable>());
    table.Add(std::make_shared<SetTableValue>());
    table.Add(std::make_shared<KTableUnaryPlus>());
    table.Add(std::make_shared<KTableUnaryMinus>());
    table.Add(std::make_shared<KTableAbs>());
    table.Add(std::make_shared<KTableSign>());
    table.Add(std::make_shared<KTableLog>());
    table.Add(std::make_shared<KTableExp>());
    table.Add(std::make_shared<KTablePower>());
}

// The filtered and unfiltered ranking functions share their script names and differ in their
// parameters, so both forms must be registered for scripts to use either.
void RegisterVectorCombiningFunctions(FunctionTable& table) {
    table.Add(std::make_shared<KTableMin>());
    table.Add(std::make_shared<KTableMax>());
    table.Add(std::make_shared<KTableAvg>());
    table.Add(std::make_shared<KMinElements>());
    table.Add(std::make_shared<KMaxElements>());
    table.Add(std::make_shared<KMinElementsBoolFilter>());
    table.Add(std::make_shared<KMaxElementsBoolFilter>());
}

// Neither list above contains ErrorVector, so it is available only if this is called as well.
void RegisterErrorVectorFunction(FunctionTable& table) {
    table.Add(std::make_shared<KErrorVec>());
}

} // namespace script
