// AND, OR, XOR and NOT over SQL conditions, written and read through the SQL query registry.
#pragma once

#include <memory>
#include <string>

#include "query/graphic_composable.h"

class QueryRegistry;

class SqlCompositeQuery : public quon::GraphicComposable {
public:
    // maxOperands -1 for any number; the registry writes and reads the operands and is not owned.
    SqlCompositeQuery(std::string kindName, int minOperands, int maxOperands, int iconId,
                      const QueryRegistry* registry)
        : minOperands_(minOperands), maxOperands_(maxOperands), kindName_(std::move(kindName)),
          iconId_(iconId), registry_(registry) {}

    // One operand: KIND " (" operand ")"; more: "(" first " KIND " second ... ")"; none: nothing.
    std::ostream& Print(std::ostream& os) const override;
    int MinOperands() const override { return minOperands_; }
    int MaxOperands() const override { return maxOperands_; }
    int IconId() const override { return iconId_; }
    int Width() const override { return 55; }
    bool InPalette() const override { return true; }
    void Measure(const quon::TextMetrics&) override { height = 50; }
    std::string KindName() const override { return kindName_; }
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override;
    bool EditProperties(quon::BuilderContext&) override { return true; }
    // Element "Composed" holding every operand as a registry element.
    void WriteXml(XmlWriter& writer) const override;
    // Reads "Composed"; a registry element that names no known kind gives no operand.
    void ReadXml(XmlReader& reader, const QuerySession& session) override;
    void ReadXml(XmlReader& reader);

    const QueryRegistry* Registry() const { return registry_; }

private:
    int minOperands_;
    int maxOperands_;
    std::string kindName_;
    int iconId_;
    const QueryRegistry* registry_;
};

// The registry's element name and its six kinds: "Value Query" and "String Query" offering the columns,
// "AND", "OR", "XOR" (two or more operands) and "NOT" (exactly one).
void RegisterSqlQueryPrototypes(QueryRegistry& registry, const std::vector<std::string>& columns);

// Conditions nested deeper than this are taken as damage when read.
inline constexpr int kMaxSqlQueryDepth = 256;
