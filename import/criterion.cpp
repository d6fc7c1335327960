// Presence criteria: the operator grammar and the numeric or text comparison of a field.
#include "import/criterion.h"

#include "import/field_number.h"

namespace import {
namespace {

// Turns a criterium such as "<=5" into an operator and a value, then tests fields against it.
// CompileCriterion finds the column and lets ParseCriterium split the text. Passes then compares
// floats when the value read wholly as a number and bytes otherwise, and Apply runs the operator
// with the field on the left.
template <class T> bool Apply(CompareOp op, const T& field, const T& value) {
    switch (op) {
    case CompareOp::NotEqual:
        return field != value;
    case CompareOp::AtMost:
        return field <= value;
    case CompareOp::Less:
        return field < value;
    case CompareOp::AtLeast:
        return field >= value;
    case CompareOp::Greater:
        return field > value;
    case CompareOp::Equal:
        return field == value;
    }
    return false;
}

} // namespace

bool CompiledCriterion::Passes(std::string_view field) const {
    if (numeric) {
        float v = 0.0f;
        // The read comes first, so a field that is no number fails under every operator: "<>5"
        // rejects "abc" too.
        return ReadFieldFloat(field, v) && Apply(op, v, number);
    }
    // string_view compares as unsigned bytes, the byte order the criteria promise.
    return Apply(op, field, std::string_view(text));
}

bool ParseCriterium(std::string_view criterium, CompiledCriterion& out) {
    struct Prefix {
        std::string_view text;
        CompareOp op;
    };
    static constexpr Prefix kPrefixes[] = {
        {"<>", CompareOp::NotEqual}, {"!=", CompareOp::NotEqual}, {"<=", CompareOp::AtMost},
        {"<", CompareOp::Less},      {">=", CompareOp::AtLeast},  {">", CompareOp::Greater},
        {"==", CompareOp::Equal},    {"=", CompareOp::Equal},
    };
    for (const Prefix& p : kPrefixes) {
        // substr stops at the end of the text, so a lone "<" is merely unequal to "<>" and goes on
        // to its own entry.
        if (criterium.substr(0, p.text.size()) != p.text) continue;
        out.op = p.op;
        out.text.assign(criterium.substr(p.text.size()));
        float v = 0.0f;
        out.numeric = ReadWholeFloat(out.text, v);
        out.number = out.numeric ? v : 0.0f;
        return true;
    }
    return false;
}

bool CompileCriterion(const ColumnMap& columns, const Presence& presence, CompiledCriterion& out) {
    // A missing column does not fail the compile; the -1 stays in `out` and PassesRow then rejects
    // every row.
    out.column = FindColumn(columns, presence.Column, {});
    return ParseCriterium(presence.Criterium, out);
}

} // namespace import
