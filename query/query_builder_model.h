// The document of the graphic query builder: every node of the query as a box (children shared by several
// operators included), the palette of kinds, the left-to-right layout, the connector geometry, and the
// stored queries it loads and saves. No window: the builder window draws and edits it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/graphic_composable.h"
#include "query/tquery.h"

class QueryRegistry;
class QuerySession;

namespace quon {

struct BuilderPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(BuilderPoint a, BuilderPoint b) { return a.x == b.x && a.y == b.y; }
};

// The vertical centre of input i of a node in drawing coordinates: connectors end there, input dots are
// drawn there and drags pick inputs there.
int InputHeight(const GraphicComposable& node, std::size_t i);

// One band of a connector from (cx, cy) to (px, py) at half-thickness t: nine points, horizontal for five
// pixels at each end, mitred at the bends.
std::array<BuilderPoint, 9> ConnectorBand(BuilderPoint child, BuilderPoint input, double t);
// The five bands, widest and lightest first.
inline constexpr double kConnectorThickness[5] = {2.5, 2.0, 1.5, 1.0, 0.5};
// Grey level of the band at half-thickness t.
int ConnectorGrey(double t);

// A connector from the right tip of child C to input i of parent P, both in drawing coordinates less the
// scroll offsets.
struct Connector {
    BuilderPoint child;
    BuilderPoint input;
};

} // namespace quon

class QueryBuilderModel {
public:
    // An empty model over the folder of stored queries; with a query, a copy of it whose every node is a
    // component (breadth-first, root first), the last one selected, modified set.
    QueryBuilderModel(std::filesystem::path folder, const quon::GraphicComposable* query = nullptr);
    ~QueryBuilderModel();
    QueryBuilderModel(const QueryBuilderModel&) = delete;
    QueryBuilderModel& operator=(const QueryBuilderModel&) = delete;

    // The palette: every prototype of the registry, in its order, that the builder offers.
    void FillPalette(const QueryRegistry& registry);
    const std::vector<const quon::GraphicComposable*>& Palette() const { return palette_; }
    // The registry of the palette; the application registry until FillPalette.
    const QueryRegistry& Registry() const;

    // Takes the node; it goes right after the last component that is one of its children.
    void AddComponent(std::unique_ptr<quon::GraphicComposable> node);
    // Makes every selected component, in component order, an operand of `op`, then adds `op`. When an
    // operand refuses to be adopted (its refresh raises), `op` gets no operand, is discarded and the
    // error goes on to the caller.
    void AddOperator(std::unique_ptr<quon::GraphicComposable> op);
    // Deletes the selected components and every component built on them, directly or not.
    void DeleteSelected();
    void Clear();
    void FindTopLevel();
    // Measures and places the boxes when the layout is needed.
    void Layout(const quon::TextMetrics& metrics);
    // The connectors of the drawing, in drawing order, for scroll offsets sx and sy.
    std::vector<quon::Connector> Connectors(int sx, int sy) const;

    // Reads one query from the stream through the registry into a cleared model. False (the model as it
    // was, the reason in `error`) for a damaged document.
    bool Load(std::istream& in, const QuerySession& session, std::string* error = nullptr);
    // The stored query of the name; false (the model as it was) when it cannot be read; on success the
    // name becomes current.
    bool LoadFile(std::string_view name, const QuerySession& session, std::string* error = nullptr);
    // Stores the first tree under the name (the old file stays until the new one is complete); the name
    // becomes current and modified is cleared. False, nothing changed, when it cannot be written.
    bool SaveFile(std::string_view name, std::string* error = nullptr);
    // Removes the stored query of the name; false with the reason when it could not be removed.
    bool DeleteStored(std::string_view name, std::string* error = nullptr) const;
    // The stored queries of the folder, without their extension.
    std::vector<std::string> StoredNames() const;

    std::size_t ComponentCount() const { return components_.size(); }
    quon::GraphicComposable& Component(std::size_t i) const { return *components_[i]; }
    int IndexOf(const quon::GraphicComposable* node) const;
    const std::vector<quon::GraphicComposable*>& TopLevel() const { return topLevel_; }
    std::size_t SelectedCount() const;
    // The query built: a copy of the first tree as a query; none for an empty model or a node of another
    // family.
    std::unique_ptr<quon::Tquery> Result() const;

    const std::filesystem::path& Folder() const { return folder_; }
    const std::string& CurrentName() const { return currentName_; }
    void SetCurrentName(std::string name) { currentName_ = std::move(name); }
    int ExtentWidth() const { return extentWidth_; }
    int ExtentHeight() const { return extentHeight_; }

    // A property edit, an input move: the drawing must be laid out again and the query is modified.
    void MarkChanged() { modified = layoutNeeded = true; }
    bool modified = false;
    bool layoutNeeded = true;

private:
    // A loaded query in place of everything: cleared, its nodes the components, unmodified.
    void Adopt(std::unique_ptr<quon::GraphicComposable> query);
    // Adds `query`'s copy and makes every node of it a component.
    void AddTree(std::unique_ptr<quon::GraphicComposable> root);
    // Children inside the model are aliases of components: the model owns every node once, so no node
    // may be destroyed with its children still attached.
    static void DetachChildren(quon::GraphicComposable& node);
    int PlaceNode(quon::GraphicComposable& node, int& cursor);

    const QueryRegistry* registry_ = nullptr;
    std::vector<const quon::GraphicComposable*> palette_;
    std::string currentName_;
    std::vector<std::unique_ptr<quon::GraphicComposable>> components_;
    std::filesystem::path folder_;
    int extentWidth_ = 1;
    int extentHeight_ = 1;
    std::vector<quon::GraphicComposable*> topLevel_;
};
