// Group marks and information fields on a page.
#include "views/print/annotation_print_objects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/ui/scoped_font.h"
#include "platform/qt/dc_select_guard.h"
#include "session/groups.h"
#include "session/table_info.h"
#include "views/print/print_stepping.h"

namespace views {

namespace gdi = platform::qt::gdi;
using platform::qt::DC;
using session::Group;
using session::Groups;

namespace {

// The groups, or none while the table's grouping variable has no value: the page then shows no marks.
const Groups* GroupsOrNone(PrintSource& view, bool rows) {
    // The pointer leads to the object the view hands out by reference, so it is meant for the draw
    // at hand and not for keeping. Only exceptions derived from std::exception become null; others
    // pass through.
    try {
        return &view.CurrentGroups(rows);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// An entry beyond the groups' own count belongs to none of them. The static empty vector gives
// that case something to refer to, since the function returns a reference.
const std::vector<Group*>& MembershipOf(const Groups& groups, std::uint32_t entry) {
    static const std::vector<Group*> none;
    return entry < groups.EntryCount() ? groups.GroupsOf(entry) : none;
}

std::string JoinedNames(const std::vector<Group*>& groups) {
    std::string out;
    for (const Group* g : groups) {
        if (!out.empty()) out += ", ";
        out += g->name;
    }
    return out;
}

// A symbol of 0 means that the group has none. It is left out, so the string can be shorter than
// the list of groups, or empty.
std::string Symbols(const std::vector<Group*>& groups) {
    std::string out;
    for (const Group* g : groups)
        if (g->symbol) out += static_cast<char>(g->symbol);
    return out;
}

ColorRef GroupColour(const Group& g) {
    return ColorRef::FromValue(g.colour);
}

// The device extent across the entries for the marks of k overlapping groups.
int MarkRadius(double p, double across, unsigned k) {
    // The diameter is nine tenths of the pitch, or less where k marks need the room. With p = 20
    // and across = 100, k = 3 gives min(18, 30.3) / 2 = 9, while k = 10 gives min(18, 9.09) / 2,
    // cut to 4. A k of 0 counts as 1, which keeps the division defined.
    return TruncToInt(0.5 * std::min(0.9 * p, across / (std::max(1u, k) * 1.1)));
}

// Pen and brush share the colour, so the mark has no visible outline. The old brush is selected
// again before the new one goes out of use.
void Circle(DC& dc, int cx, int cy, int r, ColorRef colour) {
    platform::qt::DcSelectGuard pen(dc, platform::qt::Pen::Solid(colour, 1));
    const platform::qt::Brush old = dc.SelectBrush(platform::qt::Brush::Solid(colour));
    dc.Ellipse(cx - r, cy - r, cx + r, cy + r);
    dc.SelectBrush(old);
}

// Draws the group marks beside the rows. The constructor prepares fonts and DC state once for the
// whole run, DrawEntry paints the marks of the current entry, and the destructor puts the DC back.
// The groups are held by reference and must outlive the object.
class RowGroupDraw : public VerticalDraw {
public:
    RowGroupDraw(DC& dc_, const Rect& clip_, float scale_, int dx, int dy, const Rect& r, PrintSource& v,
                 const Groups& groups)
        : VerticalDraw(dc_, clip_, scale_, dx, dy, r, v), groups_(groups) {
        style_ = v.GroupStyle(true);
        h_ = LabelFontHeight(p, scale);
        // The pitch runs down the page here, so overlapping marks share the width; the column
        // version shares the height instead.
        radius_ = MarkRadius(p, device.Width(), groups.GetMaxOverlap());
        names_.CreateArial(h_, 0.0f);
        symbols_.CreateWingdings(h_);
        // White matters because the text styles draw with ETO_OPAQUE, which fills their rectangle
        // with the background colour before the text.
        oldBk_ = dc.SetBkColor(ColorRef(255, 255, 255));
        oldAlign_ = dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
        oldText_ = dc.GetTextColor();
    }
    ~RowGroupDraw() override {
        // The fonts leave the DC here, in the body, because the members that hold them are
        // destroyed right after it.
        names_.Deselect();
        symbols_.Deselect();
        dc.SetBkColor(oldBk_);
        dc.SetTextAlign(oldAlign_);
        dc.SetTextColor(oldText_);
    }

protected:
    void DrawEntry() override {
        const std::vector<Group*>& groups = MembershipOf(groups_, Entry());
        if (groups.empty()) return;
        const int W = device.Width();
        // The first centre lies 1.5 radii in, so half a radius stays free at the left edge: radius
        // 8 gives centre 12 and a circle from 4 to 20.
        const int x0 = TruncToInt(1.5 * radius_);
        const Rect band{x0, y, W, y + TruncToInt(p)};
        switch (style_) {
        case 0: {
            int x = x0;
            for (const Group* g : groups) {
                Circle(dc, x, TruncToInt(y + p / 2), radius_, GroupColour(*g));
                // The step is shorter than a diameter, so neighbouring circles overlap and a later
                // group lies on top: with radius 10 the centres are 15, 26 and 37.
                x += RoundToInt(1.1 * radius_);
            }
            break;
        }
        case 2: {
            // The font has to be selected before the loop, because GetTextExtent measures with the
            // selected font and its result places the next symbol.
            symbols_.SelectInto(dc);
            int x = x0;
            for (const Group* g : groups) {
                if (!g->symbol) continue;
                const std::string s(1, static_cast<char>(g->symbol));
                dc.SetTextColor(GroupColour(*g));
                // The opaque rectangle reaches past the right edge, so each symbol clears
                // everything to its right. This works because the symbols are drawn from left to
                // right.
                const Rect r{x - 2, y, W + 4, y + TruncToInt(p)};
                dc.ExtTextOut(x, y, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &r, s);
                x += dc.GetTextExtent(s).cx;
            }
            break;
        }
        // Names and the plain symbol string take the text colour the DC already had; only style 2
        // sets the groups' colours.
        case 3:
            names_.SelectInto(dc);
            dc.ExtTextOut(x0, TruncToInt(y - 0.05 * p), gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &band,
                          FitTextToWidth(JoinedNames(groups), W, dc));
            break;
        // Style 1 and any value without a case of its own end here: all symbols as one string.
        default:
            symbols_.SelectInto(dc);
            dc.ExtTextOut(x0, TruncToInt(y - 0.05 * p), gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &band, Symbols(groups));
            break;
        }
    }
    // Collapsed blocks get no marks in this strip; their groups appear as a pie in the text
    // fields, drawn by RowTextFieldDraw.
    void DrawBlock(const PrintBlock&) override {}

private:
    const Groups& groups_;
    int style_ = 0;
    int h_ = 0;
    int radius_ = 0;
    ScopedFont names_, symbols_;
    ColorRef oldBk_, oldText_;
    unsigned oldAlign_ = 0;
};

// The counterpart of RowGroupDraw for columns: entries advance along x, and the marks are placed
// by their distance b from the bottom edge. Setup and restoring of the DC follow the same pattern,
// and the groups must outlive the object here too.
class ColGroupDraw : public HorizontalDraw {
public:
    ColGroupDraw(DC& dc_, const Rect& clip_, float scale_, int dx, int dy, const Rect& r, PrintSource& v,
                 const Groups& groups)
        : HorizontalDraw(dc_, clip_, scale_, dx, dy, r, v), groups_(groups) {
        style_ = v.GroupStyle(false);
        h_ = LabelFontHeight(p, scale);
        radius_ = MarkRadius(p, device.Height(), groups.GetMaxOverlap());
        names_.CreateArial(h_, 0.0f);
        symbols_.CreateWingdings(h_);
        oldBk_ = dc.SetBkColor(ColorRef(255, 255, 255));
        oldAlign_ = dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
        oldText_ = dc.GetTextColor();
    }
    ~ColGroupDraw() override {
        names_.Deselect();
        symbols_.Deselect();
        dc.SetBkColor(oldBk_);
        dc.SetTextAlign(oldAlign_);
        dc.SetTextColor(oldText_);
    }

protected:
    void DrawEntry() override {
        const std::vector<Group*>& groups = MembershipOf(groups_, Entry());
        if (groups.empty()) return;
        const int H = device.Height();
        // The lowest circle ends 0.2 radii above the bottom edge, and later ones climb: radius 10
        // puts the centres 12, 23 and 34 pixels above it.
        int b = TruncToInt(1.2 * radius_);
        const int tx = TruncToInt(x - 0.05 * p);
        switch (style_) {
        case 0:
            for (const Group* g : groups) {
                Circle(dc, TruncToInt(x + p / 2), H - b, radius_, GroupColour(*g));
                b += RoundToInt(1.1 * radius_);
            }
            break;
        case 2:
            symbols_.SelectInto(dc);
            for (const Group* g : groups) {
                if (!g->symbol) continue;
                const std::string s(1, static_cast<char>(g->symbol));
                dc.SetTextColor(GroupColour(*g));
                const Rect r{x, H - b, TruncToInt(x + p), H};
                dc.ExtTextOut(tx, H - b, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &r, s);
                b += dc.GetTextExtent(s).cx;
            }
            break;
        case 3: {
            names_.SelectInto(dc);
            const Rect r{x, H - b, TruncToInt(x + p), H};
            dc.ExtTextOut(tx, H - b, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &r, FitTextToWidth(JoinedNames(groups), H, dc));
            break;
        }
        default: {
            symbols_.SelectInto(dc);
            const Rect r{x, H - b, TruncToInt(x + p), H};
            dc.ExtTextOut(tx, H - b, gdi::ETO_OPAQUE | gdi::ETO_CLIPPED, &r, Symbols(groups));
            break;
        }
        }
    }

private:
    const Groups& groups_;
    int style_ = 0;
    int h_ = 0;
    int radius_ = 0;
    ScopedFont names_, symbols_;
    ColorRef oldBk_, oldText_;
    unsigned oldAlign_ = 0;
};

// ---- text fields

// The candidates of a table: its fields, then its times, else its internal names.
std::vector<TextFieldPrintObjectBase::FieldEntry> Candidates(const session::KTableInfo* table) {
    // Each candidate starts hidden and with an empty rectangle. LayOutFields or ShowSubItem makes
    // it visible later.
    std::vector<TextFieldPrintObjectBase::FieldEntry> out;
    if (!table) return out;
    for (int i = 0; i < table->GetFieldCount(); ++i)
        out.push_back({Rect{}, false, i, table->GetField(i).title});
    if (table->HasTimes())
        out.push_back({Rect{}, false, TextFieldPrintObjectBase::kTime, table->TimeField().title});
    // The internal names stand in only when the table offers neither fields nor times, so a table
    // never yields an empty list.
    if (out.empty())
        out.push_back({Rect{}, false, TextFieldPrintObjectBase::kInternal, table->InternalField().title});
    return out;
}

// A missing field and an entry past the end of its values both read as empty text. The static
// string keeps the returned reference valid.
const std::string& ValueOf(const session::TableField* field, std::uint32_t entry) {
    static const std::string none;
    return field && entry < field->values.size() ? field->values[entry] : none;
}

// The pie of a collapsed block's groups: slices of count x 2 pi x a / (n x b), with a the members in a
// group and b the memberships summed, so a block whose members overlap still fits in the circle.
void DrawBlockPie(DC& dc, const Groups* groups, std::span<const std::uint32_t> entries, const PrintBlock& block,
                  int cx, int cy, int radius, float scale) {
    // Without groups, or with no member in any group, the slices are skipped and only the outline
    // is drawn, so an ungrouped block still shows an empty circle.
    if (radius <= 0) return;
    const int n = block.count;
    std::vector<std::pair<const Group*, int>> counts;
    int inGroups = 0, memberships = 0;
    if (groups)
        for (int k = block.first; k < block.first + n && k < static_cast<int>(entries.size()); ++k) {
            // An entry adds one to inGroups however many groups it has, but one to memberships for
            // each of them. The difference between the two is what corrects the slices for
            // overlap.
            const std::vector<Group*>& of = MembershipOf(*groups, entries[static_cast<std::size_t>(k)]);
            if (!of.empty()) ++inGroups;
            for (const Group* g : of) {
                ++memberships;
                auto it = std::find_if(counts.begin(), counts.end(), [g](const auto& c) { return c.first == g; });
                if (it == counts.end()) counts.emplace_back(g, 1);
                else ++it->second;
            }
        }
    // Sorting by group index gives the slices the same order in every block, whichever group its
    // entries happen to meet first.
    std::sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.first->index < b.first->index; });
    const Rect box{cx - radius, cy - radius, cx + radius, cy + radius};
    if (n > 0 && memberships > 0) {
        double angle = 0;
        for (const auto& [group, count] : counts) {
            // Example: of n = 4 entries three are in groups, one of them in two, so inGroups = 3
            // and memberships = 4. Two groups with a count of 2 each get 2 x 2 pi x 3 / 16 = 0.75
            // pi, together three quarters of the circle; the open quarter stands for the entry
            // without a group.
            const double slice = count * 2 * std::numbers::pi * inGroups / (static_cast<double>(n) * memberships);
            // Angles start at the right and run counterclockwise. The sine is subtracted because y
            // grows downwards.
            const Point start{cx + RoundToInt(radius * std::cos(angle)), cy - RoundToInt(radius * std::sin(angle))};
            angle += slice;
            const Point end{cx + RoundToInt(radius * std::cos(angle)), cy - RoundToInt(radius * std::sin(angle))};
            // Equal end points make a full circle; only a slice that is one draws as one.
            if (start == end && slice <= 0.1) continue;
            const ColorRef colour = ColorRef::FromValue(group->colour);
            platform::qt::DcSelectGuard pen(dc, platform::qt::Pen::Solid(colour, 1));
            const platform::qt::Brush old = dc.SelectBrush(platform::qt::Brush::Solid(colour));
            dc.Pie(box, start, end);
            dc.SelectBrush(old);
        }
    }
    // The outline comes last so that it covers the edges of the slices, and with a null brush so
    // that it does not fill over them. Layout units are hundredths of a millimetre, so 25 is a
    // line of 0.25 mm.
    platform::qt::DcSelectGuard pen(dc, platform::qt::Pen::Solid(ColorRef(0, 0, 0), TruncToInt(25 * scale)));
    const platform::qt::Brush old = dc.SelectBrush(platform::qt::Brush::Null());
    dc.Ellipse(box.left, box.top, box.right, box.bottom);
    dc.SelectBrush(old);
}

// Draws one information field beside the rows. The base works on the rectangle of this field,
// while objectDevice_ is that of the whole object, which the pies need for their centre and size.
class RowTextFieldDraw : public VerticalDraw {
public:
    RowTextFieldDraw(DC& dc_, const Rect& clip_, float scale_, int dx, int dy, const Rect& fieldRect, PrintSource& v,
                     const session::TableField* field, bool pies, const Rect& objectDevice)
        : VerticalDraw(dc_, clip_, scale_, dx, dy, fieldRect, v), field_(field), pies_(pies),
          objectDevice_(objectDevice) {
        h_ = LabelFontHeight(p, scale);
        font_.CreateArial(h_, 0.0f);
        font_.SelectInto(dc);
        oldText_ = dc.SetTextColor(ColorRef(0, 0, 0));
        oldMode_ = dc.SetBkMode(gdi::TRANSPARENT);
        oldAlign_ = dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
        // The groups are looked up only for the field that draws the pies. A null result is
        // allowed and leads to empty circles.
        if (pies_) groups_ = GroupsOrNone(v, true);
    }
    ~RowTextFieldDraw() override {
        font_.Deselect();
        dc.SetTextColor(oldText_);
        dc.SetBkMode(oldMode_);
        dc.SetTextAlign(oldAlign_);
    }

protected:
    void DrawEntry() override {
        // Labels below 0.8 mm would only be smudge.
        if (!(h_ / scale > 80)) return;
        dc.TextOut(TruncToInt(p / 6), TruncToInt(y + 0.1 * p),
                   FitTextToWidth(ValueOf(field_, Entry()), device.Width(), dc));
    }
    void DrawBlock(const PrintBlock& block) override {
        if (!pies_) return;
        // The product is formed in 64 bits because it can exceed an int before the divisions:
        // 30000 x 100000 is 3,000,000,000, although the result is only 300000.
        const int ye = static_cast<int>(std::int64_t{block.end} * p100 / 100 / 100);
        // The pie is centred on the whole object, but drawing coordinates start at this field,
        // hence the subtraction: an object from 100 to 500 whose field starts at 100 gives 200.
        const int cx = (objectDevice_.left + objectDevice_.right) / 2 - device.left;
        // The diameter is at most nine tenths of the object's width and of the block's height,
        // which leaves a gap between the pies of adjacent blocks.
        const int radius = TruncToInt(0.45 * std::min(objectDevice_.Width(), ye - y));
        DrawBlockPie(dc, groups_, entries, block, cx, (y + ye) / 2, radius, scale);
    }

private:
    const session::TableField* field_;
    bool pies_;
    Rect objectDevice_;
    const Groups* groups_ = nullptr;
    int h_ = 0;
    ScopedFont font_;
    ColorRef oldText_;
    int oldMode_ = gdi::OPAQUE;
    unsigned oldAlign_ = 0;
};

// Draws one information field along the columns, with text turned to run up the page. The font
// size is settled once in the constructor from the longest value, so all entries of the field
// share it.
class ColTextFieldDraw : public HorizontalDraw {
public:
    ColTextFieldDraw(DC& dc_, const Rect& clip_, float scale_, int dx, int dy, const Rect& fieldRect, PrintSource& v,
                     const session::TableField* field)
        : HorizontalDraw(dc_, clip_, scale_, dx, dy, fieldRect, v), field_(field) {
        h_ = LabelFontHeight(p, scale);
        // The titles of arrays are read whole: a field too short for its longest text at the height the
        // pitch allows gets a smaller font, down to a third of that height, before a text is shortened.
        font_.CreateArial(h_, 90.0f);
        // Selected before the loop, since the extents below are measured with this font.
        font_.SelectInto(dc);
        int longest = 0;
        for (std::uint32_t e : entries)
            longest = std::max(longest, dc.GetTextExtent(ValueOf(field_, e)).cx);
        // The text starts p / 6 above the bottom, so that strip does not count as room.
        const int room = device.Height() - TruncToInt(p / 6);
        // Example: height 30, longest text 400 and room 300 give 30 x 300 / 400 = 22. With a
        // longest text of 1200 the quotient 7 is below the floor of 30 / 3 = 10, so 10 is used and
        // DrawEntry shortens the text.
        if (longest > room && room > 0 && h_ > 0) {
            const int fitted =
                std::max(std::max(1, h_ / 3), static_cast<int>(static_cast<long long>(h_) * room / longest));
            font_.SetHeight(fitted);
        }
        oldText_ = dc.SetTextColor(ColorRef(0, 0, 0));
        oldMode_ = dc.SetBkMode(gdi::TRANSPARENT);
        oldAlign_ = dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
    }
    ~ColTextFieldDraw() override {
        font_.Deselect();
        dc.SetTextColor(oldText_);
        dc.SetBkMode(oldMode_);
        dc.SetTextAlign(oldAlign_);
    }

protected:
    void DrawEntry() override {
        dc.TextOut(TruncToInt(x + 0.1 * p), TruncToInt(device.Height() - p / 6),
                   FitTextToWidth(ValueOf(field_, Entry()), device.Height(), dc));
    }

private:
    const session::TableField* field_;
    int h_ = 0;
    ScopedFont font_;
    ColorRef oldText_;
    int oldMode_ = gdi::OPAQUE;
    unsigned oldAlign_ = 0;
};

} // namespace

// ---- groups

GroupPrintObject::GroupPrintObject(PrintSource* view, int length) : PrintObjectImpl(view) {
    // The strip is 10 mm wide; `length` runs along the rows.
    SetRect(Rect{0, 0, 1000, length});
    // The lookup raises when the grouping variable has no value, which ends the default layout.
    if (view) (void)view->CurrentGroups(true);
}

// The groups are looked up again at each draw, so a grouping variable that lost its value after
// construction leaves the strip blank instead of raising. The view is dereferenced here and must
// be set.
void GroupPrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    const Groups* groups = GroupsOrNone(*view_, true);
    if (!groups) return;
    RowGroupDraw draw(dc, clip, scale, dx, dy, rect, *view_, *groups);
    draw.Run();
}

