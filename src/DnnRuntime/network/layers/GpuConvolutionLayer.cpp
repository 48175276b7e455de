/*
 * Builds a convolution from one kernel per group and batch element. The factory picks a
 * configuration from the record, the input dimensions and the weight precision, and this decides
 * how the input is prepared: zeroed padding, conversion to HCW or reflected borders. The kernels
 * are then appended element by element, and those after the first element borrow its weights.
 */
#include "DnnRuntime/kernels/convolution/ConvolutionKernelFactory.h"
#include "DnnRuntime/kernels/layout/HwcToHcwConversionKernel.h"
#include "DnnRuntime/kernels/layout/PaddingKernels.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

// Passes each batch element through a kernel that widens it. The result has the channels of `input`.
template <typename Kernel, typename... Paddings>
GpuBufferRecord Widen(GpuLayer& layer, GpuBufferCatalog& catalog, const GpuBufferRecord& input, Paddings... paddings)
{
    // The copy keeps the input's arrangement and scalar type; its dimensions are replaced below.
    TensorLayout layout = input.Layout();
    std::vector<int> ids;
    for (const int id : input.TensorIds()) {
        const auto kernel = std::make_shared<Kernel>(catalog.Context(), input.NaturalDim(), paddings...);
        // The kernel's output size is used for both sets of dimensions, then the natural channel
        // count is restored. If 3 channels come out as 4, the padded count stays 4 and the natural
        // count is 3.
        layout.paddedDims = layout.naturalDims = kernel->GetOutputDim(0);
        layout.naturalDims.back() = input.NaturalDim().back();
        ids.push_back(catalog.CreateTensor(layout));
        layer.AppendKernel(catalog, kernel, id, ids.back());
    }
    // The full dimensions remain those of the input, so the widened size must be read from the
    // layout.
    return {input.FullDim(), layout, ids};
}

} // namespace

void GpuConvolutionLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Convolutional& record)
{
    using Config = ConvolutionKernelBase::Config;
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const DlSystem::ConvParms& parms = record.parms;

    // Checked first, since the code below asks for an image with height, width and channels and
    // reads weights[0].
    if (StoredInput(catalog, 0).FullDim().size() < 3 || record.weights.empty())
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(),
              ": a convolution needs weights and an input of rank 3 or more");
    if (parms.groups == 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "Convolution number of groups must be >= 1");
    GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE);

    ConvolutionKernelBase::Arguments arguments{network.GetContext(), parms};
    arguments.inputDims = input.NaturalDim();
    arguments.weights = GpuWeights::Create(record.weights[0]);
    arguments.bias = OptionalWeights(record.bias);
    const bool halfWeights = arguments.weights->precision() == DlSystem::Precision::Float16;
    // Chosen from the dimensions before any widening, and used for every group and batch element.
    const Config config =
        ConvolutionKernelFactory(arguments.context).GetVariant(record, arguments.inputDims, halfWeights);

    // Variants other than depthwise get an input whose padding is zeroed.
    if (config.Variant() != Config::KernelVariant::Depthwise)
        input = WithZeroPadding(catalog, input);
    if (config.NeedsHcwImageArrangement()) {
        input = Widen<HwcToHcwConversionKernel>(*this, catalog, input, parms.padding);
    } else if (parms.padding_mode == DlSystem::PaddingType::Reflect) {
        input = Widen<ReflectPaddingKernel>(*this, catalog, input, parms.padding, parms.GetPaddingY());
        // After reflection the kernels must be built for the widened input. In the HCW branch the
        // arguments keep the dimensions from before the conversion.
        arguments.inputDims = input.NaturalDim();
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "reflect padding natural dim %s padded dim %s",
                  DlSystem::DimString(input.NaturalDim()).c_str(), DlSystem::DimString(input.PaddedDim()).c_str());
    }

    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, input.ScalarType());
    arguments.outputDims = output.NaturalDim();
    // Input and output tensors are paired by index below, so their counts must agree.
    if (input.BatchSize() != output.BatchSize())
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": its buffers differ in batch size");

    // The kernels of the first batch element own the weights of their groups.
    std::vector<ConvolutionKernelPtr> owners;
    for (size_t element = 0; element < input.BatchSize(); ++element) {
        // Element 0 fills `owners` in group order, which makes owners[group] valid for later
        // elements. Two elements with three groups give six kernels, three of which create
        // weights.
        arguments.createWeights = element == 0;
        for (size_t group = 0; group < config.NumGroups(); ++group) {
            arguments.groupIndex = group;
            const ConvolutionKernelPtr kernel = config.CreateKernel(arguments);
            if (arguments.createWeights)
                owners.push_back(kernel);
            else
                kernel->ShareWeightsOf(*owners[group]);
            // The groups of one element read the same input tensor and write to the same output
            // tensor.
            AppendKernel(catalog, kernel, input.TensorId(element), output.TensorId(element));
        }
    }
}

} // namespace DnnRuntime
