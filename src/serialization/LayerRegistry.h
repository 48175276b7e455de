// Finds the creator of a layer record by the type name that a serialized layer carries.
#pragma once

#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"
#include "serialization/LayerRecord.h"

#include <functional>
#include <map>
#include <mutex>

namespace DlSystem {

template <typename... Arguments>
class LayerRegistry {
public:
    using RecordPtr = std::unique_ptr<LayerDescriptor::Descriptor>;
    using Creator = std::function<RecordPtr(Arguments...)>;

    void Register(const std::string& name, Creator creator, bool throwIfExists)
    {
        const std::lock_guard lock(m_Mutex);
        if (m_Creators.count(name) != 0) {
            if (throwIfExists)
                Raise(kAlreadyRegistered, "Layer ", name, " already registered");
            DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Overriding default layer registration for: %s", name.c_str());
        }
        m_Creators[name] = std::move(creator);
    }

    // Takes no lock, so it must not run beside Register. The library itself registers only while it is loaded.
    RecordPtr Create(const std::string& type, Arguments... arguments) const
    {
        const auto found = m_Creators.find(type);
        if (found == m_Creators.end())
            Raise(ErrorCode::RkvUnknownLayerCode, "Error creating layer type \"", type,
                  "\". Is your layer registered?");
        return found->second(arguments...);
    }

private:
    static constexpr ErrorCode kAlreadyRegistered = UInt32ToEnum(218); // the error table has no text for it

    std::map<std::string, Creator> m_Creators;
    std::mutex m_Mutex;
};

// Constructing one registers a creator, in place of any other of that name.
template <typename... Arguments>
class LayerCreator {
public:
    using Registry = LayerRegistry<Arguments...>;

    LayerCreator(const std::string& name, Registry* registry, typename Registry::Creator creator)
    {
        registry->Register(name, std::move(creator), false);
    }

    template <typename Record>
    static typename Registry::RecordPtr DefaultCreatorFunc(Arguments... arguments)
    {
        return Serialization::ReadRecord<Record>(arguments...);
    }
};

using LayerCreatorV3 = LayerCreator<const Serialization::Reader::ILayer*, const Serialization::Reader::ILayerParams*>;

// The registry of the process. Once the library is loaded it holds a creator for every layer type.
LayerCreatorV3::Registry* LayerRegistryV3();

} // namespace DlSystem