// The column strip is 10 mm high with `length` along the columns, and its constructor raises under
// the same condition as the row strip's.
ColGroupPrintObject::ColGroupPrintObject(PrintSource* view, int length) : PrintObjectImpl(view) {
    SetRect(Rect{0, 0, length, 1000});
    if (view) (void)view->CurrentGroups(false);
}

void ColGroupPrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    const Groups* groups = GroupsOrNone(*view_, false);
    if (!groups) return;
    ColGroupDraw draw(dc, clip, scale, dx, dy, rect, *view_, *groups);
    draw.Run();
}

// ---- text fields

TextFieldPrintObjectBase::TextFieldPrintObjectBase(PrintSource* view, bool rows) : PrintObjectImpl(view), rows_(rows) {}

const session::KTableInfo* TextFieldPrintObjectBase::Table() const {
    return view_ ? view_->Table(rows_) : nullptr;
}

// Yields null when the table is gone, has lost its times or has fewer fields than the stored
// number; ValueOf turns that into empty text. The two special kinds are tested first, before the
// number is used as an index. The pointer refers into the table and is not owned.
const session::TableField* TextFieldPrintObjectBase::FieldOf(const FieldEntry& entry) const {
    const session::KTableInfo* table = Table();
    if (!table) return nullptr;
    if (entry.field == kInternal) return &table->InternalField();
    if (entry.field == kTime) return table->HasTimes() ? &table->TimeField() : nullptr;
    return entry.field < table->GetFieldCount() ? &table->GetField(entry.field) : nullptr;
}

