// What the LSTM kernels share.
//
// Sizes: B batch elements, T time steps, U cells (a multiple of 4) and O outputs. A gate vector is four blocks of U
// values: input, forget, output, cell. Each kernel but the input transform serves one time step.
#pragma once

#include "DnnRuntime/kernels/WeightKernel.h"
#include "DnnRuntime/tensors/GpuWeights.h"

namespace DnnRuntime {

constexpr size_t kLstmGates = 4;

// Logs the start and the end of a class's Create.
class CreationLog {
public:
    explicit CreationLog(const char* className);
    ~CreationLog();

private:
    const char* m_ClassName;
};

// A kernel with a weight image in slot 0 and, for most, a float bias in slot 1.
class LstmWeightKernel : public WeightKernel {
public:
    Dims GetWeightDim(size_t slot) const final { return slot == 1 ? m_BiasDim : m_WeightDim; }

protected:
    LstmWeightKernel(const ContextPtr& context, const std::string& name, SlotList inputs, SlotList outputs,
                     bool hasBias = true);

    // Whatever the weights leave out becomes zero. A null bias leaves its slot empty.
    void Upload(const GpuWeights& weights, WeightTransform* transform, const GpuWeights* bias);

    Dims m_WeightDim;
    Dims m_BiasDim;
};

// The columns of a weight matrix; raises for any other rank.
size_t MatrixWidth(const GpuWeights& weights);

// Raises unless `dims` are (B, T, features).
const Dims& RequireSequence(const Dims& dims);

// An optional image as two things: itself or a stand-in that the program ignores, and whether it is there.
struct OptionalImage {
    OptionalImage(const std::shared_ptr<IGPUTensor>& tensor, const IGPUTensor& placeholder)
        : image(tensor ? *tensor : placeholder), present(tensor ? 1 : 0)
    {}

    const IGPUTensor& image;
    cl_short present;
};

} // namespace DnnRuntime
