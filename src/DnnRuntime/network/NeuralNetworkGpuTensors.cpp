// The part of NeuralNetworkGpu that keeps its inputs and outputs and answers for its named buffers.
#include "DnnRuntime/network/NeuralNetworkGpu.h"

#include "DnnRuntime/network/Config.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

Dims NeuralNetworkGpu::GetDims(const std::string& buffer) const
{
    // An unknown buffer is logged and gives empty dimensions instead of raising here, so a caller
    // has to cope with an empty result.
    Dims dims = m_Config.GetOutputDimByBuffer(buffer);
    if (dims.empty())
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "NeuralNetworkGpu::GetDims cannot find buffer name %s", buffer.c_str());
    return dims;
}

cl_channel_type NeuralNetworkGpu::ScalarTypeOf(const std::string& buffer) const
{
    if (const auto found = m_ScalarTypes.find(buffer); found != m_ScalarTypes.end())
        return found->second;
    DEBUG_LOG(DNN_RUNTIME, WARN, "NeuralNetworkGpu could not find scalar type of %s, defaulting to float",
              buffer.c_str());
    return CL_FLOAT;
}

const std::vector<size_t>& NeuralNetworkGpu::OutputBufferToLayerWithInput(const std::string& buffer) const
{
    return m_Config.OutputBufferToLayerWithInput(buffer);
}

size_t NeuralNetworkGpu::AddHostTensor(bool isInput, std::shared_ptr<GPUBufferTensor> tensor)
{
    // Entries are appended and never removed, so an index stays valid for the life of the network.
    m_HostTensors.push_back({isInput, std::move(tensor)});
    return m_HostTensors.size() - 1;
}

size_t NeuralNetworkGpu::ReserveInputTensor(const std::string& buffer)
{
    // The current size is the index that AddHostTensor is about to give out: with two tensors
    // present, both are 2. A repeated name raises before a slot is added.
    if (!m_ReservedInputs.emplace(buffer, m_HostTensors.size()).second)
        Raise(ErrorCode::GpuBufferNameReused, "Second attempt to reserve host tensor for input buffer ", buffer);
    return AddHostTensor(true, nullptr);
}

void NeuralNetworkGpu::InsertInputTensor(const std::string& buffer, std::shared_ptr<GPUBufferTensor> tensor)
{
    const auto reservation = m_ReservedInputs.find(buffer);
    if (reservation == m_ReservedInputs.end())
        Raise(ErrorCode::GpuBufferNotFound, "No host tensor reservation found for input buffer ", buffer);
    m_HostTensors[reservation->second].tensor = std::move(tensor);
    // Forgetting the reservation makes a second insertion for the same buffer raise.
    m_ReservedInputs.erase(reservation);
}

size_t NeuralNetworkGpu::AddInputTensor(const std::string& buffer)
{
    constexpr auto kUnconverted = DlSystem::InputParams::ColorSpace::Bgr;
    KernelList kernels;
    return AddHostTensor(
        true, GpuInputLayer::SetupInput(*this, buffer, kUnconverted, kUnconverted, GetDims(buffer), CL_FLOAT, kernels));
}

std::shared_ptr<GPUBufferTensor> NeuralNetworkGpu::AddOutputTensor(const std::string& buffer)
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "NeuralNetworkGpu::AddOutputTensor mapping name %s as host buffer", buffer.c_str());
    GpuBufferRecord record = m_Catalog->GetBufferRecord(buffer);
    const cl_channel_type type = ScalarTypeOf(buffer);
    // Relies on the order of the enumerators: those after BTF_IMAGE are refused.
    if (record.Arrangement() > DataArrangement::BTF_IMAGE)
        Raise(ErrorCode::GpuInvalidArrangement, "Could not determine data arrangement of output ", buffer);

    KernelList kernels;
    // One buffer of the record's full dimensions holds the whole output, batch included, so tensor
    // 0 is the one to bind.
    const int id = RequireOutputBuffer(record, *m_Catalog, type, buffer, kernels).TensorId(0);
    std::shared_ptr<GPUBufferTensor> tensor =
        CreateBufferTensor(m_Context, record.FullDim(), type, HostAccessType::Read);
    // Binds host-readable memory to the catalogue's tensor, so that the output is written straight
    // into what the host reads. It has to be in place before FinishInit prepares the kernels.
    m_Catalog->GetTensorRecord(id).SetMemory(tensor);
    AddHostTensor(false, tensor);
    return tensor;
}

const std::shared_ptr<GPUBufferTensor>& NeuralNetworkGpu::GetTensor(size_t index) const
{
    // The second test catches a slot that is reserved but still null. The returned reference
    // points into m_HostTensors, so a later AddHostTensor can leave it dangling; copy the pointer
    // to keep it.
    if (index >= m_HostTensors.size() || !m_HostTensors[index].tensor)
        Raise(ErrorCode::GpuBufferNotFound, "Missing input buffer");
    return m_HostTensors[index].tensor;
}

} // namespace DnnRuntime