int TextFieldPrintObjectBase::LongestValue(const FieldEntry& f) const {
    const session::TableField* field = FieldOf(f);
    if (!field || !view_) return 0;
    // Measured in layout units with the labels' usual height of 3.5 mm; the pitch only makes them smaller.
    platform::qt::ImageDC measure(1, 1);
    ScopedFont font;
    font.CreateArial(350, 0.0f);
    font.SelectInto(measure);
    int longest = 0;
    // At this font height one pixel of the measuring DC stands for one layout unit, so the result
    // can be used as a size without scaling.
    for (std::uint32_t e : view_->Entries(rows_))
        longest = std::max(longest, measure.GetTextExtent(ValueOf(field, e)).cx);
    return longest;
}

// Places all fields side by side from 0 and shows each of them. A field takes c x extent + 500
// units: c = 2 and an extent of 300 give 1100, or 11 mm. A column field whose longest value
// measures 1400 would be raised to 1550.
void TextFieldPrintObjectBase::LayOutFields(double c, int length) {
    // Fills the list first; at construction it is still empty.
    Refresh();
    int x = 0;
    for (FieldEntry& f : fields_) {
        const int extent = view_ ? view_->FieldExtent(rows_, f.field) : 0;
        int size = TruncToInt(c * extent + 500);
        // A column's information field runs up the page: it takes the room of its longest value, so that
        // the names of the arrays (sample titles, often ten characters and more) print whole.
        if (!rows_ && f.field >= 0) size = std::max(size, LongestValue(f) + 150);
        const int next = x + size;
        f.rect = rows_ ? Rect{x, 0, next, length} : Rect{0, x, length, next};
        f.shown = true;
        x = next;
    }
    // This has to follow the loop, because SetRect arranges the fields from the sizes they already
    // have.
    SetRect(rows_ ? Rect{0, 0, x, length} : Rect{0, 0, length, x});
}

