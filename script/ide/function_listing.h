// The function listing: every function of a function tree with its signature and help text, as rich text
// under headings that repeat the tree's categories.
#pragma once

#include <iosfwd>

class QTreeWidget;

// Writes the listing of the tree's leaves in tree order.
void WriteFunctionListing(const QTreeWidget& tree, std::ostream& os);
