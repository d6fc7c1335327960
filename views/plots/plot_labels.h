// The label sources of the plot axes: entry names by key, by group or by time, and the curve colours
// that go with them.
#pragma once

#include "views/plots/plot_settings.h"

namespace views {

// Where a group colour is asked for and there is no group.
inline constexpr ColorRef kNoGroupColour{128, 128, 128};

class KeyLabel : public PlotSettings::LabelTypeBase {
public:
    using LabelTypeBase::LabelTypeBase;
    std::string EntryText(int entry) const override;
    std::string AxisTitle() const override;
    ColorRef CurveColour(const session::CurveItem& curve, int entry) const override;
};

class GroupLabel : public PlotSettings::LabelTypeBase {
public:
    using LabelTypeBase::LabelTypeBase;
    std::string EntryText(int entry) const override;
    std::string AxisTitle() const override { return "Groups"; }
    // The group of the entry the curve was taken from.
    ColorRef CurveColour(const session::CurveItem& curve, int entry) const override;
};

class TimeLabel : public PlotSettings::LabelTypeBase {
public:
    using LabelTypeBase::LabelTypeBase;
    std::string EntryText(int entry) const override;
    std::string AxisTitle() const override { return "Time"; }
    ColorRef CurveColour(const session::CurveItem& curve, int entry) const override;
};

// Keys of one table, colours from the groups of another: each point takes the group of its x entry.
class RowGroupLabel : public KeyLabel {
public:
    RowGroupLabel(const session::KTableInfo* keys, const session::KTableInfo* groups)
        : KeyLabel(keys), groupTable_(groups) {}
    ColorRef CurveColour(const session::CurveItem& curve, int entry) const override;

private:
    const session::KTableInfo* groupTable_;
};

// The colour of the first group of the entry in the table's current groups; grey for none.
ColorRef FirstGroupColour(const session::KTableInfo& table, int entry);

} // namespace views
