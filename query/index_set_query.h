// "Selection": a manual selection of entry numbers, kept sorted so that a test is one binary search.
#pragma once

#include <vector>

#include "query/tquery.h"

class KIndexSetQuery : public quon::Tquery {
public:
    KIndexSetQuery() = default;
    // Entry numbers counted from 0, in any order; they are sorted, duplicates kept.
    explicit KIndexSetQuery(std::vector<std::int32_t> indices);

    std::string KindName() const override { return "Selection"; }
    bool Evaluate(std::int64_t entry) override;
    // Plain "SetQuery(" every index + 1 separated by "," ")"; report "Manual selection of N entries"
    // followed by "(first,last)" of the stored numbers when there are any.
    std::ostream& Print(std::ostream& os) const override;
    std::unique_ptr<quon::GraphicComposable> Clone() const override;
    std::unique_ptr<quon::GraphicComposable> NewInstance() const override;
    // Element "IndexQuery" with the base64 count and 32-bit entry numbers.
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader, const QuerySession& session) override;

    const std::vector<std::int32_t>& Indices() const { return indices_; }

private:
    std::vector<std::int32_t> indices_;
};
