// "Custom": the entries that the QUERY result of a script program selects.
#pragma once

#include "query/tquery.h"
#include "script/core/program.h"

class KQuery;

class KAdvancedQuery : public quon::Tquery {
public:
    // A new empty program.
    KAdvancedQuery() = default;
    explicit KAdvancedQuery(script::KProgram program) : program_(std::move(program)) {}

    std::string KindName() const override { return "Custom"; }
    // The program's last result decides; Evaluate never runs the program, Refresh does.
    bool Evaluate(std::int64_t entry) override;
    void Refresh() override;
    // Report mode: the program's source; plain mode: the source without its command end.
    std::ostream& Print(std::ostream& os) const override;
    bool InPalette() const override { return true; }
    void CollectDependencies(script::VariableList& list) const override;
    // The clone shares the program.
    std::unique_ptr<quon::GraphicComposable> Clone() const override;
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override;
    // Element "CustomQuery": the program's "Program" element, then "Result" holding the last result.
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader, const QuerySession& session) override;

    const script::KProgram& Program() const { return program_; }
    void SetProgram(script::KProgram program) { program_ = std::move(program); }

private:
    script::KProgram program_;
};

// The last result of a program as a QUERY value: "Accessing undefined reference!" without one, and a
// clear error when the program gives another type.
const KQuery& QueryResultOf(const script::KProgram& program);