// Fits the shown fields into a given rectangle, whereas Relayout lets the rectangle follow the
// fields. Sizes are kept from the start and cut at the far edge, and the last shown field takes
// what is left: widths 400 and 300 in 0 to 1000 become 0 to 400 and 400 to 1000; in 0 to 500 the
// second gets 100.
void TextFieldPrintObjectBase::SetRect(const Rect& r) {
    PrintObjectImpl::SetRect(r);
    FieldEntry* last = nullptr;
    int at = rows_ ? rect.left : rect.top;
    for (FieldEntry& f : fields_) {
        if (!f.shown) continue;
        if (rows_) {
            const int w = f.rect.Width();
            f.rect = Rect{at, rect.top, std::min(rect.right, at + w), rect.bottom};
            at = f.rect.right;
        } else {
            const int h = f.rect.Height();
            f.rect = Rect{rect.left, at, rect.right, std::min(rect.bottom, at + h)};
            at = f.rect.bottom;
        }
        last = &f;
    }
    if (last) (rows_ ? last->rect.right : last->rect.bottom) = rows_ ? rect.right : rect.bottom;
}

void TextFieldPrintObjectBase::Scale(float factor) {
    PrintObjectImpl::Scale(factor);
    // Hidden fields are scaled too, so that they have a fitting size when they are shown again.
    for (FieldEntry& f : fields_)
        f.rect = ScaleRect(f.rect, factor);
}

