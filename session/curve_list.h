// Displayed profiles: a program whose VECTOR result is drawn as a curve over rows or columns, and the
// ordered lists of them that subsets and the session keep.
#pragma once

#include <cstdint>
#include <list>
#include <span>
#include <string>

#include "script/core/program.h"

class RefTable;
class SessionLookup;
class XmlReader;
class XmlWriter;

namespace session {

class CurveItem {
public:
    // Colour 0, no name, a new empty program, not stored.
    CurveItem();
    CurveItem(script::KProgram program, std::int32_t colour, bool stored);

    // Takes the program, the seen counter, the colour and the stored flag; the name stays.
    void Assign(const CurveItem& other);
    void SetProgram(script::KProgram program, bool stored);
    const script::KProgram& GetProgram() const { return program_; }
    bool IsStored() const { return stored_ != 0; }
    void SetStored(bool stored) { stored_ = stored ? 1 : 0; }
    std::int32_t Colour() const { return colour_; }
    void SetColour(std::int32_t colour) { colour_ = colour; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    std::int32_t SeenCounter() const { return seenCounter_; }

    // The VECTOR of the program's last result; "Accessing undefined reference!" when there is none.
    const RefTable& GetValue() const;
    // Both programs have the same number.
    bool SameProgram(const CurveItem& other) const;
    // The seen counter equals the program's run counter, which every run of the program raises.
    bool IsUpToDate() const;
    void MarkUpToDate();
    // Forces the next drawing to recompute; gives the program.
    script::KProgram Invalidate();
    // Widens [minimum, maximum] (from the float limits) by the present values at the indices, by
    // value -+ error when withErrors is set; missing pairs are skipped.
    void GetRange(float& minimum, float& maximum, std::span<const std::uint32_t> indices,
                  bool withErrors) const;
    // The program reads or assigns a variable the session has hidden (a name beginning with "__").
    bool UsesUndefinedVariable() const;

    // Element "Curve" with Colour, Program (its number) and Stored; the name is not stored.
    void WriteXml(XmlWriter& writer) const;
    // A program number the session does not know leaves the program as it was.
    void ReadXml(XmlReader& reader, const SessionLookup& session);

private:
    std::int32_t colour_ = 0;
    std::string name_;
    std::int32_t seenCounter_ = 0;
    script::KProgram program_;
    std::uint8_t stored_ = 0;
};

// Items keep their order and their addresses while others are added or removed.
class CurveList {
public:
    // Appends a copy marked up to date when the item's program gives a VECTOR; else none.
    CurveItem* Add(const CurveItem& item);
    // Appends a new item that counts as out of date when the program gives a VECTOR; else none.
    CurveItem* AddVariable(script::KProgram program, std::int32_t colour, bool stored);
    // The first item with the same program number.
    void RemoveByProgram(const CurveItem& item);
    // Drops every item whose program uses a hidden variable; true when any went.
    bool RemoveUndefined();
    bool IsUpToDate() const;

    std::list<CurveItem>& Items() { return items_; }
    const std::list<CurveItem>& Items() const { return items_; }
    std::size_t Size() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }

private:
    std::list<CurveItem> items_;
};

} // namespace session
