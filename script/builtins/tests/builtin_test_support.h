// A calculator with the built-in function families that need no session, for running script texts.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/progress_link.h"
#include "query/query_type.h"
#include "script/builtins/family_registration.h"
#include "script/core/calculator.h"
#include "script/core/logic_functions.h"
#include "script/core/program.h"
#include "session/layer_type.h"

namespace script::testing {

class BuiltinCalculator : public Calculator {
public:
    BuiltinCalculator() {
        RegisterSessionTypes();
        RegisterQueryType();
        FunctionTable& t = BuiltinScope();
        RegisterAnyValueFunctions(t);
        RegisterIntegerFunctions(t);
        RegisterFloatFunctions(t);
        RegisterMeasurementFunctions(t);
        RegisterNamedConstants(t);
        RegisterVectorOperators(t);
        RegisterStringOperators(t);
        RegisterMeasurementAverages(t);
        RegisterMatrixFunctions(t);
        RegisterLogicFunctions(t);
        RestoreSettings({false, 0, 2, 60});
    }
    void LoadSelection(XmlReader&, VariableRecord&) override {}
    int RowCount() const override { return 0; }
    int ColumnCount() const override { return 0; }
    void InstallVariable(VariableRecord&) override {}

    // Compiles and runs the text; the printed result.
    std::string Run(const std::string& text) {
        KProgram p = NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
        std::ostringstream os;
        if (KObject* r = p.GetResultValue()) r->Print(os);
        return os.str();
    }
};

// The message of the error the call raises, or "" when it raises none.
template <class F> std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace script::testing
