/*
 * Generates the refusing default of each visitor operation from the list of layer types, so a type
 * added there gets its default without an edit here.
 */
#include "core/network/ILayerAggregate.h"

#include "core/Error.h"
#include "core/network/Layers.h"

namespace DlSystem {

// GetName needs the complete record class, hence the include of Layers.h; the visitor's own header
// manages with declared names.
#define TAVRIN_DEFINE_ADD(Type, Add, text)                                                                             \
    void ILayerAggregate::Add(LayerDescriptor::Type& layer)                                                            \
    {                                                                                                                  \
        UnsupportedLayer(layer.GetName(), text);                                                                       \
    }
TAVRIN_LAYER_TYPES(TAVRIN_DEFINE_ADD)
#undef TAVRIN_DEFINE_ADD

void ILayerAggregate::UnsupportedLayer(const std::string& layerName, const std::string& layerType)
{
    Raise(ErrorCode::ModelLayerNotSupported, "UnsupportedLayer Layer name: ", layerName, " Layer type: ", layerType);
}

} // namespace DlSystem
