// Tab-separated text files of script tables: a line of titles, then one line of values per row.
#include <string>
#include <string_view>

#include "foundation/arg_string.h"
#include "foundation/text_file.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "session/table_info.h"

namespace session {

namespace {

// Every piece between tabs, the empty ones and the last one included; an empty line has none, so an empty
// header gives no field and an empty line a row of empty values.
std::vector<std::string_view> SplitAtTabs(std::string_view line) {
    std::vector<std::string_view> pieces;
    if (line.empty()) return pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        pieces.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return pieces;
        start = tab + 1;
    }
}

} // namespace

void KTableInfo::LoadText(const std::filesystem::path& file) {
    TextFileInput in(file, TextOrigin::outside);
    if (!in.IsOpen()) throw KError(LoadResString(kStrInvalidFileName));
    ClearForFile(file.string());
    std::string line;
    if (!std::getline(in.Stream(), line)) return;
    for (std::string_view title : SplitAtTabs(line))
        AddField(std::string(title));
    // The line end that closes the last line starts no further row, so a saved table reads back as it was.
    while (std::getline(in.Stream(), line)) {
        AppendRow();
        const std::vector<std::string_view> pieces = SplitAtTabs(line);
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            if (j >= fields_.size()) throw KError(LoadResString(kStrInvalidLoadFormat));
            fields_[j]->values.back() = std::string(pieces[j]);
        }
    }
}

void KTableInfo::SaveText() const {
    const std::filesystem::path target =
        fileName_.empty() ? std::filesystem::path(entryWord_ + ".txt") : std::filesystem::path(fileName_);
    TextFileOutput out(target);
    std::ostream& os = out.Stream();
    for (std::size_t j = 0; j < fields_.size(); ++j) {
        if (j) os << '\t';
        os << fields_[j]->title;
    }
    os << '\n';
    const std::size_t rows = fields_.empty() ? 0 : fields_.front()->values.size();
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t j = 0; j < fields_.size(); ++j) {
            if (j) os << '\t';
            const auto& values = fields_[j]->values;
            if (r < values.size()) os << values[r];
        }
        os << '\n';
    }
    if (!out.Commit()) throw KError(LoadResString(kStrInvalidFileName));
}

} // namespace session
