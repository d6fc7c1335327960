// The gene query, the text query and one layer query per identifier, all with bound identifiers.
#include "import/engine/odbc_source.h"

#include "foundation/arg_string.h"
#include "import/column_map.h"
#include "import/engine/gene_spot_table.h"
#include "import/engine/import_layers.h"
#include "import/engine/text_file_source.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/runtime/sql_quoting.h"
#include "script/runtime/tvql_internal_odbc.h"

using session::KTableInfo;

namespace import {

namespace {

// Imports a database source in passes over one open connection, each query feeding the next stage.
// A first query collects the genes, and the spots if the format has a spot column; their row
// numbers then size the session, so that pass must be complete before a table or layer is written.
// A second query fills the row text fields, and one query per identifier streams its records to
// the layer readers. Cancelling returns early without an error and leaves the stage as far as it
// was filled.
constexpr const char* kNoMapping = "Importing from a database requires a valid mapping.";
constexpr const char* kNoKeyColumns = "Database format has no Gene ID column or Array ID column.";
constexpr const char* kInconsistent =
    "Inconsistent experimental design: all columns should have the same length.";
// The alias of a query read as a derived table.
constexpr const char* kQueryAlias = "TarvexImportSource";

[[noreturn]] void ThrowDatabaseError(const quon::Tvql_internal_odbc& db) {
    throw ImportError("Error opening database.\n" + db.ErrorText());
}

// Takes the first text column of the given kind. An empty result means the format has none: the
// caller refuses that for genes and arrays, but for spots it only switches to lookup by gene.
std::string KeyColumnName(const Format& format, int textType) {
    for (const DataColumn& column : format.DataColumns)
        if (column.Type == ColumnType::Text && column.TextType == textType) return column.Name;
    return {};
}

// Runs a statement and hands every record, as its texts in select order, to the visitor while the run
// goes on and the visitor wants more.
template <class Visit>
void ForEachRecord(ImportStage& stage, quon::Tvql_internal_odbc& db, const std::string& sql,
                   const std::vector<std::string>& parameters, Visit&& visit) {
    if (!db.Open("", sql, false, 0, parameters)) ThrowDatabaseError(db);
    // The same strings are overwritten for every record, so a visitor must copy what it keeps
    // beyond its call.
    std::vector<std::string> fields(static_cast<std::size_t>(db.FieldCount()));
    for (long record = 0; !db.IsEnd(); ++record) {
        // A cancelled run returns just like a finished one. Callers have to ask the stage before
        // they rely on having seen all records.
        if (!stage.KeepGoing()) return;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (!db.GetValue(static_cast<int>(f))) ThrowDatabaseError(db);
            fields[f] = db.Value();
        }
        if (!visit(record, fields)) return;
        if (!db.NextRecord()) ThrowDatabaseError(db);
    }
}

} // namespace

std::string OdbcSourceText(const Format& format) {
    if (format.IsTable) return format.Table;
    // A query has to stand in parentheses with a name to be selected from: "SELECT a FROM t"
    // becomes "(SELECT a FROM t) AS TarvexImportSource".
    return "(" + format.Table + ") AS " + kQueryAlias;
}

std::string OdbcSelect(const std::vector<std::string>& columns, bool distinct, const std::string& source,
                       const std::string& keyColumn, std::size_t identifiers, bool in) {
    std::string sql = distinct ? "SELECT DISTINCT " : "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ", ";
        sql += quon::QuoteSqlIdentifier(columns[i]);
    }
    // The source goes in as it is, since it may be a whole derived table that quoting would turn
    // into one name. The columns and the key are single names and are quoted.
    sql += " FROM " + source + " WHERE " + quon::QuoteSqlIdentifier(keyColumn);
    if (!in) return sql + " = ?";
    sql += " IN (";
    // One placeholder per bound parameter: 3 identifiers give "IN (?, ?, ?)". Zero would give "IN
    // ()", which standard SQL rejects, so callers skip the query when there are no identifiers.
    for (std::size_t i = 0; i < identifiers; ++i)
        sql += i ? ", ?" : "?";
    return sql + ")";
}

