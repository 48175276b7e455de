/*
 * Sets up the two kernels that turn heat maps into key points. The first writes patches, maxima,
 * rows and columns to buffers; the second reads those along with the boxes and writes four values
 * for each key point. They are tied by slot types and shapes, so a change to the outputs of one
 * must be matched in the inputs of the other. The shared base constructor checks the heat maps and
 * sets the work size for both.
 */
#include "DnnRuntime/kernels/compute/HeatmapMaxKeypointKernels.h"

namespace DnnRuntime {
namespace {

using Values = ActivationsBufferSlot;
using Positions = BufferSlot<short>;

// The prefix ends in an underscore, so the type name is appended directly. The context is
// dereferenced to make this call and must not be null.
std::string NameFor(const char* prefix, const GPUContext& context)
{
    const cl_channel_type type = context.ActivationsStorageType();
    if (type != CL_FLOAT && type != CL_HALF_FLOAT)
        Raise(ErrorCode::GpuKernelNotSet, "HeatmapMaxKeypoint kernel: unknown data type for input");
    return std::string(prefix) + KernelTypeName(type);
}

} // namespace

HeatmapMaxKeypointKernel::HeatmapMaxKeypointKernel(const ContextPtr& context, const char* namePrefix, SlotList inputs,
                                                   SlotList outputs, const Dims& heatmaps)
    : GPUNeuralNetworkKernel(context, NameFor(namePrefix, *context), std::move(inputs), std::move(outputs))
{
    // The rank is tested first, which makes the indexing after it valid.
    if (heatmaps.size() != 4 || heatmaps[1] != heatmaps[2] || heatmaps[1] < 2)
        Raise(ErrorCode::GpuLayerParamInvalid, "Heat maps ", DlSystem::DimString(heatmaps),
              " are not squares of 2 or more");
    Int(DlSystem::DimSize(heatmaps)); // the programs index with int
    m_Boxes = heatmaps[0];
    m_Size = heatmaps[1];
    m_Keypoints = heatmaps[3];
    // Maps of (5, 56, 56, 17) give 17 x 5 = 85 work items.
    m_GlobalKernelDim = {m_Keypoints, m_Boxes, 1};
}

KernelPtr HeatmapMaxKeypointExtractPatchesKernel::Create(const ContextPtr& context, const Dims& heatmaps,
                                                         bool outputSoftmax)
{
    return std::make_shared<HeatmapMaxKeypointExtractPatchesKernel>(context, heatmaps, outputSoftmax);
}

HeatmapMaxKeypointExtractPatchesKernel::HeatmapMaxKeypointExtractPatchesKernel(const ContextPtr& context,
                                                                               const Dims& heatmaps, bool outputSoftmax)
    : HeatmapMaxKeypointKernel(context, "hmk_extract_patches_", createSlots<Values>(),
                               createSlots<Values, Values, Positions, Positions>(), heatmaps),
      m_OutputSoftmax(outputSoftmax)
{
    m_InputDim = heatmaps;
    // The shape of outputs 1 to 3; GetOutputDim answers for the patches in output 0.
    m_OutputDim = {m_Boxes, m_Keypoints};
}

void HeatmapMaxKeypointExtractPatchesKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = GreedyLocalRange();
    SetArguments(kernel, Input(0), Short(m_Boxes), Short(m_Size), Short(m_Keypoints), Output(0), Output(1), Output(2),
                 Output(3), Char(m_OutputSoftmax));
}

KernelPtr HeatmapMaxKeypointCalculateScoresKernel::Create(const ContextPtr& context, const Dims& heatmaps)
{
    return std::make_shared<HeatmapMaxKeypointCalculateScoresKernel>(context, heatmaps);
}

HeatmapMaxKeypointCalculateScoresKernel::HeatmapMaxKeypointCalculateScoresKernel(const ContextPtr& context,
                                                                                 const Dims& heatmaps)
    : HeatmapMaxKeypointKernel(context, "hmk_calculate_scores_",
                               createSlots<Values, ActivationsNDSlot, Positions, Positions, Values>(),
                               createSlots<ActivationsNDSlot>(), heatmaps)
{
    // The shape of inputs 2 to 4, which hold one value for each key point of each box.
    m_InputDim = {m_Boxes, m_Keypoints};
    m_OutputDim = {m_Boxes, m_Keypoints, 4};
}

Dims HeatmapMaxKeypointCalculateScoresKernel::GetInputDim(size_t slot) const
{
    // Nine values for each key point: 17 key points make a row of 153 for a box.
    if (slot == 0)
        return PatchesDim();
    return slot == 1 ? Dims{m_Boxes, 4} : m_InputDim;
}

void HeatmapMaxKeypointCalculateScoresKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = GreedyLocalRange();
    // Arguments are not in slot order: the maxima, input 4, go before the rows and columns.
    SetArguments(kernel, Input(0), Short(m_Keypoints), Short(m_Size), Input(1), Input(4), Input(2), Input(3),
                 Output(0));
}

} // namespace DnnRuntime
