/*
 * Provides one script function that runs a piece of script code as a program of its own and adds
 * the outcome as a profile to the main view of a subset. The calling thread checks the arguments,
 * runs the program and builds the profile; the view is looked up through RunWindowWork, once to
 * check that it is open and once to deliver.
 */
#include "script/builtins/main_profile_function.h"

#include <memory>
#include <string>

#include "foundation/progress_link.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/calculator.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/function_table.h"
#include "script/core/program.h"
#include "session/curve_list.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/updateable.h"
#include "session/window_work.h"

namespace script {
namespace {

class AddMainProfile : public SessionReaderFunction {
public:
    explicit AddMainProfile(SessionReader* s)
        : SessionReaderFunction(s, "AddMainProfile",
                                "Add a profile to the main view with code 'code' for subset 'sub' and for "
                                "direction 'row'",
                                0) {
        SetReturnType(GetType<int>());
        AddSubsetParameter(*this, "sub");
        AddParameter<bool>("row");
        AddParameter(Ref<std::string>(), "code", false, true);
        BuildSignature();
        AddCategories(*this, {kCategoryProgramFlow, kCategoryPlotView});
    }

    void Compute(KObject& result, ArgumentList& arguments) override {
        Result<int>(result);
        session::KSubsetAccess& subset = SubsetAccessArg(arguments, 0);
        const bool row = Arg<bool>(arguments, 1);
        const std::string& code = Arg<std::string>(arguments, 2);
        if (subset.IsEmpty()) ThrowUndefinedReference();
        // The window list belongs to the windows' thread; it is read there.
        bool open = false;
        // The flag is captured by reference and read right after, so this relies on RunWindowWork
        // returning only when the work is done.
        session::RunWindowWork([&] {
            open = subset.FindAnalysisView(static_cast<std::uint32_t>(session::kMainViewKind), true) != nullptr;
        });
        // Raised before the program runs, so no script work is spent without a view to show it.
        if (!open) throw KError("Main view not open.");
        if (!reader) ThrowUndefinedReference();
        KProgram program = reader->NewProgram();
        program.SetSource(code);
        program.Run(ProgressLink());
        const session::CurveItem profile(program, 0, false);
        // The view copies what it keeps; a window closed meanwhile takes nothing.
        session::RunWindowWork([&] {
            // Looked up again instead of keeping the earlier pointer, which could dangle if the
            // window closed while the program ran.
            if (session::Updateable* view =
                    subset.FindAnalysisView(static_cast<std::uint32_t>(session::kMainViewKind), true))
                view->AddProfile(profile, row);
        });
    }
};

} // namespace

void RegisterMainProfileFunction(FunctionTable& t, SessionReader* s) {
    t.Add(std::make_shared<AddMainProfile>(s));
}

} // namespace script
