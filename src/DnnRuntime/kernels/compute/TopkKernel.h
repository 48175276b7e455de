// One pass of a bitonic sort over the rows of a buffer. After the last, the outputs hold each row's k largest values.
//
// Stage s has the passes 0 to s. All run in order over the same tensors: the rows (input 0), the values (output 0),
// their indices (output 1) and the order so far (output 2).
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

class TopkKernel final : public GPUNeuralNetworkKernel {
public:
    static std::string GetKernelName(cl_channel_type type);

    // Rows are sorted as if they had 2^stages entries, which is at least 2.
    static int CountStages(size_t rowLength);

    TopkKernel(const ContextPtr& context, const Dims& dims, int stage, int pass, int k, cl_channel_type type);

    Dims GetInputDim(size_t slot) const override { return slot == 1 ? m_ScratchDim : m_InputDim; }
    Dims GetOutputDim(size_t slot) const override { return slot == 2 ? m_ScratchDim : m_OutputDim; }

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    int m_Stage;
    int m_Pass;
    Dims m_ScratchDim;
};

} // namespace DnnRuntime