// Only the far edge of `r` counts, since the near one is fixed by the field before. The last field
// is refused because its far edge is that of the object itself. A field dragged below 100 units, 1
// mm, is hidden, and Relayout closes the gap.
void TextFieldPrintObjectBase::SetSubItemRect(unsigned index, const Rect& r) {
    if (index + 1 >= fields_.size()) return;
    FieldEntry& f = fields_[index];
    if (rows_) {
        f.rect.right = std::max(r.right, f.rect.left);
        if (f.rect.Width() < 100) f.shown = false;
    } else {
        f.rect.bottom = std::max(r.bottom, f.rect.top);
        if (f.rect.Height() < 100) f.shown = false;
    }
    Relayout();
}

// An index past the end gives the last field, and an object without fields gives its own
// rectangle.
Rect TextFieldPrintObjectBase::SubItemRect(unsigned index) const {
    if (fields_.empty()) return rect;
    return fields_[std::min<std::size_t>(index, fields_.size() - 1)].rect;
}

// `to` is an insertion place in the list before the move, so it drops by one when the removed
// field stood ahead of it: moving 0 to 3 in A B C D gives B C A D. The rectangles stay as they
// were until the next Relayout or SetRect.
void TextFieldPrintObjectBase::MoveSubItem(unsigned from, unsigned to) {
    if (from >= fields_.size() || to > fields_.size()) return;
    FieldEntry moved = fields_[from];
    fields_.erase(fields_.begin() + from);
    if (from < to) --to;
    fields_.insert(fields_.begin() + std::min<std::size_t>(to, fields_.size()), std::move(moved));
}

