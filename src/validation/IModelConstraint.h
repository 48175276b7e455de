// A constraint says whether one runtime, or one device of a runtime, can run a well-formed layer.
#pragma once

#include "core/network/LayerTypes.h"
#include "core/network/NetworkDescriptor.h"
#include "validation/Targets.h"
#include "validation/ValidationReport.h"

#include <memory>
#include <string>

namespace DnnValidation {

namespace Layers = DlSystem::LayerDescriptor;
using DlSystem::NetworkDescriptor;

// Constraints hold no state, and report a failing layer rather than raise. `network` has the layer's inputs.
class IModelConstraint {
public:
#define TAVRIN_DECLARE_VALIDATE(Type, Add, text)                                                                       \
    virtual ValidationReport Validate(const Layers::Type& layer, const NetworkDescriptor& network) = 0;
    TAVRIN_LAYER_TYPES(TAVRIN_DECLARE_VALIDATE)
#undef TAVRIN_DECLARE_VALIDATE

    virtual ~IModelConstraint() = default;

    // Ends the text of a refusal.
    virtual std::string GetDesc() const = 0;
};

// The constraint of a runtime. Raises for one that has none.
std::unique_ptr<IModelConstraint> createConstraint(RuntimeTarget target);

// The constraint of a device; null for a runtime without device limits. Raises for an unknown chip.
std::unique_ptr<IModelConstraint> createConstraint(RuntimeTarget target, ProcessorTarget processor);

} // namespace DnnValidation
