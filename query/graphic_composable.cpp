// Node base: deep copies, ordered adoption of children, box text and its wrapping.
#include "query/graphic_composable.h"

#include <algorithm>
#include <cassert>
#include <ostream>
#include <utility>

#include "foundation/format_stream.h"
#include "foundation/string_stream.h"

namespace quon {

namespace {

// Keeps a tree of owned nodes and lays out the text of their boxes. Text flows from Print through
// BoxText into WrapBoxText, whose line count Measure turns into the box height. AddChild places a
// node by its order key, whereas MoveChild ignores the keys, so the stored order need not be
// sorted. Clone starts from NewInstance, which supplies the right kind, and fills in what the base
// owns.
bool IsBreakCharacter(char c) {
    return c == ' ' || c == ',' || c == '(';
}

} // namespace

std::vector<std::string> WrapBoxText(std::string_view text, const TextMetrics& metrics, int width) {
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < text.size()) {
        const std::string_view rest = text.substr(p);
        // The clamp keeps later indexing in range: once the equality test below has failed, f is
        // less than the length and rest[f] exists.
        const std::size_t f = std::min(metrics.FittingCharacters(rest, width), rest.size());
        if (f == rest.size()) {
            lines.emplace_back(rest);
            break;
        }
        // The break may sit on the first character that no longer fits: the line then ends just before it.
        std::size_t b = f;
        // With "ab cd" and four fitting characters, b goes from 4 down to the space at 2, giving
        // "ab" and then " cd". A break character at position 0 does not count, since cutting there
        // would give an empty line and no progress.
        while (b > 0 && !IsBreakCharacter(rest[b]))
            --b;
        if (b > 0) {
            lines.emplace_back(rest.substr(0, b));
            p += b;
        } else {
            // A box too narrow for even one character still takes one per line, so wrapping ends.
            const std::size_t n = std::max<std::size_t>(f, 1);
            lines.emplace_back(rest.substr(0, n));
            p += n;
        }
    }
    return lines;
}

GraphicComposable::~GraphicComposable() = default;

std::unique_ptr<GraphicComposable> GraphicComposable::Clone() const {
    std::unique_ptr<GraphicComposable> copy = NewInstance();
    copy->children_.reserve(children_.size());
    // Copies are appended directly, not through AddChild, so nothing is refreshed here and an
    // order made by MoveChild survives.
    for (const auto& child : children_)
        copy->children_.push_back(child->Copy());
    copy->x = x;
    copy->y = y;
    copy->topLevel = topLevel;
    copy->selected = selected;
    return copy;
}

bool GraphicComposable::EditProperties(BuilderContext&) {
    return true;
}

void GraphicComposable::Measure(const TextMetrics& metrics) {
    // Width() is asked, not the width field, because kinds may override it. Three lines give a
    // height of 17 + 3 * 12 + 10 = 63; empty text gives no lines and 27.
    const auto lines = WrapBoxText(BoxText(), metrics, Width() - kTextMargin);
    height = kBoxTop + kLineHeight * static_cast<std::int32_t>(lines.size()) + kBoxBottom;
}

void GraphicComposable::AddChild(std::unique_ptr<GraphicComposable>&& node) {
    assert(node);
    node->Refresh();
    // The key is read after Refresh, so it reflects the refreshed node, and before the move, which
    // empties the pointer.
    const int key = node->OrderKey();
    // The search stops at the first larger key: a new key 0 among 0, 0, 5 goes in just before the
    // 5.
    const auto at = std::find_if(children_.begin(), children_.end(),
                                 [key](const auto& child) { return child->OrderKey() > key; });
    children_.insert(at, std::move(node));
}

void GraphicComposable::MoveChild(std::size_t from, std::size_t to) {
    assert(from < children_.size() && to < children_.size());
    // Rotating only the span between the two places keeps the others in order: for a, b, c, d,
    // moving 0 to 2 gives b, c, a, d, and moving 2 to 0 gives c, a, b, d. Equal places change
    // nothing.
    if (from < to)
        std::rotate(children_.begin() + static_cast<std::ptrdiff_t>(from),
                    children_.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                    children_.begin() + static_cast<std::ptrdiff_t>(to) + 1);
    else if (to < from)
        std::rotate(children_.begin() + static_cast<std::ptrdiff_t>(to),
                    children_.begin() + static_cast<std::ptrdiff_t>(from),
                    children_.begin() + static_cast<std::ptrdiff_t>(from) + 1);
}

std::vector<std::unique_ptr<GraphicComposable>> GraphicComposable::ReleaseChildren() {
    return std::exchange(children_, {});
}

std::string GraphicComposable::BoxText() const {
    stringstr s;
    s << format_stream::UseFormat{&format_stream::PlainFormat()} << format_stream::BeginDocument;
    Print(s);
    s << format_stream::EndDocument << format_stream::NoFormat;
    return s.Text();
}

} // namespace quon
