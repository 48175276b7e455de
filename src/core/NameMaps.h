// The public maps from buffer names to shapes, user buffers and tensors. Buffers and tensors are not owned.
#pragma once

#include "core/String.h"
#include "core/TensorShape.h"

#include <string>
#include <unordered_map>

namespace vtu::DlSystem {

class ITensor;
class IUserBuffer;

template <typename Value>
class NameMap {
public:
    // Replaces a value already stored under the name.
    void add(const char* name, const Value& value) { m_Entries.insert_or_assign(name, value); }
    void remove(const char* name) { m_Entries.erase(name); }
    size_t size() const { return m_Entries.size(); }
    void clear() { m_Entries.clear(); }

    // Despite its name, this adds the other's entries and leaves the other as it is.
    void swap(const NameMap& other)
    {
        for (const auto& [name, value] : other.m_Entries)
            m_Entries.insert_or_assign(name, value);
    }

protected:
    // An empty shape or a null pointer when the name is absent.
    Value Find(const char* name) const
    {
        const auto entry = m_Entries.find(name);
        return entry == m_Entries.end() ? Value() : entry->second;
    }

    StringList Names() const
    {
        StringList names(size());
        for (const auto& entry : m_Entries)
            names.append(entry.first.c_str());
        return names;
    }

private:
    std::unordered_map<std::string, Value> m_Entries;
};

class TensorShapeMap : public NameMap<TensorShape> {
public:
    TensorShape getTensorShape(const char* name) const { return Find(name); }
    StringList getTensorShapeNames() const { return Names(); }
};

class UserBufferMap : public NameMap<IUserBuffer*> {
public:
    IUserBuffer* getUserBuffer(const char* name) const { return Find(name); }
    StringList getUserBufferNames() const { return Names(); }
};

class TensorMap : public NameMap<ITensor*> {
public:
    ITensor* getTensor(const char* name) const { return Find(name); }
    StringList getTensorNames() const { return Names(); }
};

} // namespace vtu::DlSystem
