// The script table functions: TABLE values made, opened, saved, read, changed, grown and shrunk.
#include "script/runtime/table_functions.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

#include "foundation/arg_string.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "session/layer_type.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::RegisterSessionTypes;

namespace script {

namespace {

// Lets scripts make, load, save, read and change tables that are stored by field, each field
// having a title and a list of texts. The function classes share a base that declares the table as
// parameter 0, so their own arguments start at 1. Row and field numbers from the script pass
// through common checks that turn them into indexes from 0. Making, opening, adding, deleting and
// sorting refuse axis tables, while the other functions accept them. The session types are
// registered before the table type is looked up, so the constructors can be run without further
// preparation.
const KType* TableRef() {
    RegisterSessionTypes();
    return GetRefType<KTableInfo>();
}

// The pieces between TABs; an empty text has none, a final TAB gives a last empty piece.
std::vector<std::string> SplitAtTabs(std::string_view text) {
    std::vector<std::string> pieces;
    // Without this return the loop would give one empty piece, and an empty field list would
    // create a table with one untitled field.
    if (text.empty()) return pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        pieces.emplace_back(
            text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return pieces;
        start = tab + 1;
    }
}

// Joins the titles with TABs, the form in which TableCreate takes its field list. A table without
// fields gives an empty line.
std::string HeaderLine(const KTableInfo& t) {
    std::string line;
    for (int j = 0; j < t.GetFieldCount(); ++j) {
        if (j) line += '\t';
        line += t.GetField(j).title;
    }
    return line;
}

// The row count is that of the first field; a table without fields has no rows.
int RowCount(const KTableInfo& t) {
    return t.GetFieldCount() == 0 ? 0 : static_cast<int>(t.GetField(0).values.size());
}

// Row and field numbers count from 1; anything outside the table is a range error, the field first.
int CheckedField(const KTableInfo& t, int colnr) {
    // The test for less than 1 comes first, which also keeps the subtraction from overflowing on
    // the smallest int. With three fields, 3 becomes index 2 and 4 raises the error, which carries
    // the count 3.
    if (colnr < 1 || colnr - 1 >= t.GetFieldCount()) throw col_range_error(t.GetFieldCount());
    return colnr - 1;
}
std::size_t CheckedRow(const KTableInfo& t, int rownr) {
    // The limit is the length of the first field only. A caller that goes on to use another field
    // has to check that field's own length.
    if (rownr < 1 || rownr - 1 >= RowCount(t)) throw row_range_error(RowCount(t));
    return static_cast<std::size_t>(rownr - 1);
}

// Common base of the table functions. Its constructor must add the table before a derived class
// adds anything, because the Compute methods fetch it by index 0.
class TableFunction : public KFunction {
protected:
    TableFunction(std::string name, std::string help, int flags)
        : KFunction(std::move(name), std::move(help), flags) {
        AddParameter(TableRef(), "tb", true, true);
    }
    void Categorise() { rt::AddCategories(*this, {kCategoryStrings, kCategoryTables}); }
    // Throws with the script name of the function that was called. Callers use it before their
    // first change, so a refused axis table keeps its content.
    void RefuseInternal(const KTableInfo& t) const {
        if (t.IsAxisTable()) throw InternalTable(GetName());
    }
};

class Table_create : public TableFunction {
public:
    Table_create()
        : TableFunction("TableCreate", "Creates a new table associated with the file 'filename'", 0) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "filename");
        AddParameter(GetRefType<std::string>(), "fields");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        KTableInfo& t = rt::Arg<KTableInfo>(a, 0);
        const std::string& file = rt::Arg<std::string>(a, 1);
        const std::string& fields = rt::Arg<std::string>(a, 2);
        rt::Result<int>(result);
        RefuseInternal(t);
        // The old content goes before the new fields are added, so the table ends up with just the
        // fields listed. The text "id", TAB, "name" gives two fields.
        t.ClearForFile(file);
        for (const std::string& name : SplitAtTabs(fields))
            t.AddField(name);
    }
};

