// Runs one kernel on its own, for kernels and variants that no layer reaches.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "support/Mode.h"
#include "support/Raises.h"
#include "support/Tensor.h"

namespace test {

DnnRuntime::ContextPtr MakeContext(Mode mode = Mode::Float);

// For a tensor that the host may write. An image takes values with fewer channels, and then gets zeros in the rest.
void Upload(DnnRuntime::IGPUTensor& tensor, const Tensor& values);

// For a tensor that the host may read. An image comes with its padding channels.
Tensor Download(DnnRuntime::IGPUTensor& tensor);

// Only the first `channels` of the last dimension.
Tensor Unpadded(const Tensor& tensor, size_t channels);

// Creates and fills the first input tensors, creates any tensor that is still missing, builds the program, completes
// the initialisation tasks and launches the kernel. Returns its outputs.
std::vector<Tensor> RunKernel(const DnnRuntime::KernelPtr& kernel, const std::vector<Tensor>& inputs);

} // namespace test