void TextFieldPrintObjectBase::ShowSubItem(unsigned index, bool show) {
    if (index >= fields_.size()) return;
    fields_[index].shown = show;
    Relayout();
    // Showing a field also switches the object on; hiding the last one does not switch it off
    // here.
    if (show) enabled = true;
}

bool TextFieldPrintObjectBase::IsSubItemShown(unsigned index) const {
    return index < fields_.size() && fields_[index].shown;
}

std::string TextFieldPrintObjectBase::SubItemName(unsigned index) const {
    return index < fields_.size() ? fields_[index].title : std::string();
}

// Brings the list in line with the current table while keeping the order, sizes and visibility of
// fields that still exist. Fields without a match are dropped, and new ones are added hidden at
// the end.
bool TextFieldPrintObjectBase::Refresh() {
    std::vector<FieldEntry> candidates = Candidates(Table());
    if (fields_.empty()) {
        fields_ = std::move(candidates);
        return true;
    }
    // A field stays while the table still has a field of its kind and title; its number follows the table.
    std::vector<FieldEntry> kept;
    for (FieldEntry& f : fields_) {
        auto it = std::find_if(candidates.begin(), candidates.end(), [&](const FieldEntry& c) {
            return c.title == f.title && (c.field >= 0) == (f.field >= 0) && (c.field >= 0 || c.field == f.field);
        });
        if (it == candidates.end()) continue;
        f.field = it->field;
        kept.push_back(f);
        // A matched candidate is used up, so two fields with the same title pair with two
        // different fields of the table. What remains afterwards is new.
        candidates.erase(it);
    }
    const Rect last = kept.empty() ? Rect{} : kept.back().rect;
    for (FieldEntry& c : candidates) {
        // New fields borrow the rectangle of the last kept one, so they have a usable size once
        // shown; Relayout then sets their place.
        c.rect = last;
        kept.push_back(std::move(c));
    }
    fields_ = std::move(kept);
    Relayout();
    return true;
}

