// The public form of a list of dimensions or strides.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vtu::DlSystem {

class TensorShape {
public:
    TensorShape() = default;
    TensorShape(std::initializer_list<size_t> dims) : m_Dims(dims) {}
    TensorShape(const size_t* dims, size_t count) : m_Dims(dims, dims + count) {}
    TensorShape(std::vector<size_t> dims) : m_Dims(std::move(dims)) {}

    void concatenate(const size_t& dim) { m_Dims.push_back(dim); }
    void concatenate(std::initializer_list<size_t> dims) { m_Dims.insert(m_Dims.end(), dims); }
    void concatenate(const size_t* dims, size_t count)
    {
        // Copied first, since they may be this shape's own.
        const std::vector<size_t> added(dims, dims + count);
        m_Dims.insert(m_Dims.end(), added.begin(), added.end());
    }

    // Despite its name, this appends the other's dimensions and leaves the other as it is.
    void swap(const TensorShape& other) { concatenate(other.getDimensions(), other.rank()); }

    // Both throw std::out_of_range.
    size_t& operator[](size_t index) { return m_Dims.at(index); }
    const size_t& operator[](size_t index) const { return m_Dims.at(index); }

    size_t rank() const { return m_Dims.size(); }
    const size_t* getDimensions() const { return m_Dims.empty() ? nullptr : m_Dims.data(); }

private:
    std::vector<size_t> m_Dims;
};

} // namespace vtu::DlSystem
