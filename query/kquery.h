// KQuery: the value of a QUERY variable, owning one query tree or nothing; copies are deep.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "query/tquery.h"

class XmlWriter;

class KQuery {
public:
    KQuery() = default;
    explicit KQuery(std::unique_ptr<quon::Tquery> query) : query_(std::move(query)) {}
    KQuery(const KQuery& other) : query_(other.query_ ? other.query_->CloneQuery() : nullptr) {}
    KQuery& operator=(const KQuery& other) {
        if (this != &other) query_ = other.query_ ? other.query_->CloneQuery() : nullptr;
        return *this;
    }
    KQuery(KQuery&&) noexcept = default;
    KQuery& operator=(KQuery&&) noexcept = default;
    ~KQuery() = default;

    // False without a query.
    bool Matches(std::int64_t entry) const { return query_ && query_->Evaluate(entry); }
    void Reset(std::unique_ptr<quon::Tquery> query = nullptr) { query_ = std::move(query); }
    std::unique_ptr<quon::Tquery> Release() { return std::move(query_); }
    quon::Tquery* Get() const { return query_.get(); }
    bool IsEmpty() const { return !query_; }

    // The registry's "Query" element; "Name" = "" without a query.
    void Write(XmlWriter& writer) const;
    // The query's text form; nothing without a query.
    std::ostream& Print(std::ostream& os) const;

private:
    std::unique_ptr<quon::Tquery> query_;
};

std::ostream& operator<<(std::ostream& os, const KQuery& query);