// Packs the shown fields without gaps and resizes the object to fit. Row fields are widened to at
// least 200 units, which keeps them above the limit of 199 that Draw applies: from 100, widths 150
// and 400 become 100 to 300 and 300 to 700. Returns the new extent across the entries.
int TextFieldPrintObjectBase::Relayout() {
    bool any = false;
    int at = rows_ ? rect.left : rect.top;
    for (FieldEntry& f : fields_) {
        if (!f.shown) continue;
        if (rows_) {
            const int w = std::max(200, f.rect.Width());
            f.rect = Rect{at, rect.top, at + w, rect.bottom};
            at = f.rect.right;
        } else {
            const int h = f.rect.Height();
            f.rect = Rect{rect.left, at, rect.right, at + h};
            at = f.rect.bottom;
        }
        any = true;
    }
    // With nothing shown the object keeps an extent of 250 units rather than collapsing to zero.
    if (rows_) rect.right = any ? at : rect.left + 250;
    else rect.bottom = any ? at : rect.top + 250;
    return rows_ ? rect.Width() : rect.Height();
}

TextFieldPrintObject::TextFieldPrintObject(PrintSource* view, double c, int length)
    : TextFieldPrintObjectBase(view, true) {
    LayOutFields(c, length);
}

void TextFieldPrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    const Rect objectDevice = DeviceRect(scale, dx, dy);
    bool first = true;
    for (const FieldEntry& f : fields_) {
        if (!f.shown || f.rect.Width() <= 199) continue;
        // Each field has its own draw object, whose destructor restores the DC before the next
        // field is set up.
        RowTextFieldDraw draw(dc, clip, scale, dx, dy, f.rect, *view_, FieldOf(f), first, objectDevice);
        draw.Run();
        // Cleared only after a field was really drawn, so the pies appear once even if the leading
        // fields are hidden or too narrow.
        first = false;
    }
}

