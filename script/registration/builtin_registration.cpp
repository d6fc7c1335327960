// The two registration lists of the built-in functions. The blocks follow one another in the fixed order
// that the function browser, the help file and stored programs see; within a name, overloads are found in
// the order they are added here.
#include "script/registration/builtin_registration.h"

#include <memory>

#include "analysis/classification/classifier_functions.h"
#include "analysis/clustering/dendrogram/cluster_node.h"
#include "analysis/clustering/dendrogram/dendrogram_functions.h"
#include "analysis/clustering/partitioning/partition_functions.h"
#include "analysis/multivariate/pca_functions.h"
#include "analysis/multivariate/som_classifier.h"
#include "analysis/multivariate/som_functions.h"
#include "analysis/statistics/statistics_registration.h"
#include "import/engine/import_functions.h"
#include "query/leaves/leaf_queries.h"
#include "query/leaves/query_functions.h"
#include "query/query_type.h"
#include "script/builtins/correlation_functions.h"
#include "script/builtins/family_registration.h"
#include "script/builtins/group_functions.h"
#include "script/builtins/information_field_functions.h"
#include "script/builtins/intensity_sigma_functions.h"
#include "script/builtins/main_profile_function.h"
#include "script/builtins/pattern_match_functions.h"
#include "script/builtins/polynomial_fit_function.h"
#include "script/builtins/script_running_functions.h"
#include "script/builtins/script_source.h"
#include "script/builtins/script_trust.h"
#include "script/builtins/session_functions.h"
#include "script/builtins/string_functions.h"
#include "script/builtins/subset_selection_functions.h"
#include "script/builtins/time_shift_functions.h"
#include "script/builtins/variable_functions.h"
#include "script/builtins/vector_functions.h"
#include "script/core/function_table.h"
#include "script/core/functor.h"
#include "script/core/logic_functions.h"
#include "script/runtime/mail_sender.h"
#include "script/runtime/runtime_registration.h"
#include "session/histogram_functions.h"
#include "session/layer_type.h"
#include "session/session.h"

using session::RegisterSessionTypes;
using session::Session;
using session::SetSessionFunctionRegistration;

