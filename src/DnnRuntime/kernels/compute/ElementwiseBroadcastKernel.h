// Combines two tensors element by element, repeating an operand along each axis on which its extent is 1.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "DnnRuntime/tensors/TensorLayout.h"
#include "core/network/LayerCodes.h"

namespace DnnRuntime {

// Each tensor may be a buffer or an unfolded image, of rank 3 at most; or all are folded images of one shape. All are
// float, or all are half.
class ElementwiseBroadcastKernel final : public GPUNeuralNetworkKernel {
public:
    static KernelPtr Create(const ContextPtr& context, const TensorLayout& lhs, const TensorLayout& rhs,
                            const TensorLayout& output, DlSystem::OpType op);

    // NHWC_IMAGE if a row of `dims` is narrower than the widest image, else BUFFER.
    static DataArrangement ChooseOutputArrangement(const GPUContext& context, const Dims& dims);

    ElementwiseBroadcastKernel(const ContextPtr& context, const std::string& name, const TensorLayout& lhs,
                               const TensorLayout& rhs, const TensorLayout& output);

    Dims GetInputDim(size_t slot) const override { return slot == 0 ? m_InputDim : m_RhsDim; }

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
    void SetupFolded(cl::Kernel& kernel);

    Dims m_RhsDim;
    bool m_Repeats;
    std::tuple<cl_char, cl_char, cl_char> m_BroadcastCodes; // channels, width, height
};

} // namespace DnnRuntime
