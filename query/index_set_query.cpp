// "Selection": binary search, the two printed forms and the "IndexQuery" element.
#include "query/index_set_query.h"

#include <algorithm>
#include <ostream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/stream_function.h"
#include "script/core/report_mode.h"

// Answers whether an entry number belongs to a stored list by binary search, which needs indices_
// in ascending order. The constructor and ReadXml sort before the list is used, and Clone copies
// it as it stands. Numbers are held from 0; the SetQuery form prints them from 1, the report form
// as stored.
KIndexSetQuery::KIndexSetQuery(std::vector<std::int32_t> indices) : indices_(std::move(indices)) {
    std::sort(indices_.begin(), indices_.end());
}

bool KIndexSetQuery::Evaluate(std::int64_t entry) {
    // Comparing in 64 bits avoids narrowing the entry, which could make a large number match a
    // small index. The end test must come before the dereference; it also makes an empty list
    // answer false.
    const auto at = std::lower_bound(indices_.begin(), indices_.end(), entry,
                                     [](std::int32_t a, std::int64_t b) { return a < b; });
    return at != indices_.end() && *at == entry;
}

std::ostream& KIndexSetQuery::Print(std::ostream& os) const {
    if (script::IsReportMode(os)) {
        os << "Manual selection of " << indices_.size() << " entries";
        // Sorting makes front and back the smallest and largest numbers; both are undefined on an
        // empty list, hence the test.
        if (!indices_.empty()) os << '(' << indices_.front() << ',' << indices_.back() << ')';
        return os;
    }
    os << "SetQuery(";
    const char* const separator = IsQuerySourceForm(os) ? ", " : ",";
    for (std::size_t i = 0; i < indices_.size(); ++i) {
        if (i) os << separator;
        // Widening before the addition lets 2147483647 print as 2147483648 instead of overflowing.
        os << static_cast<std::int64_t>(indices_[i]) + 1;
    }
    return os << ')';
}

std::unique_ptr<quon::GraphicComposable> KIndexSetQuery::Clone() const {
    auto copy = Tquery::Clone();
    // The downcast relies on the base clone creating its node through NewInstance, which here
    // returns a KIndexSetQuery.
    static_cast<KIndexSetQuery&>(*copy).indices_ = indices_;
    return copy;
}

std::unique_ptr<quon::GraphicComposable> KIndexSetQuery::NewInstance() const {
    return std::make_unique<KIndexSetQuery>();
}

void KIndexSetQuery::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "IndexQuery");
    node.WriteVector(std::vector<int>(indices_.begin(), indices_.end()));
}

void KIndexSetQuery::ReadXml(XmlReader& reader, const QuerySession&) {
    XmlReadNode node(reader, "IndexQuery");
    if (!node.Found() || !reader.Ok()) return;
    std::vector<int> read;
    node.ReadVector(read);
    // The numbers go into a local list first, so a failed read leaves the old selection intact.
    if (!reader.Ok()) return;
    // A file written elsewhere may not be sorted; the binary search needs it.
    std::sort(read.begin(), read.end());
    indices_.assign(read.begin(), read.end());
}
