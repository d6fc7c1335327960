// Group lookups read the current grouping at each call, so a new grouping shows at the next paint.
#include "views/plots/plot_labels.h"

#include "script/core/ref_table.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/table_info.h"

using session::CurveItem;
using session::KTableInfo;

namespace views {

namespace {

std::string ValueOf(const session::TableField& field, int entry) {
    if (entry < 0 || static_cast<std::size_t>(entry) >= field.values.size()) return {};
    return field.values[static_cast<std::size_t>(entry)];
}

ColorRef OwnColour(const CurveItem& curve) {
    return ColorRef::FromValue(static_cast<std::uint32_t>(curve.Colour()));
}

} // namespace

ColorRef FirstGroupColour(const KTableInfo& table, int entry) {
    if (entry < 0) return kNoGroupColour;
    const session::Groups& groups = session::CurrentGroupsOf(table);
    const auto& of = groups.GroupsOf(static_cast<std::size_t>(entry));
    if (of.empty() || !of.front()) return kNoGroupColour;
    return ColorRef::FromValue(of.front()->colour);
}

std::string KeyLabel::EntryText(int entry) const {
    return table_ ? ValueOf(table_->GetKeyField(), entry) : std::string();
}

std::string KeyLabel::AxisTitle() const {
    return table_ ? table_->GetKeyField().title : std::string();
}

ColorRef KeyLabel::CurveColour(const CurveItem& curve, int) const {
    return OwnColour(curve);
}

std::string GroupLabel::EntryText(int entry) const {
    if (!table_ || entry < 0) return {};
    const session::Groups& groups = session::CurrentGroupsOf(*table_);
    const auto& of = groups.GroupsOf(static_cast<std::size_t>(entry));
    return of.empty() || !of.front() ? std::string() : of.front()->name;
}

ColorRef GroupLabel::CurveColour(const CurveItem& curve, int) const {
    if (!table_) return kNoGroupColour;
    const int entry = curve.GetValue().entryIndex;
    // A profile that is no one entry's (a group's average, which the plot wizard colours by its group) keeps
    // its own colour; grey would draw every such line alike.
    if (entry < 0) return OwnColour(curve);
    return FirstGroupColour(*table_, entry);
}

std::string TimeLabel::EntryText(int entry) const {
    if (!table_ || !table_->HasTimes()) return {};
    return ValueOf(table_->TimeField(), entry);
}

ColorRef TimeLabel::CurveColour(const CurveItem& curve, int) const {
    return OwnColour(curve);
}

ColorRef RowGroupLabel::CurveColour(const CurveItem& curve, int entry) const {
    if (entry < 0 || !groupTable_) return OwnColour(curve);
    const ColorRef group = FirstGroupColour(*groupTable_, entry);
    // No group stays plain grey; only a group's own colour is darkened.
    return group == kNoGroupColour ? group : ScaleColor(group, 0.7);
}

} // namespace views