// Loads the table from the file and hands the field titles back through 'fields', an output joined
// by TABs.
class Table_open : public TableFunction {
public:
    Table_open() : TableFunction("TableOpen", "Opens an existing table from the file 'filename'", 0) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "filename");
        AddParameter(GetRefType<std::string>(), "fields", true, false);
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        KTableInfo& t = rt::Arg<KTableInfo>(a, 0);
        RefuseInternal(t);
        const std::string& file = rt::Arg<std::string>(a, 1);
        std::string& fields = rt::Arg<std::string>(a, 2);
        rt::Result<int>(result);
        // Tested before loading, so an empty name leaves the table untouched.
        if (file.empty()) throw KError(LoadResString(kStrInvalidFileName));
        // The two kinds of failure are told apart by the start of the message: one that begins
        // with the invalid-format text means that reading had begun, so the titles found so far
        // are still handed back. The error goes on to the script in both cases. A change to how
        // that message begins has to be made on both sides.
        try {
            t.LoadText(file);
        } catch (const KError& e) {
            // A file that did not open leaves the table as it was; a damaged one keeps what was read.
            if (std::string_view(e.what()).starts_with(LoadResString(kStrInvalidLoadFormat))) fields = HeaderLine(t);
            throw;
        }
        fields = HeaderLine(t);
    }
};

class Table_save : public TableFunction {
public:
    explicit Table_save(TrustCheck trust)
        : TableFunction("TableSave", "Saves a table to disk", 2), trust_(std::move(trust)) {
        SetReturnType<int>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        KTableInfo& t = rt::Arg<KTableInfo>(a, 0);
        rt::Result<int>(result);
        // Must stay ahead of SaveText, since afterwards the file would already be written. A table
        // without a file name is asked about under its entry word plus ".txt"; that fallback has
        // to agree with the name SaveText uses.
        rt::Require(trust_,
                    rt::WriteFileAction(t.FileName().empty() ? t.EntryWord() + ".txt" : t.FileName()));
        t.SaveText();
    }

private:
    // A copy owned by the function object, which therefore does not depend on the caller's check
    // staying alive after registration.
    TrustCheck trust_;
};

class Table_getrowcount : public TableFunction {
public:
    Table_getrowcount() : TableFunction("TableGetRowCount", "Returns the number of rows in a table", 0) {
        SetReturnType<int>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const KTableInfo& t = rt::Arg<KTableInfo>(a, 0);
        rt::Result<int>(result) = RowCount(t);
    }
};

// Reads one text by row and field, both counted from 1. If the first field has five rows and the
// requested one only two, row 3 gives an empty string, while row 6 is a range error.
class Table_getfield : public TableFunction {
public:
    Table_getfield() : TableFunction("TableGetField", "Returns a field from a table", 0) {
        SetReturnType<std::string>();
        AddParameter(GetType<int>(), "rownr");
        AddParameter(GetType<int>(), "colnr");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const KTableInfo& t = rt::Arg<KTableInfo>(a, 0);
        const int rownr = rt::Arg<int>(a, 1);
        const int colnr = rt::Arg<int>(a, 2);
        std::string& r = rt::Result<std::string>(result);
        const int field = CheckedField(t, colnr);
        const std::size_t row = CheckedRow(t, rownr);
        const auto& values = t.GetField(field).values;
        // Fields of a session table can be shorter than the first one while it grows.
        r = row < values.size() ? values[row] : std::string();
    }
};

class Table_setfield : public TableFunction {
public:
    Table_setfield() : TableFunction("TableSetField", "Sets a field in a table", 0) {
        SetReturnType<int>();
        AddParameter(GetType<int>(), "rownr");
        AddParameter(GetType<int>(), "colnr");
        AddParameter(GetRefType<std::string>(), "field");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        KTableInfo& t = rt::Arg<KTableInfo>(a, 0);
        const int rownr = rt::Arg<int>(a, 1);
        const int colnr = rt::Arg<int>(a, 2);
        const std::string& text = rt::Arg<std::string>(a, 3);
        rt::Result<int>(result);
        const int field = CheckedField(t, colnr);
        const std::size_t row = CheckedRow(t, rownr);
        // Unlike reading, writing to a row that this field does not have yet is an error. It
        // reports the field's own length, and the field is not extended to reach the row.
        if (row >= t.GetField(field).values.size())
            throw row_range_error(static_cast<int>(t.GetField(field).values.size()));
        t.SetValue(field, row, text);
    }
};

