// Dense two-dimensional matrix: one row-major block with row pointers, stored in XML as "Matrix2D".
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "foundation/base64.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

// Elements are float, double, int or char; matrix[row][column] goes through the row pointers.
template <class T> class Matrix2D {
public:
    Matrix2D() = default;
    Matrix2D(std::size_t rows, std::size_t columns) { Allocate(rows, columns); }
    Matrix2D(const Matrix2D&) = delete;
    Matrix2D& operator=(const Matrix2D&) = delete;
    Matrix2D(Matrix2D&&) noexcept = default;
    Matrix2D& operator=(Matrix2D&&) noexcept = default;

    // The old elements stay in memory order, not at their old row and column.
    std::size_t Resize(std::size_t rows, std::size_t columns) {
        Allocate(rows, columns);
        return rows_;
    }
    // Releases the storage; the sizes stay as they were.
    void Free() {
        std::vector<T>().swap(data_);
        std::vector<T*>().swap(rowPointers_);
        count_ = 0;
    }

    T* operator[](std::size_t row) { return rowPointers_[row]; }
    const T* operator[](std::size_t row) const { return rowPointers_[row]; }
    T* Data() { return data_.data(); }
    const T* Data() const { return data_.data(); }
    std::size_t Count() const { return count_; }
    std::size_t Rows() const { return rows_; }
    std::size_t Columns() const { return columns_; }
    std::size_t RowPointerCount() const { return rowPointers_.size(); }

    void Write(XmlWriter& writer) const {
        XmlWriteNode node(writer, "Matrix2D");
        node.WriteAttribute("x", static_cast<unsigned long>(rows_));
        node.WriteAttribute("y", static_cast<unsigned long>(columns_));
        node.WriteArray(data_.data(), count_);
    }

    // The sizes come from the file, so the block is made only once the payload has shown that many
    // elements: a damaged "x" or "y" can neither ask for gigabytes nor leave elements unread.
    void Read(XmlReader& reader);

private:
    void Allocate(std::size_t rows, std::size_t columns) {
        if (columns != 0 && rows > static_cast<std::size_t>(-1) / sizeof(T) / columns) throw std::bad_alloc();
        data_.resize(rows * columns);
        PointRows(rows, columns);
    }
    // The sizes of the block data_ holds, and its row pointers.
    void PointRows(std::size_t rows, std::size_t columns) {
        rows_ = rows;
        columns_ = columns;
        count_ = rows * columns;
        rowPointers_.clear();
        rowPointers_.reserve(rows);
        for (std::size_t r = 0; r < rows; ++r)
            rowPointers_.push_back(data_.data() + r * columns);
    }

    std::vector<T*> rowPointers_;
    std::vector<T> data_;
    std::size_t count_ = 0;
    std::size_t rows_ = 0;
    std::size_t columns_ = 0;
};

template <class T> void Matrix2D<T>::Read(XmlReader& reader) {
    XmlReadNode node(reader, "Matrix2D");
    unsigned long rows = 0, columns = 0;
    node.ReadAttribute("x", rows);
    node.ReadAttribute("y", columns);
    if (!reader.Ok() || !reader.StreamOk()) return;
    reader.ClearAttributesReadable();
    // The writer always stores x * y elements; any other count is damage.
    const bool sizesFit = columns == 0 || rows <= 0xFFFFFFFFul / columns;
    const std::size_t wanted = sizesFit ? static_cast<std::size_t>(rows) * columns : 0;
    std::vector<T> values;
    bool good = false;
    if (sizesFit) {
        XmlBase64ReadScope scope(reader);
        good = scope.Reader().ReadSequence(values, wanted);
    }
    if (!good || values.size() != wanted || !reader.StreamOk()) {
        reader.Stream().clear();
        reader.Error("Unable to read array.");
        return;
    }
    // The values read are the block: no second one to fill and copy.
    data_ = std::move(values);
    PointRows(rows, columns);
}
