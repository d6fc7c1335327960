// The comparison import.
//
// The file is the header "SV-COMPARISON-v1.0" and records "TG" + tag + the absolute position of the next
// record. The data records (ENT, CHR, CH2, CHT, PAL, SCL, SCC, TPS, DTA, GRP, GRC) are read and checked
// in full first: every count against the bytes the file still holds, every record against the position
// its head names, per-column and per-row records only after the record that sizes them, group numbers
// against the groups. Only then is the session built; the result records (CL1, CL2, MT1, PCA, SOM) are
// read into their parts afterwards, and one that does not fit its pairing fails the import as well.
#include "import/comparison/comparison_import.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/self_org_map.h"
#include "foundation/arg_string.h"
#include "foundation/row_column_words.h"
#include "foundation/tsx_binfile.h"
#include "query/index_set_query.h"
#include "query/kquery.h"
#include "script/core/error.h"
#include "script/core/function_table.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/default_colours.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/table_info.h"

using session::CurrentGroupsOf;
using session::GetDefaultColour;
using session::Group;
using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::Session;
using session::SubsetIndexSet;

namespace import {

namespace {

// Turns a comparison file into a session in two passes over the same open file. Reader makes a
// failed read an exception, and ReadContents gathers the sizing, scaling, data and group records
// in a Contents while noting just the positions of the result records. ComparisonImport then
// creates the session, fills its tables, computes the layer cells itself and adds the groups.
// Beside these objects it stores script programs that describe how they could be made, without
// running them. The results are read last, since they attach to the complete set and a finished
// layer.
constexpr char kHeader[] = "SV-COMPARISON-v1.0";
constexpr const char* kUnreadable = "Unable to read the comparison file";
constexpr const char* kInvalid = "Invalid comparison file";

// The one way out for malformed content; being noreturn, it lets callers go on without a return
// value behind a failed test.
[[noreturn]] void Invalid() {
    throw KError(kInvalid);
}

// One side of the data table, filled by ReadAxis from ENT for rows or CHR for columns. The group,
// first and second vectors hold count entries each, in entry order.
struct Axis {
    // Tells a missing record from one with no entries, since a count of 0 is accepted.
    bool present = false;
    std::uint32_t count = 0;
    std::vector<std::string> fieldNames;
    // Field f of entry e at e * fields + f.
    std::vector<std::string> values;
    // A 0-based position in the group list of the same axis; a number that matches no position
    // leaves the entry without a group.
    std::vector<std::int32_t> group;
    std::vector<double> first, second; // rowShift/rowDivisor, or colLow/colHigh
};

// One group as stored; its members are not here but follow from the group numbers in the Axis.
struct GroupRecord {
    std::string name;
    // Counts from 1; a value below 1 makes the import take the group's own position as its colour.
    std::int32_t colour = 0;
    std::int32_t symbol = 0;
};

// A result kept as tag and file position, because its owner in the session does not exist yet
// during the first pass.
struct ResultRecord {
    std::string tag;
    std::int64_t position = 0;
};

// What the first pass collects. The initial values stand when a record is missing, so they must
// describe a usable import by themselves.
struct Contents {
    Axis rows, columns;
    // Both stay empty without a CH2 record; the cell loop then uses a shift of 0 and a divisor of
    // 1.
    std::vector<double> colShift, colDivisor;
    std::vector<std::int32_t> times;
    bool hasTimes = false;
    // The import's result when there is no PAL record; a PAL record gives at least 1, so the two
    // cannot be confused.
    std::int32_t palette = -1;
    // Centring and scaling modes: 0 takes the constant below, 2 a median form, other values a mean
    // or deviation form. An order of 1 normalizes rows before columns, another value columns
    // first.
    std::int32_t rowCentring = 0, rowScaling = 0, colCentring = 0, colScaling = 0, order = 1;
    // A scale constant of 1 with mode 0 counts as a normalization in use, so a file without SCL
    // and SCC still gets a normalized layer.
    double rowCentreConst = 0.0, rowScaleConst = 1.0, colCentreConst = 0.0, colScaleConst = 1.0;
    // Empty until a DTA record is read, which is how the import knows whether to make layers.
    std::optional<std::vector<std::int32_t>> cells;
    std::optional<std::vector<GroupRecord>> rowGroups, columnGroups;
    std::vector<ResultRecord> results;
};

// Borrows the file and turns an incomplete value into Invalid(), so the record code reads straight
// on without testing results.
class Reader {
public:
    explicit Reader(TSXbinfile& file) : file_(file) {}
    std::int32_t Int() {
        std::int32_t v = 0;
        if (file_.ReadInt(v) != 1) Invalid();
        return v;
    }
    double Double() {
        double v = 0.0;
        if (file_.ReadDouble(v) != 1) Invalid();
        return v;
    }
    std::string String() {
        std::string s;
        if (file_.ReadString(s) != 1) Invalid();
        return s;
    }
    // Reads the values rather than seeking over them, so a file that ends within them fails here.
    void Skip(int ints) {
        for (int i = 0; i < ints; ++i)
            Int();
    }
    // A count of items of at least `bytesEach` bytes that the file must still hold.
    std::uint32_t Count(std::int64_t bytesEach, std::uint32_t limit) {
        // The sign is tested first, since a negative number cast to unsigned would be huge. The
        // product is formed in 64 bits and cannot overflow before it is compared with the bytes
        // left.
        const std::int32_t n = Int();
        if (n < 0 || static_cast<std::uint32_t>(n) > limit || file_.BytesLeft() < std::int64_t(n) * bytesEach)
            Invalid();
        return static_cast<std::uint32_t>(n);
    }
    std::int64_t Left() { return file_.BytesLeft(); }

private:
    TSXbinfile& file_;
};

void ReadAxis(Reader& r, Axis& a) {
    // Later records are sized by this count, so a second record that changed it would leave their
    // vectors at the old length.
    if (a.present) Invalid();
    a.present = true;
    // Every entry holds at least its group and two doubles.
    a.count = r.Count(20, KTableInfo::kMaxEntries);
    // A field name takes at least 4 bytes, which bounds the field count by the rest of the file.
    const std::uint32_t fields = r.Count(4, 100000);
    for (std::uint32_t f = 0; f < fields; ++f)
        a.fieldNames.push_back(r.String());
    // Tested before the reserve below, so a damaged count cannot ask for more memory than the file
    // can justify. With 1000 entries and 5 fields at least 1000 * (20 + 20) = 40000 bytes must
    // remain.
    if (r.Left() < std::int64_t(a.count) * (20 + 4 * std::int64_t(fields))) Invalid();
    a.values.reserve(std::size_t(a.count) * fields);
    for (std::uint32_t e = 0; e < a.count; ++e) {
        for (std::uint32_t f = 0; f < fields; ++f)
            a.values.push_back(r.String());
        a.group.push_back(r.Int());
        a.first.push_back(r.Double());
        a.second.push_back(r.Double());
    }
}

std::vector<GroupRecord> ReadGroups(Reader& r) {
    // The 12 bytes are a name of at least 4 and two integers; the count is checked before the
    // vector is sized by it.
    std::vector<GroupRecord> groups(r.Count(12, 10000));
    for (GroupRecord& g : groups) {
        g.name = r.String();
        g.colour = r.Int();
        g.symbol = r.Int();
    }
    return groups;
}

// Runs through the records in file order until ReadTag reports the end, then makes the checks that
// need the whole file. It throws on the first violation and does not touch the session.
Contents ReadContents(TSXbinfile& file) {
    Contents c;
    Reader r(file);
    for (;;) {
        // Room for three letters and the zero that the conversion to a string below relies on.
        char tag[4] = {};
        const int got = file.ReadTag(tag);
        // A 0 is the regular end of the file; a result other than 0 and 1 is a damaged record
        // head.
        if (got == 0) break;
        if (got != 1) Invalid();
        const std::int64_t end = file.BlockEnd();
        const std::string t = tag;
        const auto needColumns = [&] {
            if (!c.columns.present) Invalid();
        };
        if (t == "ENT") {
            ReadAxis(r, c.rows);
            // The row shifts are tested at once; the other doubles that enter the cell formula
            // wait for the common test at the end.
            for (double d : c.rows.first)
                if (!std::isfinite(d)) Invalid();
        } else if (t == "CHR") {
            ReadAxis(r, c.columns);
        } else if (t == "CH2") {
            needColumns();
            // A column takes 56 bytes: two doubles, then ten integers that are read and dropped.
            if (r.Left() < std::int64_t(c.columns.count) * 56) Invalid();
            // A repeated record replaces the earlier one instead of adding to it, which keeps one
            // entry per column.
            c.colShift.clear();
            c.colDivisor.clear();
            for (std::uint32_t k = 0; k < c.columns.count; ++k) {
                c.colShift.push_back(r.Double());
                c.colDivisor.push_back(r.Double());
                r.Skip(10);
            }
        } else if (t == "CHT") {
            needColumns();
            // One integer per column, counted before the loop reads them.
            if (r.Left() < std::int64_t(c.columns.count) * 4) Invalid();
            c.times.clear();
            for (std::uint32_t k = 0; k < c.columns.count; ++k)
                c.times.push_back(r.Int());
            c.hasTimes = true;
        } else if (t == "PAL") {
            c.palette = std::max(1, r.Int());
            // The values behind the palette number are not used but are read, so a truncated
            // record is noticed.
            r.Double();
            r.Double();
            r.Skip(10);
        } else if (t == "SCL") {
            c.rowCentring = r.Int();
            c.rowScaling = r.Int();
            c.rowCentreConst = r.Double();
            c.rowScaleConst = r.Double();
            // The order stands between two unused integers and seven more, so these skips fix
            // which value is taken for it.
            r.Skip(2);
            c.order = r.Int();
            r.Skip(7);
        } else if (t == "SCC") {
            c.colCentring = r.Int();
            c.colScaling = r.Int();
            c.colCentreConst = r.Double();
            c.colScaleConst = r.Double();
            // The third integer dropped here stands where SCL holds the order; the order is taken
            // from SCL alone.
            r.Skip(3);
            r.Skip(7);
        } else if (t == "TPS") {
            r.String();
            r.String();
        } else if (t == "DTA") {
            if (!c.rows.present) Invalid();
            needColumns();
            // Both counts are below the table limit, but their product may pass 32 bits, so it is
            // formed in 64.
            const std::int64_t n = std::int64_t(c.rows.count) * c.columns.count;
            // Comes before the allocation, which would otherwise follow whatever the two counts
            // claim.
            if (r.Left() < n * 4) Invalid();
            std::vector<std::int32_t> cells(static_cast<std::size_t>(n));
            for (std::int32_t& v : cells)
                v = r.Int();
            // Moved in after the full read; a further DTA record replaces the earlier cells.
            c.cells = std::move(cells);
        } else if (t == "GRP") {
            c.rowGroups = ReadGroups(r);
        } else if (t == "GRC") {
            c.columnGroups = ReadGroups(r);
        } else if (t == "CL1" || t == "CL2" || t == "MT1" || t == "PCA" || t == "SOM") {
            // The position is noted before the block is skipped, so a later Seek resumes where the
            // result's own reader has to start.
            c.results.push_back({t, file.Tell()});
            if (file.SkipBlock() != 1) Invalid();
            // SkipBlock has already moved to the next record, so the end test below is passed
            // over.
            continue;
        } else {
            // An unknown tag is no error: its block is skipped, and the import goes on without it.
            if (file.SkipBlock() != 1) Invalid();
            continue;
        }
        // A record must end where its head says the next one starts.
        if (file.Tell() > end) Invalid();
        // A record may be longer than what was read from it; the seek passes over the rest.
        if (file.Seek(end) != 0) Invalid();
    }
    const auto finite = [](const std::vector<double>& v) {
        for (double d : v)
            if (!std::isfinite(d)) return false;
        return true;
    };
    // One infinite or NaN shift, divisor or column limit would spread through a whole row or
    // column of cells.
    if (!finite(c.colShift) || !finite(c.colDivisor) || !finite(c.columns.first) ||
        !finite(c.columns.second) || !finite(c.rows.second) || !std::isfinite(c.rowCentreConst) ||
        !std::isfinite(c.rowScaleConst) || !std::isfinite(c.colCentreConst) ||
        !std::isfinite(c.colScaleConst))
        Invalid();
    // Groups may precede the axis records in the file, so their presence can be tested only after
    // the last record. A file with neither data, groups nor results passes without them.
    if ((c.cells || c.rowGroups || c.columnGroups || !c.results.empty()) &&
        (!c.rows.present || !c.columns.present))
        Invalid();
    return c;
}

// A function of the name whose parameter count fits, for calls whose names have several forms.
// A function of the name whose parameter count fits and, when given, whose first parameter is of that type.
script::FunctionPtr FunctionWith(Session& session, const std::string& name, std::size_t arguments,
                                 const script::KType* first = nullptr) {
    // Built-in functions are collected first and so win over user functions that fit equally well.
    // The result is null when no overload fits, which the caller has to test.
    script::FunctionList list;
    session.BuiltinScope().CollectOverloads(name, list);
    session.UserScope().CollectOverloads(name, list);
    for (const script::FunctionPtr& f : list)
        if (f->TakesArguments(arguments) && (!first || f->GetParameter(0) == first)) return f;
    return nullptr;
}

// Wraps the steps from a new program to a stored one, so that a caller supplies just the pushes
// that make up the call.
class Builder {
public:
    explicit Builder(Session& session) : session_(session) {}

