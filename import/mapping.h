// Import mapping: which columns of a format become layers and row text fields, with presence criteria.
#pragma once

#include <string>
#include <vector>

#include "foundation/xml_streamable.h"

namespace import {

// A test on a quality-control column: Criterium is an operator ("<>", "!=", "<=", "<", ">=", ">", "==",
// "=") followed by the comparison value (see criterion.h).
class Presence : public XmlStreamable {
public:
    std::string Column;
    std::string Criterium;

    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    bool operator==(const Presence&) const = default;
};

// Copies a format column into a row information field.
class TextColumn : public XmlStreamable {
public:
    std::string Column;
    std::string Title;

    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    bool operator==(const TextColumn&) const = default;
};

// One layer: the format column of its values, optionally of their errors, and the criteria that must all
// hold for a value to count as present.
class ValueColumn : public XmlStreamable {
public:
    std::string Name;
    std::string ValueColumn;
    std::string ErrorColumn;
    std::vector<import::Presence> Presences;

    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    bool operator==(const import::ValueColumn&) const = default;
};

class Mapping : public XmlStreamable {
public:
    std::vector<import::TextColumn> TextColumns;
    std::vector<import::ValueColumn> ValueColumns;
    // Name of the format this mapping belongs to; (Name, Format) identifies a mapping.
    std::string Format;
    std::string Name;
    std::string Description;
    // Not stored: false for the mappings of the fixed definition file.
    bool Custom = true;

    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    bool operator==(const Mapping&) const = default;
};

} // namespace import
