#include "serialization/LayerRegistry.h"

#include "core/network/Layers.h"

namespace DlSystem {
namespace {

// These share a file with LayerRegistryV3 so that no linker can keep the registry and drop its creators.
#define TAVRIN_REGISTER_CREATOR(Type, Add, text)                                                                       \
    {#Type, LayerRegistryV3(), LayerCreatorV3::DefaultCreatorFunc<LayerDescriptor::Type>},
const LayerCreatorV3 kCreators[] = {TAVRIN_LAYER_TYPES(TAVRIN_REGISTER_CREATOR)};
#undef TAVRIN_REGISTER_CREATOR

} // namespace

LayerCreatorV3::Registry* LayerRegistryV3()
{
    // Never destroyed, so that it outlives every other static object.
    static auto* const registry = new LayerCreatorV3::Registry;
    return registry;
}

} // namespace DlSystem
