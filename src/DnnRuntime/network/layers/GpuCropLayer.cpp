/*
 * Copies a block out of the input with one kernel for each output batch element. The offset of the
 * batch dimension selects the input tensor to start from, and the remaining offsets are applied by
 * the kernel within the image.
 */
#include "DnnRuntime/kernels/compute/CropKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

using DlSystem::DimString;

// One batch dimension besides height, width and channels.
constexpr size_t kMaxRank = 4;

// Along height, width and channels. A batch element that the input lacks is refused when its kernel is appended.
bool LiesInside(const Dims& block, const Dims& offsets, const Dims& dims)
{
    if (dims.size() > kMaxRank || block.size() != dims.size() || offsets.size() != dims.size())
        return false;
    // At the full rank, axis 0 is the batch and is skipped.
    for (size_t axis = dims.size() == kMaxRank ? 1 : 0; axis < dims.size(); ++axis) {
        // The first test keeps the unsigned subtraction from wrapping. With a size of 10 and an
        // offset of 7 there is room for 3, so a block of 4 is refused.
        if (offsets[axis] > dims[axis] || block[axis] > dims[axis] - offsets[axis])
            return false;
    }
    return true;
}

} // namespace

void GpuCropLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Crop& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    if (!LiesInside(OutputDims(0), record.offsets, input.FullDim()))
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": cannot crop ", DimString(OutputDims(0)), " at ",
              DimString(record.offsets), " from ", DimString(input.FullDim()));

    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW, input.ScalarType());
    // Offsets {2, 0, 5, 0} make output element 0 read input element 2 at {0, 5, 0}. Without a
    // batch offset the start is element 0.
    const size_t firstElement = DlSystem::IndexBackward(record.offsets, 3, 0);
    const Dims offsets = DlSystem::NativeDims(record.offsets, 3);
    const CropKernelFactory factory(network.GetContext());
    for (size_t element = 0; element < output.BatchSize(); ++element)
        AppendKernel(catalog, factory.Create(input.NaturalDim(), output.NaturalDim(), offsets),
                     input.TensorId(firstElement + element), output.TensorId(element));
}

} // namespace DnnRuntime
