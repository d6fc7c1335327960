// The time-shift functions over the session's time-course analysis result.
#include "script/builtins/time_shift_functions.h"

#include "foundation/arg_string.h"
#include "resources/string_ids.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/ref_table.h"
#include "session/layer.h"
#include "session/program_results.h"
#include "session/result_part.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::CalculateResult;
using session::CalculationSession;
using session::FindSubsetLayer;
using session::KLayerAccess;
using session::KResultPart;
using session::KSubsetAccess;
using session::LayerData;
using session::Subset;
using session::SubsetLayer;

namespace script {

namespace {

// The order counts: the tests expect the results category first and the time category second.
void TimeCategories(KFunction& f) {
    f.AddCategory(Category(kCategoryResults));
    f.AddCategory(Category(kCategoryTime));
}

// The analysis part of the rows (or columns) of the layer under the subset, made when missing.
KResultPart& TimeAnalysisPart(const Subset& subset, const LayerData& layer, bool rows) {
    // A subset and a layer that are not paired give null here, which leads to the same error as a
    // missing part.
    SubsetLayer* pairing = FindSubsetLayer(subset, layer.GetVariable());
    KResultPart* part = pairing ? pairing->GetResult(kTimeAnalysisKind, rows) : nullptr;
    // The part is known only as a KResultPart, so the cast asks at run time whether it also offers
    // the analysis interface. Once this check has passed, the callers can cast to a reference
    // without a std::bad_cast.
    if (!part || !dynamic_cast<TimeShiftAnalysis*>(part)) {
        const script::VariableRecord* l = layer.GetVariable();
        const script::VariableRecord* s = subset.GetVariable();
        // The arguments fill the text in order: the analysis, the layer, the subset. Data without
        // a variable appears with an empty name instead of being read through null.
        throw KError(ArgString(LoadResString(kStrTimeShiftImpossible))
                         .Arg("Time Analysis")
                         .Arg(l ? l->name : std::string())
                         .Arg(s ? s->name : std::string())
                         .Text());
    }
    return *part;
}

} // namespace

// One constructor serves both axes: rows selects the name, the signature and the help text here,
// and later the part and the time table in Evaluate.
CalcTimeShift::CalcTimeShift(CalculationSession* session, SessionReader* reader, bool rows)
    : KResultCalcFunction(session, rows ? "CalculateTimeShift" : "CalculateTimeShiftCol",
                          rows ? "Calculates the time shift of subset 's' and layer 'l' with pattern'pattern' ."
                               : "Calculates the time shift of the columns of subset 's' and layer 'l' with "
                                 "pattern 'pattern'.",
                          0),
      reader_(reader), rows_(rows) {
    SetTexts(rows ? "CalculateTimeShift" : "CalculateTimeShiftCol",
             rows ? "CalculateTimeShift(subset 's',layer 'l',VECTOR 'pattern')"
                  : "CalculateTimeShiftCol(subset 's',layer 'l',VECTOR 'pattern')",
             help_);
    SetReturnType<int>();
    // The order of the parameters must match the positions 0, 1 and 2 that Evaluate reads.
    AddParameter(GetType<KSubsetAccess>(), "");
    AddParameter(GetType<KLayerAccess>(), "");
    AddParameter(GetRefType<RefTable>(), "");
    TimeCategories(*this);
}

// The work is done here and not in Compute, which is empty, because the calculation needs the
// progress link. The int result is only prepared; nothing is assigned to it afterwards, and what
// was calculated stays in the part for the reading functions.
void CalcTimeShift::Evaluate(KObject& result, ArgumentList& a, const ProgressLink& progress) {
    const Subset& subset = CheckedSubsetArg(a, 0);
    const LayerData& layer = LayerArg(a, 1);
    const RefTable& pattern = Arg<RefTable>(a, 2);
    Result<int>(result);
    // Comes before the part is looked up, so a function made without a session changes neither
    // pattern nor time table.
    if (!session_) ThrowUndefinedReference();
    KResultPart& part = TimeAnalysisPart(subset, layer, rows_);
    auto& analysis = dynamic_cast<TimeShiftAnalysis&>(part);
    // A result found with another pattern does not answer this call.
    const bool newPattern = analysis.Pattern().Elements() != pattern.Elements();
    // Must follow the comparison above, since it replaces the pattern held. After a call with (7,
    // 8), a call with (9, 8) makes newPattern true, and repeating it makes it false.
    analysis.SetPattern(pattern);
    // The courses run over the times of the other axis.
    analysis.SetTimeTable(reader_ ? reader_->GetTableInfo(!rows_) : nullptr);
    // By now the part has its pattern and time table; both have to be in place before the
    // calculation that uses them starts.
    RegisterResult(part);
    // Either reason is enough. A part that is otherwise current is calculated again for a new
    // pattern, and the same pattern still leads to a calculation when the part itself is out of
    // date.
    CalculateResult(*session_, part, NeedsRecalc(part) || newPattern, progress);
}

// Two flags give the four functions: shift chooses between shift and correlation, rows between the
// axes. They decide the texts here and the same choices again in Compute, so a name and what it
// reads stay together.
TimeResultFunction::TimeResultFunction(bool shift, bool rows) : shift_(shift), rows_(rows) {
    if (shift && rows)
        SetTexts("RowTimeShift", "RowTimeShift(subset 's', layer 'l');",
                 "Get the time shift form the time analysis of the rows of layer 'l' under subset 's'.");
    else if (rows)
        SetTexts("RowTimeCorr", "RowTimeCorr(subset 's', layer 'l');",
                 "Get the correlation form the time analysis of the rows of layer 'l' under subset 's'.");
    else if (shift)
        SetTexts("ColTimeShift", "ColTimeShift(subset 's', layer 'l');",
                 "Get the time shift from the time analysis of the columns of layer 'l' under subset 's'.");
    else
        SetTexts("ColTimeCorr", "ColTimeCorr(subset 's', layer 'l');",
                 "Get the correlation from the time analysis of the columns of layer 'l' under subset 's'.");
    SetReturnType<RefTable>();
    AddParameter(GetType<KSubsetAccess>(), "");
    AddParameter(GetType<KLayerAccess>(), "");
    TimeCategories(*this);
}

void TimeResultFunction::Compute(KObject& result, ArgumentList& a) {
    const Subset& subset = CheckedSubsetArg(a, 0);
    const LayerData& layer = LayerArg(a, 1);
    RefTable& r = Result<RefTable>(result);
    KResultPart& part = TimeAnalysisPart(subset, layer, rows_);
    // Cannot throw, because TimeAnalysisPart has already refused parts without this interface.
    const auto& analysis = dynamic_cast<const TimeShiftAnalysis&>(part);
    // One result for the whole vector, also when a calculation on another thread publishes meanwhile.
    const auto lock = analysis.ReadLock();
    // Tested under the lock, so that the answer still holds while the entries are read below. The
    // message carries the name of the function that was called.
    if (!part.IsValid()) ThrowResultNotCalculated(part, GetName());
    // Removes what the result object may still hold; otherwise old elements would remain at
    // entries the subset does not contain.
    r.Clear();
    // The session index is also the place in the result, whatever the order in the subset. Rows 4,
    // 1 and 3 give a vector of five elements in which 0 and 2 are absent, as is any listed entry
    // the analysis did not cover. An empty subset gives an empty vector.
    for (std::uint32_t entry : (rows_ ? subset.Rows() : subset.Columns()).Entries())
        r.Element(entry) = shift_ ? analysis.GetTimeShift(entry) : analysis.GetCorrelation(entry);
}

// Only the two calculating functions get the session and the reader. The other four find their
// result through the subset and layer they are called with.
void RegisterTimeShiftFunctions(FunctionTable& table, CalculationSession* session, SessionReader* reader) {
    table.Add(std::make_shared<TimeCorrelation>());
    table.Add(std::make_shared<TimeShift>());
    table.Add(std::make_shared<CalcTimeShift>(session, reader));
    table.Add(std::make_shared<ColTimeCorrelation>());
    table.Add(std::make_shared<ColTimeShift>());
    table.Add(std::make_shared<ColCalcTimeShift>(session, reader));
}

} // namespace script
