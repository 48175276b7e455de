// Gathers the elements begin, begin + stride, ... of up to three axes of a float buffer into a run of another.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

constexpr bool IsShrunk(uint32_t shrinkAxisMask, size_t axis)
{
    return axis < 32 && (shrinkAxisMask >> axis & 1U) != 0;
}

class StridedSliceKernel final : public GPUNeuralNetworkKernel {
public:
    // The geometry that the kernels of all batch elements share.
    struct Config {
        struct Axis {
            int begin = 0;
            int stride = 1;
            size_t inputExtent = 1;
            size_t outputExtent = 1;
        };

        // There is a (begin, stride) pair for each of the input's last axes; the axes before those are its batch. Bit i
        // of the mask says that axis i of the input has no output dimension.
        Config(const Dims& inputDims, Dims outputDims, const std::vector<std::pair<int, int>>& pairs,
               int shrinkAxisMask);

        // How many elements one kernel writes.
        size_t OutputSize() const { return y.outputExtent * x.outputExtent * z.outputExtent; }

        Dims nativeInputDims;
        Dims outputDims; // of the whole buffer
        Axis y, x, z;    // from the outermost
    };

    StridedSliceKernel(const ContextPtr& context, std::shared_ptr<const Config> config, size_t outputOffset);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    std::shared_ptr<const Config> m_Config;
    cl_int m_OutputOffset;
};

} // namespace DnnRuntime
