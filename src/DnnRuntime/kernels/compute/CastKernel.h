// Conversions between float, half and 32-bit int. Those to int truncate and saturate.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

// Empty unless the types are two different ones of the three.
std::string get_kernel_variant(cl_channel_type source, cl_channel_type target);

// Between images of the same layout.
class CastKernel final : public GPUNeuralNetworkKernel {
public:
    static KernelPtr Create(const ContextPtr& context, const Dims& dims, cl_channel_type source,
                            cl_channel_type target);

    CastKernel(const ContextPtr& context, const std::string& name, const Dims& dims, cl_channel_type source,
               cl_channel_type target);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

// Between buffers. With equal types it copies.
class CastBufferKernel final : public GPUNeuralNetworkKernel {
public:
    static std::string GetKernelName(cl_channel_type source, cl_channel_type target);

    CastBufferKernel(const ContextPtr& context, const Dims& dims, cl_channel_type source, cl_channel_type target);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

} // namespace DnnRuntime
