/*
 * Shared groundwork for the LSTM kernels: scope logging, the upload of weights and bias, and two
 * shape checks. A derived constructor sets the weight and bias dimensions and Upload reads them,
 * so the upload has to follow construction.
 */
#include "DnnRuntime/kernels/compute/LstmKernel.h"

#include "Infrastructure/Logging/Log.h"

namespace DnnRuntime {

CreationLog::CreationLog(const char* className) : m_ClassName(className)
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "%s::Create start", m_ClassName);
}

CreationLog::~CreationLog()
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "%s::Create end", m_ClassName);
}

// With `hasBias` false there is no slot 1, so Upload must then get a null bias.
LstmWeightKernel::LstmWeightKernel(const ContextPtr& context, const std::string& name, SlotList inputs,
                                   SlotList outputs, bool hasBias)
    : WeightKernel(context, name, std::move(inputs), std::move(outputs),
                   hasBias ? createSlots<ActivationsNDSlot, BufferSlot<float>>() : createSlots<ActivationsNDSlot>())
{}

void LstmWeightKernel::Upload(const GpuWeights& weights, WeightTransform* transform, const GpuWeights* bias)
{
    // Half weights stay half, also in a float network.
    const bool half = weights.precision() == DlSystem::Precision::Float16;
    const auto image = CreateImageTensor(
        m_Context, m_WeightDim, half ? CL_HALF_FLOAT : m_Context->ActivationsStorageType(), HostAccessType::Write);
    // Clearing comes before the copy, as it would otherwise erase the weights.
    image->zeroInit();
    image->copyFrom(weights, transform);
    SetWeightTensor(image, 0);

    if (bias)
        CreateWeightTensor(1)->copyFrom(*bias, nullptr);
}

size_t MatrixWidth(const GpuWeights& weights)
{
    if (weights.extent().size() != 2)
        Raise(ErrorCode::GpuLayerParamInvalid, "LSTM weights ", DlSystem::DimString(weights.extent()),
              " are no matrix");
    return weights.extent()[1];
}

// Hands back its own argument, so a caller can check and index in one expression. The reference
// lives no longer than the dimensions passed in.
const Dims& RequireSequence(const Dims& dims)
{
    if (dims.size() != 3)
        Raise(ErrorCode::GpuLayerParamInvalid, "LSTM sequence ", DlSystem::DimString(dims),
              " is not batch, time, features");
    return dims;
}

} // namespace DnnRuntime
