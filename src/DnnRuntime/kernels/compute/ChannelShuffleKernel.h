// The grouped channel shuffle: a position's channels, seen as a matrix with one group in each row, are transposed.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "core/network/LayerParms.h"

namespace DnnRuntime {

// Raises GpuLayerParamInvalid unless the channels divide into that many groups.
size_t ChannelsPerGroup(size_t channels, size_t groups);

// Over a float buffer of (positions, channels).
class ChannelShuffleKernel final : public GPUNeuralNetworkKernel {
public:
    ChannelShuffleKernel(const ContextPtr& context, const std::string& name, const Dims& dims, int groups,
                         int channelsPerGroup);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    int m_Groups;
    int m_ChannelsPerGroup;
};

class ChannelShuffleKernelFactory {
public:
    static KernelPtr Create(const ContextPtr& context, const Dims& dims, int groups, int channelsPerGroup,
                            DlSystem::ChannelShuffleParms::ShuffleType type);
};

// Over the buffers behind two unfolded images in the network's storage type.
class ChannelShuffleImageKernel final : public GPUNeuralNetworkKernel {
public:
    static KernelPtr Create(const ContextPtr& context, const Dims& dims, int groups);

    ChannelShuffleImageKernel(const ContextPtr& context, const std::string& name, const Dims& dims, int groups);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
    cl::NDRange LocalRange() const;

    cl_short m_Groups;
    cl_short m_ChannelsPerGroup;
};

} // namespace DnnRuntime
