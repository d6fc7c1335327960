// "ALL": the query every entry satisfies.
#pragma once

#include "query/stream_function.h"
#include "query/tquery.h"
#include "script/core/function.h"

class KTrivialQuery : public quon::Tquery, public KStreamFunction {
public:
    std::string KindName() const override { return "ALL"; }
    // True for every entry number, without a range check.
    bool Evaluate(std::int64_t) override { return true; }
    // "TrivialQuery".
    std::ostream& Print(std::ostream& os) const override;
    std::ostream& PrintArgument(std::ostream& os, std::size_t) const override { return os; }
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override;
    // No content of its own.
    void WriteXml(XmlWriter&) const override {}
    void ReadXml(XmlReader&, const QuerySession&) override {}
};

namespace script {

// "TrivialQuery": the query of every entry.
class KTrivialQueryFunc : public KFunction {
public:
    KTrivialQueryFunc();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

} // namespace script
