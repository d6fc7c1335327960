// The runtime library's document functions as scripts call them, on a session with the whole built-in
// library: a 20,000-gene XML document walked child by child and counted without its white-space texts,
// a 20,000-row, 5-field text table opened and read field by field, and the same rows read from an SQLite
// database through ODBC, one row at a time and in bulk.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/progress_link.h"
#include "script/registration/builtin_registration.h"
#include "script/core/program.h"
#include "script/runtime/tvql_internal_odbc.h"
#include "script/runtime/xml_functions.h"
#include "session/session.h"

using session::Session;
using session::SetSessionFunctionRegistration;

namespace {

// Sets the size of the XML document, the text table and the database table alike, and the item
// counts follow from it.
constexpr int kGenes = 20000;

// Prepares all that the benchmarks read: the session with its parsed document, the table file and
// the database. The scripts find the document in the session variable root, so parsing it is not
// timed.
struct RuntimeSession {
    RuntimeSession() {
        script::InstallBuiltinFunctions();
        session = std::make_unique<Session>();
        SetSessionFunctionRegistration(nullptr);
        std::string xml = "<genes>";
        std::string table = "id\tname\tchromosome\tstart\tnote\n";
        for (int g = 1; g <= kGenes; ++g) {
            const std::string id = "g" + std::to_string(g);
            // Each gene starts on a new line, so a white-space text stands before each one and
            // another before the closing tag. The root thus has 20,000 genes + 20,001 texts =
            // 40,001 children, the 2 * kGenes + 1 used below.
            xml += "\n  <gene id=\"" + id + "\" start=\"" + std::to_string(g * 17) + "\">probe " + id +
                   "</gene>";
            // Five fields split by tabs, the last one empty. Gene 23 has chromosome 23 % 23 + 1 =
            // 1 and start 23 * 17 = 391; chromosomes run from 1 to 23.
            table += id + "\tname " + id + "\t" + std::to_string(g % 23 + 1) + "\t" + std::to_string(g * 17) +
                     "\t\n";
        }
        xml += "\n</genes>";
        tableFile = std::filesystem::temp_directory_path() / "tarvex_runtime_bench_table.txt";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a script opens it. Binary mode keeps the line ends as written.
        std::ofstream(tableFile, std::ios::binary) << table;
        // Comes before the variables of the node type are created below.
        script::RegisterXmlType();
        *static_cast<std::string*>(session->CreateVariable(script::GetType<std::string>(), "xml")->Value()) =
            xml;
        session->CreateVariable(script::GetType<std::string>(), "err");
        session->CreateVariable(script::GetType<quon::Tvql_internal_xmlnode>(), "doc");
        session->CreateVariable(script::GetType<quon::Tvql_internal_xmlnode>(), "root");
        Run("doc = XMLNodeReadString(xml, err); root = XMLNodeGetChildByNr(doc, 1)");
        MakeDatabase();
    }
    // Runs at process exit, as the only object is the static one in Shared(). The folder takes the
    // driver file and the database with it.
    ~RuntimeSession() {
        std::filesystem::remove(tableFile);
        std::filesystem::remove_all(odbcDir);
    }
    // The SQLite driver registered in a driver file of the benchmark's own; the rows of the table file.
    void MakeDatabase() {
        odbcDir = std::filesystem::temp_directory_path() / "tarvex_runtime_bench_odbc";
        std::filesystem::create_directories(odbcDir);
        // The driver file is written and the environment variables are pointed at it before the
        // first connection, because the ODBC driver manager looks there for the driver named in
        // the connection string.
        std::ofstream(odbcDir / "odbcinst.ini")
            << "[Bench SQLite3]\nDriver=" << TARVEX_SQLITE_ODBC_DRIVER << "\n";
        ::setenv("ODBCSYSINI", odbcDir.c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
        const std::filesystem::path database = odbcDir / "genes.db";
        // A database left by an interrupted run would already have the table Genes, and the rows
        // would be added to the old ones.
        std::filesystem::remove(database);
        // Set before opening and kept, because the ODBC scripts connect with the same string.
        connect = "DRIVER={Bench SQLite3};Database=" + database.string() + ";";
        quon::Tvql_internal_odbc db;
        // Without a connection no table is made; the XML and text table benchmarks do not need
        // one.
        if (!db.Open(connect, "")) return;
        db.ExecuteSql(
            "CREATE TABLE Genes (id TEXT, name TEXT, chromosome INTEGER, start INTEGER, note TEXT)");
        // One transaction around all 20,000 inserts. Otherwise SQLite would commit each row
        // separately, which makes the preparation far slower.
        db.BeginTrans();
        for (int g = 1; g <= kGenes; ++g)
            db.ExecuteSql("INSERT INTO Genes VALUES ('g" + std::to_string(g) + "', 'name g" +
                          std::to_string(g) + "', " + std::to_string(g % 23 + 1) + ", " +
                          std::to_string(g * 17) + ", NULL)");
        db.CommitTrans();
        db.Close();
    }
    void Run(const std::string& text) {
        script::KProgram p = Compile(text);
        p.Run(ProgressLink());
    }
    script::KProgram Compile(const std::string& text) {
        script::KProgram p = session->NewProgram();
        p.SetSource(text);
        return p;
    }
    std::unique_ptr<Session> session;
    std::filesystem::path tableFile;
    std::filesystem::path odbcDir;
    std::string connect;
};

// Built on the first call and shared by all benchmarks in this program.
RuntimeSession& Shared() {
    static RuntimeSession s;
    return s;
}

// Gets the session and compiles the call before the loop, so a round is one run of a ready
// program. items is the number of things one run handles and only scales the reported rate.
void RunCall(benchmark::State& state, const std::string& call, std::int64_t items) {
    RuntimeSession& s = Shared();
    script::KProgram p = s.Compile(call);
    for (auto _ : state)
        p.Run(ProgressLink());
    state.SetItemsProcessed(state.iterations() * items);
}

// Goes through all 40,001 children by number, white-space texts included, and so also shows what
// reaching a child by its number costs.
void BM_XmlWalk20000Genes(benchmark::State& state) {
    RunCall(state,
            "XMLNODE g; string id; integer i; integer n = XMLNodeGetChildCount(root); "
            "for i = 1 to n do { g = XMLNodeGetChildByNr(root, i); id = XMLNodeGetName(g) }",
            2 * kGenes + 1);
}
BENCHMARK(BM_XmlWalk20000Genes)->Unit(benchmark::kMillisecond);

// Items are the 40,001 children of the root, not the 20,000 that are left after the white-space
// texts are passed over.
void BM_XmlNonEmptyChildCount20000Genes(benchmark::State& state) {
    RunCall(state, "XMLNodeNonEmptyChildCount(root)", 2 * kGenes + 1);
}
BENCHMARK(BM_XmlNonEmptyChildCount20000Genes)->Unit(benchmark::kMillisecond);

// Numbers only the children that are not blank, so i = 1 is the first gene and id becomes "g1" +
// "probe g1".
void BM_XmlGeneAttributes20000Genes(benchmark::State& state) {
    RunCall(state,
            "XMLNODE g; string id; integer i; integer n = XMLNodeNonEmptyChildCount(root); for i = 1 to n do "
            "{ g = XMLNodeNonEmptyChild(root, i); id = XMLNodeGetAttrib(g, \"id\") + XMLNodeGetText(g) }",
            kGenes);
}
BENCHMARK(BM_XmlGeneAttributes20000Genes)->Unit(benchmark::kMillisecond);

// The file path becomes part of the script text, and each run opens the table again before reading
// it. Items are fields: 20,000 x 5 = 100,000.
void BM_TableOpenAndRead20000x5(benchmark::State& state) {
    RunCall(
        state,
        "TABLE t; string fields; string v; integer r; integer c; TableOpen(t, \"" +
            Shared().tableFile.string() +
            "\", fields); for r = 1 to TableGetRowCount(t) do for c = 1 to 5 do v = TableGetField(t, r, c)",
        std::int64_t{kGenes} * 5);
}
BENCHMARK(BM_TableOpenAndRead20000x5)->Unit(benchmark::kMillisecond);

// The two variants differ only in the opening call, so their times can be compared directly. The
// loop tests for the end before it reads, so an empty table would give no reads, and each run
// closes what it opened.
void BM_OdbcRead20000x5(benchmark::State& state, bool bulk) {
    const std::string open = bulk ? "OdbcOpenBulk(db, \"" + Shared().connect + "\", \"Genes\", 64)"
                                  : "OdbcOpen(db, \"" + Shared().connect + "\", \"Genes\")";
    RunCall(state,
            "ODBC db; string v; integer c; " + open +
                "; while OdbcIsEnd(db) == 0 do { for c = 1 to 5 do OdbcGetString(db, c, v); "
                "OdbcNextRecord(db) }; "
                "OdbcClose(db)",
            std::int64_t{kGenes} * 5);
}
BENCHMARK_CAPTURE(BM_OdbcRead20000x5, RowByRow, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OdbcRead20000x5, Bulk, true)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
