/*
 * Maps a runtime, or a runtime and a chip, to a newly made constraint that the caller owns; the
 * GPU is the one runtime with an entry.
 */
#include "validation/IModelConstraint.h"

#include "validation/GpuConstraint.h"
#include "validation/GpuDeviceConstraint.h"

namespace DnnValidation {

std::unique_ptr<IModelConstraint> createConstraint(RuntimeTarget target)
{
    if (target != RuntimeTarget::Gpu)
        DlSystem::Raise(ErrorCode::ModelInvalidConstraint, "Runtime constraint: ", toString(target));
    return std::make_unique<GpuConstraint>();
}

std::unique_ptr<IModelConstraint> createConstraint(RuntimeTarget target, ProcessorTarget processor)
{
    // Null is an answer, not a failure: AddConstraint then registers no device constraint. The
    // runtime is tested before the chip, so an unknown chip raises only for the GPU.
    if (target != RuntimeTarget::Gpu)
        return nullptr;

    switch (processor) {
    case ProcessorTarget::SOC1:
    case ProcessorTarget::SOC3: return std::make_unique<GpuG07Constraint>();
    case ProcessorTarget::SOC2: return std::make_unique<GpuG01Constraint>();
    case ProcessorTarget::SOC4: return std::make_unique<GpuG09Constraint>();
    case ProcessorTarget::SOC5: return std::make_unique<GpuG10Constraint>();
    case ProcessorTarget::SOC6: return std::make_unique<GpuG17Constraint>();
    default:
        DlSystem::Raise(ErrorCode::ModelInvalidConstraint, "No GPU device available for target ", toString(processor));
    }
}

} // namespace DnnValidation
