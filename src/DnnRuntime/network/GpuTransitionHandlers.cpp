/*
 * Supplies the copy functions that join a GPU network to whatever feeds it or reads from it. On
 * the input side the producer has already put a transition in the record, and the handler adds the
 * function that copies into the network's tensor. On the output side the handler creates the
 * transition and stores it in the record for the consumer to pick up. The functions run later, at
 * each execution.
 */
#include "DnnRuntime/network/GpuTransitionHandlers.h"

#include "DnnRuntime/network/NeuralNetworkGpu.h"
#include "DnnRuntime/tensors/GPUBufferTensor.h"
#include "DnnRuntime/tensors/HostTransitionHandlers.h"
#include "core/Error.h"

namespace DnnRuntime {
namespace {

using DlSystem::ErrorCode;
using DlSystem::Raise;
using HostTensorPtr = std::shared_ptr<CpuFloatTensor>;

HostTensorTransition::Function CopyIntoInput(NeuralNetworkGpu* network, size_t index)
{
    // The function holds an index and a plain pointer, and looks the tensor up at every copy. It
    // must therefore not be called after the network is gone.
    return [network, index](const HostTensorPtr& host) { network->GetTensor(index)->copyFrom(host.get()); };
}

std::shared_ptr<HostTensorTransition> TransitionFilledBy(HostTensorTransition::Function fill)
{
    // Each transition gets a host tensor of its own, so two consumers of one output don't write
    // into the same one.
    auto transition = std::make_shared<HostTensorTransition>();
    transition->setBuffer(std::make_shared<CpuFloatTensor>());
    transition->setInputFunction(std::move(fill));
    return transition;
}

} // namespace

void GpuInputTransitionHandler::handlePeerHostUserAllocated(BufferTransition& record)
{
    const auto transition = expectTransition<UserBufferTransition>(record);
    const size_t index = m_Network->ReserveInputTensor(record.name);
    // The name is captured by value because the function outlives this call and may outlive the
    // record. A failed copy therefore raises during execution and not during the build.
    transition->setTransitionFunction([network = m_Network, index, name = record.name](UserBuffer& buffer) {
        if (!network->GetTensor(index)->copyFromUserBuffer(buffer))
            Raise(ErrorCode::TensorCastFailed, "Could not copy input ", name, " from its user buffer");
    });
}

void GpuInputTransitionHandler::handlePeerHostITensor(BufferTransition& record)
{
    const auto transition = expectTransition<HostTensorTransition>(record);
    transition->setOutputFunction(CopyIntoInput(m_Network, m_Network->ReserveInputTensor(record.name)));
}

void GpuInputTransitionHandler::handleDefault(BufferTransition& record)
{
    const auto transition = expectTransition<HostTensorTransition>(record);
    transition->setOutputFunction(CopyIntoInput(m_Network, m_Network->AddInputTensor(record.name)));
}

std::shared_ptr<GPUBufferTensor> GpuOutputTransitionHandler::getOutputTensor(const BufferTransition& record)
{
    // The first request for a name inserts a null pointer, which is filled in place through the
    // reference. If AddOutputTensor throws, the entry stays null and a later request tries again.
    std::shared_ptr<GPUBufferTensor>& tensor = m_Tensors[record.name];
    if (!tensor)
        tensor = m_Network->AddOutputTensor(record.name);
    return tensor;
}

void GpuOutputTransitionHandler::handlePeerHostUserAllocated(BufferTransition& record)
{
    auto transition = std::make_shared<UserBufferTransition>();
    // Unlike the input functions, this one shares ownership of the tensor, so it doesn't depend on
    // the handler's lifetime.
    transition->setTransitionFunction([tensor = getOutputTensor(record), name = record.name](UserBuffer& buffer) {
        if (!tensor->copyToUserBuffer(buffer))
            Raise(ErrorCode::TensorCastFailed, "Could not copy output ", name, " to its user buffer");
    });
    record.transition = std::move(transition);
}

void GpuOutputTransitionHandler::handlePeerHostITensor(BufferTransition& record)
{
    // The host keeps its tensor, so it gets a copy and not a view of the GPU's memory.
    record.transition = TransitionFilledBy([tensor = getOutputTensor(record)](const HostTensorPtr& host) {
        CpuFloatTensor view;
        tensor->copyToFloatTensor(view);
        host->deepCopy(&view);
    });
}

void GpuOutputTransitionHandler::handleDefault(BufferTransition& record)
{
    // The host tensor is filled directly here, without the deep copy made for a host that keeps
    // its tensor.
    record.transition = TransitionFilledBy(
        [tensor = getOutputTensor(record)](const HostTensorPtr& host) { tensor->copyToFloatTensor(*host); });
}

} // namespace DnnRuntime