    // Builds, stores and gives the program; its objects are made by the import itself, so it is up to date.
    int Store(const std::function<void(script::ProgramBuilder&)>& build) {
        script::KProgram program = session_.NewProgram();
        script::ProgramBuilder builder(program);
        build(builder);
        // When the program does not finish or the session does not take it, the result is -1 and
        // the import carries on.
        if (!builder.Finish() || !session_.InsertProgram(program)) return -1;
        program.Info().UpToDate = true;
        return program.Counter();
    }

private:
    Session& session_;
};

// Takes the file name up to its first dot and makes it unique: "exp.2.dat" gives "exp", or "exp_"
// when that variable exists. A name that begins with a dot leaves nothing and becomes "Session".
std::string SessionName(Session& session, const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (const std::size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    if (name.empty()) name = "Session";
    while (session.FindVariable(name))
        name += "_";
    return name;
}

// Adds the fields before the values, because SetValue addresses a field by its position. Values
// come from the flat list: with 3 fields, field 1 of entry 2 is at 2 * 3 + 1 = 7.
void FillTable(KTableInfo& table, const Axis& a, const char* popup) {
    const std::size_t fields = a.fieldNames.size();
    for (const std::string& title : a.fieldNames)
        table.AddField(title);
    if (fields >= 1) table.SetPopupTemplate(popup);
    for (std::uint32_t e = 0; e < a.count; ++e)
        for (std::size_t f = 0; f < fields; ++f)
            table.SetValue(static_cast<int>(f), e, a.values[e * fields + f]);
}

// Makes field 0 the key field; false when the table refuses it (repeated values).
bool SetKey(KTableInfo& table) {
    // A file may define an axis without fields; it then has no key, and no key program is stored.
    if (table.GetFieldCount() < 1) return false;
    try {
        table.SetKeyField(0);
        table.ResetKey();
        // The table may refuse by throwing or by ending up with another key field; both count as a
        // refusal.
        return table.GetKeyFieldIndex() == 0;
    } catch (const KError&) {
        // Goes back to no key field, so the import continues with repeated names instead of
        // failing.
        table.SetKeyField(-1);
        return false;
    }
}

// Creates the layer variable and installs it in the session. Callers hold the returned record
// while further layers are made, so it has to stay in place.
script::VariableRecord& MakeLayer(Session& session, const std::string& name, const std::string& comment) {
    script::VariableRecord* v = session.CreateVariable(script::GetType<KLayerAccess>(), name);
    if (!v) Invalid();
    v->comment = comment;
    session.InstallLayer(*v);
    return *v;
}

LayerData& DataOf(script::VariableRecord& v) {
    // The cast is unchecked and holds for records of the type that MakeLayer creates.
    return static_cast<KLayerAccess*>(v.Value())->GetData();
}

} // namespace

// Gives the palette number, or -1 when the file names none; failures are thrown as KError. The
// file stays open until the results are read.
int ComparisonImport(Session& session, const std::filesystem::path& path) {
    TSXbinfile file;
    if (file.OpenRead(path) != 1) throw KError(kUnreadable);
    // The header is 18 characters without the terminating zero, which the file does not hold.
    char header[sizeof kHeader - 1] = {};
    if (file.BlockRead(header, sizeof header) != 1 || std::memcmp(header, kHeader, sizeof header) != 0) {
        file.Close();
        Invalid();
    }
    const Contents c = ReadContents(file);

    // The session.
    session.SetInitRecalcMode(2);
    session.SetRecalcMode(0);
    session.SetInitResultsMode(2);
    session.SetResultsModeSetting(0);
    const std::string name = SessionName(session, path);
    const std::string rowWord = RowWord(false), colWord = ColumnWord(false);
    // Receives the same counts and words as Create below, so the recorded creation matches the
    // session that is built.
    session.RecordCreation(name, c.rows.count, c.columns.count, rowWord, colWord, true);
    session.Create(c.rows.count, c.columns.count, rowWord, colWord);
    // The complete set holds all rows and all columns (its program is recorded, not run).
    session.CompleteSet()->GetSubset().Rows().InitAll(c.rows.count);
    session.CompleteSet()->GetSubset().Columns().InitAll(c.columns.count);
    Builder programs(session);
    // Both tables are held by reference up to the group step, which adds to them.
    KTableInfo& rows = *session.GetTableInfo(true);
    KTableInfo& columns = *session.GetTableInfo(false);
    if (c.rows.present) {
        FillTable(rows, c.rows, "Entry: <:J:Internal Entry:> \r\nGroups: <:K:Groups:>");
        if (SetKey(rows))
            programs.Store([](script::ProgramBuilder& b) {
                b.PushFunction("RowSetKeyField");
                // The script counts fields from 1, so this names field 0, the one SetKey has just
                // chosen.
                b.PushInt(1);
            });
    }
    if (c.columns.present) {
        FillTable(columns, c.columns, "Internal: <:J:Key Entry:>\r\nTime  : <:I:Time Entry:>");
        if (SetKey(columns))
            programs.Store([](script::ProgramBuilder& b) {
                b.PushFunction("ColSetKeyField");
                b.PushInt(1);
            });
    }
    // The count cannot have changed since CHT was read, so times has an entry for each column.
    if (c.hasTimes)
        for (std::uint32_t k = 0; k < c.columns.count; ++k)
            columns.SetTime(k, c.times[k]);

    const std::uint32_t R = c.rows.count, C = c.columns.count;
    // Stays null without cell data; result records then have nothing to attach to and fail the
    // import.
    script::VariableRecord* analysisLayer = nullptr;
    if (c.cells) {
        script::VariableRecord& raw = MakeLayer(session, "rawData", "Raw data from comparison file");
        // Row normalization is off only when mode and constant are both 0; a mode of 0 with a
        // constant of 1 still gives a program and a layer.
        const bool rowNorm = c.rowScaling != 0 || c.rowScaleConst != 0.0;
        const bool colNorm = c.colScaling != 0 || c.colScaleConst != 0.0;
        script::VariableRecord* normalized =
            rowNorm || colNorm ? &MakeLayer(session, "normalized", "Normalized data from comparison file")
                               : nullptr;
        LayerData& rawData = DataOf(raw);
        LayerData* normData = normalized ? &DataOf(*normalized) : nullptr;
        const auto colValue = [&](const std::vector<double>& v, std::uint32_t k, double otherwise) {
            // The fallback leaves the value as it is: 0 as a shift, 1 as a divisor.
            return k < v.size() ? v[k] : otherwise;
        };
        for (std::uint32_t r = 0; r < R; ++r)
            for (std::uint32_t k = 0; k < C; ++k) {
                const std::int32_t cell = (*c.cells)[std::size_t(r) * C + k];
                // A negative cell marks a missing value; both layers keep what they held there
                // when they were made.
                if (cell < 0) continue;
                const long double low = c.columns.first[k], high = c.columns.second[k];
                // A cell is a position within its column's range in millionths: 250000 between 2
                // and 10 gives 2 + 8 * 0.25 = 4. The factor is a float constant, and another type
                // could change the last digits.
                const float raw32 =
                    static_cast<float>(low + (high - low) * (static_cast<long double>(cell) * 1e-6f));
                rawData.At(r, k) = KElement(raw32, 0.0f);
                if (!normData) continue;
                // Normalizing starts from raw32, already rounded to float, so it agrees with what
                // the raw layer holds.
                const long double rs = c.rows.first[r], rd = c.rows.second[r];
                const long double cs = colValue(c.colShift, k, 0.0), cd = colValue(c.colDivisor, k, 1.0);
                // The order matters. With a raw value of 10, row shift 4 and divisor 2, column
                // shift 1 and divisor 4, rows first gives (3 - 1) / 4 = 0.5, columns first (2.25 -
                // 4) / 2 = -0.875.
                const long double v =
                    c.order == 1 ? ((raw32 - rs) / rd - cs) / cd : ((raw32 - cs) / cd - rs) / rd;
                normData->At(r, k) = KElement(static_cast<float>(v), 0.0f);
            }
        const std::string fileName = path.string();
        programs.Store([&](script::ProgramBuilder& b) {
            // Names the imported file as the source of the raw layer; the cells themselves were
            // set above.
            b.PushFunction("ReadLayer");
            b.PushVariable("rawData");
            b.PushString(fileName);
        });
        if (normalized) {
            // Stores the program of the row step. The pushes follow the order of the call: target,
            // source, then the centring and the scaling call, each directly followed by its own
            // arguments.
            const auto writeRow = [&](const char* source) {
                programs.Store([&](script::ProgramBuilder& b) {
                    b.PushFunction("NormalizeRow");
                    b.PushVariable("normalized");
                    b.PushVariable(source);
                    if (c.rowCentring == 0) {
                        b.PushFunction("Const");
                        b.PushFloat(static_cast<float>(c.rowCentreConst));
                    } else {
                        b.PushFunction(c.rowCentring == 2 ? "RowMedian" : "RowMean");
                        b.PushVariable(source);
                        b.PushVariable("Complete set");
                        // The median form takes one argument more than the mean, so this push must
                        // stay tied to the same mode.
                        if (c.rowCentring == 2) b.PushInt(50);
                    }
                    if (c.rowScaling == 0) {
                        b.PushFunction("Const");
                        b.PushFloat(static_cast<float>(c.rowScaleConst));
                    } else {
                        b.PushFunction(c.rowScaling == 2 ? "RowMedianDev" : "RowDev");
                        b.PushVariable(source);
                        b.PushVariable("Complete set");
                    }
                });
            };
            // The column counterpart of writeRow, with the same argument order and the column
            // modes and constants.
            const auto writeColumn = [&](const char* source) {
                programs.Store([&](script::ProgramBuilder& b) {
                    b.PushFunction("NormalizeColumn");
                    b.PushVariable("normalized");
                    b.PushVariable(source);
                    if (c.colCentring == 0) {
                        b.PushFunction("Const");
                        b.PushFloat(static_cast<float>(c.colCentreConst));
                    } else {
                        b.PushFunction(c.colCentring == 2 ? "ColMedian" : "ColMean");
                        b.PushVariable(source);
                        b.PushVariable("Complete set");
                        if (c.colCentring == 2) b.PushInt(50);
                    }
                    if (c.colScaling == 0) {
                        b.PushFunction("Const");
                        b.PushFloat(static_cast<float>(c.colScaleConst));
                    } else {
                        b.PushFunction(c.colScaling == 2 ? "ColMedianDev" : "ColDev");
                        b.PushVariable(source);
                        b.PushVariable("Complete set");
                    }
                });
            };
            const char* first = "rawData";
            if (c.order == 1) {
                // The second step must read what the first has written, so the source changes to
                // "normalized", but only if the row step exists. With columns alone,
                // NormalizeColumn reads "rawData" directly.
                if (rowNorm) writeRow(first), first = "normalized";
                if (colNorm) writeColumn(first);
            } else {
                if (colNorm) writeColumn(first), first = "normalized";
                if (rowNorm) writeRow(first);
            }
        }
        // The results belong to the normalized values where there are any, else to the raw ones.
        analysisLayer = normalized ? normalized : &raw;
    }

    // Groups: a GroupAdd program per group with a query of its members, and the group itself.
    const auto addGroups = [&](const std::vector<GroupRecord>& list, const Axis& axis, bool rowsAxis) {
        Groups& groups = CurrentGroupsOf(rowsAxis ? rows : columns);
        // The name has several forms, so the one with two parameters and a string first is picked.
        // When it or SetQuery is missing, the groups are still made, just without programs.
        const script::FunctionPtr add = FunctionWith(session, rowsAxis ? "GroupAdd" : "ColGroupAdd", 2,
                                                     script::GetRefType<std::string>());
        const script::FunctionPtr setQuery = FunctionWith(session, "SetQuery", 2);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // A nameless group is named after its 0-based position, so the first becomes
            // "Group_0".
            std::string groupName = list[i].name.empty() ? "Group_" + std::to_string(i) : list[i].name;
            std::vector<std::int32_t> members;
            for (std::uint32_t e = 0; e < axis.count; ++e)
                if (axis.group[e] == static_cast<std::int32_t>(i))
                    members.push_back(static_cast<std::int32_t>(e));
            // Tested against the groups already added too, so a repeated name in the list fails
            // the import.
            if (groups.GetNumber(groupName) >= 0) Invalid();
            // A row group without members still gets a program, with -1 in place of the member
            // list; an empty column group gets none.
            if (add && setQuery && (rowsAxis || !members.empty()))
                programs.Store([&](script::ProgramBuilder& b) {
                    b.PushFunctionObject(*add, false);
                    b.PushString(groupName);
                    b.PushFunctionObject(*setQuery, false);
                    if (members.empty()) b.PushInt(-1);
                    // The query's own numbers count from 1.
                    for (std::int32_t m : members)
                        b.PushInt(m + 1);
                });
            // The query takes the 0-based members, unlike the program above, and the group is
            // added whether or not a program was stored.
            Group& g = groups.AddGroup(KQuery(std::make_unique<KIndexSetQuery>(members)), groupName);
            const std::int32_t colour = list[i].colour;
            // A stored colour of 3 takes default colour 2; with a stored 0, the third group takes
            // default colour 2 from its position.
            g.colour = GetDefaultColour(static_cast<unsigned>(colour >= 1 ? colour - 1 : i)).Value();
            // The shifted value is cut to one byte and then read as signed: 0 becomes 32, while
            // 100 gives 132 and is kept as -124.
            g.symbol = static_cast<std::int8_t>(static_cast<std::uint8_t>((list[i].symbol + 32) & 0xFF));
        }
    };
    if (c.rowGroups) addGroups(*c.rowGroups, c.rows, true);
    if (c.columnGroups) addGroups(*c.columnGroups, c.columns, false);

