// Little-endian binary values, length-prefixed strings and counted sequences on a byte stream.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace binary_detail {
template <class T> T ToLittleEndian(T v) {
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(b[i], b[sizeof(T) - 1 - i]);
        std::memcpy(&v, b, sizeof(T));
    }
    return v;
}
template <class T>
concept Storable = std::is_arithmetic_v<T> &&
    (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
} // namespace binary_detail

// Writes onto a stream the caller owns; failures show in the stream's state. Counts and lengths are
// 4-byte unsigned; strings are stored as ISO-8859-1 (characters beyond it as "&#N;").
class BinaryWriter {
public:
    explicit BinaryWriter(std::ostream& os) : os_(&os) {}
    std::ostream& Stream() { return *os_; }

    void WriteBytes(const void* data, std::size_t length);
    template <binary_detail::Storable T> void WriteValue(T value) {
        value = binary_detail::ToLittleEndian(value);
        WriteBytes(&value, sizeof value);
    }
    void WriteCount(std::size_t count);
    void WriteCString(const char* text) { WriteString(text ? std::string_view(text) : std::string_view()); }
    void WriteString(std::string_view text);
    // The count, then each value in its own width.
    template <binary_detail::Storable T> void WriteArray(const T* values, std::size_t count) {
        WriteCount(count);
        WriteElements(values, count);
    }
    void WriteVector(const std::vector<int>& values) { WriteArray(values.data(), values.size()); }
    void WriteVector(const std::vector<float>& values) { WriteArray(values.data(), values.size()); }
    void WriteStrings(const std::vector<std::string>& values);

    template <binary_detail::Storable T> void WriteElements(const T* values, std::size_t count) {
        if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
            WriteBytes(values, count * sizeof(T));
        } else {
            for (std::size_t i = 0; i < count; ++i)
                WriteValue(values[i]);
        }
    }

private:
    std::ostream* os_;
    std::string scratch_;
};

// Reads from a stream the caller owns. A read past the end fails the stream and leaves the destination
// filled as far as the data went. Stored counts and lengths are never trusted for an allocation: storage
// grows only with data actually read, so a damaged count cannot ask for gigabytes.
class BinaryReader {
public:
    explicit BinaryReader(std::istream& is) : is_(&is) {}
    std::istream& Stream() { return *is_; }
    bool Good() const { return !is_->fail(); }

    bool ReadBytes(void* destination, std::size_t length);
    template <binary_detail::Storable T> bool ReadValue(T& value) {
        if (!ReadBytes(&value, sizeof value)) return false;
        value = binary_detail::ToLittleEndian(value);
        return true;
    }
    bool ReadCount(std::uint32_t& count) { return ReadValue(count); }
    // At most size - 1 characters and a zero; the rest of a longer string is read and dropped.
    bool ReadCString(char* buffer, std::size_t size);
    bool ReadString(std::string& text);
    // Stores at most `capacity` values and gives how many it stored; a stored count above the capacity
    // fails the stream after the values that fit.
    template <binary_detail::Storable T> std::size_t ReadArray(T* destination, std::size_t capacity) {
        std::uint32_t count = 0;
        if (!ReadCount(count)) return 0;
        const std::size_t n = std::min<std::size_t>(count, capacity);
        if (!ReadElements(destination, n)) return 0;
        if (count > capacity) is_->setstate(std::ios::failbit);
        return n;
    }
    bool ReadVector(std::vector<int>& values) { return ReadSequence(values); }
    bool ReadVector(std::vector<float>& values) { return ReadSequence(values); }
    // A count, then that many elements; a count above maxCount fails the stream before any element.
    template <binary_detail::Storable T>
    bool ReadSequence(std::vector<T>& values, std::size_t maxCount = static_cast<std::size_t>(-1));
    bool ReadStrings(std::vector<std::string>& values);

    template <binary_detail::Storable T> bool ReadElements(T* destination, std::size_t count) {
        if (!ReadBytes(destination, count * sizeof(T))) return false;
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
            for (std::size_t i = 0; i < count; ++i)
                destination[i] = binary_detail::ToLittleEndian(destination[i]);
        }
        return true;
    }

private:
    bool ReadRawString(std::string& bytes);

    std::istream* is_;
    std::string scratch_;
};

// Elements are read in slices; the vector grows slice by slice, and a short stream leaves what was read.
template <binary_detail::Storable T>
bool BinaryReader::ReadSequence(std::vector<T>& values, std::size_t maxCount) {
    constexpr std::size_t kSlice = 1 << 16;
    values.clear();
    std::uint32_t count = 0;
    if (!ReadCount(count)) return false;
    if (count > maxCount) {
        is_->setstate(std::ios::failbit);
        return false;
    }
    // Room for a plausible count at once, never more than a fixed amount before the data shows up.
    constexpr std::size_t kMaxReserve = (std::size_t{1} << 24) / sizeof(T);
    values.reserve(std::min<std::size_t>(count, kMaxReserve));
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min<std::size_t>(kSlice, count - done);
        values.resize(done + n);
        if (!ReadElements(values.data() + done, n)) {
            const std::size_t whole = static_cast<std::size_t>(is_->gcount()) / sizeof(T);
            values.resize(done + whole);
            return false;
        }
        done += n;
    }
    return true;
}
