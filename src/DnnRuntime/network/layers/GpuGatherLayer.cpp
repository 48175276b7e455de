/*
 * Gathers slices of the first input along an axis, at the indices held by the second. A single
 * kernel covers the whole batch in float buffers, and its result is then converted to the output
 * images.
 */
#include "DnnRuntime/kernels/layout/GatherKernel.h"
#include "DnnRuntime/network/layers/DataMovement.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuGatherLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Gather& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const ContextPtr& context = network.GetContext();
    const GpuBufferRecord data = StoredInput(catalog, 0);
    const int floats = require_float_buffer(InputName(0), catalog, GetKernels());
    const GpuBufferRecord indices = RequireInput(catalog, 1, DataArrangement::BUFFER);

    const int gathered = catalog.CreateTensor(OutputDims(0), DataArrangement::BUFFER, CL_FLOAT);
    // The kernel needs just the number of indices, so a shape of {2, 3} counts as 6. The
    // arrangement of the result comes from OutputDims.
    const size_t count = DlSystem::DimSize(indices.FullDim());
    AppendKernel(catalog, std::make_shared<GatherKernelBatch>(context, data.FullDim(), count, record.parms.axis),
                 {floats, indices.TensorId(0)}, {gathered});

    // Based on the data as stored, since the gathered buffer is CL_FLOAT whatever the input was.
    const cl_channel_type type = ImageTypeFor(*context, data.ScalarType());
    AppendFloatsToImages(*this, catalog, gathered, CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, type));
}

} // namespace DnnRuntime