// Draws the field titles in a grey band above the rows, with the font height derived from the same
// pitch as the entries. A pitch that is not positive leaves nothing to draw.
void TextFieldPrintObject::DrawPart(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    const Rect device = DeviceRect(scale, dx, dy);
    const double p =
        EntryPitch(device.Height(), static_cast<int>(view_->Entries(true).size()), view_->Blocks(true));
    if (!(p > 0)) return;
    ScopedFont font;
    font.CreateArial(LabelFontHeight(p, scale), 0.0f);
    font.SetBold(true);
    font.SelectInto(dc);
    const unsigned oldAlign = dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    const ColorRef oldText = dc.SetTextColor(ColorRef(0, 0, 0));
    for (const FieldEntry& f : fields_) {
        if (!f.shown) continue;
        const Rect fd = ScaleRect(f.rect, scale).Offset(dx, dy);
        // The origin moves to the field's left edge and to its top, or to the top of the clip if
        // the field begins above it, so a continued page has its titles too. The band then lies at
        // negative y: with p = 40 it runs from -80 to 0 and the text starts at -60.
        const Point old = OffsetWindowOrg(dc, -fd.left, -std::max(clip.top, fd.top));
        const Rect band{0, TruncToInt(-2 * p), fd.Width(), 0};
        dc.FillSolidRect(band, ColorRef(210, 210, 210));
        dc.ExtTextOut(TruncToInt(p / 6), TruncToInt(-1.5 * p), gdi::ETO_CLIPPED, &band, f.title);
        // Each field's offset starts from the original origin, so it is put back before the next
        // one.
        dc.SetWindowOrg(old.x, old.y);
    }
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
}

ColTextFieldPrintObject::ColTextFieldPrintObject(PrintSource* view, double c, int length)
    : TextFieldPrintObjectBase(view, false) {
    LayOutFields(c, length);
}

void ColTextFieldPrintObject::Draw(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    for (const FieldEntry& f : fields_) {
        // Relayout sets no minimum height for column fields, so a field can be shown and still be
        // too low to be drawn.
        if (!f.shown || f.rect.Height() <= 199) continue;
        ColTextFieldDraw draw(dc, clip, scale, dx, dy, f.rect, *view_, FieldOf(f));
        draw.Run();
    }
}

// The column version puts the titles in a band to the left of the columns, with bold text running
// up the page.
void ColTextFieldPrintObject::DrawPart(DC& dc, const Rect& clip, float scale, int dx, int dy) {
    const Rect device = DeviceRect(scale, dx, dy);
    const double p =
        EntryPitch(device.Width(), static_cast<int>(view_->Entries(false).size()), view_->Blocks(false));
    if (!(p > 0)) return;
    ScopedFont font;
    font.CreateArial(LabelFontHeight(p, scale), 90.0f);
    font.SetBold(true);
    font.SelectInto(dc);
    const unsigned oldAlign = dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
    const int oldMode = dc.SetBkMode(gdi::TRANSPARENT);
    const ColorRef oldText = dc.SetTextColor(ColorRef(0, 0, 0));
    for (const FieldEntry& f : fields_) {
        if (!f.shown) continue;
        const Rect fd = ScaleRect(f.rect, scale).Offset(dx, dy);
        // A field that ends left of the clip is skipped, because the origin below would otherwise
        // be moved to the clip's edge and its title drawn there.
        if (fd.right < clip.left) continue;
        const Point old = OffsetWindowOrg(dc, -std::max(clip.left, fd.left), -fd.top);
        const Rect band{TruncToInt(-2 * p), 0, 0, fd.Height()};
        dc.FillSolidRect(band, ColorRef(210, 210, 210));
        // The turned text begins p / 6 above the field's bottom, in line with the values drawn by
        // ColTextFieldDraw.
        dc.ExtTextOut(TruncToInt(-1.5 * p), TruncToInt(fd.Height() - p / 6), gdi::ETO_CLIPPED, &band, f.title);
        dc.SetWindowOrg(old.x, old.y);
    }
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
}

} // namespace views
