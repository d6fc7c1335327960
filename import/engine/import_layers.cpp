// Layer names, description texts, "LayerInfo" records and replicate slots of the mapped sources.
#include "import/engine/import_layers.h"

#include <algorithm>
#include <sstream>

#include "foundation/xml_writer.h"
#include "import/file_names.h"
#include "script/core/error.h"

namespace import {

namespace {

// The database file returns early because its text names the design's file and has neither a
// colour flip nor replicates. For the other sources the parts are added in reading order: with two
// replicate slots, slot 0 of a text file ends in "on chip replicate number 1 of 2."
std::string Description(LayerSource source, const ExperimentDesign& design, const Format& format,
                        const ExperimentDescript& file, int replicate, int replicates,
                        const ValueColumn& column) {
    std::ostringstream os;
    if (source == LayerSource::DatabaseFile) {
        os << "Imported from database file " << design.Filename << " from column(s) ";
        DescribeValueColumn(column, os);
        return os.str();
    }
    if (file.Type == ExperimentColumnType::QuantitationColourflipped) os << "Colour flip.\n";
    os << (source == LayerSource::Odbc ? "Imported from database column " : "Imported from column ");
    DescribeValueColumn(column, os);
    if (replicates >= 2)
        os << (source == LayerSource::Odbc ? " on-chip replicate number " : " on chip replicate number ")
           << replicate + 1 << " of " << replicates << ".";
    if (source == LayerSource::Odbc) os << "; table " << format.Table;
    return os.str();
}

std::string Information(LayerSource source, const ExperimentDesign& design, const ExperimentDescript& file,
                        int replicate, const ValueColumn& column) {
    std::ostringstream os;
    {
        // The writer and its node live in this inner block so that both are destroyed, and their
        // output finished, before os.str() is taken below.
        XmlWriter writer(os);
        XmlWriteNode info(writer, "LayerInfo");
        switch (source) {
        case LayerSource::TextFiles:
            info.WriteAttribute("Replicate", static_cast<unsigned>(replicate + 1));
            info.WriteAttribute("Colourflip", file.Type == ExperimentColumnType::QuantitationColourflipped);
            XmlStreamable::WriteTextElement(writer, "Column", file.Name);
            break;
        case LayerSource::Odbc:
            // The number written here counts from 0, while the text-file record counts from 1: the
            // second replicate is 1 here and 2 there.
            info.WriteAttribute("Replicate", static_cast<unsigned>(replicate));
            info.WriteAttribute("Colourflip", file.Type == ExperimentColumnType::QuantitationColourflipped);
            XmlStreamable::WriteTextElement(writer, "FileName", FileTitle(file.Name));
            break;
        case LayerSource::DatabaseFile:
            // A database file has a single replicate slot and an empty description, so both
            // attributes are fixed and the name comes from the design.
            info.WriteAttribute("Replicate", 0u);
            info.WriteAttribute("Colourflip", false);
            XmlStreamable::WriteTextElement(writer, "FileName", FileTitle(design.Filename));
            break;
        }
        column.WriteXml(writer);
    }
    return os.str();
}

} // namespace

// On a reimport, MakeLayer looks up the session's existing layer by this name, so a change in how
// it is built stops old layers from being found. Example: text files with titles "a" and "b", two
// replicates and the column "Signal" give "a_Signal_Repl2" for the first file's second replicate.
// With one file and one replicate it is just "Signal".
std::string ImportLayerName(LayerSource source, const ExperimentDesign&, const ExperimentDescript& file,
                            std::size_t dataFiles, int replicate, int replicates, const ValueColumn& column) {
    if (source == LayerSource::DatabaseFile) return column.Name;
    std::string name;
    if (dataFiles >= 2) name = (source == LayerSource::TextFiles ? FileTitle(file.Name) : file.Name) + "_";
    name += column.Name;
    if (replicates >= 2) name += "_Repl" + std::to_string(replicate + 1);
    return name;
}

// One usable value column is enough, and the loop returns at the first. The rest of the function
// only builds the error text.
void RequireValueColumns(const Mapping& mapping, const ColumnMap* titles, const std::string& file) {
    std::vector<std::string> wanted;
    for (const ValueColumn& column : mapping.ValueColumns) {
        if (column.ValueColumn.empty()) continue;
        if (!titles || titles->find(column.ValueColumn) != titles->end()) return;
        wanted.push_back(column.ValueColumn);
    }
    std::string text = "The import reads no values: the mapping \"" + mapping.Name + "\"";
    // Past this line titles is not null: without titles the loop has already returned at the first
    // named column.
    if (wanted.empty()) throw ImportError(text + " takes no column as a layer's values.");
    text += wanted.size() == 1 ? " takes its values from the column " : " takes its values from the columns ";
    for (std::size_t i = 0; i < wanted.size(); ++i)
        text += (i ? ", \"" : "\"") + wanted[i] + "\"";
    text += ", which the file " + file + " does not have";
    // The file's own titles, in their order, so that the person sees what to map; a long list is cut.
    // A title that stands twice in the file is mapped once, so positions can run past the map's size.
    std::size_t columns = 0;
    // The list is sized by the highest position plus one, with negative positions raised to 0
    // before the cast to an unsigned type. Positions 0, 1 and 3 give four places; place 2 stays
    // empty and is erased below.
    for (const auto& entry : *titles)
        columns = std::max(columns, static_cast<std::size_t>(std::max(entry.second, 0)) + 1);
    std::vector<std::string> has(columns);
    for (const auto& [title, at] : *titles)
        if (at >= 0) has[static_cast<std::size_t>(at)] = title;
    std::erase(has, std::string());
    constexpr std::size_t kShown = 12;
    if (has.empty()) throw ImportError(text + "; no column titles were found in it.");
    text += "; its columns are ";
    for (std::size_t i = 0; i < has.size() && i < kShown; ++i)
        text += (i ? ", " : "") + has[i];
    throw ImportError(text + (has.size() > kShown ? ", ..." : "") + ".");
}

// Slots can exist and still hold no reader, when Make left out every value column, so the slots
// are looked into rather than counted.
bool ImportReaders::Empty() const {
    for (const auto& slot : slots_)
        if (!slot.empty()) return false;
    return true;
}

// Averaging implies a single replicate slot, so the loop visits just slot d. The description is
// not range-checked and must be below Descriptions().
void ImportReaders::Flush(int description) {
    if (!averaging_) return;
    for (int r = 0; r < replicates_; ++r)
        for (auto& reader : slots_[static_cast<std::size_t>(description * replicates_ + r)])
            reader->Flush();
}

ImportReaders ImportReaders::Make(ImportStage& stage, LayerSource source, const ExperimentDesign& design,
                                  const Format& format, const Mapping& mapping,
                                  const std::vector<const ExperimentDescript*>& dataFiles,
                                  const ColumnMap& columns, const ColumnMap* titles) {
    ImportReaders readers;
    const bool database = source == LayerSource::DatabaseFile;
    const int n = design.ReplicatesOnChip;
    // ReplicatesOnChip of 3 gives three slots without averaging, 1 gives one plain slot, 0 one
    // averaging slot, and -1 one slot averaging with weights.
    readers.replicates_ = database ? 1 : ReplicateSlots(n);
    readers.averaging_ = !database && n < 1;
    const bool weighted = !database && n < 0;
    // The database file has no descriptions: its one set of layers is slot 0.
    static const ExperimentDescript kWholeFile;
    std::vector<const ExperimentDescript*> files = dataFiles;
    if (database) files.assign(1, &kWholeFile);
    readers.descriptions_ = static_cast<int>(files.size());
    readers.slots_.resize(files.size() * static_cast<std::size_t>(readers.replicates_));
    for (std::size_t d = 0; d < files.size(); ++d) {
        for (int r = 0; r < readers.replicates_; ++r) {
            for (const ValueColumn& column : mapping.ValueColumns) {
                // A slot may therefore hold fewer readers than the mapping has value columns, so a
                // reader's place in its slot is not its column's index in the mapping.
                if (titles && titles->find(column.ValueColumn) == titles->end()) continue;
                // The stage must already be sized by SizeSession, since MakeLayer gives the layer
                // the stage's rows and columns.
                StagedLayer& layer = stage.MakeLayer(
                    ImportLayerName(source, design, *files[d], files.size(), r, readers.replicates_, column),
                    Description(source, design, format, *files[d], r, readers.replicates_, column),
                    Information(source, design, *files[d], r, column));
                // The index must match the one in ReadRow and Flush: with three replicates,
                // description 1 and replicate 2 land in slot 5. Each reader writes through a span
                // over the layer's cells and a pointer to its description, so the stage must
                // outlive the readers, and reading and flushing must be over before
                // TakeSessionOrder, which can swap the cells for a reordered copy.
                readers
                    .slots_[d * static_cast<std::size_t>(readers.replicates_) + static_cast<std::size_t>(r)]
                    .push_back(std::make_unique<ImportReader>(ImportStage::Cells(layer), columns, column,
                                                              readers.averaging_, weighted));
            }
        }
    }
    return readers;
}

} // namespace import
