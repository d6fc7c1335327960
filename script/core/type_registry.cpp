// The type registry, identity numbers, and the name helpers.
#include "script/core/type_registry.h"

#include <array>
#include <ostream>

#include "foundation/format_stream.h"
#include "script/core/array_type.h"
#include "script/core/core_types.h"
#include "script/core/error.h"
#include "script/core/ref_type.h"
#include "script/core/report_mode.h"

namespace script {

namespace {

// Upper case of every byte under the classic locale: only a-z change.
struct UpperTable {
    // Indexed by the signed byte value plus 128, so 'a' (97) is found at 225, which holds 65, the
    // code of 'A'.
    std::array<signed char, 256> map{};
    UpperTable() {
        for (int c = -128; c < 128; ++c) {
            int u = c;
            if (c >= 'a' && c <= 'z') u = c - 'a' + 'A';
            map[static_cast<std::size_t>(c + 128)] = static_cast<signed char>(u);
        }
    }
};
const UpperTable kUpper;

// Constant-initialized, so identities can already be drawn while the statics of other source files
// are being constructed.
std::atomic<std::uint32_t> g_identityCounter{0};

} // namespace

int NoCaseCompare(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The cast to signed char comes before the offset, so the index stays within 0 to 255 even
        // where plain char is unsigned. Byte 0xE9 becomes -23 and reads slot 105, and thus sorts
        // before the ASCII characters.
        const signed char ca = kUpper.map[static_cast<std::size_t>(static_cast<signed char>(a[i]) + 128)];
        const signed char cb = kUpper.map[static_cast<std::size_t>(static_cast<signed char>(b[i]) + 128)];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // The common part is equal here, so length decides: "ab" against "ABC" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

std::uint32_t NextTypeIdentity() {
    // fetch_add returns the value before the increment, so the first caller gets 1.
    return g_identityCounter.fetch_add(1) + 1;
}

const KType* TypeRegistry::Entry::TypeOfDimension(std::uint32_t d) {
    std::lock_guard lock(*mutex_);
    // Register puts the plain type at index 0, and the loop appends the missing dimensions in
    // order. With only that one present and d = 2, it adds array types 1 and 2. Growing the vector
    // moves the shared pointers but not the types, so raw pointers handed out earlier stay valid.
    while (types_.size() <= d) {
        const auto k = static_cast<std::uint32_t>(types_.size());
        types_.push_back(std::make_shared<ArrayType>(type, k));
    }
    return types_[d].get();
}

const KType* TypeRegistry::Entry::RefTypeOfDimension(std::uint32_t d) {
    std::lock_guard lock(*mutex_);
    while (refTypes_.size() <= d) {
        const auto k = static_cast<std::uint32_t>(refTypes_.size());
        // TypeOfDimension locks the same mutex again, which works only because it is recursive.
        refTypes_.push_back(std::make_shared<KRef>(TypeOfDimension(k)));
    }
    return refTypes_[d].get();
}

TypeRegistry::TypeRegistry(TypeRegistry* parent) : parent_(parent) {}
TypeRegistry::~TypeRegistry() = default;

TypeRegistry& TypeRegistry::Root() {
    // Built on first use, with the script core's own types, so no static registrar can be lost to the
    // linker dropping an unreferenced object file.
    static TypeRegistry* root = [] {
        static TypeRegistry r;
        // The registry is passed in because root is still being initialized: calling Root() from
        // within RegisterCoreTypes would re-enter that initialization.
        RegisterCoreTypes(r);
        return &r;
    }();
    return *root;
}

const KType* TypeRegistry::Register(std::shared_ptr<KType> type, int registrationClass) {
    auto ref = std::make_shared<KRef>(type.get());
    return Register(std::move(type), std::move(ref), registrationClass);
}

const KType* TypeRegistry::Register(std::shared_ptr<KType> type, std::shared_ptr<KType> refType,
                                    int registrationClass) {
    // Held over both the search and the insertion, so two threads registering the same identity
    // end up with one entry.
    std::lock_guard lock(mutex_);
    const std::uint32_t id = type->Identity();
    auto found = entries_.find(id);
    // Callers must go on with the returned pointer, as the type they passed in may be released on
    // this path.
    if (found != entries_.end()) return found->second->type;
    // The Entry constructor is private, which rules out make_unique. The entry shares the
    // registry's mutex, so growing its lists and looking up entries exclude each other.
    auto entry = std::unique_ptr<Entry>(new Entry(mutex_));
    entry->type = type.get();
    entry->refType = refType.get();
    entry->registrationClass = registrationClass;
    entry->types_.push_back(std::move(type));
    entry->refTypes_.push_back(std::move(refType));
    const KType* registered = entry->type;
    // emplace keeps an existing key, so when two identities have names differing only in case, the
    // name stays with the first and the second is reached by identity alone.
    names_.emplace(std::string(registered->TypeName()), id);
    entries_.emplace(id, std::move(entry));
    return registered;
}

TypeRegistry::Entry* TypeRegistry::EntryOfIdentity(std::uint32_t identity) {
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(identity);
        // The entry is held by unique_ptr, so its address survives later insertions into the map
        // and can be used after the lock is released.
        if (it != entries_.end()) return it->second.get();
    }
    return parent_ ? parent_->EntryOfIdentity(identity) : nullptr;
}

TypeRegistry::Entry* TypeRegistry::EntryOf(const KType* type) {
    return type ? EntryOfIdentity(type->Identity()) : nullptr;
}

bool TypeRegistry::HasName(std::string_view name) const {
    {
        std::lock_guard lock(mutex_);
        if (names_.find(name) != names_.end()) return true;
    }
    return parent_ && parent_->HasName(name);
}

TypeRegistry::Entry* TypeRegistry::FindByName(std::string_view name) {
    std::uint32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = names_.find(name);
        // The parent is searched with this registry's lock still held, so locks are taken from
        // child to parent; taking them the other way round could deadlock.
        if (it == names_.end()) return parent_ ? parent_->FindByName(name) : nullptr;
        id = it->second;
    }
    return EntryOfIdentity(id);
}

