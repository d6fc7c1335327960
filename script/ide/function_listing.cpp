/*
 * Walks a function tree depth first and streams it as an RTF document, escaping category names,
 * signatures and help texts on the way. The recursion shares a stack of open category names, the
 * depth of the last heading and a flag that a category was closed; from the last two it decides at
 * a function leaf whether a new heading is due.
 */
#include "script/ide/function_listing.h"

#include <QTreeWidget>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/format_stream.h"
#include "script/core/function.h"
#include "script/ide/tree_items.h"

namespace {

// Help texts and signatures are plain text: the RTF control characters are escaped so that a backslash or
// brace in them cannot break the document.
std::string RtfEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '{' || c == '}') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

void WriteLeaves(const QTreeWidgetItem* item, int depth, std::vector<std::string>& path, int& headingDepth,
                 bool& wentUp, std::ostream& os) {
    if (item->childCount() > 0) {
        path.push_back(item->text(0).toStdString());
        for (int i = 0; i < item->childCount(); ++i)
            WriteLeaves(item->child(i), depth + 1, path, headingDepth, wentUp, os);
        path.pop_back();
        wentUp = true;
        return;
    }
    const auto* function = tree_items::LeafPointer<script::KFunction>(item);
    // A category without functions writes nothing.
    if (!function) return;
    // The flag catches sibling categories at equal depth: with functions under A > B and then A >
    // C, both at depth 2, closing B sets it, so "A-C-" is written although the depth is unchanged.
    // Functions at the top level ahead of any category get no heading, since both depths are 0.
    if (depth != headingDepth || wentUp) {
        os << format_stream::BoldSwitch << format_stream::ColourSwitch{1};
        for (const std::string& p : path)
            os << RtfEscaped(p) << '-';
        os << '\n' << format_stream::BoldSwitch << format_stream::ColourSwitch{0} << format_stream::NewLineSwitch;
        headingDepth = depth;
        wentUp = false;
    }
    const std::string indent(static_cast<std::size_t>(5 * depth), ' ');
    os << indent << format_stream::BoldSwitch << RtfEscaped(function->GetSignature()) << format_stream::BoldSwitch
       << format_stream::NewLineSwitch;
    os << indent << RtfEscaped(function->GetHelp()) << format_stream::NewLineSwitch << format_stream::NewLineSwitch;
}

} // namespace

void WriteFunctionListing(const QTreeWidget& tree, std::ostream& os) {
    os << format_stream::UseFormat{&format_stream::RtfFormat()} << format_stream::BeginDocument;
    std::vector<std::string> path;
    int headingDepth = 0;
    bool wentUp = false;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        WriteLeaves(tree.topLevelItem(i), 0, path, headingDepth, wentUp, os);
    os << format_stream::EndDocument;
}
