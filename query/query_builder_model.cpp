// Builder document: components own every node once; the children inside the nodes are aliases that are
// detached before any node is destroyed, so a box shared by two operators is never deleted twice.
#include "query/query_builder_model.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "foundation/debug_stream.h"
#include "platform/folders.h"
#include "query/query_registry.h"
#include "query/stored_queries.h"

namespace quon {

// Splits the node's height into one equal slot per input and returns the middle of slot i, moved 3
// down. With y 10, height 40 and two children, input 0 is at 23 and input 1 at 43. The child count
// is the divisor, so the node must have at least one child.
int InputHeight(const GraphicComposable& node, std::size_t i) {
    const double n = static_cast<double>(node.ChildCount());
    return static_cast<int>(std::trunc(node.Height() * (static_cast<double>(i) + 0.5) / n + node.y + 3));
}

int ConnectorGrey(double t) {
    return static_cast<int>(std::trunc((t - 0.5) * 41 + 128));
}

std::array<BuilderPoint, 9> ConnectorBand(BuilderPoint c, BuilderPoint p, double t) {
    // The mitre of the bends follows half the angle of the run; a run that turned back on itself would
    // make the mitre endless, so it is held to the drawing's size.
    const double a = std::atan2(static_cast<double>(p.y - c.y), static_cast<double>(p.x - c.x));
    const double s = std::clamp(std::tan(a / 2), -1000.0, 1000.0);
    // L is the half-thickness rounded to whole pixels and m the sideways shift of the bends. For t
    // 2.5 and a run falling at 45 degrees, L is 3 and m is 1.
    const int L = static_cast<int>(std::floor(t + 0.5));
    const int m = static_cast<int>(std::floor(s * t + 0.5));
    // The upper edge runs from child to input and the lower edge runs back; the ninth point
    // repeats the first to close the outline. The shift m has opposite signs on the two edges,
    // which keeps the slanted part evenly thick.
    return {{{c.x, c.y - L},
             {c.x + m + 5, c.y - L},
             {p.x + m - 5, p.y - L},
             {p.x, p.y - L},
             {p.x, p.y + L},
             {p.x - m - 5, p.y + L},
             {c.x - m + 5, c.y + L},
             {c.x, c.y + L},
             {c.x, c.y - L}}};
}

} // namespace quon

using quon::GraphicComposable;

QueryBuilderModel::QueryBuilderModel(std::filesystem::path folder, const GraphicComposable* query)
    // No folder must not mean the working folder, which may be the program's own.
    : folder_(folder.empty() ? platform::StartupFolder() : std::move(folder)) {
    if (query) AddTree(query->Copy());
}

QueryBuilderModel::~QueryBuilderModel() {
    for (auto& c : components_)
        DetachChildren(*c);
}

const QueryRegistry& QueryBuilderModel::Registry() const {
    return registry_ ? *registry_ : ApplicationQueryRegistry();
}

// Keeps plain pointers to the registry and its prototypes, so the registry must outlive the model,
// and no listed kind may be registered again while the palette is in use.
void QueryBuilderModel::FillPalette(const QueryRegistry& registry) {
    registry_ = &registry;
    for (std::size_t i = 0; i < registry.Size(); ++i)
        if (const GraphicComposable* p = registry.GetAt(i); p && p->InPalette()) palette_.push_back(p);
}

// Releasing an alias gives up the pointer without deleting the box, which stays owned by its entry
// in components_.
void QueryBuilderModel::DetachChildren(GraphicComposable& node) {
    for (auto& alias : node.ReleaseChildren())
        static_cast<void>(alias.release());
}

void QueryBuilderModel::AddTree(std::unique_ptr<GraphicComposable> root) {
    const std::size_t start = components_.size();
    AddComponent(std::move(root));
    // Breadth first: each node's children become components after everything added before them. The
    // parents keep them as aliases from now on.
    for (std::size_t k = start; k < components_.size(); ++k) {
        // The node's address is taken, not a reference to the array element, because AddComponent
        // may reallocate components_ inside the loop.
        GraphicComposable* c = components_[k].get();
        for (std::size_t i = 0; i < c->ChildCount(); ++i)
            AddComponent(std::unique_ptr<GraphicComposable>(c->GetChild(i)));
    }
}

