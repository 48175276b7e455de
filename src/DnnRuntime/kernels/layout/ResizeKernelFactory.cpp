/*
 * Turns a scaling record into a resize kernel, nearest-neighbour or bilinear, built on the
 * factory's context.
 */
#include "DnnRuntime/kernels/layout/ResizeKernelFactory.h"

#include "DnnRuntime/kernels/compute/BilinearFilterKernel.h"
#include "DnnRuntime/kernels/layout/NearestNeighborFilterKernel.h"

namespace DnnRuntime {
namespace {

// Both filters must keep the same constructor signature. Height comes before width in the scales;
// both are floats, so a swap would still compile.
template <typename Filter>
KernelPtr Make(const ContextPtr& context, const DlSystem::ScalingParms& parms, const Dims& inputDims,
               const Dims& outputDims)
{
    return std::make_shared<Filter>(context, inputDims, outputDims, parms.pad, parms.maintain_aspect_ratio,
                                    parms.scale_h, parms.scale_w, parms.align_corners);
}

} // namespace

KernelPtr ResizeKernelFactory::Create(const DlSystem::LayerDescriptor::Scaling& record, const Dims& inputDims,
                                      const Dims& outputDims) const
{
    if (record.parms.resize_mode == DlSystem::ResizeMode::NearestNeighbor)
        return Make<NearestNeighborFilterKernel>(m_Context, record.parms, inputDims, outputDims);
    // Bilinear is the fallback, so a mode added to the enum ends up here until it gets its own
    // branch.
    return Make<BilinearFilterKernel>(m_Context, record.parms, inputDims, outputDims);
}

} // namespace DnnRuntime
