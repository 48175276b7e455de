/*
 * Sets up a program run that resamples a single region and writes it into a buffer shared by all
 * regions. The constructor checks the region and fixes the full shapes of the map and of the
 * shared output. SetupKernelArguments then passes the region's index, so kernels for other regions
 * can fill the rest of the same output.
 */
#include "DnnRuntime/kernels/compute/RoiAlignBufferKernel.h"

namespace DnnRuntime {

using DlSystem::IndexBackward;

KernelPtr RoiAlignBufferKernel::Create(const ContextPtr& context, const Dims& mapDims, size_t regions,
                                       cl_channel_type indexType, const DlSystem::RoiAlignParms& parms, size_t region)
{
    return std::make_shared<RoiAlignBufferKernel>(context, mapDims, regions, indexType, parms, region);
}

RoiAlignBufferKernel::RoiAlignBufferKernel(const ContextPtr& context, const Dims& mapDims, size_t regions,
                                           cl_channel_type indexType, const DlSystem::RoiAlignParms& parms,
                                           size_t region)
    : GPUNeuralNetworkKernel(context, "roi_align_buffer",
                             {createSlot<BufferSlot<float>>(), createSlot<ActivationsNDSlot>(), ImageOf(indexType)},
                             createSlots<BufferSlot<float>>()),
      m_Parms(parms), m_Region(region)
{
    if (mapDims.size() < 3 || region >= regions)
        Raise(ErrorCode::GpuLayerParamInvalid, "Cannot take region ", region, " of ", regions, " from ",
              DlSystem::DimString(mapDims));
    m_InputDim = mapDims;
    m_OutputDim = {regions, parms.pooled_h, parms.pooled_w, mapDims.back()};
    // Channels are rounded up for the work range but not in the buffers: 6 channels make 8 items,
    // so the real count is passed as an argument as well.
    m_GlobalKernelDim = {RoundUp<4>(mapDims.back()), parms.pooled_w, parms.pooled_h};
    Int(std::max(DlSystem::DimSize(m_InputDim), DlSystem::DimSize(m_OutputDim))); // the program indexes with int
}

Dims RoiAlignBufferKernel::GetInputDim(size_t slot) const
{
    const size_t regions = m_OutputDim[0];
    if (slot == 0)
        return m_InputDim;
    // The batch indices lie four to a pixel, so 5 regions need an image of 8 entries.
    return slot == 1 ? Dims{regions, 4} : Dims{RoundUp<4>(regions)};
}

void RoiAlignBufferKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Input(1), Input(2), Output(0), Short(IndexBackward(m_InputDim, 1, 1)),
                 Short(IndexBackward(m_InputDim, 2, 1)), Short(m_InputDim.back()), Short(m_Region),
                 Short(m_Parms.pooled_w), Short(m_Parms.pooled_h), m_Parms.spatial_scale_x, m_Parms.spatial_scale_y,
                 Short(m_Parms.sampling_ratio_x), Short(m_Parms.sampling_ratio_y),
                 Short(DlSystem::BatchSize(m_InputDim, 3)));
}

} // namespace DnnRuntime