void QueryBuilderModel::AddComponent(std::unique_ptr<GraphicComposable> node) {
    std::unordered_set<const GraphicComposable*> children;
    for (std::size_t i = 0; i < node->ChildCount(); ++i)
        children.insert(node->GetChild(i));
    // b is the index of the last component that is an operand of the new node. With components A,
    // B, C and a node over A and B, b is 1 and the node goes in at index 2, before C. In AddTree
    // the children are not components yet, so b stays -1 and the node is appended.
    std::ptrdiff_t b = -1;
    for (std::size_t j = 0; j < components_.size(); ++j)
        if (children.count(components_[j].get())) b = static_cast<std::ptrdiff_t>(j);
    for (auto& c : components_)
        c->selected = false;
    node->selected = true;
    if (b < 0)
        components_.push_back(std::move(node));
    else
        components_.insert(components_.begin() + b + 1, std::move(node));
    MarkChanged();
    FindTopLevel();
}

void QueryBuilderModel::AddOperator(std::unique_ptr<GraphicComposable> op) {
    try {
        for (auto& c : components_) {
            if (!c->selected) continue;
            // For a moment the box has two owners, this pointer and components_, so each way out
            // of the loop must leave only one that deletes it.
            std::unique_ptr<GraphicComposable> alias(c.get());
            try {
                op->AddChild(std::move(alias));
            } catch (...) {
                // If the alias still holds the box, unwinding would delete it under components_;
                // on an empty pointer the release does nothing.
                static_cast<void>(alias.release());
                throw;
            }
        }
    } catch (...) {
        // The operator is destroyed as the error leaves, so operands adopted before the failure
        // are detached first.
        DetachChildren(*op);
        throw;
    }
    // Must follow the loop: AddComponent clears the selection the loop reads and selects the new
    // operator alone.
    AddComponent(std::move(op));
}

void QueryBuilderModel::DeleteSelected() {
    // Whatever is built on a deleted box goes with it.
    for (bool changed = true; changed;) {
        changed = false;
        for (auto& c : components_) {
            if (c->selected) continue;
            for (std::size_t i = 0; i < c->ChildCount(); ++i)
                if (c->GetChild(i)->selected) {
                    c->selected = true;
                    changed = true;
                    break;
                }
        }
    }
    // Every doomed box is written out and detached before the first one goes: a parent may come before
    // or after its operands in the array, and its text reads them.
    for (auto& c : components_) {
        if (!c->selected) continue;
        DebugStream debug;
        debug << "Trying to del   :";
        c->Print(debug.Stream());
        debug << std::endl;
    }
    for (auto& c : components_)
        if (c->selected) DetachChildren(*c);
    std::erase_if(components_, [](const auto& c) { return c->selected; });
    MarkChanged();
    // topLevel_ may still point at erased boxes until it is rebuilt here.
    FindTopLevel();
}

void QueryBuilderModel::Clear() {
    currentName_.clear();
    for (auto& c : components_)
        DetachChildren(*c);
    components_.clear();
    topLevel_.clear();
    modified = false;
    layoutNeeded = true;
}

// A box is top level when no component has it as a child. All flags are set before any is cleared,
// because children may stand before or after their parents. The y of -1 is the mark for an
// unplaced box that PlaceNode tests.
void QueryBuilderModel::FindTopLevel() {
    for (auto& c : components_) {
        c->topLevel = true;
        c->y = -1;
    }
    for (auto& c : components_)
        for (std::size_t i = 0; i < c->ChildCount(); ++i)
            c->GetChild(i)->topLevel = false;
    topLevel_.clear();
    for (auto& c : components_)
        if (c->topLevel) topLevel_.push_back(c.get());
    // Every box is unplaced now: the next drawing must place them again.
    layoutNeeded = true;
}

// Places the operands first, then the node 40 to the right of the widest reach among them, and
// returns the node's right edge. Two leaves 50 wide and 40 high, from cursor 10, land at y 10 and
// 65 and leave the cursor at 120; their parent gets x 100 and y 25. The nodes must form no cycle,
// as y is set only after the operands are placed.
int QueryBuilderModel::PlaceNode(GraphicComposable& node, int& cursor) {
    // A box shared by several operators is placed once, by the first parent to reach it; later
    // parents only use its right edge.
    if (node.y >= 0) return node.x + node.Width();
    if (node.ChildCount() == 0) {
        node.y = cursor;
        cursor += node.Height() + 15;
        node.x = 10;
    } else {
        const int top = cursor;
        int edge = 1;
        for (std::size_t i = 0; i < node.ChildCount(); ++i)
            edge = std::max(edge, PlaceNode(*node.GetChild(i), cursor));
        node.x = edge + 40;
        // Level with the middle of its operands, never above the first of them.
        node.y = std::max(top, (top + cursor) / 2 - 40);
        // A parent taller than its operands pushes the cursor down, so that the next tree starts
        // below it.
        cursor = std::max(cursor, node.y + node.Height() + 15);
    }
    return node.x + node.Width();
}

