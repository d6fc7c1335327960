// The type registry: script value types by identity number and by name, with their reference and array types.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/type.h"

namespace script {

// Case-blind ordering of names: characters mapped to upper case under the classic locale and compared as
// signed bytes, a proper prefix first. Names that differ only in the case of a-z are equal.
int NoCaseCompare(std::string_view a, std::string_view b);
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return NoCaseCompare(a, b) < 0; }
};
inline bool NoCaseEqual(std::string_view a, std::string_view b) {
    return NoCaseCompare(a, b) == 0;
}

// Draws the next identity number (1, 2, ...) from the process-wide counter.
std::uint32_t NextTypeIdentity();

// The identity number of value kind T, drawn on first request.
template <class T> std::uint32_t TypeIdOf() {
    static const std::uint32_t id = NextTypeIdentity();
    return id;
}

class TypeRegistry {
public:
    class Entry {
    public:
        const KType* refType = nullptr;
        const KType* type = nullptr;
        int registrationClass = 0;

        // Element d of the type list, creating the array types up to d.
        const KType* TypeOfDimension(std::uint32_t d);
        // Element d of the reference list, creating the reference types up to d.
        const KType* RefTypeOfDimension(std::uint32_t d);

    private:
        friend class TypeRegistry;
        explicit Entry(std::recursive_mutex& m) : mutex_(&m) {}
        std::recursive_mutex* mutex_;
        std::vector<std::shared_ptr<KType>> types_;
        std::vector<std::shared_ptr<KType>> refTypes_;
    };

    explicit TypeRegistry(TypeRegistry* parent = nullptr);
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;
    ~TypeRegistry();

    // The root registry; the script core's own types are registered when it is first made.
    static TypeRegistry& Root();

    // Registers the type with a new KRef over it; returns the type registered under its identity, which is
    // the earlier one when the identity was already registered (the new type is then released).
    const KType* Register(std::shared_ptr<KType> type, int registrationClass);
    const KType* Register(std::shared_ptr<KType> type, std::shared_ptr<KType> refType, int registrationClass);

    // Here, else in the parents; null when no registry holds it.
    Entry* EntryOfIdentity(std::uint32_t identity);
    Entry* EntryOf(const KType* type);
    bool HasName(std::string_view name) const;
    Entry* FindByName(std::string_view name);
    // The canonical type and reference type of the type's identity and dimension.
    const KType* ArrayTypeFor(const KType* type);
    const KType* RefTypeFor(const KType* type);
    // The registered names, in the registry's name order (this registry only).
    std::vector<std::string> Names() const;

private:
    std::map<std::uint32_t, std::unique_ptr<Entry>> entries_;
    std::map<std::string, std::uint32_t, NoCaseLess> names_;
    TypeRegistry* parent_;
    mutable std::recursive_mutex mutex_;
};

// Registers a type with the root registry, then calls its Registered operation.
class TypeRegistrar {
public:
    TypeRegistrar(std::shared_ptr<KType> type, int registrationClass);
    TypeRegistrar(std::shared_ptr<KType> type, std::shared_ptr<KType> refType, int registrationClass);
    const KType* Type() const { return type_; }

private:
    const KType* type_;
};

// The type registered for T's identity; raises KError when T has no registered type.
const KType* RegisteredType(std::uint32_t identity);
const KType* RegisteredRefType(std::uint32_t identity);

template <class T> const KType* GetType() {
    static std::atomic<const KType*> cache{nullptr};
    const KType* t = cache.load(std::memory_order_acquire);
    if (!t) {
        t = RegisteredType(TypeIdOf<T>());
        cache.store(t, std::memory_order_release);
    }
    return t;
}

template <class T> const KType* GetRefType() {
    static std::atomic<const KType*> cache{nullptr};
    const KType* t = cache.load(std::memory_order_acquire);
    if (!t) {
        t = RegisteredRefType(TypeIdOf<T>());
        cache.store(t, std::memory_order_release);
    }
    return t;
}

// Reads a typed value that must be defined.
template <class T> struct CheckedRef {
    static T* Get(const KObject& object) {
        if (!object.value) ThrowUndefinedReference();
        return static_cast<T*>(object.value);
    }
};

// Names of internal variables begin with two underscores.
bool IsInternalName(std::string_view name);
// 'name', or in report mode the name between two italic switches.
std::ostream& PrintQuotedName(std::ostream& os, std::string_view name);

} // namespace script
