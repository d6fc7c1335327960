// A script runs on the calculation thread while the plot windows live on the GUI thread: every function
// that looks at or changes a window does all of its work there, and the script waits for it.
#include "app/workbench/windows/plot_view_functions.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/windows/plot_frame.h"
#include "foundation/arg_string.h"
#include "foundation/progress_link.h"
#include "platform/qt/gui_thread.h"
#include "script/core/error.h"
#include "script/core/function.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "session/subset.h"
#include "views/plots/plot_frame.h"

using session::CurveItem;
using session::KSubsetAccess;

namespace script {
namespace {

// Gives scripts the functions that open, find, query and change plot windows.
// RegisterPlotViewFunctions describes each function by a result kind, a Param list and a body, and
// PlotFunction turns that into a table entry. A call runs from Compute through OnGuiThread into
// the body; bodies that need an open plot are wrapped in WhenOpen, which asks OpenFrame and
// PlotIsOpen first. Scripts number profiles, plots and choices from 1, and the helpers here check
// these numbers and turn them into list positions or zero-based choices. The bodies work on the
// window's own profile list and settings, so a change is mostly followed by a Refresh.
enum class PArg { Int, Bool, Float, String, Vector, Plot, Subset };

// One parameter of a script function. An output parameter needs both flags, as xmin in GetXRange
// has: ref makes it a reference type and writes marks it as written by the function. The plot
// parameter sets ref alone, because it is only read.
struct Param {
    PArg kind;
    const char* name;
    bool ref = false;
    bool writes = false;
};

// Two kinds ignore ref: a Vector is a RefTable by value and a Subset is a reference. A new PArg
// value needs its own case here, or its parameters would be registered with a null type.
const KType* TypeOfKind(PArg k, bool ref) {
    switch (k) {
    case PArg::Int:
        return ref ? GetRefType<int>() : GetType<int>();
    case PArg::Bool:
        return ref ? GetRefType<bool>() : GetType<bool>();
    case PArg::Float:
        return ref ? GetRefType<float>() : GetType<float>();
    case PArg::String:
        return ref ? GetRefType<std::string>() : GetType<std::string>();
    case PArg::Vector:
        return GetType<RefTable>();
    case PArg::Plot:
        return ref ? GetRefType<PlotView>() : GetType<PlotView>();
    case PArg::Subset:
        return GetRefType<KSubsetAccess>();
    }
    // Reached only by a value outside the enumeration, since each kind returns above.
    return nullptr;
}

// Puts `what` into the text of string resource 200 and throws it as a KError. Callers pass the
// script function's name, or PLOTVIEW when a profile number is refused.
[[noreturn]] void ThrowOutOfRange(const std::string& what) {
    ArgString text(LoadResString(200));
    text.Arg(what);
    throw KError(text.Text());
}

using Body = std::function<void(KObject& result, ArgumentList& arguments)>;

// Runs the body on the GUI thread and raises its error on the caller's. When the application is shutting
// down nobody answers: the window is as good as closed and the result stays unset.
void OnGuiThread(const Body& body, KObject& result, ArgumentList& arguments) {
    // The lambda fills this local by reference, which works because the call below waits for the
    // body to end. The error is carried over by hand so that it does not unwind through the GUI
    // thread's own code.
    std::exception_ptr failure;
    platform::qt::RunOnGuiThread([&] {
        try {
            body(result, arguments);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Rethrown as the original exception object, so a KError from a body reaches the script with
    // its type and text intact.
    if (failure) std::rethrow_exception(failure);
}

// Adapts a plain callable to the script's function interface, so that a new function needs only a
// call to add and no class of its own. The object keeps the body and runs it afresh for each call;
// values that belong to one call must therefore not be stored in the body's captures.
class PlotFunction : public KFunction {
public:
    PlotFunction(const char* name, const char* help, PArg result, std::vector<Param> params, Body body)
        : KFunction(name, help, 4), body_(std::move(body)) {
        // Results are registered by value, whatever the kind, except that TypeOfKind has only a
        // reference form for Subset.
        SetReturnType(TypeOfKind(result, false));
        for (const Param& p : params)
            // Code arguments are strings by reference; a string result is a value.
            AddParameter(TypeOfKind(p.kind, p.ref || p.kind == PArg::String), p.name, p.writes, !p.writes);
        // Comes after the loop, so that the return type and all parameters are in place when the
        // signature is built.
        BuildSignature();
        AddCategory(Category(kCategoryProgramFlow));
        AddCategory(Category(kCategoryPlotView));
    }
    void Compute(KObject& result, ArgumentList& arguments) override { OnGuiThread(body_, result, arguments); }

private:
    Body body_;
};

// Reads the subset from the first argument, so a function using this must declare its Subset
// parameter first. An empty subset ends the call with the undefined-reference error, unlike a
// closed plot, which is passed over quietly.
const KSubsetAccess& SubsetArg(ArgumentList& arguments) {
    const KSubsetAccess& subset = *CheckedRef<KSubsetAccess>::Get(arguments[0]);
    if (subset.IsEmpty()) ThrowUndefinedReference();
    return subset;
}

// The index counts from zero and includes the plot or subset, so the first argument after it is
// number 1.
int IntArg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<int>::Get(arguments[i]);
}
bool BoolArg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<bool>::Get(arguments[i]);
}
float FloatArg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<float>::Get(arguments[i]);
}
// Returns a reference into the argument, not a copy, so it must not be kept after the call that
// owns the argument list.
const std::string& StringArg(ArgumentList& arguments, std::size_t i) {
    return *CheckedRef<std::string>::Get(arguments[i]);
}

template <class T>
T& ResultOf(KObject& result) {
    return *CheckedRef<T>::Get(result);
}

// The open window of the first argument, or null. Only a frame found in its subset's list is touched: a
// value may name a window that is gone.
views::PlotFrame* OpenFrame(ArgumentList& arguments) {
    // The window pointer may be stale here, so PlotIsOpen has to come before the dynamic_cast,
    // which reads the object. The cast gives null for a listed view of another type, and callers
    // then treat it like a closed plot. PlotIsOpen can also throw, when the subset variable holds
    // nothing.
    const PlotView& plot = *CheckedRef<PlotView>::Get(arguments[0]);
    return PlotIsOpen(plot) ? dynamic_cast<views::PlotFrame*>(plot.frame) : nullptr;
}

// Profile n of the plot: 0 the current one (the first when none is current), 1..count by position.
CurveItem& ProfileNumber(views::PlotFrame& frame, int n) {
    // An empty list is refused for every number, including 0, which is what makes items.front()
    // below valid. With three profiles, 0 to 3 pass and -1 or 4 throws.
    auto& items = frame.Profiles().Items();
    if (items.empty() || n < 0 || n > static_cast<int>(items.size())) ThrowOutOfRange("PLOTVIEW");
    if (n == 0) {
        CurveItem* current = frame.Settings().currentProfile;
        return current ? *current : items.front();
    }
    // Position n is n - 1 steps from the start: with three profiles, n = 3 moves two steps and
    // lands on the last one.
    return *std::next(items.begin(), n - 1);
}

// The reverse of ProfileNumber for numbers from 1. It compares addresses, not contents, so two
// profiles with the same code keep separate numbers, and a copy of a profile is not found. Zero
// stands for a null pointer as well as for a profile that is not in the list.
int NumberOf(views::PlotFrame& frame, const CurveItem* profile) {
    if (!profile) return 0;
    int n = 1;
    for (const CurveItem& c : frame.Profiles().Items()) {
        if (&c == profile) return n;
        ++n;
    }
    return 0;
}

// A function on an open plot; a closed one leaves the result unset.
using FrameBody = std::function<void(views::PlotFrame& frame, KObject& result, ArgumentList& arguments)>;
// Bodies passed here may use the frame without a null test. A function that must answer something
// for a closed plot, such as AddProfile with 0 or PlotIsOpen with false, is registered without
// this wrapper.
Body WhenOpen(FrameBody body) {
    return [body = std::move(body)](KObject& result, ArgumentList& arguments) {
        if (views::PlotFrame* frame = OpenFrame(arguments)) body(*frame, result, arguments);
    };
}

// A choice of 1..count on the plot's fixed tables; anything else is refused before it reaches them.
int Choice(ArgumentList& arguments, int count, const char* function) {
    // Reads the argument after the plot. The script counts from 1 and the tables from 0, so 3 of 8
    // becomes 2, while 0 and 9 throw an error that names the function.
    const int choice = IntArg(arguments, 1);
    if (choice < 1 || choice > count) ThrowOutOfRange(function);
    return choice - 1;
}

int AddScriptProfile(views::PlotFrame& frame, const std::string& code, ColorRef colour) {
    // The caller's calculator is the session's: the frame makes the program there.
    frame.AddScriptProfile(code, colour, frame.GetSession());
    // The size after adding serves as the new profile's number, as it goes to the end of the list:
    // a plot that had two profiles gives 3.
    return static_cast<int>(frame.Profiles().Size());
}

// Maps a percentage from 0 to 100 onto a colour byte. Multiplying before dividing keeps the
// precision, and the integer division rounds down: 50 gives 12750 / 100 = 127, and 100 gives 255.
std::uint8_t Channel(int percent) {
    return static_cast<std::uint8_t>(percent * 255 / 100);
}

// Sets, not toggles: false hides a grid that was already hidden.
void ShowFlag(views::PlotFrame& frame, bool show, bool views::PlotSettings::*flag) {
    frame.Settings().*flag = show;
    frame.Refresh();
}

} // namespace

bool PlotIsOpen(const PlotView& plot) {
    // These tests come first because the lines below read through the subset variable. A default
    // PlotView, with both pointers null, ends here as not open.
    if (!plot.frame || !plot.subset || IsInternalName(plot.subset->name)) return false;
    auto* subset = static_cast<KSubsetAccess*>(plot.subset->Value());
    // A subset variable without content is an error and not just a closed plot, so callers must
    // expect a throw as well as false.
    if (!subset || subset->IsEmpty()) ThrowUndefinedReference();
    const auto& views = subset->GetViews();
    // Only compares pointers and never reads the window, which is why a value naming a destroyed
    // window can be tested here.
    return std::find(views.begin(), views.end(), plot.frame) != views.end();
}

void RegisterPlotViewType() {
    // Lets the type be registered from several places or threads while the registration itself
    // runs once.
    static std::once_flag once;
    std::call_once(once,
                   [] { TypeRegistry::Root().Register(std::make_shared<KPlotViewType>(), 0)->Registered(); });
}

void RegisterPlotViewFunctions(FunctionTable& t) {
    // Must come before the functions are added, because their constructors look up the script type
    // of PlotView through TypeOfKind.
    RegisterPlotViewType();
    const auto add = [&t](const char* name, const char* help, PArg result, std::vector<Param> params,
                          Body body) {
        t.Add(std::make_shared<PlotFunction>(name, help, result, std::move(params), std::move(body)));
    };
    // Shared first parameter of the functions that work on a plot; OpenFrame relies on it being
    // argument 0.
    const Param plot{PArg::Plot, "plot", true};
    add("CreatePlotView", "Creates a plot view for subset 'sub' and for direction 'row'", PArg::Plot,
        {{PArg::Subset, "sub"}, {PArg::Bool, "row"}}, [](KObject& result, ArgumentList& arguments) {
            const KSubsetAccess& subset = SubsetArg(arguments);
            const bool rows = BoolArg(arguments, 1);
            PlotView& out = ResultOf<PlotView>(result);
            // Cleared first, so that a window that cannot be opened leaves a value with a null
            // frame. Its subset is still filled in below, and PlotIsOpen then answers false for
            // it.
            out = PlotView{};
            frame::CMainFrame* main = frame::GetMainFrame();
            frame::PlotFrame* opened = main ? frame::OpenPlotView(*main, subset, rows) : nullptr;
            if (opened) out.frame = &opened->View();
            out.subset = subset.GetVariable();
        });
    add("GetCurrentPlotView", "Gets the plot view that currently has focus or else the last one created.",
        PArg::Plot, {}, [](KObject& result, ArgumentList&) {
            frame::CMainFrame* main = frame::GetMainFrame();
            // Each step may be null: no main frame, no MDI area, or no active window. An active
            // window that shows no plot gives null from the next line, and the result then stays
            // unset.
            QMdiSubWindow* active = main && main->MdiClient() ? main->MdiClient()->activeSubWindow() : nullptr;
            views::PlotFrame* window = active ? frame::PlotInSubWindow(active) : nullptr;
            if (!window || window->Subset().IsEmpty()) return;
            PlotView& out = ResultOf<PlotView>(result);
            out.frame = window;
            out.subset = window->Subset().GetVariable();
        });
    add("AddProfile", "Add a profile to a plot view, returns number of profile if ok, zero if not.",
        PArg::Int, {plot, {PArg::String, "code"}}, [](KObject& result, ArgumentList& arguments) {
            int& out = ResultOf<int>(result);
            // Asked for directly instead of through WhenOpen, so that a closed plot answers 0 and
            // the script can tell it from a profile number.
            views::PlotFrame* frame = OpenFrame(arguments);
            out = frame ? AddScriptProfile(*frame, StringArg(arguments, 1), ColorRef()) : 0;
        });
    // Shares its name with the function above; the three extra colour parameters tell the two
    // apart.
    add("AddProfile",
        "Add a profile  with specified colour to a plot view, returns number of profile if ok, zero if not.",
        PArg::Int,
        {plot, {PArg::String, "code"}, {PArg::Int, "red"}, {PArg::Int, "green"}, {PArg::Int, "blue"}},
        [](KObject& result, ArgumentList& arguments) {
            int& out = ResultOf<int>(result);
            views::PlotFrame* frame = OpenFrame(arguments);
            if (!frame) {
                out = 0;
                return;
            }
            // Red, green and blue are given as percentages, so 100, 50, 0 becomes 255, 127, 0.
            const ColorRef colour(Channel(IntArg(arguments, 2)), Channel(IntArg(arguments, 3)),
                                  Channel(IntArg(arguments, 4)));
            out = AddScriptProfile(*frame, StringArg(arguments, 1), colour);
        });
    add("GetProfile", "Get the vector corresponding to a profile in a plot view (zero = selected profile).",
        PArg::Vector, {plot, {PArg::Int, "nr"}},
        WhenOpen([](views::PlotFrame& frame, KObject& result, ArgumentList& arguments) {
            const CurveItem& profile = ProfileNumber(frame, IntArg(arguments, 1));
            // Hands over the profile's value, whereas the next two functions return text made from
            // its program.
            ResultOf<RefTable>(result) = profile.GetValue();
        }));
    add("GetProfileCode", "Get the code corresponding to a profile in a plot view (zero = selected profile).",
        PArg::String, {plot, {PArg::Int, "nr"}},
        WhenOpen([](views::PlotFrame& frame, KObject& result, ArgumentList& arguments) {
            const CurveItem& profile = ProfileNumber(frame, IntArg(arguments, 1));
            std::ostringstream text;
            profile.GetProgram().Print(text);
            // The code is printed from the program, and the command end that printing leaves is
            // taken off, so the script gets the bare expression.
            ResultOf<std::string>(result) = KProgram::StripCommandEnd(text.str());
        }));
    add("SetProfileCode", "Change the code of a profile in a plot view (zero = selected profile).",
        PArg::Bool, {plot, {PArg::Int, "nr"}, {PArg::String, "code"}},
        WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            CurveItem& profile = ProfileNumber(frame, IntArg(arguments, 1));
            KProgram program = profile.GetProgram();
            program.SetSource(StringArg(arguments, 2));
            // Runs before the profile is invalidated and the window redrawn. If it throws, both
            // steps are skipped and OnGuiThread passes the error on to the script.
            program.Run(ProgressLink());
            profile.Invalidate();
            frame.Refresh();
        }));
    add("GetProfileDescr",
        "Get the description corresponding to a profile in a plot view (zero = selected profile).",
        PArg::String, {plot, {PArg::Int, "nr"}},
        WhenOpen([](views::PlotFrame& frame, KObject& result, ArgumentList& arguments) {
            const CurveItem& profile = ProfileNumber(frame, IntArg(arguments, 1));
            std::ostringstream text;
            // Uses the report form of the program, where GetProfileCode uses its plain printed
            // form.
            profile.GetProgram().PrintReport(text);
            ResultOf<std::string>(result) = text.str();
        }));
    add("RemoveProfile", "Removes a profile from a plot view.", PArg::Int, {plot, {PArg::Int, "int"}},
        WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            // No undo step and the program stays: only the window lets go of the profile.
            const CurveItem& profile = ProfileNumber(frame, IntArg(arguments, 1));
            frame.RemoveProfile(profile, frame.IsRows());
        }));
    add("SetCurrentProfile", "Select the profile with number 'nr' in the plot view 'plot'.", PArg::Int,
        {plot, {PArg::Int, "nr"}}, WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            // The settings keep the address of the item in the window's own list, not a copy or a
            // number. With nr 0 the current profile stays selected, or the first becomes current
            // when there was none.
            frame.Settings().currentProfile = &ProfileNumber(frame, IntArg(arguments, 1));
            frame.Refresh();
        }));
    add("GetCurrentProfile", "Get the number of the current selected profile, zero if none.", PArg::Int,
        {plot}, WhenOpen([](views::PlotFrame& frame, KObject& result, ArgumentList&) {
            // Gives 0 when no profile is selected, although ProfileNumber would take 0 as the
            // first profile in that case.
            ResultOf<int>(result) = NumberOf(frame, frame.Settings().currentProfile);
        }));
    add("CountProfiles", "Count the profiles in a plot view", PArg::Int, {plot},
        WhenOpen([](views::PlotFrame& frame, KObject& result, ArgumentList&) {
            ResultOf<int>(result) = static_cast<int>(frame.Profiles().Size());
        }));
    add("SetPlotType",
        "Set the plot type (scatter=1, line=2, bar=3, 3d=4, time=5, boxplot=6,histogram=7, MA-plot=8)",
        PArg::Bool, {plot, {PArg::Int, "type"}},
        WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            // Bar is 3 for the script and reaches the frame as 2.
            frame.SetPlotType(Choice(arguments, 8, "SetPlotType"));
            frame.Refresh();
        }));
    add("PlotIsOpen", "Is a plot view still open.", PArg::Bool, {plot},
        [](KObject& result, ArgumentList& arguments) {
            // Stands outside WhenOpen because a closed plot must answer false here and not leave
            // the result unset.
            const bool open = PlotIsOpen(*CheckedRef<PlotView>::Get(arguments[0]));
            ResultOf<bool>(result) = open;
        });
    add("PlotIsRow", "Does a plot view show row or column profiles", PArg::Bool, {plot},
        WhenOpen([](views::PlotFrame& frame, KObject& result, ArgumentList&) {
            ResultOf<bool>(result) = frame.IsRows();
        }));
    // The range comes back through the two reference arguments, not through the result. On a
    // closed plot both variables keep the values they had.
    add("GetXRange", "Get the x-range in a plot view", PArg::Int,
        {plot, {PArg::Float, "xmin", true, true}, {PArg::Float, "xmax", true, true}},
        WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            *CheckedRef<float>::Get(arguments[1]) = frame.Settings().xMin;
            *CheckedRef<float>::Get(arguments[2]) = frame.Settings().xMax;
        }));
    add("GetYRange", "Get the y-range in a plot view", PArg::Int,
        {plot, {PArg::Float, "ymin", true, true}, {PArg::Float, "ymax", true, true}},
        WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            *CheckedRef<float>::Get(arguments[1]) = frame.Settings().yMin;
            *CheckedRef<float>::Get(arguments[2]) = frame.Settings().yMax;
        }));
    add("ResetRange", "Reset the range of a plot view.", PArg::Int, {plot},
        WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList&) { frame.ResetZoom(); }));
    add("CountPlots", "Count the plots associated with a subset.", PArg::Int, {{PArg::Subset, "sub"}},
        [](KObject& result, ArgumentList& arguments) {
            // Counts the same list that GetPlot indexes, so the numbers from 1 to this count are
            // the ones GetPlot accepts.
            ResultOf<int>(result) = static_cast<int>(SubsetArg(arguments).GetViews().size());
        });
    add("GetPlot", "Get a plot associated with a subset.", PArg::Plot,
        {{PArg::Subset, "sub"}, {PArg::Int, "nr"}}, [](KObject& result, ArgumentList& arguments) {
            const KSubsetAccess& subset = SubsetArg(arguments);
            const int nr = IntArg(arguments, 1);
            const auto& views = subset.GetViews();
            // Zero is refused here, unlike for profile numbers, since a subset has no current plot
            // to fall back on.
            if (nr < 1 || nr > static_cast<int>(views.size())) ThrowOutOfRange("GetPlot");
            PlotView& out = ResultOf<PlotView>(result);
            out.frame = *std::next(views.begin(), nr - 1);
            out.subset = subset.GetVariable();
        });
    add("SetXRange", "Sets the x-range of a plot view.", PArg::Int,
        {plot, {PArg::Float, "minx"}, {PArg::Float, "maxx"}},
        WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            const views::PlotSettings& s = frame.Settings();
            const float span = s.xMax - s.xMin;
            // SetZoom takes an offset and a size as fractions of the range now shown, so the
            // wanted limits are measured against the current ones. With 0 to 10 shown, asking for
            // 2 to 6 gives offset 0.2 and width 0.4; the 0 and 1 leave the y-range as it is.
            frame.SetZoom((FloatArg(arguments, 1) - s.xMin) / span, 0,
                          (FloatArg(arguments, 2) - FloatArg(arguments, 1)) / span, 1);
        }));
    add("SetYRange", "Sets the y-range of a plot view.", PArg::Int,
        {plot, {PArg::Float, "miny"}, {PArg::Float, "maxy"}},
        WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            const views::PlotSettings& s = frame.Settings();
            const float span = s.yMax - s.yMin;
            // The window measures its y offset from the top, so the shown part starts below the maximum.
            frame.SetZoom(0, (s.yMax - FloatArg(arguments, 2)) / span, 1,
                          (FloatArg(arguments, 2) - FloatArg(arguments, 1)) / span);
        }));
    add("ShowXGrid", "Toggle the presence of a x-grid plot view.", PArg::Int, {plot, {PArg::Bool, "show"}},
        WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            ShowFlag(frame, BoolArg(arguments, 1), &views::PlotSettings::xGrid);
        }));
    add("ShowYGrid", "Toggle the presence of a y-grid plot view.", PArg::Int, {plot, {PArg::Bool, "show"}},
        WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            ShowFlag(frame, BoolArg(arguments, 1), &views::PlotSettings::yGrid);
        }));
    add("ShowError", "Toggle the presence of a error bars plot view.", PArg::Int,
        {plot, {PArg::Bool, "show"}}, WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            ShowFlag(frame, BoolArg(arguments, 1), &views::PlotSettings::errorBars);
        }));
    add("SetXAx", "Set a profile as x-axis (zero = selected profile).", PArg::Int,
        {plot, {PArg::Int, "profile"}}, WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            // Zero takes the selected profile, or the first when none is selected, so no number
            // clears the axis again.
            frame.Settings().xAxisProfile = &ProfileNumber(frame, IntArg(arguments, 1));
            frame.Refresh();
        }));
    add("SetYAx", "Set a profile as y-axis (zero = selected profile).", PArg::Int,
        {plot, {PArg::Int, "profile"}}, WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            frame.Settings().yAxisProfile = &ProfileNumber(frame, IntArg(arguments, 1));
            frame.Refresh();
        }));
    add("GetXAx", "Get the number of the profile set as x-axis (zero = none).", PArg::Int, {plot},
        WhenOpen([](views::PlotFrame& frame, KObject& result, ArgumentList&) {
            ResultOf<int>(result) = NumberOf(frame, frame.Settings().xAxisProfile);
        }));
    add("GetYAx", "Get the number of the profile set as y-axis (zero = none).", PArg::Int, {plot},
        WhenOpen([](views::PlotFrame& frame, KObject& result, ArgumentList&) {
            ResultOf<int>(result) = NumberOf(frame, frame.Settings().yAxisProfile);
        }));
    // Builds the body for either axis, with the axis and the function name captured for use at
    // call time.
    const auto setScale = [](bool xAxis, const char* name) {
        return [xAxis, name](KObject& result, ArgumentList& arguments) {
            // Checked before the plot is looked up, so a wrong scale throws even when the plot is
            // closed; SetPlotType checks its number only on an open plot.
            const int scale = Choice(arguments, 2, name);
            WhenOpen([xAxis, scale](views::PlotFrame& frame, KObject&, ArgumentList&) {
                (xAxis ? frame.Settings().xScale : frame.Settings().yScale) =
                    xAxis ? frame.XScale(scale) : frame.YScale(scale);
                // The test protects front(), which is undefined on an empty list. The profile is
                // invalidated before the redraw, so that Refresh does not work from its old state.
                if (!frame.Profiles().Empty()) frame.Profiles().Items().front().Invalidate();
                frame.Refresh();
            })(result, arguments);
        };
    };
    add("SetXScale", "Set the scale for the x-axis (linear=1, log=2).", PArg::Int,
        {plot, {PArg::Int, "scale"}}, setScale(true, "SetXScale"));
    add("SetYScale", "Set the scale for the y-axis (linear=1, log=2).", PArg::Int,
        {plot, {PArg::Int, "scale"}}, setScale(false, "SetYScale"));
    add("SetProfileAppearance", "Set the profile colour (profile=1, group=2, entry=3).", PArg::Int,
        {plot, {PArg::Int, "scale"}}, WhenOpen([](views::PlotFrame& frame, KObject&, ArgumentList& arguments) {
            // The choice ends up in the yLabel setting: the script's 1 to 3 become 0 to 2, and the
            // frame supplies the label for that number.
            frame.Settings().yLabel = frame.ProfileLabel(Choice(arguments, 3, "SetProfileAppearance"));
            frame.Refresh();
        }));
}

} // namespace script
