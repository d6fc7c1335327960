// The QUERY type: indexing, stored form and registration.
#include "query/query_type.h"

#include <mutex>
#include <ostream>

#include "foundation/xml_reader.h"
#include "query/query_registry.h"
#include "query/query_session.h"

namespace script {

const KType* KSelectType::IndexType() const {
    return GetType<int>();
}

const KType* KSelectType::ElementType() const {
    return GetType<bool>();
}

KObject& KSelectType::ElementAt(KObject& result, const KObject& index, void** cell) const {
    // A missing index or cell raises the script error before anything is read.
    if (!index.value || !cell || !*cell) ThrowUndefinedReference();
    const int i = *static_cast<const int*>(index.value);
    // Script indexes start at 1 and entries at 0, so q[1] asks for entry 0. Widening before the
    // subtraction keeps the lowest int from overflowing.
    const bool selected = static_cast<const KQuery*>(*cell)->Matches(static_cast<std::int64_t>(i) - 1);
    const KType* flag = ElementType();
    // Owns the new bool until the result takes it over; clearing its value below prevents a second
    // release.
    OwnedObject fresh(flag);
    *static_cast<bool*>(fresh.value) = selected;
    result.type = flag;
    result.value = fresh.value;
    fresh.value = nullptr;
    return result;
}

void KSelectType::WriteValueXml(const void* value, XmlWriter& writer) const {
    if (value) static_cast<const KQuery*>(value)->Write(writer);
}

void KSelectType::ReadValueXml(void* value, XmlReader& reader, bool) const {
    std::unique_ptr<quon::Tquery> query;
    // The current lookup decides how names resolve: a full session is used directly, a plain
    // lookup is wrapped, and with none the empty session finds nothing.
    if (const SessionLookup* lookup = ScopedSessionLookup::Current()) {
        if (const auto* session = dynamic_cast<const QuerySession*>(lookup)) {
            query = ReadQueryElement(reader, *session);
        } else {
            query = ReadQueryElement(reader, LookupQuerySession(*lookup));
        }
    } else {
        query = ReadQueryElement(reader, EmptyQuerySession());
    }
    // The element is read even when there is no value to fill. A null query is passed on to Reset
    // as well.
    if (value) static_cast<KQuery*>(value)->Reset(std::move(query));
}

std::ostream& KSelectType::PrintValue(std::ostream& os, const void* value) const {
    if (value) static_cast<const KQuery*>(value)->Print(os);
    return os;
}

} // namespace script

void RegisterQueryValueType() {
    static std::once_flag once;
    // If registration throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        script::TypeRegistry::Root().Register(std::make_shared<script::KSelectType>(), 1)->Registered();
    });
}

const script::KType* QueryType() {
    // Registering first lets callers ask for the type without any set-up order.
    RegisterQueryValueType();
    return script::GetType<KQuery>();
}
