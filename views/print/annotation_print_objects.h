// The print objects that annotate the entries of an axis: the groups each entry belongs to, and the
// information fields of the table, each field a sub-item the person can show, size and reorder.
#pragma once

#include <vector>

#include "views/print/print_object.h"

namespace session {
class KTableInfo;
struct TableField;
} // namespace session

namespace views {

class GroupPrintObject : public PrintObjectImpl {
public:
    GroupPrintObject(PrintSource* view, int length);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    std::string Name() const override { return "Groups"; }
};

class ColGroupPrintObject : public PrintObjectImpl {
public:
    ColGroupPrintObject(PrintSource* view, int length);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    std::string Name() const override { return "Groups"; }
};

// The fields of the row table side by side (rows), or of the column table stacked (columns).
class TextFieldPrintObjectBase : public PrintObjectImpl {
public:
    // An information field of the table: its number, or kInternal / kTime.
    static constexpr int kInternal = -1;
    static constexpr int kTime = -2;
    struct FieldEntry {
        Rect rect;
        bool shown = false;
        int field = kInternal;
        std::string title;
    };

    void SetRect(const Rect& r) override;
    void Scale(float factor) override;
    unsigned SubItemCount() const override { return static_cast<unsigned>(fields_.size()); }
    void SetSubItemRect(unsigned index, const Rect& r) override;
    Rect SubItemRect(unsigned index) const override;
    void MoveSubItem(unsigned from, unsigned to) override;
    void ShowSubItem(unsigned index, bool show) override;
    bool IsSubItemShown(unsigned index) const override;
    // Brings the field list in line with the table: fields that went are dropped, new ones come hidden at
    // the end.
    bool Refresh() override;
    std::string Name() const override { return "Textfields"; }
    std::string SubItemName(unsigned index) const override;
    // The field rectangles side by side again (rows: each at least 200 wide), and the object's extent.
    virtual int Relayout();

    const std::vector<FieldEntry>& Fields() const { return fields_; }
    const session::KTableInfo* Table() const;
    // The table's field behind an entry; null when the table no longer has it.
    const session::TableField* FieldOf(const FieldEntry& entry) const;

protected:
    TextFieldPrintObjectBase(PrintSource* view, bool rows);
    // Lays the fields out from 0 with their data-view extents (c x pixels + 500), then sets the rectangle.
    void LayOutFields(double c, int length);
    // The width of the field's longest value in layout units at the labels' usual height.
    int LongestValue(const FieldEntry& f) const;

    bool rows_;
    std::vector<FieldEntry> fields_;
};

class TextFieldPrintObject : public TextFieldPrintObjectBase {
public:
    TextFieldPrintObject(PrintSource* view, double c, int length);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    void DrawPart(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
};

class ColTextFieldPrintObject : public TextFieldPrintObjectBase {
public:
    ColTextFieldPrintObject(PrintSource* view, double c, int length);
    void Draw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
    void DrawPart(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy) override;
};

} // namespace views
