// The half-precision convolution of the VELM series, which reads its weights through constant memory and its input in
// HCW order. Each of a few windows has a program.
#pragma once

#include "DnnRuntime/kernels/convolution/ConvolutionKernelBase.h"

namespace DnnRuntime {

class ConvolutionLoadConstantKernel final : public ConvolutionKernelBase {
public:
    // Whether it is supported and likely to be the fastest. `outputDims` has its channels padded.
    static bool ShouldUse(const ContextPtr& context, const DlSystem::ConvParms& parms, const Dims& inputDims,
                          const Dims& outputDims);

    // Asks the driver, once for each window in a process, whether the weights really go to constant memory.
    static bool Supported(const ContextPtr& context, const DlSystem::ConvParms& parms, const Dims& inputDims,
                          const Dims& outputDims);

    static std::string GetKernelName(const DlSystem::ConvParms& parms);

    static ConvolutionKernelPtr Create(const Arguments& arguments);
    explicit ConvolutionLoadConstantKernel(const Arguments& arguments);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
    cl::NDRange CalcDefaultLocalWorkDim() const override;
    bool IsPromoted();
};

} // namespace DnnRuntime
