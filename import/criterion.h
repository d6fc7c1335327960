// Presence criteria compiled for an import: an operator, a value, and the position of the tested column.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "import/column_map.h"
#include "import/mapping.h"

namespace import {

enum class CompareOp { NotEqual, AtMost, Less, AtLeast, Greater, Equal };

struct CompiledCriterion {
    // The value read wholly as a number: the test compares floats, else it compares texts in byte order.
    bool numeric = false;
    float number = 0.0f;
    CompareOp op = CompareOp::Equal;
    std::string text;
    int column = -1;

    // The field compared with the value (field on the left). A numeric test on a field that does not
    // read as a number fails.
    bool Passes(std::string_view field) const;

    // A row too short to hold the column fails.
    template <class Fields> bool PassesRow(const Fields& fields) const {
        if (column < 0 || static_cast<std::size_t>(column) >= std::size(fields)) return false;
        return Passes(std::string_view(fields[static_cast<std::size_t>(column)]));
    }
};

// Splits a criterium into operator and value. The prefixes are tried in the order "<>", "!=", "<=", "<",
// ">=", ">", "==", "=", so "<=" is never read as "<". False when the text starts with none of them; the
// mapping wizard refuses such a text.
bool ParseCriterium(std::string_view criterium, CompiledCriterion& out);

// The presence's column is looked up without context (-1 when the source lacks it) and its criterium
// parsed; false when the criterium has no operator.
bool CompileCriterion(const ColumnMap& columns, const Presence& presence, CompiledCriterion& out);

} // namespace import
