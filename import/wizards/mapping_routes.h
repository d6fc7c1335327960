// The mapping wizard without its windows: which format columns feed the principal layers, which pages
// apply, and how an entry of the additional layers is read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "import/format.h"
#include "import/mapping.h"

namespace import {

// "Target", "TargetBackgr", "Reference", "ReferenceBackgr", in this order.
const std::vector<std::string>& PrincipalLayerNames();
bool IsPrincipalLayerName(const std::string& name);
inline bool IsBackgroundLayer(int layer) { return layer == 1 || layer == 3; }
inline bool IsReferenceLayer(int layer) { return layer >= 2; }

// The principal box a column goes to: its layer (index into PrincipalLayerNames) and whether it is the
// error box. Only quantitations that are no quality control, of the target, reference or ratio channel.
struct PrincipalRoute {
    int layer = 0;
    bool error = false;
};
std::optional<PrincipalRoute> RouteColumn(const DataColumn& column);

// What the routed columns of a format say about it.
struct PrincipalFlags {
    bool twoChannels = false;
    bool backgrounds = false;
    bool errors = false;
};
PrincipalFlags FlagsOfRoutes(const Format& format);

// The pages after the name page, and when each applies.
bool TextFieldPageApplies(const Format& format);
bool PrincipalPageApplies(const Format& format);
bool AdditionalPageApplies(const Format& format, const Mapping& mapping);
bool PresencePageApplies(const Format& format);

// Whether a principal box is enabled: by the layer and whether it is the error box.
bool PrincipalBoxEnabled(int layer, bool error, const PrincipalFlags& flags);

// An entry of the additional layers, "name[,error column]": pieces at commas, empty ones skipped. The
// error column must be an error quantitation of the format; else `problem` holds the message.
struct AdditionalLayer {
    std::string name;
    std::string errorColumn;
};
std::optional<AdditionalLayer> ParseAdditionalLayer(const std::string& entry, const Format& format,
                                                    std::string* problem);

// The prompts of the rename dialog.
std::string TextFieldPrompt(const std::string& column);
std::string AdditionalLayerPrompt(const std::string& column);

} // namespace import
