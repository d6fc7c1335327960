// The mapping wizard without its windows.
#include "import/wizards/mapping_routes.h"

#include <algorithm>

#include "foundation/arg_string.h"

namespace import {

// Decides, for a format and a mapping, which principal box a column feeds, which wizard pages
// apply and how a typed layer entry is split. RouteColumn is the base: FlagsOfRoutes and
// PrincipalPageApplies ask it about the columns, and PrincipalBoxEnabled works on the flags that
// FlagsOfRoutes collected. AdditionalPageApplies also looks at the mapping, so its answer depends
// on the columns already entered there. Nothing is kept between calls apart from the constant list
// of layer names, whose order the layer numbers rely on.
const std::vector<std::string>& PrincipalLayerNames() {
    static const std::vector<std::string> names{"Target", "TargetBackgr", "Reference", "ReferenceBackgr"};
    return names;
}

bool IsPrincipalLayerName(const std::string& name) {
    const auto& names = PrincipalLayerNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<PrincipalRoute> RouteColumn(const DataColumn& column) {
    if (column.Type != ColumnType::Quantitation || column.Presence) return std::nullopt;
    if (column.Channel != ChannelKind::Target && column.Channel != ChannelKind::Reference &&
        column.Channel != ChannelKind::Ratio)
        return std::nullopt;
    PrincipalRoute route;
    // Reference starts at 2 and a background adds 1, matching the order of PrincipalLayerNames: a
    // reference background gives 2 + 1 = 3, "ReferenceBackgr". A ratio column falls to the target
    // side and lands in 0 or 1.
    route.layer = (column.Channel == ChannelKind::Reference ? 2 : 0) + (column.Background ? 1 : 0);
    route.error = column.Error;
    return route;
}

PrincipalFlags FlagsOfRoutes(const Format& format) {
    PrincipalFlags flags;
    for (const DataColumn& column : format.DataColumns) {
        if (!RouteColumn(column)) continue;
        // A ratio column passes RouteColumn but does not set twoChannels, so a format with ratios
        // alone keeps the reference boxes disabled.
        flags.twoChannels = flags.twoChannels || column.Channel == ChannelKind::Reference;
        flags.backgrounds = flags.backgrounds || column.Background;
        flags.errors = flags.errors || column.Error;
    }
    return flags;
}

bool TextFieldPageApplies(const Format& format) {
    return !(format.Source == SourceKind::TextFiles && format.FileType == FileKind::DatabaseFile);
}

bool PrincipalPageApplies(const Format& format) {
    return std::any_of(format.DataColumns.begin(), format.DataColumns.end(),
                       [](const DataColumn& c) { return RouteColumn(c).has_value(); });
}

bool AdditionalPageApplies(const Format& format, const Mapping& mapping) {
    for (const DataColumn& column : format.DataColumns) {
        if (column.Type != ColumnType::Quantitation) continue;
        const bool used = std::any_of(mapping.ValueColumns.begin(), mapping.ValueColumns.end(),
                                      [&](const ValueColumn& v) {
                                          return v.ValueColumn == column.Name || v.ErrorColumn == column.Name;
                                      });
        // One quantitation that the mapping stores neither as value nor as error is enough to show
        // the page; with an empty mapping any quantitation does.
        if (!used) return true;
    }
    return false;
}

bool PresencePageApplies(const Format& format) {
    return std::any_of(format.DataColumns.begin(), format.DataColumns.end(),
                       [](const DataColumn& c) { return c.Presence; });
}

bool PrincipalBoxEnabled(int layer, bool error, const PrincipalFlags& flags) {
    if (error && !flags.errors) return false;
    if (IsBackgroundLayer(layer) && !flags.backgrounds) return false;
    if (IsReferenceLayer(layer) && !flags.twoChannels) return false;
    return true;
}

std::optional<AdditionalLayer> ParseAdditionalLayer(const std::string& entry, const Format& format,
                                                    std::string* problem) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The end itself is still a valid start: after "a," start is 2, the size, so the last piece is
    // empty and the failed search for a comma ends the loop.
    while (start <= entry.size()) {
        const std::size_t comma = entry.find(',', start);
        const std::string piece = entry.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (pieces.empty()) {
        if (problem) *problem = "Please give the layer a name.";
        return std::nullopt;
    }
    AdditionalLayer layer;
    layer.name = pieces[0];
    // For "M,Merr,x" the name is M and the error column Merr; the third piece is ignored. The
    // column name must match exactly, as the pieces keep their spaces.
    if (pieces.size() > 1) {
        const std::string& error = pieces[1];
        const bool found = std::any_of(format.DataColumns.begin(), format.DataColumns.end(), [&](const DataColumn& c) {
            return c.Type == ColumnType::Quantitation && c.Error && c.Name == error;
        });
        if (!found) {
            if (problem) *problem = ArgString("There was no error column called %1 found.").Arg(error).Text();
            return std::nullopt;
        }
        layer.errorColumn = error;
    }
    return layer;
}

std::string TextFieldPrompt(const std::string& column) {
    return "Store the column called " + column + " under the following textfield name:";
}

std::string AdditionalLayerPrompt(const std::string& column) {
    return "Store the column called " + column +
           " under a different layer name.\nParts after the comma are interpreted as an error column.";
}

} // namespace import
