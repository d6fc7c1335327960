// The working table of an import that maps records (spots) to session rows and on-chip replicate numbers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace import {

// Texts with their insertion index, looked up by text.
class IndexedKeys {
public:
    // The index of the text, or -1.
    int Find(std::string_view text) const;
    // Appends the text unless present; its index either way.
    int Add(std::string_view text);
    int Size() const { return static_cast<int>(keys_.size()); }
    bool Empty() const { return keys_.empty(); }
    const std::string& At(int index) const { return keys_[static_cast<std::size_t>(index)]; }
    const std::vector<std::string>& Keys() const { return keys_; }
    void Clear();

private:
    // Looked up by views of record fields without making a string of each.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::vector<std::string> keys_;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> index_;
};

class GeneSpotTable {
public:
    // replicatesOnChip: the design's ReplicatesOnChip; below 1 every record of a key goes to one row.
    explicit GeneSpotTable(int replicatesOnChip);

    // Field positions of the gene key and the spot ID in a record; -1 for none.
    void SetColumns(int geneColumn, int spotColumn) {
        geneColumn_ = geneColumn;
        spotColumn_ = spotColumn;
    }
    int GeneColumn() const { return geneColumn_; }
    int SpotColumn() const { return spotColumn_; }
    // The gene keys to leave out: the design's SkipGeneID split at vertical bars.
    void SetSkipList(std::string_view skipGeneIds);

    // Whether the record holds the fields the table reads from it.
    bool HasKeyFields(std::size_t fieldCount) const;

    // Takes one record; false when it is left out. KError when spots are collected without gene keys and
    // one repeats; ImportError when the record lacks a key field (callers check HasKeyFields first to name
    // the file and line).
    template <class Fields> bool AddRecord(const Fields& fields, bool fromDatabase) {
        std::vector<std::string_view> views;
        views.reserve(std::size(fields));
        for (const auto& f : fields)
            views.emplace_back(f);
        return AddRecordFields(views, fromDatabase);
    }
    bool AddRecordFields(std::span<const std::string_view> fields, bool fromDatabase);

    // Every spot becomes its own row, in spot order, as replicate 0.
    void UseSpotsAsGenes();

    // Whether some record was given a row.
    bool AnyRecordHasRow() const;

    const IndexedKeys& Genes() const { return genes_; }
    const IndexedKeys& Spots() const { return spots_; }
    // Row of each record; -1 = left out.
    const std::vector<int>& RowOfRecord() const { return rowOfRecord_; }
    // On-chip replicate of each record, from 0.
    const std::vector<int>& ReplicateOfRecord() const { return replicateOfRecord_; }
    int RecordCount() const { return static_cast<int>(rowOfRecord_.size()); }
    // Per row: how many further records of its key were met after the first.
    const std::vector<unsigned>& SpotsSeen() const { return spotsSeen_; }
    bool Averaging() const { return averaging_; }
    int ReplicatesOnChip() const { return replicatesOnChip_; }

private:
    void GrowRecords(std::size_t count);
    int AssignRow(const std::string& key, int record);

    IndexedKeys genes_;
    IndexedKeys spots_;
    std::vector<int> rowOfRecord_;
    std::vector<int> replicateOfRecord_;
    std::vector<unsigned> spotsSeen_;
    std::vector<int> replicatesUsed_;
    std::vector<std::string> skipList_;
    int geneColumn_ = -1;
    int spotColumn_ = -1;
    int replicatesOnChip_;
    bool averaging_;
};

} // namespace import
