// A session's cells written as text, for tests that compare two sessions.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/table_info.h"

namespace testing_support {

// Every layer of a session by name with its values and errors, and the fields of the rows and the
// columns: what two imports of the same data, or a session and its rebuilt self, must agree on cell for cell.
inline std::string SessionCells(const session::Session& s) {
    std::ostringstream out;
    out << s.RowCount() << " x " << s.ColumnCount() << "\n";
    for (const auto& layer : s.Layers()) {
        const script::VariableRecord* v = layer->data.GetVariable();
        if (!v || v->name.rfind("__", 0) == 0) continue;
        out << "layer " << v->name << "\n";
        const session::LayerData& data = layer->data;
        for (std::uint32_t r = 0; r < data.Rows(); ++r) {
            for (std::uint32_t c = 0; c < data.Columns(); ++c) {
                const auto& e = data.At(r, c);
                out << e.value << "/" << e.error << (c + 1 < data.Columns() ? "\t" : "\n");
            }
        }
    }
    for (bool rows : {true, false}) {
        const session::KTableInfo& table = *s.GetTableInfoConst(rows);
        for (int f = 0; f < table.GetFieldCount(); ++f) {
            const session::TableField& field = table.GetField(f);
            out << (rows ? "row field " : "column field ") << field.title << ":";
            for (const std::string& value : field.values)
                out << " " << value;
            out << "\n";
        }
    }
    return out.str();
}

} // namespace testing_support
