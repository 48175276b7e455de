// The GPU network's side of buffer transitions: the functions that copy into its inputs and out of its outputs.
#pragma once

#include "DnnRuntime/tensors/TransitionDispatch.h"

#include <map>

namespace DnnRuntime {

class GPUBufferTensor;
class NeuralNetworkGpu;

class GpuInputTransitionHandler final : public TransitionDispatch {
public:
    explicit GpuInputTransitionHandler(NeuralNetworkGpu* network) : TransitionDispatch(true), m_Network(network) {}

private:
    void handlePeerHostUserAllocated(BufferTransition& record) override;
    void handlePeerHostITensor(BufferTransition& record) override;

    // An input that comes from another network has no input layer, so its tensor is created here.
    void handleDefault(BufferTransition& record) override;

    NeuralNetworkGpu* m_Network;
};

class GpuOutputTransitionHandler final : public TransitionDispatch {
public:
    explicit GpuOutputTransitionHandler(NeuralNetworkGpu* network) : TransitionDispatch(false), m_Network(network) {}

private:
    void handlePeerHostUserAllocated(BufferTransition& record) override;
    void handlePeerHostITensor(BufferTransition& record) override;
    void handleDefault(BufferTransition& record) override;

    // Transitions of the same name share one tensor.
    std::shared_ptr<GPUBufferTensor> getOutputTensor(const BufferTransition& record);

    NeuralNetworkGpu* m_Network;
    std::map<std::string, std::shared_ptr<GPUBufferTensor>> m_Tensors;
};

} // namespace DnnRuntime
