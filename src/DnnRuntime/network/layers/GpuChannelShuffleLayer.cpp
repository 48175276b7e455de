/*
 * Reorders channels in a float buffer rather than in images. The input is brought to floats, one
 * kernel writes the shuffled buffer, and a last step turns that into the output images.
 */
#include "DnnRuntime/kernels/compute/ChannelShuffleKernel.h"
#include "DnnRuntime/network/layers/DataMovement.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuChannelShuffleLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::ChannelShuffle& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const ContextPtr& context = network.GetContext();
    const GpuBufferRecord input = StoredInput(catalog, 0);
    const Dims& dims = input.FullDim();
    RequireFit(*this, dims == OutputDims(0), "dimensions");
    const size_t perGroup = ChannelsPerGroup(DlSystem::IndexBackward(dims, 0, 0), record.parms.groups);

    // All dimensions but the last are merged into one: {2, 8, 8, 12} becomes {128, 12}, and 3
    // groups then have 4 channels each.
    const KernelPtr kernel =
        ChannelShuffleKernelFactory::Create(context, {DlSystem::BatchSize(dims, 1), dims.back()},
                                            Int(record.parms.groups), Int(perGroup), record.parms.type);
    const int floats = require_float_buffer(InputName(0), catalog, GetKernels());
    const int shuffled = catalog.CreateTensor(dims, DataArrangement::BUFFER, CL_FLOAT);
    AppendKernel(catalog, kernel, floats, shuffled);
    // The work is done in CL_FLOAT, but the image type is chosen from the type of the stored
    // input.
    AppendFloatsToImages(
        *this, catalog, shuffled,
        CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, ImageTypeFor(*context, input.ScalarType())));
}

} // namespace DnnRuntime
