// The query of a subset axis as the subsets keep it: a QUERY value behind the subsets' own interface.
#pragma once

#include "query/kquery.h"
#include "session/subset.h"

class KQuerySubsetQuery : public session::SubsetQuery {
public:
    explicit KQuerySubsetQuery(KQuery query) : query_(std::move(query)) {}

    std::unique_ptr<session::SubsetQuery> Clone() const override {
        return std::make_unique<KQuerySubsetQuery>(query_);
    }
    void Refresh() override {
        if (query_.Get()) query_.Get()->Refresh();
    }
    bool Matches(std::uint32_t index) override { return query_.Matches(index); }
    void WriteXml(XmlWriter& writer) const override { query_.Write(writer); }

    const KQuery& Query() const { return query_; }

private:
    KQuery query_;
};

// Reads a subset axis's "Query" element as ReadQueryElement does; none for no query. Names resolve through
// the lookup, and programs are made in it when it is a QuerySession.
std::unique_ptr<session::SubsetQuery> ReadKQuerySubsetQuery(XmlReader& reader, const SessionLookup& session);
// Makes the subsets read their stored queries with ReadKQuerySubsetQuery (done by RegisterQueryType).
void InstallKQuerySubsetReader();
