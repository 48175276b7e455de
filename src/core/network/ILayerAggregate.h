// The layer visitor: a record's AddToNetwork calls the operation for the record's own type.
#pragma once

#include "core/network/LayerTypes.h"

#include <string>

namespace DlSystem {

// Every operation refuses its layer by default, so a visitor overrides only the types it supports.
class ILayerAggregate {
public:
#define TAVRIN_DECLARE_ADD(Type, Add, text) virtual void Add(LayerDescriptor::Type& layer);
    TAVRIN_LAYER_TYPES(TAVRIN_DECLARE_ADD)
#undef TAVRIN_DECLARE_ADD

    virtual ~ILayerAggregate() = default;

protected:
    [[noreturn]] static void UnsupportedLayer(const std::string& layerName, const std::string& layerType);
};

// What the list of layer types says about one record class.
template <typename Layer>
struct LayerTraits;

#define TAVRIN_DEFINE_TRAITS(Type, Add, text)                                                                          \
    template <>                                                                                                        \
    struct LayerTraits<LayerDescriptor::Type> {                                                                        \
        static constexpr const char* kType = #Type;                                                                    \
        static constexpr auto kAdd = &ILayerAggregate::Add;                                                            \
    };
TAVRIN_LAYER_TYPES(TAVRIN_DEFINE_TRAITS)
#undef TAVRIN_DEFINE_TRAITS

} // namespace DlSystem
