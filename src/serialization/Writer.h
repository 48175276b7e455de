// What a model container implements to have a network written to it. Keys are unique within a layer or a group.
#pragma once

#include "core/FixedPointParms.h"
#include "core/Span.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DlSystem::Serialization::Writer {

// What was written to a group stays written when the group's writer is destroyed.
class IGroup {
public:
    virtual std::unique_ptr<IGroup> CreateGroup(const std::string& key) = 0;

    virtual void SetUInt32(const std::string& key, const uint32_t& value) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual void SetInt32Vector(const std::string& key, const std::vector<int32_t>& values) = 0;
    virtual void SetUInt64Vector(const std::string& key, const std::vector<size_t>& values) = 0;

    virtual ~IGroup() = default;
};

class ILayer {
public:
    virtual void SetId(uint32_t id) = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual void SetType(const std::string& typeName) = 0;
    virtual void SetInputNames(const std::vector<std::string>& names) = 0;
    virtual void SetOutputNames(const std::vector<std::string>& names) = 0;

    virtual std::unique_ptr<IGroup> CreateGroup(const std::string& key) = 0;

    // Values of 8 and of 64 bits are read back with GetInt32.
    virtual void SetBool(const std::string& key, const bool& value) = 0;
    virtual void SetUInt8(const std::string& key, const uint8_t& value) = 0;
    virtual void SetUInt32(const std::string& key, const uint32_t& value) = 0;
    virtual void SetInt32(const std::string& key, const int32_t& value) = 0;
    virtual void SetUInt64(const std::string& key, const uint64_t& value) = 0;
    virtual void SetFloat(const std::string& key, const float& value) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;

    virtual void SetInt32Vector(const std::string& key, const std::vector<int32_t>& values) = 0;
    virtual void SetUInt32Vector(const std::string& key, const std::vector<uint32_t>& values) = 0;
    virtual void SetUInt64Vector(const std::string& key, const std::vector<size_t>& values) = 0;
    virtual void SetFloatVector(const std::string& key, const std::vector<float>& values) = 0;

    virtual void SetFixedPointParms(const std::vector<FixedPointParms>& parms) = 0;

    virtual ~ILayer() = default;
};

// The blobs of one layer, which are added before the section gets its name.
class ILayerParams {
public:
    virtual void SetLayerName(const std::string& layerName) = 0;
    virtual void AddBlob(const std::string& key, SpanPtr blob) = 0;

    virtual ~ILayerParams() = default;
};

class INet {
public:
    virtual std::unique_ptr<IGroup> CreateGroup(const std::string& key) = 0;
    // Appends a layer, whose writer this one owns.
    virtual ILayer& AddLayer() = 0;

    virtual ~INet() = default;
};

class INetParams {
public:
    // The section of the layer added last.
    virtual ILayerParams& AddLayerParams() = 0;

    virtual ~INetParams() = default;
};

} // namespace DlSystem::Serialization::Writer
