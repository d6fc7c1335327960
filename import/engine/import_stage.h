// What an import's source writes, held apart from the session until the run has read everything: the
// sized tables, the keys and fields, and the layers with their texts. A cancelled or failed run drops it,
// so the session stays as it was.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/progress_link.h"
#include "import/value_column_reader.h"
#include "session/layer.h"
#include "session/table_info.h"

namespace import {

// One layer a source fills: the name it asks for, its two texts and its cells.
struct StagedLayer {
    std::string name;
    std::string description;
    // The "LayerInfo" record, empty when the source writes none.
    std::string information;
    session::LayerData data;
    // The session's layer of that name that a reimport overwrites; its cells were copied in.
    bool reused = false;
};

class ImportStage {
public:
    // The session's LAYER of a name, for a reimport to start from; null when there is none.
    using LayerLookup = std::function<const session::LayerData*(const std::string& name)>;
    // Runs a format's header script on a data file: the first data line, the titles filled in.
    using HeaderScriptRunner = std::function<int(const std::string& script, const std::string& dataFile,
                                                 std::vector<std::string>& titles)>;

    ImportStage(bool reimport, ProgressLink progress) : reimport_(reimport), progress_(progress) {}
    ImportStage(const ImportStage&) = delete;
    ImportStage& operator=(const ImportStage&) = delete;

    // A reimport starts from copies of the session's tables and its counts.
    void StartFrom(const session::KTableInfo& rows, const session::KTableInfo& columns);
    void SetLayerLookup(LayerLookup lookup) { layerLookup_ = std::move(lookup); }
    void SetHeaderScriptRunner(HeaderScriptRunner runner) { headerScript_ = std::move(runner); }

    bool IsReimport() const { return reimport_; }
    const ProgressLink& Progress() const { return progress_; }
    void Status(std::string text) const { progress_.SetStatusText(std::move(text)); }
    // Asked by every loop over lines, records, files and entries; once it answers false the run is
    // cancelled and stays so.
    bool KeepGoing() {
        if (!cancelled_ && !progress_.KeepGoing()) cancelled_ = true;
        return !cancelled_;
    }
    bool Cancelled() const { return cancelled_; }

    // The sizing every source does with its row and column counts. A first import makes tables of that
    // many entries and, with key field names, adds a key field to each. Merged files give no names: their
    // key fields are the session's, kept for the run to set again (SessionKeyField).
    //
    // A reimport finds the session's entries by the keys the source gives (its entries' keys in its
    // order), where the session has a key field: an entry of the session keeps its place and everything
    // on it, one the session lacks is added at the end, and the session's entries the source lacks keep
    // theirs; the person is told what was added and what the source lacks. A source that shares no key
    // with the session's rows is refused (KError), as it would re-key the person's data. While the source
    // is read the stage's entries stand in the source's order, the session's entries it lacks after them
    // (Rows() and Columns() count them all); TakeSessionOrder puts them back. Without keys the entries go
    // by position: the reimport grows (KError "Through reimport session can only grow, not shrink." for
    // fewer entries) and the keys are written again in whatever order the source has them.
    struct KeyFieldNames {
        std::string rows;
        std::string columns;
    };
    // The keys of the source's entries in its order; null for an axis without them. ({} is none.)
    struct SourceKeys {
        const std::vector<std::string>* rows;
        const std::vector<std::string>* columns;
    };
    void SizeSession(std::uint32_t rows, std::uint32_t columns, const KeyFieldNames* keys,
                     SourceKeys sourceKeys = {});
    // Once the source and the annotation are read: the staged tables and layers in the session's order.
    void TakeSessionOrder();
    bool IsSized() const { return sized_; }
    std::uint32_t Rows() const { return rows_; }
    std::uint32_t Columns() const { return columns_; }
    // The session's counts before the run (0 on a first import).
    std::uint32_t SessionRows() const { return sessionRows_; }
    std::uint32_t SessionColumns() const { return sessionColumns_; }
    bool HasKeyFieldNames() const { return keyFields_; }
    // The key field of the session's table on a reimport (-1: none, or a first import).
    int SessionKeyField(bool rows) const { return rows ? sessionKeys_[0] : sessionKeys_[1]; }
    session::KTableInfo& Table(bool rows) { return rows ? rowTable_ : columnTable_; }
    const session::KTableInfo& Table(bool rows) const { return rows ? rowTable_ : columnTable_; }

    // A layer of the sized session's shape. On a reimport a session layer of that name is the start (its
    // values stay where the source has none); otherwise every cell is absent.
    StagedLayer& MakeLayer(std::string name, std::string description, std::string information);
    std::deque<StagedLayer>& Layers() { return layers_; }
    const std::deque<StagedLayer>& Layers() const { return layers_; }
    // The cells of a staged layer for a value reader; notes go to the layer's description.
    static LayerCells Cells(StagedLayer& layer);

    void SetCurrentEntries(std::uint32_t row, std::uint32_t column) { currentEntries_ = {row, column}; }
    const std::optional<std::pair<std::uint32_t, std::uint32_t>>& CurrentEntries() const {
        return currentEntries_;
    }

    // KError when no runner was given.
    int RunHeaderScript(const std::string& script, const std::string& dataFile,
                        std::vector<std::string>& titles);

    // What the source has to tell the person once the import is in (records it passed over, keys that
    // repeat); nothing is told of a run that fails.
    void Note(std::string text) { notes_.push_back(std::move(text)); }
    const std::vector<std::string>& Notes() const { return notes_; }

private:
    // Where a stage entry stands in the session; empty while the two orders are the same.
    struct Placement {
        std::vector<std::uint32_t> sessionEntry;
        std::uint32_t added = 0;
        std::uint32_t missing = 0;
        std::string firstAdded;
        std::string firstMissing;
        std::string keyTitle;
    };
    // Grows, places and orders one axis of a reimport; false when it goes by position.
    bool PlaceByKeys(bool rows, std::uint32_t count, const std::vector<std::string>* keys);
    void OrderLayer(session::LayerData& data, bool toSession) const;
    // What the keys of one axis found, for the person; empty when every entry of each side met its own.
    std::string PlacementNote(bool rows) const;

    bool reimport_;
    ProgressLink progress_;
    bool cancelled_ = false;
    bool sized_ = false;
    bool keyFields_ = false;
    std::uint32_t sessionRows_ = 0;
    std::uint32_t sessionColumns_ = 0;
    int sessionKeys_[2] = {-1, -1};
    std::uint32_t rows_ = 0;
    std::uint32_t columns_ = 0;
    session::KTableInfo rowTable_;
    session::KTableInfo columnTable_;
    std::deque<StagedLayer> layers_;
    Placement placement_[2];
    std::optional<std::pair<std::uint32_t, std::uint32_t>> currentEntries_;
    LayerLookup layerLookup_;
    HeaderScriptRunner headerScript_;
    std::vector<std::string> notes_;
};

} // namespace import
