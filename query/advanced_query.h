// "Custom": the entries that the QUERY result of a script program selects.
#pragma once

#include <memory>

#include "query/kquery.h"
#include "query/tquery.h"
#include "script/core/program.h"

class KAdvancedQuery : public quon::Tquery {
public:
    // A new empty program.
    KAdvancedQuery() = default;
    explicit KAdvancedQuery(script::KProgram program) : program_(std::move(program)) {}

    std::string KindName() const override { return "Custom"; }
    // The result of the last Refresh decides; Evaluate never runs the program. The result is kept apart
    // from the program, since a program's result may be a session variable that changes meanwhile.
    bool Evaluate(std::int64_t entry) override;
    // Runs the program and keeps a copy of its QUERY result.
    void Refresh() override;
    // Interrupted, the program's partial result is not kept.
    void RefreshInCalculation(const ProgressLink& progress) override;
    // Report mode: the program's source; plain mode: the source without its command end.
    std::ostream& Print(std::ostream& os) const override;
    bool InPalette() const override { return true; }
    void CollectDependencies(script::VariableList& list) const override;
    // The clone shares the program and its kept result.
    std::unique_ptr<quon::GraphicComposable> Clone() const override;
    bool EditProperties(quon::BuilderContext& builder) override;
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override;
    // Element "CustomQuery": the program's "Program" element, then "Result" holding the kept result (left
    // out when the program never ran; reading then runs it).
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader, const QuerySession& session) override;

    const script::KProgram& Program() const { return program_; }
    void SetProgram(script::KProgram program);

private:
    script::KProgram program_;
    struct Kept {
        KQuery query;
        bool present = false;
    };
    std::shared_ptr<Kept> kept_ = std::make_shared<Kept>();
};

// The last result of a program as a QUERY value: "Accessing undefined reference!" without one, and a
// clear error when the program gives another type.
const KQuery& QueryResultOf(const script::KProgram& program);
