// The profiles of one axis as a table of text: each entry the window shows, with its information fields and
// its value in every profile, for reading and saving a result such as a test's p-values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace session {
class CurveItem;
class KSelection;
class KTableInfo;
} // namespace session

namespace views {

// Tab-separated lines: a title line (the table's fields, or its entry names when it has none, then each
// profile's program), then one line per entry in the order given; only the selected entries when the
// selection holds any of them. A missing value is an empty cell; values keep six significant digits.
std::string ProfileValuesTable(const session::KTableInfo& table, std::span<const std::uint32_t> entries,
                               const session::KSelection* selection,
                               const std::vector<const session::CurveItem*>& profiles);

// "name = value" lines, one per profile, of one entry (the Data tab's reading of the profiles).
std::string ProfileValuesOf(std::uint32_t entry, const std::vector<const session::CurveItem*>& profiles);

} // namespace views
