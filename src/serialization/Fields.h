// Moves the members of a record to or from its stored keys, so that one list of keys serves both directions:
//
//     fields.Required("size", layer.size);
//     fields.Optional<uint32_t>("size_y", layer.size_y, layer.size);
//
// A member is stored as its own type, an enumeration as its underlying one, unless the call names another.
#pragma once

#include "core/Error.h"
#include "serialization/Reader.h"
#include "serialization/Writer.h"

#include <type_traits>

namespace DlSystem::Serialization {

class Fields {
public:
    Fields(const Reader::ILayer* layer, const Reader::ILayerParams* blobs) : m_Reader(layer), m_BlobReader(blobs) {}
    Fields(Writer::ILayer& layer, Writer::ILayerParams& blobs) : m_Writer(&layer), m_BlobWriter(&blobs) {}

    bool Reading() const { return m_Reader != nullptr; }
    // Only while reading.
    bool Has(const char* key) const { return m_Reader->HasKey(key); }

    template <typename Stored = void, typename Member>
    void Required(const char* key, Member& member)
    {
        if (Reading())
            member = static_cast<Member>(Get<StoredType<Stored, Member>>(key));
        else
            Put<Stored>(key, member);
    }

    // An absent key reads as `fallback`.
    template <typename Stored = void, typename Member>
    void Optional(const char* key, Member& member, const std::decay_t<Member>& fallback, bool write = true)
    {
        using Value = StoredType<Stored, Member>;
        if (Reading())
            member = static_cast<Member>(Get<Value>(key, static_cast<Value>(fallback)));
        else if (write)
            Put<Stored>(key, member);
    }

    // The same, but the key is left out where it would hold the fallback.
    template <typename Stored = void, typename Member>
    void Sparse(const char* key, Member& member, const std::decay_t<Member>& fallback)
    {
        Optional<Stored>(key, member, fallback, member != fallback);
    }

    // An absent key reads as an empty list, and an empty list is written.
    template <typename Element>
    void OptionalList(const char* key, std::vector<Element>& member)
    {
        if (Reading())
            member = GetList<Element>(key, false);
        else
            Put<void>(key, member);
    }

    // Whatever its stored type, a code is read as a signed 32-bit number, which `decode` checks and converts.
    template <typename Stored = void, typename Member, typename Decode>
    void Code(const char* key, Member& member, const Decode& decode)
    {
        if (Reading())
            member = decode(m_Reader->GetInt32(key));
        else
            Put<Stored>(key, member);
    }

    // An absent key is decoded as 0.
    template <typename Member, typename Decode>
    void OptionalCode(const char* key, Member& member, const Decode& decode)
    {
        if (Reading())
            member = decode(m_Reader->GetInt32(key, 0));
        else
            Put<void>(key, member);
    }

    void Blob(const std::string& key, SpanPtr& member)
    {
        if (Reading())
            member = Blobs().GetBlob(key.c_str(), true);
        else
            m_BlobWriter->AddBlob(key, member);
    }

    // An absent blob is a null member.
    void OptionalBlob(const std::string& key, SpanPtr& member)
    {
        if (Reading())
            member = Blobs().GetBlob(key.c_str(), false);
        else if (member)
            m_BlobWriter->AddBlob(key, member);
    }

    // Keyed by the prefix and their index. Reading stops at the first gap.
    void NumberedBlobs(const std::string& prefix, std::vector<SpanPtr>& members)
    {
        const auto key = [&](size_t index) { return prefix + std::to_string(index); };
        if (Reading()) {
            while (SpanPtr blob = Blobs().GetBlob(key(members.size()).c_str(), false))
                members.push_back(std::move(blob));
        } else {
            for (size_t i = 0; i < members.size(); ++i)
                m_BlobWriter->AddBlob(key(i), members[i]);
        }
    }

private:
    // A container may answer no parameters at all for a layer, which is only wrong for a layer that has blobs.
    const Reader::ILayerParams& Blobs() const
    {
        if (m_BlobReader == nullptr)
            Raise(ErrorCode::RkvLayerParamInvalid, "Layer ", m_Reader->GetName(), " has no parameters for its blobs");
        return *m_BlobReader;
    }

    template <typename Member>
    using OwnType =
        typename std::conditional_t<std::is_enum_v<Member>, std::underlying_type<Member>, std::decay<Member>>::type;
    template <typename Stored, typename Member>
    using StoredType = std::conditional_t<std::is_void_v<Stored>, OwnType<Member>, Stored>;

    // With one fallback or none.
    template <typename Value, typename... Fallback>
    Value Get(const char* key, const Fallback&... fallback) const
    {
        if constexpr (std::is_same_v<Value, bool>)
            return m_Reader->GetBool(key, fallback...);
        else if constexpr (std::is_same_v<Value, uint32_t>)
            return m_Reader->GetUInt32(key, fallback...);
        else if constexpr (std::is_same_v<Value, int32_t>)
            return m_Reader->GetInt32(key, fallback...);
        else if constexpr (std::is_unsigned_v<Value>) // a byte keeps the low bits; a size is not sign-extended
            return static_cast<Value>(static_cast<uint32_t>(Get<int32_t>(key, static_cast<int32_t>(fallback)...)));
        else if constexpr (std::is_same_v<Value, float>)
            return m_Reader->GetFloat(key, fallback...);
        else if constexpr (std::is_same_v<Value, std::string>)
            return m_Reader->GetString(key, fallback...);
        else
            return GetList<typename Value::value_type>(key, true, fallback...);
    }

    template <typename Element>
    std::vector<Element> GetList(const char* key, bool required) const
    {
        if constexpr (std::is_same_v<Element, int32_t>)
            return m_Reader->GetInt32Vector(key, required);
        else if constexpr (std::is_same_v<Element, uint32_t>)
            return m_Reader->GetUInt32Vector(key, required);
        else if constexpr (std::is_same_v<Element, size_t>)
            return m_Reader->GetUInt64Vector(key, required);
        else
            return m_Reader->GetFloatVector(key, required);
    }

    template <typename Stored, typename Member>
    void Put(const char* key, const Member& member)
    {
        Set(key, static_cast<StoredType<Stored, Member>>(member));
    }

    void Set(const char* key, bool value) { m_Writer->SetBool(key, value); }
    void Set(const char* key, uint8_t value) { m_Writer->SetUInt8(key, value); }
    void Set(const char* key, uint32_t value) { m_Writer->SetUInt32(key, value); }
    void Set(const char* key, int32_t value) { m_Writer->SetInt32(key, value); }
    void Set(const char* key, uint64_t value) { m_Writer->SetUInt64(key, value); }
    void Set(const char* key, float value) { m_Writer->SetFloat(key, value); }
    void Set(const char* key, const std::string& value) { m_Writer->SetString(key, value); }
    void Set(const char* key, const std::vector<int32_t>& values) { m_Writer->SetInt32Vector(key, values); }
    void Set(const char* key, const std::vector<uint32_t>& values) { m_Writer->SetUInt32Vector(key, values); }
    void Set(const char* key, const std::vector<size_t>& values) { m_Writer->SetUInt64Vector(key, values); }
    void Set(const char* key, const std::vector<float>& values) { m_Writer->SetFloatVector(key, values); }

    const Reader::ILayer* m_Reader = nullptr;
    const Reader::ILayerParams* m_BlobReader = nullptr;
    Writer::ILayer* m_Writer = nullptr;
    Writer::ILayerParams* m_BlobWriter = nullptr;
};

} // namespace DlSystem::Serialization