    // Results of the complete set and the analysis layer.
    if (!c.results.empty()) {
        if (!analysisLayer) Invalid();
        KSubsetAccess& complete = *session.CompleteSet();
        KLayerAccess& layer = *static_cast<KLayerAccess*>(analysisLayer->Value());
        const std::string layerName = analysisLayer->name;
        for (const ResultRecord& record : c.results) {
            // The first pass has read to the end of the file, so each result starts with a seek
            // back to its noted position.
            if (file.Seek(record.position) != 0) Invalid();
            if (record.tag == "CL1" || record.tag == "CL2") {
                const bool rowsAxis = record.tag == "CL1";
                Dendrogram* d = GetDendrogram(complete, layer, rowsAxis);
                // The tree is read before its program is built, since the program asks it for
                // linkage and coefficient.
                if (!d || !d->ReadCompTree(file)) Invalid();
                const int id = programs.Store([&](script::ProgramBuilder& b) {
                    b.PushFunction(rowsAxis ? "CalculateDendro" : "CalculateColDendro");
                    b.PushVariable("Complete set");
                    b.PushVariable(layerName);
                    // The number becomes part of the function name: a linkage of 2 calls
                    // "clustAlgoFunc_2".
                    b.PushFunction("clustAlgoFunc_" + std::to_string(d->Linkage()));
                    b.PushFunction("clustMetricFunc_" + std::to_string(d->Coefficient()));
                });
                d->SetLastProgram(id);
                // The complete set follows the tree: its ordering program, kept in the session only when
                // the session keeps arrangement programs.
                script::KProgram order = session.NewProgram();
                script::ProgramBuilder ob(order);
                ob.PushFunction(rowsAxis ? "RowDendrogramToVec" : "ColDendrogramToVec");
                ob.PushVariable("Complete set");
                ob.PushVariable(layerName);
                if (ob.Finish()) {
                    // Kept so that RemoveProgram can name the program after order has been handed
                    // to InsertProgram and RunProgram.
                    const script::KProgram built = order;
                    // The program is inserted only when the session stores such programs, but it
                    // is run in both cases, because the axis needs its order.
                    const bool stored = session.ArrangementProgramsStored() && session.InsertProgram(order);
                    if (session.RunProgram(order)) {
                        SubsetIndexSet& axis =
                            rowsAxis ? complete.GetSubset().Rows() : complete.GetSubset().Columns();
                        // The order must be set before it can be applied; this is where the rows
                        // or columns take the sequence of the tree.
                        axis.SetOrder(order);
                        axis.ApplyOrder();
                    } else if (stored) {
                        // A failed run is not fatal: the axis keeps its present order, and the
                        // program just stored is taken out again.
                        session.RemoveProgram(built);
                    }
                }
            } else if (record.tag == "MT1") {
                // Asks for the dendrogram with the same arguments as a CL1 record does and stores
                // no program of its own.
                Dendrogram* d = GetDendrogram(complete, layer, true);
                if (!d || !d->ReadCompMatrix(file)) Invalid();
            } else if (record.tag == "PCA") {
                Pca* p = Pca::Find(complete, layer, true);
                if (!p || !p->ReadComparisonBlock(file)) Invalid();
                const int id = programs.Store([&](script::ProgramBuilder& b) {
                    if (p->settings.discriminant) {
                        const script::FunctionPtr f = FunctionWith(session, "CalculateDiscrAna", 9);
                        // A missing overload ends the import here, unlike for groups, where the
                        // program is just left out.
                        if (!f) Invalid();
                        b.PushFunctionObject(*f, false);
                    } else {
                        b.PushFunction("CalculatePca");
                    }
                    b.PushVariable("Complete set");
                    b.PushVariable(layerName);
                    // The analysis adds its remaining arguments itself, from what
                    // ReadComparisonBlock has read, so they must come behind the two variables.
                    p->PushArguments(b);
                });
                p->SetLastProgram(id);
            } else {
                // The first pass notes five tags and four are handled above, so this is a SOM
                // record.
                SelfOrgMap* m = FindSomResult(complete, layer, true);
                if (!m || !m->ReadComparisonSection(file)) Invalid();
                const int id = programs.Store([&](script::ProgramBuilder& b) {
                    b.PushFunction("CalculateSOM");
                    b.PushVariable("Complete set");
                    b.PushVariable(layerName);
                    b.PushInt(static_cast<int>(m->XDim));
                    b.PushInt(static_cast<int>(m->YDim));
                });
                m->SetLastProgram(id);
            }
        }
    }
    file.Close();
    std::vector<script::KProgram> all;
    session.GetAllPrograms(all);
    // Covers programs that did not pass through Builder as well, such as a stored ordering
    // program, so they count as up to date too.
    for (const script::KProgram& p : all)
        p.Info().UpToDate = true;
    // Has to follow the last stored program, since the mark takes the counter as it stands at this
    // moment.
    session.SetSavedMark(session.ProgramCounter());
    return c.palette;
}

} // namespace import
