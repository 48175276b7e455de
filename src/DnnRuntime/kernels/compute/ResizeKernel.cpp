/*
 * Turns the sizes and requested scales of a resize into a scale for each axis, and sets the padded
 * image dimensions and the work size.
 */
#include "DnnRuntime/kernels/compute/ResizeKernel.h"

#include <algorithm>

namespace DnnRuntime {
namespace {

using DlSystem::IndexBackward;

// A size of 1 has no two corners to align.
float FillingScale(size_t input, size_t output, bool alignCorners)
{
    // With aligned corners the gaps between positions are counted, not the positions: 4 to 8 gives
    // 7 / 3 instead of 2. An input of 1 would then divide by zero.
    const size_t ends = alignCorners && input > 1 && output > 1 ? 1 : 0;
    return static_cast<float>(output - ends) / static_cast<float>(input - ends);
}

} // namespace

// Members are initialized in the order of their declaration, so fillingScale must stay declared
// after the sizes and before scale, which may copy it.
ResizeKernel::Axis::Axis(size_t inputSize, size_t outputSize, float givenScale, bool alignCorners)
    : input(inputSize), output(outputSize), fillingScale(FillingScale(input, output, alignCorners)),
      scale(givenScale == 0.0f ? fillingScale : givenScale)
{}

ResizeKernel::ResizeKernel(const ContextPtr& context, const char* name, const Dims& inputDims, const Dims& outputDims,
                           float padValue, bool maintainAspectRatio, float scaleHeight, float scaleWidth,
                           bool alignCorners)
    : GPUNeuralNetworkKernel(context, name, createSlots<ActivationsNDSlot>(), createSlots<ActivationsNDSlot>()),
      m_Height(IndexBackward(inputDims, 2, 1), IndexBackward(outputDims, 2, 1), scaleHeight, alignCorners),
      m_Width(IndexBackward(inputDims, 1, 1), IndexBackward(outputDims, 1, 1), scaleWidth, alignCorners),
      m_PadValue(padValue), m_MaintainAspectRatio(maintainAspectRatio), m_AlignCorners(alignCorners)
{
    if (inputDims.size() != 3 || outputDims.size() != 3 || inputDims[2] != outputDims[2])
        Raise(ErrorCode::GpuLayerParamInvalid, "Cannot resize ", DlSystem::DimString(inputDims), " to ",
              DlSystem::DimString(outputDims));
    // Both axes take the smaller scale, so 2 and 3 both become 2. The fillingScale of each axis
    // stays as it was.
    if (maintainAspectRatio)
        m_Height.scale = m_Width.scale = std::min(m_Height.scale, m_Width.scale);

    m_InputDim = RoundUp4Back(inputDims);
    m_OutputDim = RoundUp4Back(outputDims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

} // namespace DnnRuntime
