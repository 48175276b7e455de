// The public iterator over the elements of a tensor, seen as floats.
#pragma once

#include "core/ITensorItrImpl.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>

namespace vtu::DlSystem {

// A direct iterator walks a float array itself; any other forwards to its implementation.
template <bool IsConst>
class ITensorItr {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = float;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<IsConst, const float*, float*>;
    using reference = std::conditional_t<IsConst, const float&, float&>;

    // Keeps a clone of `impl`; the object passed in dies with the parameter. Only a direct
    // iterator can do without `impl`, and it needs `data` instead, which becomes element 0 for
    // operator[] and Position().
    explicit ITensorItr(std::unique_ptr<::DlSystem::ITensorItrImpl> impl, bool direct = false, float* data = nullptr)
        : m_Impl(Clone(impl)), m_Direct(direct), m_Current(data), m_First(data)
    {}

    ITensorItr(const ITensorItr& other)
        : m_Impl(Clone(other.m_Impl)), m_Direct(other.m_Direct), m_Current(other.m_Current), m_First(other.m_First)
    {}

    ITensorItr& operator=(const ITensorItr& other)
    {
        if (this != &other) {
            // The clone is made before anything changes, so if it throws, this iterator keeps its
            // old state.
            m_Impl = Clone(other.m_Impl);
            m_Direct = other.m_Direct;
            m_Current = other.m_Current;
            m_First = other.m_First;
        }
        return *this;
    }

    virtual ~ITensorItr() = default;

    reference operator*() const { return m_Direct ? *m_Current : m_Impl->getReference(); }
    pointer operator->() const { return &**this; }
    pointer dataPointer() const { return m_Direct ? m_Current : m_Impl->dataPointer(); }

    // A direct iterator counts from its first element, any other from its current one.
    reference operator[](size_t index) const { return m_Direct ? m_First[index] : m_Impl->getReferenceAt(index); }

    // A negative count goes backwards, even in FlatTensorItrImpl, whose unsigned position wraps: 5
    // plus -2 ends at 3. Nothing here checks the bounds.
    ITensorItr& operator+=(int count)
    {
        if (m_Direct)
            m_Current += count;
        else
            m_Impl->increment(count);
        return *this;
    }

    ITensorItr& operator-=(int count)
    {
        if (m_Direct)
            m_Current -= count;
        else
            m_Impl->decrement(count);
        return *this;
    }

    ITensorItr& operator++() { return *this += 1; }
    ITensorItr& operator--() { return *this -= 1; }

    // Copies the iterator, implementation included, so the prefix form is cheaper in a loop.
    ITensorItr operator++(int)
    {
        ITensorItr before = *this;
        ++*this;
        return before;
    }

    ITensorItr operator--(int)
    {
        ITensorItr before = *this;
        --*this;
        return before;
    }

    // Each side counts from its own start, so both must have the same one: a direct iterator built
    // at `data + 8` has position 0. Equality compares addresses and has no such condition.
    difference_type operator-(const ITensorItr& other) const { return Position() - other.Position(); }
    bool operator==(const ITensorItr& other) const { return dataPointer() == other.dataPointer(); }
    bool operator!=(const ITensorItr& other) const { return !(*this == other); }

private:
    using ImplPtr = std::unique_ptr<::DlSystem::ITensorItrImpl>;

    // Null stays null, so a direct iterator without an implementation can be copied.
    static ImplPtr Clone(const ImplPtr& impl) { return impl ? impl->clone() : nullptr; }

    difference_type Position() const
    {
        return m_Direct ? m_Current - m_First : static_cast<difference_type>(m_Impl->getPosition());
    }

    ImplPtr m_Impl;
    bool m_Direct;
    float* m_Current;
    float* m_First;
};

// `first` is a copy because it serves as the cursor. The loop ends only on an exact match, so
// `last` must be reachable by stepping forwards; equal iterators write nothing.
inline void fill(ITensorItr<false> first, const ITensorItr<false>& last, float value)
{
    for (; first != last; ++first)
        *first = value;
}

} // namespace vtu::DlSystem
