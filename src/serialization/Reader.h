// What a model container implements to have a network read from it. The library holds no container of its own.
//
// A getter without a default, or with `required` set, fails for an absent key in whatever way the container chooses;
// its callers catch nothing. Otherwise an absent key gives the default, an empty vector, a null blob or a group that
// does not exist. The integer getters convert from the width and sign that a value was written with.
#pragma once

#include "core/FixedPointParms.h"
#include "core/Span.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DlSystem::Serialization::Reader {

class IGroup {
public:
    virtual bool Exists() const = 0;
    // The number of entries keyed "0", "1" and so on.
    virtual size_t GetSize() const = 0;
    // In the order in which they were written.
    virtual std::vector<std::unique_ptr<IGroup>> GetGroups() const = 0;

    virtual uint32_t GetUInt32(const char* key, const uint32_t& defaultValue) const = 0;
    virtual std::string GetString(const char* key) const = 0;
    virtual std::vector<int32_t> GetInt32Vector(const char* key, bool required) const = 0;
    virtual std::vector<size_t> GetUInt64Vector(const char* key, bool required) const = 0;

    virtual ~IGroup() = default;
};

class ILayer {
public:
    virtual uint32_t GetId() const = 0;
    // Both texts live as long as this reader.
    virtual const char* GetName() const = 0;
    virtual const char* GetType() const = 0;
    virtual std::vector<std::string> GetInputNames() const = 0;
    virtual std::vector<std::string> GetOutputNames() const = 0;

    virtual bool HasKey(const char* key) const = 0;
    virtual std::unique_ptr<IGroup> GetGroup(const char* key, bool required) const = 0;

    virtual bool GetBool(const char* key) const = 0;
    virtual bool GetBool(const char* key, const bool& defaultValue) const = 0;
    virtual uint32_t GetUInt32(const char* key) const = 0;
    virtual uint32_t GetUInt32(const char* key, const uint32_t& defaultValue) const = 0;
    virtual int32_t GetInt32(const char* key) const = 0;
    virtual int32_t GetInt32(const char* key, const int32_t& defaultValue) const = 0;
    virtual float GetFloat(const char* key) const = 0;
    virtual float GetFloat(const char* key, const float& defaultValue) const = 0;
    virtual std::string GetString(const char* key) const = 0;
    virtual std::string GetString(const char* key, const std::string& defaultValue) const = 0;

    virtual std::vector<int32_t> GetInt32Vector(const char* key, bool required) const = 0;
    virtual std::vector<uint32_t> GetUInt32Vector(const char* key, bool required) const = 0;
    virtual std::vector<size_t> GetUInt64Vector(const char* key, bool required) const = 0;
    virtual std::vector<float> GetFloatVector(const char* key, bool required) const = 0;

    // One entry for each output, or none.
    virtual void GetFixedPointParms(std::vector<FixedPointParms>& out) const = 0;

    virtual ~ILayer() = default;
};

// The blobs of one layer. Records keep the pointers; no data is copied.
class ILayerParams {
public:
    virtual SpanPtr GetBlob(const char* key, bool required) const = 0;

    virtual ~ILayerParams() = default;
};

class INet {
public:
    // In network order, owned by this reader.
    virtual const std::vector<const ILayer*>& GetLayers() const = 0;
    virtual std::unique_ptr<IGroup> GetGroup(const char* key, bool required) const = 0;

    virtual ~INet() = default;
};

class INetParams {
public:
    virtual std::unique_ptr<ILayerParams> GetLayerParams(const char* layerName) const = 0;

    virtual ~INetParams() = default;
};

} // namespace DlSystem::Serialization::Reader