class Table_addrow : public TableFunction {
public:
    Table_addrow() : TableFunction("TableAddRow", "Adds a new row to a table", 0) {
        SetReturnType<int>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        KTableInfo& t = rt::Arg<KTableInfo>(a, 0);
        int& r = rt::Result<int>(result);
        RefuseInternal(t);
        t.AppendRow();
        // The new count is also the number of the row just added, so a script can pass it straight
        // to TableSetField: four rows become five and 5 is returned. A table without fields still
        // returns 0.
        r = RowCount(t);
    }
};

class Table_delrow : public TableFunction {
public:
    Table_delrow() : TableFunction("TableDelRow", "Removes an existing row from a table", 0) {
        SetReturnType<int>();
        AddParameter(GetType<int>(), "rownr");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        KTableInfo& t = rt::Arg<KTableInfo>(a, 0);
        RefuseInternal(t);
        const int rownr = rt::Arg<int>(a, 1);
        rt::Result<int>(result);
        // The row number is checked before DeleteRow runs, so a wrong number removes nothing.
        t.DeleteRow(CheckedRow(t, rownr));
        // Later rows move up by one, so a key built over the old positions has to be reset. A
        // negative index means that the table has no key field.
        if (t.GetKeyFieldIndex() >= 0) t.ResetKey();
    }
};

// Orders the rows by the text of one field, bytewise and ascending; equal texts keep their order.
class Table_sort : public TableFunction {
public:
    Table_sort()
        : TableFunction("TableSort", "Sorts the rows in a table according to a specified column", 0) {
        SetReturnType<int>();
        AddParameter(GetType<int>(), "colnr");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        KTableInfo& t = rt::Arg<KTableInfo>(a, 0);
        const int colnr = rt::Arg<int>(a, 1);
        int& r = rt::Result<int>(result);
        const int field = CheckedField(t, colnr);
        // The rows of a session table are the session's entries: reordering its texts alone would
        // attach them to other entries' data.
        RefuseInternal(t);
        const std::size_t rows = static_cast<std::size_t>(RowCount(t));
        // The row order found below is applied to every field, so all must have the same length; a
        // shorter one would be read past its end. The test comes before any text is moved.
        for (int j = 0; j < t.GetFieldCount(); ++j)
            if (t.GetField(j).values.size() != rows) throw row_range_error(static_cast<int>(rows));
        const std::vector<std::string>& keys = t.GetField(field).values;
        // Row indexes are sorted instead of the texts, so that one order can serve all fields. The
        // keys "b", "a", "c" give the order 1, 0, 2. Comparison is by text, which puts "10" before
        // "9".
        std::vector<std::size_t> order(rows);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
        // The order must be complete before this loop starts, because the key field is rearranged
        // here as well and 'keys' refers to it. Each index occurs once in the order, so no text is
        // moved out twice.
        for (int j = 0; j < t.GetFieldCount(); ++j) {
            std::vector<std::string>& values = t.GetField(j).values;
            std::vector<std::string> sorted;
            sorted.reserve(rows);
            for (std::size_t i : order)
                sorted.push_back(std::move(values[i]));
            values.swap(sorted);
        }
        t.SetChanged(true);
        // Rows now stand at other positions, so the key is reset here as it is after a deletion.
        if (t.GetKeyFieldIndex() >= 0) t.ResetKey();
        r = 1;
    }
};

} // namespace

// Of these classes only Table_save has a data member of its own, the copy of the trust check it is
// given here.
void RegisterTableFunctions(FunctionTable& t, const TrustCheck& trust) {
    t.Add(std::make_shared<Table_create>());
    t.Add(std::make_shared<Table_open>());
    t.Add(std::make_shared<Table_save>(trust));
    t.Add(std::make_shared<Table_getrowcount>());
    t.Add(std::make_shared<Table_getfield>());
    t.Add(std::make_shared<Table_setfield>());
    t.Add(std::make_shared<Table_addrow>());
    t.Add(std::make_shared<Table_delrow>());
    t.Add(std::make_shared<Table_sort>());
}

} // namespace script
