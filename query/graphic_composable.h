// The node base of query trees and of the builder's boxes: owned children, layout data and the XML hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/progress_link.h"

class XmlReader;
class XmlWriter;
class QuerySession;

namespace quon {

class BuilderContext;

// How wide text comes out in the box font; the workbench answers with its font metrics, tests with a
// fixed advance.
class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // The number of characters of text, from its start, that fit into width pixels.
    virtual std::size_t FittingCharacters(std::string_view text, int width) const = 0;
};

// Height of one wrapped line and the fixed parts of a box around its text.
inline constexpr int kLineHeight = 12;
inline constexpr int kBoxTop = 17;
inline constexpr int kBoxBottom = 10;
// The text of a box is wrapped to its width less this margin.
inline constexpr int kTextMargin = 22;

// Lines of a box text: break before the last " ", "," or "(" that lets a line fit; a break character
// begins the next line; a run without one is cut where it stops fitting (at least one character per line).
std::vector<std::string> WrapBoxText(std::string_view text, const TextMetrics& metrics, int width);

class GraphicComposable {
public:
    GraphicComposable() = default;
    GraphicComposable(const GraphicComposable&) = delete;
    GraphicComposable& operator=(const GraphicComposable&) = delete;
    virtual ~GraphicComposable();

    // A new node of the same kind holding deep copies of the children, the position and the two flags;
    // the size stays the new node's own. Kinds with fields of their own copy them too.
    virtual std::unique_ptr<GraphicComposable> Clone() const;
    virtual std::ostream& Print(std::ostream& os) const = 0;
    std::unique_ptr<GraphicComposable> Copy() const { return Clone(); }

    std::size_t ChildCount() const { return children_.size(); }
    // i must lie below ChildCount().
    GraphicComposable* GetChild(std::size_t i) const { return children_[i].get(); }
    virtual int MinOperands() const { return 0; }
    // -1 for any number.
    virtual int MaxOperands() const { return 0; }
    virtual int IconId() const { return 0; }
    virtual int Width() const { return width; }
    virtual int Height() const { return height; }
    virtual bool InPalette() const { return false; }
    // Height from the number of lines the box text wraps into.
    virtual void Measure(const TextMetrics& metrics);
    virtual int OrderKey() const { return 0; }
    virtual std::string KindName() const = 0;
    virtual std::string Description() const { return {}; }
    virtual std::unique_ptr<GraphicComposable> NewInstance() const = 0;
    // Opens the kind's property editor; true when the user confirmed (the base shows nothing).
    virtual bool EditProperties(BuilderContext& builder);
    // Brings cached data up to date before the node is adopted or evaluated over all entries.
    virtual void Refresh() {}
    // The same inside a calculation: a node that runs a program runs it with the calculation's link, so
    // that it shows progress and stops when the calculation is interrupted.
    virtual void RefreshInCalculation(const ProgressLink& progress) {
        (void)progress;
        Refresh();
    }
    // The node's own content inside the element its caller opened.
    virtual void WriteXml(XmlWriter& writer) const = 0;
    virtual void ReadXml(XmlReader& reader, const QuerySession& session) = 0;

    // Refreshes the node and inserts it after every child of an equal or smaller order key. When the
    // refresh raises, the node stays with the caller.
    void AddChild(std::unique_ptr<GraphicComposable>&& node);
    // Moves child `from` to place `to`; the children between move one place toward `from`.
    void MoveChild(std::size_t from, std::size_t to);
    // Hands the children to the caller, leaving none.
    std::vector<std::unique_ptr<GraphicComposable>> ReleaseChildren();

    // The text of the box: Print in the plain report format, so that formatting switches leave no trace.
    std::string BoxText() const;

    // Builder layout, in pixels; y below 0 means not placed yet.
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool topLevel = false;
    bool selected = false;
    std::int32_t height = 50;
    std::int32_t width = 150;

private:
    std::vector<std::unique_ptr<GraphicComposable>> children_;
};

inline std::ostream& operator<<(std::ostream& os, const GraphicComposable& node) {
    return node.Print(os);
}

} // namespace quon
