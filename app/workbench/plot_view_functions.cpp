/*
 * Registers the script functions that create, count, query and change plot views.
 * RegisterPlotViewFunctions first sees to it that the plot view type is registered, then wraps a
 * name, a help text, parameters and a body in a PlotFunction and puts it in the function table.
 * When a script calls one, Compute hands the result and the arguments to that body. Most bodies
 * come from OnPlot, which asks PlotIsOpen and leaves the result alone or sets a fixed answer for a
 * closed plot. Functions that take a subset check it through SubsetArg first.
 */
#include "app/workbench/plot_view_functions.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/arg_string.h"
#include "script/core/error.h"
#include "script/core/function.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/subset.h"

using session::KSubsetAccess;

namespace script {
namespace {

enum class PArg { Int, Bool, Float, String, Vector, Plot, Subset };

// ref asks TypeOfKind for the reference type of the kind, and writes marks a parameter the
// function stores into, such as xmin in GetXRange. Both default to false, so a plain input needs
// just its kind and name.
struct Param {
    PArg kind;
    const char* name;
    bool ref = false;
    bool writes = false;
};

// Serves results and parameters alike. ref matters for Int, Bool, Float and Plot; String and
// Subset give the reference type and Vector the plain RefTable type whatever ref says. A String
// result is therefore a reference type too, although the PlotFunction constructor passes false.
const KType* TypeOfKind(PArg k, bool ref) {
    switch (k) {
    case PArg::Int:
        return ref ? GetRefType<int>() : GetType<int>();
    case PArg::Bool:
        return ref ? GetRefType<bool>() : GetType<bool>();
    case PArg::Float:
        return ref ? GetRefType<float>() : GetType<float>();
    case PArg::String:
        return GetRefType<std::string>();
    case PArg::Vector:
        return GetType<RefTable>();
    case PArg::Plot:
        return ref ? GetRefType<PlotView>() : GetType<PlotView>();
    case PArg::Subset:
        return GetRefType<KSubsetAccess>();
    }
    // Reached only when k holds none of the seven enumerators, since the switch has a case for
    // each.
    return nullptr;
}

// Builds the message from resource string 200 with the function's name filled in. It does not
// throw; the caller wraps the text in a KError.
std::string OutOfRange(const std::string& what) {
    ArgString text(LoadResString(200));
    text.Arg(what);
    return text.Text();
}

using Body = std::function<void(KObject& result, ArgumentList& arguments)>;

// Makes a KFunction out of data and a callable, so that a new script function needs one more add
// call and no class of its own.
class PlotFunction : public KFunction {
public:
    PlotFunction(const char* name, const char* help, PArg result, std::vector<Param> params, Body body)
        : KFunction(name, help, 4), body_(std::move(body)) {
        SetReturnType(TypeOfKind(result, false));
        // The order of params is the order of arguments[] in the body: with {plot, nr}, the number
        // is arguments[1]. A written parameter passes true and false as the last two values, an
        // input false and true.
        for (const Param& p : params)
            AddParameter(TypeOfKind(p.kind, p.ref), p.name, p.writes, !p.writes);
        BuildSignature();
        AddCategory(Category(kCategoryProgramFlow));
    }
    void Compute(KObject& result, ArgumentList& arguments) override { body_(result, arguments); }

private:
    Body body_;
};

// Every function on a plot starts with the open test; a closed plot leaves the result unset. No plot can
// be open in this version, so an open one would be a broken value: refused rather than guessed at.
Body OnPlot(int unsetAnswer = -1) {
    return [unsetAnswer](KObject& result, ArgumentList& arguments) {
        // Relies on the plot being the first parameter, as it is in each table entry that uses
        // OnPlot.
        const PlotView& plot = *CheckedRef<PlotView>::Get(arguments[0]);
        // PlotIsOpen can throw by itself when the plot's subset variable has no value any more, so
        // a script may also see an undefined reference error here.
        if (PlotIsOpen(plot)) throw KError("Plot views are not available in this version.");
        // The default of -1 writes nothing. AddProfile passes 0, the answer its help text gives
        // for failure; the cast needs an int result, so a non-negative answer must not be used
        // with another result kind. A result without storage is skipped.
        if (unsetAnswer >= 0 && result.value) *static_cast<int*>(result.value) = unsetAnswer;
    };
}

// The returned reference points into the argument's own value, so it must not be kept beyond the
// call. An empty subset ends in an undefined reference error, which lets callers use the result
// without a test.
const KSubsetAccess& SubsetArg(ArgumentList& arguments) {
    const KSubsetAccess& subset = *CheckedRef<KSubsetAccess>::Get(arguments[0]);
    if (subset.IsEmpty()) ThrowUndefinedReference();
    return subset;
}

} // namespace

// Gives false for a plot view that was never filled in or whose subset variable has an internal
// name. A subset variable that has lost its value or holds an empty subset is an error and not a
// closed plot.
bool PlotIsOpen(const PlotView& plot) {
    if (!plot.frame || !plot.subset || IsInternalName(plot.subset->name)) return false;
    auto* subset = static_cast<KSubsetAccess*>(plot.subset->Value());
    if (!subset || subset->IsEmpty()) ThrowUndefinedReference();
    const auto& views = subset->GetViews();
    // The frame pointer is compared with the subset's current views and not followed, so a frame
    // that has left that list counts as closed.
    return std::find(views.begin(), views.end(), plot.frame) != views.end();
}

void RegisterPlotViewType() {
    // The flag lets the function be called for several tables while the type is registered a
    // single time per program run.
    static std::once_flag once;
    std::call_once(once,
                   [] { TypeRegistry::Root().Register(std::make_shared<KPlotViewType>(), 0)->Registered(); });
}

void RegisterPlotViewFunctions(FunctionTable& t) {
    // Has to come before the add calls, because the PlotFunction constructor looks up the plot
    // view type for its parameters and results.
    RegisterPlotViewType();
    const auto add = [&t](const char* name, const char* help, PArg result, std::vector<Param> params,
                          Body body) {
        t.Add(std::make_shared<PlotFunction>(name, help, result, std::move(params), std::move(body)));
    };
    // Passed by reference, so a body reads the script's own plot view through CheckedRef.
    const Param plot{PArg::Plot, "plot", true};
    add("CreatePlotView", "Creates a plot view for subset 'sub' and for direction 'row'", PArg::Plot,
        {{PArg::Subset, "sub"}, {PArg::Bool, "row"}}, [](KObject&, ArgumentList& arguments) {
            // Called for its check alone: an undefined subset is reported as such before the
            // message that no plot view can be opened.
            SubsetArg(arguments);
            throw KError(
                "CreatePlotView: no plot view can be opened; plot views are not available in this version.");
        });
    // The empty body leaves the result as the caller made it, so a script gets a plot view that
    // has not been filled in.
    add("GetCurrentPlotView", "Gets the plot view that currently has focus or else the last one created.",
        PArg::Plot, {}, [](KObject&, ArgumentList&) {});
    add("AddProfile", "Add a profile to a plot view, returns number of profile if ok, zero if not.",
        PArg::Int, {plot, {PArg::String, "code"}}, OnPlot(0));
    // Shares its name with the entry above and differs in the parameter list, so the two are
    // overloads.
    add("AddProfile",
        "Add a profile  with specified colour to a plot view, returns number of profile if ok, zero if not.",
        PArg::Int,
        {plot, {PArg::String, "code"}, {PArg::Int, "red"}, {PArg::Int, "green"}, {PArg::Int, "blue"}},
        OnPlot(0));
    add("GetProfile", "Get the vector corresponding to a profile in a plot view (zero = selected profile).",
        PArg::Vector, {plot, {PArg::Int, "nr"}}, OnPlot());
    add("GetProfileCode", "Get the code corresponding to a profile in a plot view (zero = selected profile).",
        PArg::String, {plot, {PArg::Int, "nr"}}, OnPlot());
    add("SetProfileCode", "Change the code of a profile in a plot view (zero = selected profile).",
        PArg::Bool, {plot, {PArg::Int, "nr"}, {PArg::String, "code"}}, OnPlot());
    add("GetProfileDescr",
        "Get the description corresponding to a profile in a plot view (zero = selected profile).",
        PArg::String, {plot, {PArg::Int, "nr"}}, OnPlot());
    add("RemoveProfile", "Removes a profile from a plot view.", PArg::Int, {plot, {PArg::Int, "int"}},
        OnPlot());
    add("SetCurrentProfile", "Select the profile with number 'nr' in the plot view 'plot'.", PArg::Int,
        {plot, {PArg::Int, "nr"}}, OnPlot());
    add("GetCurrentProfile", "Get the number of the current selected profile, zero if none.", PArg::Int,
        {plot}, OnPlot());
    add("CountProfiles", "Count the profiles in a plot view", PArg::Int, {plot}, OnPlot());
    add("SetPlotType",
        "Set the plot type (scatter=1, line=2, bar=3, 3d=4, time=5, boxplot=6,histogram=7, MA-plot=8)",
        PArg::Bool, {plot, {PArg::Int, "type"}}, OnPlot());
    add("PlotIsOpen", "Is a plot view still open.", PArg::Bool, {plot},
        [](KObject& result, ArgumentList& arguments) {
            // The body runs the open test itself instead of using OnPlot, because here an open
            // plot is an answer and not an error.
            const bool open = PlotIsOpen(*CheckedRef<PlotView>::Get(arguments[0]));
            *CheckedRef<bool>::Get(result) = open;
        });
    add("PlotIsRow", "Does a plot view show row or column profiles", PArg::Bool, {plot}, OnPlot());
    // The two range ends are references marked as written. OnPlot does not touch them, so for a
    // closed plot the script's variables keep their values.
    add("GetXRange", "Get the x-range in a plot view", PArg::Int,
        {plot, {PArg::Float, "xmin", true, true}, {PArg::Float, "xmax", true, true}}, OnPlot());
    add("GetYRange", "Get the y-range in a plot view", PArg::Int,
        {plot, {PArg::Float, "ymin", true, true}, {PArg::Float, "ymax", true, true}}, OnPlot());
    add("ResetRange", "Reset the range of a plot view.", PArg::Int, {plot}, OnPlot());
    // Counts the entries of the same view list GetPlot indexes, so the numbers from 1 to this
    // count are those GetPlot accepts.
    add("CountPlots", "Count the plots associated with a subset.", PArg::Int, {{PArg::Subset, "sub"}},
        [](KObject& result, ArgumentList& arguments) {
            *CheckedRef<int>::Get(result) = static_cast<int>(SubsetArg(arguments).GetViews().size());
        });
    add("GetPlot", "Get a plot associated with a subset.", PArg::Plot,
        {{PArg::Subset, "sub"}, {PArg::Int, "nr"}}, [](KObject& result, ArgumentList& arguments) {
            const KSubsetAccess& subset = SubsetArg(arguments);
            const int nr = *CheckedRef<int>::Get(arguments[1]);
            const auto& views = subset.GetViews();
            // Numbers start at 1: with three views, 1 to 3 pass and 0 or 4 raise the error. An
            // empty list refuses each number. The check has to precede std::next, which must not
            // step past the end.
            if (nr < 1 || nr > static_cast<int>(views.size())) throw KError(OutOfRange("GetPlot"));
            PlotView& out = *CheckedRef<PlotView>::Get(result);
            // nr 3 steps two places from the first view. std::next is used, so the view list need
            // not offer indexing.
            out.frame = *std::next(views.begin(), nr - 1);
            // Keeps the variable and not the subset value, so a later PlotIsOpen looks at what the
            // variable holds by then.
            out.subset = subset.GetVariable();
        });
    add("SetXRange", "Sets the x-range of a plot view.", PArg::Int,
        {plot, {PArg::Float, "minx"}, {PArg::Float, "maxx"}}, OnPlot());
    add("SetYRange", "Sets the y-range of a plot view.", PArg::Int,
        {plot, {PArg::Float, "miny"}, {PArg::Float, "maxy"}}, OnPlot());
    add("ShowXGrid", "Toggle the presence of a x-grid plot view.", PArg::Int, {plot, {PArg::Bool, "show"}},
        OnPlot());
    add("ShowYGrid", "Toggle the presence of a y-grid plot view.", PArg::Int, {plot, {PArg::Bool, "show"}},
        OnPlot());
    add("ShowError", "Toggle the presence of a error bars plot view.", PArg::Int,
        {plot, {PArg::Bool, "show"}}, OnPlot());
    add("SetXAx", "Set a profile as x-axis (zero = selected profile).", PArg::Int,
        {plot, {PArg::Int, "profile"}}, OnPlot());
    add("SetYAx", "Set a profile as y-axis (zero = selected profile).", PArg::Int,
        {plot, {PArg::Int, "profile"}}, OnPlot());
    add("GetXAx", "Get the number of the profile set as x-axis (zero = none).", PArg::Int, {plot}, OnPlot());
    add("GetYAx", "Get the number of the profile set as y-axis (zero = none).", PArg::Int, {plot}, OnPlot());
    add("SetXScale", "Set the scale for the x-axis (linear=1, log=2).", PArg::Int,
        {plot, {PArg::Int, "scale"}}, OnPlot());
    add("SetYScale", "Set the scale for the y-axis (linear=1, log=2).", PArg::Int,
        {plot, {PArg::Int, "scale"}}, [](KObject& result, ArgumentList& arguments) {
            // The scale is tested before the plot, so 0 or 3 raises the range error even when the
            // plot is closed. With 1 or 2 the usual OnPlot body runs on the same arguments.
            const int scale = *CheckedRef<int>::Get(arguments[1]);
            if (scale < 1 || scale > 2) throw KError(OutOfRange("SetYScale"));
            OnPlot()(result, arguments);
        });
    add("SetProfileAppearance", "Set the profile colour (profile=1, group=2, entry=3).", PArg::Int,
        {plot, {PArg::Int, "scale"}}, OnPlot());
}

} // namespace script
