// The operator nodes: AND, OR, NOT and XOR over their children, evaluated in stored order.
#pragma once

#include "query/tquery.h"

namespace quon {

class CompositeQuery : public Tquery {
public:
    // "(" first " KIND " second ... ")".
    std::ostream& Print(std::ostream& os) const override;
    int MinOperands() const override { return 1; }
    // Operator boxes have this width whatever the width field holds.
    int Width() const override { return 55; }
    bool InPalette() const override { return true; }
    // One "Composed" element holding every child as a registry "Query" element.
    void WriteXml(XmlWriter& writer) const override;
    // Reads "Composed"; children that read as no query are left out.
    void ReadXml(XmlReader& reader, const QuerySession& session) override;
};

class Tquery_and : public CompositeQuery {
public:
    std::string KindName() const override { return "AND"; }
    int MinOperands() const override { return 2; }
    int MaxOperands() const override { return -1; }
    int IconId() const override { return 24501; }
    void Measure(const TextMetrics&) override {}
    // Every child true; stops at the first false one. No child: true.
    bool Evaluate(std::int64_t entry) override;
    std::unique_ptr<GraphicComposable> NewInstance() const override;
};

class Tquery_or : public CompositeQuery {
public:
    std::string KindName() const override { return "OR"; }
    int MinOperands() const override { return 2; }
    int MaxOperands() const override { return -1; }
    int IconId() const override { return 24502; }
    void Measure(const TextMetrics&) override { height = 50; }
    // Some child true; stops at the first true one.
    bool Evaluate(std::int64_t entry) override;
    std::unique_ptr<GraphicComposable> NewInstance() const override;
};

class Tquery_not : public CompositeQuery {
public:
    std::string KindName() const override { return "NOT"; }
    int MinOperands() const override { return 1; }
    int MaxOperands() const override { return 1; }
    int IconId() const override { return 24503; }
    void Measure(const TextMetrics&) override {}
    // Some child false; with its one child the negation.
    bool Evaluate(std::int64_t entry) override;
    // "not(" child ")".
    std::ostream& Print(std::ostream& os) const override;
    std::unique_ptr<GraphicComposable> NewInstance() const override;
};

class Tquery_xor : public CompositeQuery {
public:
    std::string KindName() const override { return "XOR"; }
    int MinOperands() const override { return 2; }
    int MaxOperands() const override { return -1; }
    int IconId() const override { return 24504; }
    void Measure(const TextMetrics&) override {}
    // Exactly one child true (not an odd number); stops at the second true child.
    bool Evaluate(std::int64_t entry) override;
    std::unique_ptr<GraphicComposable> NewInstance() const override;
};

} // namespace quon
