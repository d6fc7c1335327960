// The annotation join: one key lookup per line, texts appended once per row.
#include "import/engine/annotation_file.h"

#include <unordered_map>
#include <vector>

#include "import/engine/local_file.h"
#include "import/text_line_reader.h"

using session::KTableInfo;

namespace import {

namespace {

// Whether text is one of the "|"-separated parts of joined.
bool HasPart(std::string_view joined, std::string_view text) {
    std::size_t p = 0;
    for (;;) {
        const std::size_t bar = joined.find('|', p);
        const std::string_view part =
            joined.substr(p, bar == std::string_view::npos ? std::string_view::npos : bar - p);
        if (part == text) return true;
        if (bar == std::string_view::npos) return false;
        p = bar + 1;
    }
}

} // namespace

bool ReadAnnotationFile(KTableInfo& rows, const std::string& file, const std::string& keyTitle, int keyField,
                        const ProgressLink& progress) {
    progress.SetStatusText("Reading Tarvex Annotation File...");
    TextLineReader reader;
    if (!reader.Open(LocalFile(file))) return true;
    reader.SplitLine('\t');
    const std::vector<std::string> titles(reader.Fields().begin(), reader.Fields().end());

    std::unordered_map<std::string, std::vector<std::uint32_t>> rowsOfKey;
    if (keyField >= 0 && keyField < rows.GetFieldCount()) {
        const std::vector<std::string>& keys = rows.GetField(keyField).values;
        for (std::size_t r = 0; r < keys.size() && r < rows.Count(); ++r)
            rowsOfKey[keys[r]].push_back(static_cast<std::uint32_t>(r));
    }
    int keyColumn = -1;
    std::vector<int> targets(titles.size(), -1);
    for (std::size_t c = 0; c < titles.size(); ++c) {
        if (keyColumn < 0 && titles[c] == keyTitle) {
            keyColumn = static_cast<int>(c);
            continue;
        }
        int field = rows.FindField(titles[c]);
        if (field < 0) field = rows.AddField(titles[c]) - 1;
        targets[c] = field;
    }

    std::uint32_t line = 0;
    while (reader.NextLine()) {
        ++line;
        if (!progress.KeepGoing()) return false;
        reader.SplitLine('\t');
        const auto& fields = reader.Fields();
        if (fields.size() < 3) continue;
        const std::size_t columns = std::min(fields.size(), titles.size());
        if (keyColumn >= 0) {
            if (static_cast<std::size_t>(keyColumn) >= fields.size()) continue;
            const auto found = rowsOfKey.find(std::string(fields[static_cast<std::size_t>(keyColumn)]));
            if (found == rowsOfKey.end()) continue;
            for (std::size_t c = 0; c < columns; ++c) {
                if (targets[c] < 0 || fields[c].empty()) continue;
                for (const std::uint32_t r : found->second) {
                    const std::string& present = rows.GetField(targets[c]).values[r];
                    if (HasPart(present, fields[c])) continue;
                    rows.SetValue(targets[c], r,
                                  present.empty() ? std::string(fields[c])
                                                  : present + "|" + std::string(fields[c]));
                }
            }
        } else {
            if (line - 1 >= rows.Count()) continue;
            for (std::size_t c = 0; c < columns; ++c)
                rows.SetValue(targets[c], line - 1, std::string(fields[c]));
        }
    }
    return true;
}

} // namespace import
