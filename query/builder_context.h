// What a query node's property editor needs of the builder window that opens it: the session's
// current layer, subset and axis, and the editors of the leaf kinds. The workbench implements it with
// its dialogs; the nodes keep the rules of what is preset and what is taken over.
#pragma once

#include <cstdint>
#include <string>

#include "script/core/program.h"
#include "script/core/ref_table.h"

namespace script {
class VariableRecord;
}

namespace quon {

class BuilderContext {
public:
    virtual ~BuilderContext() = default;

    // The view context of the builder: its current layer and subset variables and its axis (rows true).
    virtual script::VariableRecord* CurrentLayer() const = 0;
    virtual script::VariableRecord* CurrentSubset() const = 0;
    virtual bool RowAxis() const = 0;
    // The session's row or column information table, and its complete set.
    virtual script::VariableRecord* TableVariable(bool rows) const = 0;
    virtual script::VariableRecord* CompleteSet() const = 0;
    // A message box of the builder.
    virtual void ShowMessage(const std::string& text) = 0;

    // The editors: each shows its dialog preset with the choice and, on OK, leaves the user's choice in
    // it and answers true; false on cancel.
    struct RangeChoice {
        float min = 0.0f;
        float max = 0.0f;
        std::uint32_t mismatches = 0;
        script::VariableRecord* layer = nullptr;
        script::VariableRecord* subset = nullptr;
    };
    virtual bool EditRange(bool errors, RangeChoice& choice) = 0;

    struct StringChoice {
        script::VariableRecord* table = nullptr;
        std::int32_t fieldNumber = -1;
        std::string pattern;
        bool caseSensitive = false;
        bool useRegex = false;
    };
    virtual bool EditString(StringChoice& choice) = 0;

    // Preset with the program (its source); on OK `program` is the program the dialog built.
    virtual bool EditCustom(script::KProgram& program) = 0;

    struct PatternChoice {
        script::VariableRecord* subset = nullptr;
        script::VariableRecord* layer = nullptr;
        script::KProgram upperProgram;
        script::KProgram lowerProgram;
        // The first (maximum) and second (minimum) profiles of a pattern edited by hand.
        RefTable upperVector;
        RefTable lowerVector;
        // In: start from the vectors. Out: the pattern was edited by hand (else the programs hold it).
        bool manual = false;
        // Out: the user defined a pattern at all.
        bool defined = false;
        std::int32_t mismatches = -1;
        bool isRow = true;
    };
    virtual bool EditPattern(PatternChoice& choice) = 0;

    struct FoldChangeChoice {
        bool isRow = true;
        // The share kept, in percent.
        float percentage = 10.0f;
        script::VariableRecord* layer = nullptr;
        script::VariableRecord* subset = nullptr;
        bool fitted = true;
    };
    virtual bool EditFoldChange(FoldChangeChoice& choice) = 0;
};

} // namespace quon