void ReadOdbcDatabase(ImportStage& stage, const Format& format, const Mapping* mapping,
                      const ExperimentDesign& design) {
    // What the import can read is known before the database is asked for anything.
    if (!mapping) throw ImportError(kNoMapping);
    RequireValueColumns(*mapping, nullptr, {});
    stage.Status("Testing database connection...");
    quon::Tvql_internal_odbc db;
    if (!db.Open(format.Connection, "")) ThrowDatabaseError(db);

    stage.Status("Preparing genes and arrays...");
    std::vector<const ExperimentDescript*> dataFiles;
    std::vector<std::string> identifiers;
    const ExperimentDescript* keys = nullptr;
    const std::size_t arrays = design.Descriptions.empty() ? 0 : design.Descriptions.front().Contents.size();
    for (const ExperimentDescript& d : design.Descriptions) {
        // Equal lengths are what allow one index k to address the contents of every description in
        // the layer loop below.
        if (d.Contents.size() != arrays) throw KError(kInconsistent);
        if (d.Type == ExperimentColumnType::Quantitation ||
            d.Type == ExperimentColumnType::QuantitationColourflipped) {
            dataFiles.push_back(&d);
            // Identifiers of all quantitation descriptions go into one list: 2 descriptions of 3
            // arrays give 6 parameters for the gene and text queries.
            identifiers.insert(identifiers.end(), d.Contents.begin(), d.Contents.end());
        } else if (d.Type == ExperimentColumnType::Id && !keys) {
            // The first Id description names the arrays; later ones do not replace it.
            keys = &d;
        }
    }
    const std::string geneName = KeyColumnName(format, TextKind::GeneId);
    const std::string arrayName = KeyColumnName(format, TextKind::ArrayId);
    const std::string spotName = KeyColumnName(format, TextKind::SpotId);
    if (geneName.empty() || arrayName.empty() || !keys || keys->Name.empty())
        throw ImportError(kNoKeyColumns);
    // Array k of every description is column k, so each array needs a key of its own.
    IndexedKeys arrayKeys;
    for (const std::string& key : keys->Contents)
        if (arrayKeys.Find(key) >= 0)
            throw ImportError(ArgString(LoadResString(kStrArrayKeyTwice)).Arg(key).Text());
        else
            arrayKeys.Add(key);
    const std::string source = OdbcSourceText(format);
    const bool spots = !spotName.empty();

    // Genes and spots of the listed arrays.
    GeneSpotTable table(design.ReplicatesOnChip);
    // These are positions in the record and must match the order of the select list built below:
    // spot at 0 and gene at 1, or gene at 0 and -1 for no spot.
    table.SetColumns(spots ? 1 : 0, spots ? 0 : -1);
    if (!identifiers.empty()) {
        std::vector<std::string> selected;
        if (spots) selected.push_back(spotName);
        selected.push_back(geneName);
        ForEachRecord(stage, db, OdbcSelect(selected, true, source, arrayName, identifiers.size(), true),
                      identifiers, [&](long, const std::vector<std::string>& fields) {
                          table.AddRecord(fields, true);
                          return true;
                      });
    }
    // A cancelled query leaves only part of the genes in the table, and the session must not be
    // sized from that.
    if (stage.Cancelled()) return;

    stage.Status("Importing text fields...");
    const IndexedKeys& genes = table.Genes();
    const ImportStage::KeyFieldNames keyNames{geneName, arrayName};
    stage.SizeSession(static_cast<std::uint32_t>(genes.Size()), static_cast<std::uint32_t>(arrayKeys.Size()),
                      &keyNames, {&genes.Keys(), &arrayKeys.Keys()});
    KTableInfo& rowTable = stage.Table(true);
    KTableInfo& columnTable = stage.Table(false);
    for (int k = 0; k < arrayKeys.Size(); ++k) {
        if (!stage.KeepGoing()) return;
        columnTable.SetValue(0, static_cast<std::size_t>(k), arrayKeys.At(k));
    }
    for (int g = 0; g < genes.Size(); ++g) {
        if (!stage.KeepGoing()) return;
        // Row g holds gene g of the table, the same number that later lookups in genes return.
        rowTable.SetValue(0, static_cast<std::size_t>(g), genes.At(g));
    }
    stage.SetCurrentEntries(0, 0);
    WriteDesignColumnFields(columnTable, design);

    // Row text fields: the last record fetched for a gene gives its texts.
    if (!mapping->TextColumns.empty() && !identifiers.empty()) {
        std::vector<std::string> selected{geneName};
        std::vector<int> targets;
        for (const TextColumn& t : mapping->TextColumns) {
            selected.push_back(t.Column);
            int field = rowTable.FindField(t.Title);
            // AddField returns one more than the index of the new field, hence the subtraction.
            // Two text columns with the same title share one field.
            if (field < 0) field = rowTable.AddField(t.Title) - 1;
            targets.push_back(field);
        }
        ForEachRecord(stage, db, OdbcSelect(selected, true, source, arrayName, identifiers.size(), true),
                      identifiers, [&](long, const std::vector<std::string>& fields) {
                          const int row = genes.Find(fields[0]);
                          if (row < 0) return true;
                          // Position 0 of the record is the gene, so the text for target t is at t
                          // + 1.
                          for (std::size_t t = 0; t < targets.size(); ++t)
                              rowTable.SetValue(targets[t], static_cast<std::size_t>(row), fields[t + 1]);
                          return true;
                      });
        if (stage.Cancelled()) return;
    }

    // The selected columns, each once, in the order every layer query selects them.
    stage.Status("Preparing layers...");
    ColumnMap columns;
    std::vector<std::string> selected;
    const auto select = [&](const std::string& name) {
        // The position is taken before the name is appended, so the map and the select list agree.
        // With gene G at 0, array A at 1 and value V at 2, an error column also named G adds
        // nothing and is read from position 0.
        if (AddColumn(columns, name, static_cast<int>(selected.size()))) selected.push_back(name);
    };
    if (spots) select(spotName);
    select(geneName);
    select(arrayName);
    for (const ValueColumn& v : mapping->ValueColumns) {
        select(v.ValueColumn);
        if (!v.ErrorColumn.empty()) select(v.ErrorColumn);
        for (const Presence& p : v.Presences)
            select(p.Column);
    }
    // Records are matched by spot when the format has one, because only a spot tells the
    // replicates of a gene apart.
    const std::size_t keyAt = static_cast<std::size_t>(FindColumn(columns, spots ? spotName : geneName, ""));
    ImportReaders readers =
        ImportReaders::Make(stage, LayerSource::Odbc, design, format, *mapping, dataFiles, columns, nullptr);
    // One statement text serves all arrays; only the bound identifier changes. It has no DISTINCT,
    // so records with equal values all reach the readers.
    const std::string layerQuery = OdbcSelect(selected, false, source, arrayName, 1, false);
    for (std::size_t d = 0; d < dataFiles.size(); ++d) {
        for (std::size_t k = 0; k < arrays; ++k) {
            if (!stage.KeepGoing()) return;
            const std::string& identifier = dataFiles[d]->Contents[k];
            stage.Status("Preparing layers...");
            ForEachRecord(stage, db, layerQuery, {identifier},
                          [&](long record, const std::vector<std::string>& fields) {
                              // Counting starts at 0, so the status shows at the first record and
                              // then at 1000, 2000 and so on.
                              if (record % 1000 == 0)
                                  stage.Status("Importing layer data from " + identifier + ", record " +
                                               std::to_string(record) + ".");
                              // A row still at -1 after the lookup means a gene or spot the first
                              // query did not yield, and the record is passed over. Without spots
                              // the replicate stays 0.
                              int row = -1, replicate = 0;
                              if (!spots) {
                                  row = genes.Find(fields[keyAt]);
                              } else {
                                  // The index of a spot is also its record number in the gene and
                                  // spot table, which gives both its row and its replicate. The
                                  // range check keeps the two lookups inside their arrays.
                                  const int spot = table.Spots().Find(fields[keyAt]);
                                  if (spot >= 0 && spot < table.RecordCount()) {
                                      row = table.RowOfRecord()[static_cast<std::size_t>(spot)];
                                      replicate = table.ReplicateOfRecord()[static_cast<std::size_t>(spot)];
                                  }
                              }
                              if (row >= 0)
                                  readers.ReadRow(static_cast<int>(d), replicate, row, static_cast<int>(k),
                                                  fields);
                              return true;
                          });
            // Flushes once per identifier, before the next array's records arrive: 2 descriptions
            // of 3 arrays make 6 flushes in a full run.
            readers.Flush(static_cast<int>(d));
        }
    }
}

} // namespace import
