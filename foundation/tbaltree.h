// Balanced tree: a height-balanced (AVL) dictionary from case-insensitive text keys to integers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quon {

class Tbaltree_item {
public:
    explicit Tbaltree_item(std::string_view key) : key_(key) {}

    // The key as first inserted.
    const std::string& Key() const { return key_; }
    // The stored value plus 1; 0 when no value was stored.
    std::int32_t Data() const { return data_; }
    void SetData(std::int32_t data) { data_ = data; }
    // Height of the right subtree minus that of the left: -1, 0 or +1.
    std::int16_t Balance() const { return balance_; }
    const Tbaltree_item* Left() const { return left_.get(); }
    const Tbaltree_item* Right() const { return right_.get(); }

private:
    friend class Tbaltree;
    std::unique_ptr<Tbaltree_item> left_;
    std::unique_ptr<Tbaltree_item> right_;
    std::int16_t balance_ = 0;
    std::string key_;
    std::int32_t data_ = 0;
};

class Tbaltree {
public:
    // The item of the key, inserted with data 0 when absent.
    Tbaltree_item* Insert(std::string_view key);
    // The item of the key, or null.
    Tbaltree_item* Find(std::string_view key);
    // Inserts the key when absent and stores value + 1.
    Tbaltree_item* SetValue(std::string_view key, std::int32_t value);
    // The stored value; -1 when the key is absent or holds none (a stored -1 looks the same).
    std::int32_t GetValue(std::string_view key);
    void Clear() { root_.reset(); }
    const Tbaltree_item* Root() const { return root_.get(); }

    // Letters compare as lower case in the C locale; keys differing only in case are one key.
    static int Compare(std::string_view a, std::string_view b);

private:
    using Slot = std::unique_ptr<Tbaltree_item>;
    Tbaltree_item* Search(Slot& slot, std::string_view key, bool& grown, bool insert);
    static void BalanceLeft(Slot& slot, bool& grown);
    static void BalanceRight(Slot& slot, bool& grown);

    Slot root_;
};

} // namespace quon