namespace script {

namespace {

// Arguments are passed by value, so the session has to be given as a pointer; given as an object
// it would be copied. The table receives the functor as a shared pointer.
template <class F, class... A> void Add(FunctionTable& table, A... arguments) {
    table.Add(std::make_shared<F>(arguments...));
}

// The order of the calls is part of the block: for a name that several of them add, the earlier
// one's overloads are found first. A new family therefore belongs where its overloads should rank,
// not simply at the end.
void RegisterVectorBlock(FunctionTable& t, Session& s) {
    RegisterVectorConstructionFunctions(t);
    RegisterVectorOperators(t);
    RegisterVectorCombiningFunctions(t);
    RegisterPatternMatchFunctions(t);
    RegisterTimeShiftFunctions(t, &s, &s);
}

// The classifier kinds are known before any classifier file is read.
void RegisterClassifierBlock(FunctionTable& t, Session& s) {
    // InstallBuiltinFunctions registers the same two kinds, and each session comes through here
    // again, so both calls must bear being repeated.
    RegisterClassifierKinds();
    RegisterSomClassifierKind();
    // The check captures the session by reference, so the session must outlive the functions
    // registered with it.
    RegisterClassifierFunctions(t, static_cast<SessionReader*>(&s),
                                [&s](const std::string& action) { RequireTrust(s, action); });
}

// Families that work on the session receive its address; the others need only the table. The calls
// stay in this sequence even where neighbours look alike, because moving one changes the order of
// the whole list.
void RegisterLayerBlock(FunctionTable& t, Session& s) {
    RegisterLayerElementFunctions(t);
    RegisterSessionCountFunctions(t, &s);
    RegisterLayerRowColumnFunctions(t);
    RegisterErrorVectorFunction(t);
    RegisterLayerTransformFunctions(t, &s);
    RegisterIntensitySigmaFunctions(t);
    RegisterLayerSummaryFunctions(t);
}

void RegisterQueryBlock(FunctionTable& t, Session& s) {
    // The query type is registered ahead of the functions that take or return queries.
    RegisterQueryType();
    Add<KRowValueQuery>(t);
    Add<KColValueQuery>(t);
    // The two set queries receive the session through its SessionReader interface; the other
    // queries added by name here are built without it.
    Add<KSetQuery>(t, static_cast<SessionReader*>(&s));
    Add<KArraySetQuery>(t, static_cast<SessionReader*>(&s));
    Add<KRowErrorQuery>(t);
    Add<KColErrorQuery>(t);
    Add<KColPatternQuery>(t);
    Add<KRowPatternQuery>(t);
    Add<KStringQuery>(t);
    Add<KStringRegularQuery>(t);
    Add<KRowLfcQuery>(t);
    Add<KColLfcQuery>(t);
    Add<KTrivialQueryFunc>(t);
    Add<KQueryAnd>(t);
    Add<KQueryOr>(t);
    Add<KQueryNot>(t);
    Add<KQueryXor>(t);
    Add<KQuery2Bool>(t);
    RegisterQuerySelectionFunctions(t, &s);
}

// The import functions find the scripts that designs name as runscript finds its scripts.
void RegisterImportBlock(FunctionTable& t, Session& s) {
    // One context serves all sixteen import functions, so a callback set here applies to each of
    // them. Shared ownership spares anyone from having to free it.
    auto context = std::make_shared<ImportFunctionContext>();
    // The session comes in as a parameter instead of being captured, so the callback works on
    // whichever session the import runs in. Only the script's text is passed on.
    context->loadScript = [](const std::string& name, Session& session) {
        return LoadScriptSource(name, session).text;
    };
    // Programs of a file just opened reach outside the session only once the person agrees, as they do
    // through WaitExecute and LayerToFile.
    context->allow = [](Session& session, const std::string& action) { RequireTrust(session, action); };
    // Both callbacks are in place before the context is handed out under the type the functions
    // take.
    const ImportContextPtr shared = context;
    Add<ImportFuncStr>(t, &s, shared);
    Add<ImportFunc>(t, &s, shared);
    Add<ReimportFuncStr>(t, &s, shared);
    Add<ReimportFunc>(t, &s, shared);
    Add<GetExperiment>(t, &s, shared);
    Add<NewExperiment>(t, &s, shared);
    Add<NewFormat>(t, &s, shared);
    Add<NewMapping>(t, &s, shared);
    Add<GetMapping>(t, &s, shared);
    Add<GetFormat>(t, &s, shared);
    Add<AddMapping>(t, &s, shared);
    Add<AddFormat>(t, &s, shared);
    Add<DefineFormat>(t, &s, shared);
    Add<DefineMapping>(t, &s, shared);
    Add<GetAllFormats>(t, &s, shared);
    Add<GetAllMappings>(t, &s, shared);
}

// The runtime library's functions that reach beyond the session ask the session's trust state first.
TrustCheck RuntimeTrust(Session& s) {
    // Holds the session by reference, so the check must not be used after the session is gone.
    // Unlike the checks for classifiers and imports, this one also passes on a host.
    return [&s](const std::string& action, const std::string& host) { RequireTrust(s, action, host); };
}

void RegisterLogicAndFunctorBlock(FunctionTable& t, Session& s) {
    Add<KAnd>(t);
    Add<KNot>(t);
    Add<KOr>(t);
    Add<KXor>(t);
    // Binding is the one function of this block that gets the session, seen as a Calculator; the
    // rest are built without arguments.
    Add<KFunctorBind>(t, static_cast<Calculator*>(&s));
    Add<KFunctorNoArg>(t);
    Add<KFunctorNoArgTyped>(t);
    Add<KFunctorExecute>(t);
    Add<KFunctorEmpty>(t);
    Add<KFunctorExecuteNoRet>(t);
}

} // namespace

// Fills the first of the two lists. The sequence below is the order described at the top of the
// file, so a new block goes in where its functions should appear, and grouping related calls
// together would change what users see.
void RegisterMathFunctions(FunctionTable& t, Session& s) {
    // Session and clustering types come first, so that they are known when the functions after
    // them are registered.
    RegisterSessionTypes();
    RegisterClusteringTypes();

    RegisterAnyValueFunctions(t);
    RegisterIntegerFunctions(t);
    RegisterFloatFunctions(t);
    RegisterMeasurementFunctions(t);
    RegisterNamedConstants(t);
    RegisterVectorBlock(t, s);
    RegisterClassifierBlock(t, s);
    RegisterRowColumnFunctions(t, &s);
    RegisterImportBlock(t, s);
    RegisterWaitExecuteFunction(t);
    RegisterSelectionSubsetFunctions(t, &s);
    RegisterHistogramFunctions(t);
    RegisterLayerBlock(t, s);
    RegisterGroupSettingFunctions(t, &s);
    // Three variants of one family, told apart by the two flags; false with true is not
    // registered. Where they share a name, the variant added first is found first.
    RegisterGroupFamily(t, &s, true, true);
    RegisterGroupFamily(t, &s, true, false);
    RegisterGroupFamily(t, &s, false, false);
    RegisterLayerFileFunctions(t, &s);
    // Added on its own here rather than with the other functor functions further down, which keeps
    // its place in the list.
    Add<KFunctorName>(t);
    RegisterObjectNameFunctions(t);
    RegisterRegExprFunctions(t);
    RegisterStringOperators(t);
    RegisterStringFunctions(t);
    RegisterInformationFieldFunctions(t, &s);
    // The functions on PCA results stand here and those that calculate a PCA further down; the
    // dendrogram functions are split the same way. Joining the halves would shift everything
    // between them.
    RegisterPcaResultFunctions(t, &s);
    RegisterFieldVectorFunctions(t, &s);
    RegisterDendrogramFunctions(t, &s);
    RegisterQueryBlock(t, s);
    RegisterClusterTreeFunctions(t, &s);
    RegisterSomFunctions(t, &s);
    RegisterPcaCalculationFunctions(t, &s, &s);
    RegisterDendrogramCalculationFunctions(t, &s);
    RegisterPartitionFunctions(t, &s);
    RegisterMatrixFunctions(t);
    RegisterPolynomFitFunction(t);
    RegisterLogicAndFunctorBlock(t, s);
    // The statistics come in three parts with the main profile and group indices functions between
    // them, again for the sake of the order.
    RegisterStatisticsSampleFunctions(t, &s);
    RegisterMainProfileFunction(t, &s);
    RegisterStatisticsPairedAndResamplingFunctions(t);
    RegisterGroupIndicesFunction(t, &s);
    RegisterStatisticsCorrectionPermutationAndLayerFunctions(t, &s);
    RegisterCorrelationFunctions(t);
    // Block 31: the strings, program flow, mathematics, text tables and time of the script runtime.
    RegisterRuntimeStringFlowMathFunctions(t, RuntimeTrust(s));
    // RuntimeTrust makes a new check for each call, but both refer to the same session and behave
    // alike.
    RegisterRuntimeTableFunctions(t, RuntimeTrust(s));
    RegisterRuntimeTimeFunctions(t);
}

// Fills the second list. Files, binary files, databases, XML and internet access share one trust
// check; printing, line reading, input and dialogs are registered without one.
void RegisterObjectFunctions(FunctionTable& t, Session& s) {
    const TrustCheck trust = RuntimeTrust(s);
    RegisterRuntimeFileBlock(t, trust);
    RegisterRuntimeBinaryFileBlock(t, trust);
    RegisterRuntimeDatabaseBlock(t, trust);
    RegisterRuntimeXmlBlock(t, trust);
    RegisterRuntimePrintFunctions(t);
    RegisterRuntimeLineReading(t);
    RegisterRuntimeInternetFunctions(t, trust);
    // From here on come functions on the session and its variables, followed by those that talk to
    // the person.
    RegisterSessionConstructionFunctions(t, &s);
    RegisterGroupingNamesFunction(t, &s);
    RegisterVariableFunctions(t, &s);
    RegisterInputFunction(t);
    RegisterRuntimeUserInteraction(t);
    RegisterRuntimeDialogFunctions(t);
}

// Runs for a session through the hook that InstallBuiltinFunctions sets. The mathematical list
// goes into the session's built-in scope and the object list into its user scope, so a function's
// list also decides its scope.
void RegisterBuiltinFunctions(Session& session) {
    RegisterMathFunctions(session.BuiltinScope(), session);
    RegisterObjectFunctions(session.UserScope(), session);
}

// Call this once at start-up, before the first session that should have the built-in functions
// registers them.
void InstallBuiltinFunctions() {
    // Classifier files can be read before any session registers its functions.
    RegisterClassifierKinds();
    RegisterSomClassifierKind();
    // Only the function's address is stored here; nothing is registered until a session calls it
    // with itself as the argument.
    SetSessionFunctionRegistration(&RegisterBuiltinFunctions);
    // "SendMail" really sends, unless whoever runs the engine installed a sender of its own.
    InstallSmtpMailSender();
}

} // namespace script
