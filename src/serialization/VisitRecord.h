// Calls a generic function with a layer record as its own type, so that overloads can stand in for virtual functions.
#pragma once

#include "core/network/Layers.h"

namespace DlSystem::Serialization {

template <typename Function>
void VisitRecord(LayerDescriptor::Descriptor& record, const Function& function)
{
    class Visitor final : public ILayerAggregate {
    public:
        explicit Visitor(const Function& function) : m_Function(function) {}

#define TAVRIN_FORWARD_ADD(Type, Add, text)                                                                            \
    void Add(LayerDescriptor::Type& layer) override                                                                    \
    {                                                                                                                  \
        m_Function(layer);                                                                                             \
    }
        TAVRIN_LAYER_TYPES(TAVRIN_FORWARD_ADD)
#undef TAVRIN_FORWARD_ADD

    private:
        const Function& m_Function;
    } visitor(function);
    record.AddToNetwork(&visitor);
}

} // namespace DlSystem::Serialization
