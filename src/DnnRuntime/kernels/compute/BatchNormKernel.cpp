/*
 * Loads a scale and a bias for each channel into weight slots 0 and 1, and binds them after the
 * input and output images. Both kernels share the loading and the padded dimensions, and differ in
 * program, work range and the factor applied to the scale. Without `fillWeights` the slots stay
 * empty, and must be set or shared before the arguments are, since Weight raises otherwise.
 */
#include "DnnRuntime/kernels/compute/BatchNormKernel.h"

#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/GpuWeights.h"

#include <algorithm>
#include <cmath>

namespace DnnRuntime {

// The weights are as long as the padded depth: 10 channels give 12 elements. Empty `dims` give 0.
ScaleAndBiasKernel::ScaleAndBiasKernel(const ContextPtr& context, const std::string& name, SlotList inputSlots,
                                       SlotList outputSlots, const Dims& dims)
    : WeightKernel(context, name, std::move(inputSlots), std::move(outputSlots), ScaleAndBiasSlots()),
      m_WeightDim{RoundUp<4>(DlSystem::IndexBackward(dims, 0, 0))}
{}

void ScaleAndBiasKernel::LoadWeights(const GpuWeights& scale, const GpuWeights& bias, float scaleFactor)
{
    LoadWeight(0, scale, scaleFactor);
    LoadWeight(1, bias, 1.0f);
}

void ScaleAndBiasKernel::LoadWeight(size_t slot, const GpuWeights& weights, float factor)
{
    const std::vector<float> values = weights.ToFloats();
    // Both sides are rounded, as only the padded depth is stored: 10 values match 12, while 13
    // round to 16 and raise. Passing this also ensures that the values fit into `padded` below.
    if (RoundUp<4>(values.size()) != m_WeightDim[0])
        Raise(ErrorCode::GpuTensorDimsInvalid, "Kernel ", GetName(), " needs one weight for each channel, not ",
              values.size());

    CpuFloatTensor padded(m_WeightDim);
    std::transform(values.begin(), values.end(), padded.data(), [factor](float value) { return value * factor; });
    CreateWeightTensor(slot)->copyFrom(&padded);
}

BatchNormKernelBase::BatchNormKernelBase(const ContextPtr& context, const std::string& name, const Dims& dims)
    : ScaleAndBiasKernel(context, name, createSlots<ActivationsNDSlot>(), createSlots<ActivationsNDSlot>(), dims)
{
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
}

std::shared_ptr<BatchNormKernel> BatchNormKernel::Create(const ContextPtr& context, const Dims& dims,
                                                         const WeightsPtr& scale, const WeightsPtr& bias,
                                                         bool fillWeights)
{
    auto kernel = std::make_shared<BatchNormKernel>(context, dims);
    // The pointers are dereferenced only here, so they may be null when `fillWeights` is false.
    if (fillWeights)
        kernel->LoadWeights(*scale, *bias);
    return kernel;
}

BatchNormKernel::BatchNormKernel(const ContextPtr& context, const Dims& dims)
    : BatchNormKernelBase(context, "batchnorm", dims)
{
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(dims);
}

void BatchNormKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = m_InputDim.size() == 3 ? DefaultLocalRange() : LinearLocalRange();
    SetArguments(kernel, UnfoldedInput(0), Output(0), Weight(0), Weight(1));
}

std::shared_ptr<InstanceNormRMSNonSpatialKernel>
InstanceNormRMSNonSpatialKernel::Create(const ContextPtr& context, const Dims& dims, const WeightsPtr& gamma,
                                        const WeightsPtr& beta, bool fillWeights)
{
    auto kernel = std::make_shared<InstanceNormRMSNonSpatialKernel>(context, dims);
    if (fillWeights) {
        // The program knows only the padded depth and takes its mean over that. Gamma makes up the difference.
        const float realShare = static_cast<float>(gamma->size()) / static_cast<float>(kernel->GetWeightDim(0)[0]);
        // With 10 values padded to 12, the padded mean square is 10/12 of the real one, and its
        // root sqrt(10/12), about 0.913, of the real root. Dividing by that root gives too large a
        // result, which gamma times 0.913 corrects.
        kernel->LoadWeights(*gamma, *beta, std::sqrt(realShare));
    }
    return kernel;
}

InstanceNormRMSNonSpatialKernel::InstanceNormRMSNonSpatialKernel(const ContextPtr& context, const Dims& dims)
    : BatchNormKernelBase(context, "instancenorm_rms_nonspatial", dims)
{
    // One work item handles the whole depth of a position, hence the packed channel count among
    // the arguments. Dimensions {8, 6, 32} give {1, 6, 8}, and a missing height or width counts as
    // 1.
    m_GlobalKernelDim = {1, DlSystem::IndexBackward(dims, 1, 1), DlSystem::IndexBackward(dims, 2, 1)};
}

void InstanceNormRMSNonSpatialKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, UnfoldedInput(0), Output(0), Weight(0), Weight(1), Int(PackedChannels(GetWeightDim(0)[0])));
}

} // namespace DnnRuntime
