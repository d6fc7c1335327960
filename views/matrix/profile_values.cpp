// Values are written with six significant digits: enough for a p-value to be read against a threshold and
// for a spreadsheet to sort by it, without the float's noise digits.
#include "views/matrix/profile_values.h"

#include <cstdio>
#include <sstream>

#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "session/selection.h"
#include "session/table_info.h"

namespace views {

namespace {

// The program's source text, without trailing semicolons, line breaks and blanks. An undefined
// program gives an empty title, yet its column remains.
std::string Title(const session::CurveItem& profile) {
    std::ostringstream os;
    if (profile.GetProgram().IsDefined()) profile.GetProgram().Print(os);
    std::string t = os.str();
    while (!t.empty() && (t.back() == ';' || t.back() == '\n' || t.back() == '\r' || t.back() == ' '))
        t.pop_back();
    // A title is one cell: tabs and line breaks inside the program become blanks.
    for (char& c : t)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return t;
}

std::string Number(const KElement& e) {
    // Written as a negated comparison so that a NaN error counts as missing, just like a negative
    // one.
    if (!(e.error >= 0)) return {};
    char text[32];
    // For example 0.000123456789 becomes 0.000123457; the longest result of this format fits the
    // 32 bytes easily.
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(e.value));
    return text;
}

// Each tab or line break becomes one blank, because either would split the row when the table is
// read back.
std::string Cell(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

} // namespace

std::string ProfileValuesTable(const session::KTableInfo& table, std::span<const std::uint32_t> entries,
                               const session::KSelection* selection,
                               const std::vector<const session::CurveItem*>& profiles) {
    std::vector<const session::TableField*> fields;
    for (int f = 0; f < table.GetFieldCount(); ++f)
        fields.push_back(&table.GetField(f));
    if (fields.empty()) fields.push_back(&table.InternalField());
    // Only the entries passed in count: a selection lying wholly outside them leaves the table
    // unfiltered.
    bool anySelected = false;
    if (selection)
        for (std::uint32_t e : entries)
            anySelected = anySelected || selection->IsSelected(e);
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i ? "\t" : "") + Cell(fields[i]->title);
    for (const session::CurveItem* p : profiles)
        out += "\t" + Title(*p);
    out += "\n";
    for (std::uint32_t e : entries) {
        // anySelected can be true only with a selection present, so the pointer is not null when
        // it is used here.
        if (anySelected && !selection->IsSelected(e)) continue;
        // A field with fewer values than the entry number gets an empty cell, which keeps the
        // later columns aligned.
        for (std::size_t i = 0; i < fields.size(); ++i)
            out +=
                (i ? "\t" : "") + Cell(e < fields[i]->values.size() ? fields[i]->values[e] : std::string());
        for (const session::CurveItem* p : profiles)
            out += "\t" + Number(p->GetValue().At(e));
        out += "\n";
    }
    return out;
}

// Unlike the table, a missing value is spelled out here, as in "title = Absent", and lines end in
// a carriage return and line feed.
std::string ProfileValuesOf(std::uint32_t entry, const std::vector<const session::CurveItem*>& profiles) {
    std::string out;
    for (const session::CurveItem* p : profiles) {
        const std::string value = Number(p->GetValue().At(entry));
        out += Title(*p) + " = " + (value.empty() ? std::string("Absent") : value) + "\r\n";
    }
    return out;
}

} // namespace views