const KType* TypeRegistry::ArrayTypeFor(const KType* type) {
    Entry* e = EntryOf(type);
    // The entry is found by identity alone, and the dimension then picks the list element. A null
    // or unregistered type gives null.
    return e ? e->TypeOfDimension(type->Dimension()) : nullptr;
}

const KType* TypeRegistry::RefTypeFor(const KType* type) {
    Entry* e = EntryOf(type);
    return e ? e->RefTypeOfDimension(type->Dimension()) : nullptr;
}

std::vector<std::string> TypeRegistry::Names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, id] : names_)
        out.push_back(name);
    return out;
}

TypeRegistrar::TypeRegistrar(std::shared_ptr<KType> type, int registrationClass)
    : type_(TypeRegistry::Root().Register(std::move(type), registrationClass)) {
    // Runs after Register has returned and released its lock.
    type_->Registered();
}

TypeRegistrar::TypeRegistrar(std::shared_ptr<KType> type, std::shared_ptr<KType> refType,
                             int registrationClass)
    : type_(TypeRegistry::Root().Register(std::move(type), std::move(refType), registrationClass)) {
    type_->Registered();
}

const KType* RegisteredType(std::uint32_t identity) {
    TypeRegistry::Entry* e = TypeRegistry::Root().EntryOfIdentity(identity);
    // Throwing instead of returning null keeps GetType from caching a failure, so a later call
    // succeeds once the type is registered.
    if (!e) throw KError("A value type is used before it was registered.");
    return e->type;
}

const KType* RegisteredRefType(std::uint32_t identity) {
    TypeRegistry::Entry* e = TypeRegistry::Root().EntryOfIdentity(identity);
    if (!e) throw KError("A value type is used before it was registered.");
    return e->refType;
}

bool IsInternalName(std::string_view name) {
    // Two underscores alone already qualify, while "_x" does not.
    return name.size() >= 2 && name[0] == '_' && name[1] == '_';
}

std::ostream& PrintQuotedName(std::ostream& os, std::string_view name) {
    // The same switch is written on both sides: the first turns italics on and the second turns
    // them off again.
    if (IsReportMode(os)) return os << format_stream::ItalicSwitch << name << format_stream::ItalicSwitch;
    return os << '\'' << name << '\'';
}

} // namespace script
