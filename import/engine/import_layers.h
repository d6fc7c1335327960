// The layers of the sources that work through a mapping: one per data-file description, on-chip
// replicate and value column, their names and texts, and the readers that fill them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "import/column_map.h"
#include "import/engine/import_stage.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/mapping.h"
#include "import/value_column_reader.h"
#include "session/layer_arithmetic.h"

namespace import {

// The session's running means, asked for their result through a const reference by the readers.
class ImportMean {
public:
    void Add(float value, float error) { mean_.Add(value, error); }
    KElement Result() const { return mean_.Result(); }

private:
    mutable session::MeanAccumulator mean_;
};

class ImportWeightedMean {
public:
    void Add(float value, float error) { mean_.Add(value, error); }
    KElement Result() const { return mean_.Result(); }

private:
    mutable session::WeightedMeanAccumulator mean_;
};

using ImportReader = ValueColumnReader<ImportMean, ImportWeightedMean>;

// Which source the layers are for: their names, texts and "LayerInfo" records differ.
enum class LayerSource { TextFiles, Odbc, DatabaseFile };

// The readers of every layer, by slot d * N + r for data-file description d and replicate r.
class ImportReaders {
public:
    // N: the design's ReplicatesOnChip when 2 or more, else 1.
    static int ReplicateSlots(int replicatesOnChip) { return replicatesOnChip >= 2 ? replicatesOnChip : 1; }

    int Replicates() const { return replicates_; }
    int Descriptions() const { return descriptions_; }
    bool Averaging() const { return averaging_; }
    bool Empty() const;

    // Every reader of the slot reads the record into (row, column); a replicate beyond the slots is passed
    // over (an averaging design gives every record replicate 0).
    template <class Fields>
    void ReadRow(int description, int replicate, int row, int column, const Fields& fields) {
        if (replicate < 0 || replicate >= replicates_) return;
        for (auto& reader : slots_[static_cast<std::size_t>(description * replicates_ + replicate)])
            reader->ReadRow(row, column, fields);
    }
    // Writes the means of the readers of description d when they average.
    void Flush(int description);

    // Makes the layers in the stage and their readers. dataFiles are the data-file descriptions in order;
    // titles, when given (text files), leave out the value columns whose column is not among them.
    static ImportReaders Make(ImportStage& stage, LayerSource source, const ExperimentDesign& design,
                              const Format& format, const Mapping& mapping,
                              const std::vector<const ExperimentDescript*>& dataFiles,
                              const ColumnMap& columns, const ColumnMap* titles);

private:
    int replicates_ = 1;
    int descriptions_ = 0;
    bool averaging_ = false;
    std::vector<std::vector<std::unique_ptr<ImportReader>>> slots_;
};

// An import that would make no layer is refused before it reads: the mapping names no value column, or
// (with the titles of a text source's file) none of its value columns is among them. The ImportError says
// which columns are missing and which the file has.
void RequireValueColumns(const Mapping& mapping, const ColumnMap* titles, const std::string& file);

// The name of layer (d, r, k) as the sources give it.
std::string ImportLayerName(LayerSource source, const ExperimentDesign& design,
                            const ExperimentDescript& file, std::size_t dataFiles, int replicate,
                            int replicates, const ValueColumn& column);

} // namespace import
