// The convolution for small outputs whose width wastes columns: it takes the output positions four at a time across
// the rows, and finds their coordinates and windows in tables.
#pragma once

#include "DnnRuntime/kernels/convolution/ConvolutionKernelBase.h"

namespace DnnRuntime {

class ConvolutionReducedReadsDrivenByConstants4OutputsKernel final : public ConvolutionKernelBase {
public:
    // The largest output height and width.
    static constexpr size_t kMaxSide = 22;

    static ConvolutionKernelPtr Create(const Arguments& arguments);
    ConvolutionReducedReadsDrivenByConstants4OutputsKernel(const Arguments& arguments, bool floatWeights);

private:
    cl::NDRange CalcDefaultLocalWorkDim() const override;
    void AddPlacement(ArgumentSetter& arguments) const override;

    // By output position.
    std::shared_ptr<IGPUTensor> m_Columns;
    std::shared_ptr<IGPUTensor> m_Rows;

    // By output column and row: the pixel of the input image where the window starts.
    std::shared_ptr<IGPUTensor> m_WindowLefts;
    std::shared_ptr<IGPUTensor> m_WindowTops;
};

TAVRIN_CONVOLUTION_KERNEL(ConvolutionReducedReadsDrivenByConstants4OutputsFP16Kernel,
                          ConvolutionReducedReadsDrivenByConstants4OutputsKernel, false);

} // namespace DnnRuntime
