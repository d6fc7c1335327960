// The program's string table, assembled from the strings/*.inc fragments at build time.
#include "resources/string_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace resources {
namespace {

struct Entry {
    std::uint32_t id;
    std::string_view text;
};

constexpr Entry kRows[] = {
#include "all_strings.inc"
};

// Sorted once; fragments need not keep any order among themselves.
struct Table {
    std::array<Entry, std::size(kRows)> rows{};
    Table() {
        std::copy(std::begin(kRows), std::end(kRows), rows.begin());
        std::sort(rows.begin(), rows.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    }
};

const Table& table() {
    static const Table t;
    return t;
}

} // namespace

std::string_view StringTableText(std::uint32_t id) {
    const auto& rows = table().rows;
    auto it = std::lower_bound(rows.begin(), rows.end(), id, [](const Entry& e, std::uint32_t v) { return e.id < v; });
    if (it == rows.end() || it->id != id)
        return {};
    return it->text;
}

std::vector<std::uint32_t> DuplicateStringIds() {
    std::vector<std::uint32_t> out;
    const auto& rows = table().rows;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i - 1].id == rows[i].id && (out.empty() || out.back() != rows[i].id))
            out.push_back(rows[i].id);
    return out;
}

} // namespace resources