void QueryBuilderModel::Layout(const quon::TextMetrics& metrics) {
    if (!layoutNeeded) return;
    int cursor = 10;
    // Measuring comes first because placing reads the widths and heights.
    for (auto& c : components_)
        c->Measure(metrics);
    for (GraphicComposable* t : topLevel_)
        PlaceNode(*t, cursor);
    extentWidth_ = 1;
    extentHeight_ = 1;
    for (auto& c : components_) {
        extentWidth_ = std::max(extentWidth_, c->x + c->Width());
        extentHeight_ = std::max(extentHeight_, c->y + c->Height());
    }
    layoutNeeded = false;
}

std::vector<quon::Connector> QueryBuilderModel::Connectors(int sx, int sy) const {
    std::vector<quon::Connector> out;
    for (const auto& p : components_) {
        for (std::size_t i = 0; i < p->ChildCount(); ++i) {
            const GraphicComposable& c = *p->GetChild(i);
            // The line starts halfway down the child's right side, with the same 3 pixel shift as
            // InputHeight. A child at 10, 10, 50 wide and 40 high, starts at 60, 33 when nothing
            // is scrolled.
            out.push_back({{c.x - sx + c.Width(), c.Height() / 2 + c.y - sy + 3},
                           {p->x - sx, quon::InputHeight(*p, i) - sy}});
        }
    }
    return out;
}

namespace {

void SetError(std::string* error, const std::exception& e) {
    if (error) *error = e.what();
}

} // namespace

bool QueryBuilderModel::Load(std::istream& in, const QuerySession& session, std::string* error) {
    std::unique_ptr<GraphicComposable> query;
    try {
        query = StoredQueries::LoadFrom(in, session, "query", Registry());
    } catch (const std::exception& e) {
        SetError(error, e);
        return false;
    }
    // Reached only after the whole read succeeded, so a failure leaves the old document untouched.
    Adopt(std::move(query));
    return true;
}

void QueryBuilderModel::Adopt(std::unique_ptr<GraphicComposable> query) {
    Clear();
    if (query) AddTree(std::move(query));
    layoutNeeded = true;
    // Adding the nodes sets modified through MarkChanged, so it is cleared last.
    modified = false;
}

bool QueryBuilderModel::LoadFile(std::string_view name, const QuerySession& session, std::string* error) {
    std::unique_ptr<GraphicComposable> query;
    try {
        query = StoredQueries(folder_, &Registry()).Load(name, session);
    } catch (const std::exception& e) {
        SetError(error, e);
        return false;
    }
    Adopt(std::move(query));
    // Set after Adopt, whose Clear empties the current name.
    currentName_ = std::string(name);
    return true;
}

bool QueryBuilderModel::SaveFile(std::string_view name, std::string* error) {
    try {
        // An empty model passes a null query to Save.
        StoredQueries(folder_, &Registry()).Save(name, topLevel_.empty() ? nullptr : topLevel_.front());
    } catch (const std::exception& e) {
        SetError(error, e);
        return false;
    }
    currentName_ = std::string(name);
    modified = false;
    return true;
}

bool QueryBuilderModel::DeleteStored(std::string_view name, std::string* error) const {
    try {
        StoredQueries(folder_, &Registry()).Delete(name);
    } catch (const std::exception& e) {
        SetError(error, e);
        return false;
    }
    return true;
}

std::vector<std::string> QueryBuilderModel::StoredNames() const {
    return StoredQueries(folder_, &Registry()).List();
}

int QueryBuilderModel::IndexOf(const GraphicComposable* node) const {
    for (std::size_t i = 0; i < components_.size(); ++i)
        if (components_[i].get() == node) return static_cast<int>(i);
    return -1;
}

std::size_t QueryBuilderModel::SelectedCount() const {
    return static_cast<std::size_t>(
        std::count_if(components_.begin(), components_.end(), [](const auto& c) { return c->selected; }));
}

std::unique_ptr<quon::Tquery> QueryBuilderModel::Result() const {
    if (topLevel_.empty()) return nullptr;
    std::unique_ptr<GraphicComposable> copy = topLevel_.front()->Copy();
    // The type is tested while the copy is still owned, so a node of another family is freed on
    // return.
    if (!dynamic_cast<quon::Tquery*>(copy.get())) return nullptr;
    return std::unique_ptr<quon::Tquery>(static_cast<quon::Tquery*>(copy.release()));
}
