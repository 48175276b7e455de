// The rules of the layers that carry trained weights, and of the two correlations.
#include "core/network/WeightLayers.h"
#include "validation/Checks.h"
#include "validation/ModelValidator.h"

namespace DnnValidation {
namespace {

using DlSystem::PaddingSizeStrategy;
using DlSystem::Span;

// Returns the number of groups.
size_t CheckGroups(const Layers::Convolutional& layer, size_t inputDepth, size_t outputDepth)
{
    const size_t groups = layer.parms.groups;
    // The cast refuses 0, which the remainders below cannot divide by, and also a negative count
    // kept as unsigned, such as 0xFFFFFFFF, which becomes -1. Callers can therefore divide by the
    // returned value.
    if (static_cast<int32_t>(groups) < 1)
        Refuse(kInvalid, layer, ": group parameter should be greater than 0");
    if (inputDepth % groups != 0)
        Refuse(kInvalid, layer, ": input depth should be evenly divisible by group parameter");
    if (outputDepth % groups != 0)
        Refuse(kInvalid, layer, ": output depth should be evenly divisible by group parameter");
    return groups;
}

void CheckStride(const Layers::Convolutional& layer)
{
    if (layer.parms.stride < 1)
        Refuse(kInvalid, layer, ": stride must be positive");
}

const DlSystem::SpanPtr& OnlyWeights(const Layers::Convolutional& layer)
{
    // There must be exactly one entry, but the entry itself may still be null. The callers test
    // that before they dereference it. The returned reference points into the layer and lives no
    // longer than it.
    if (layer.weights.size() != 1)
        Refuse(kMissing, layer, ": missing convolutional weights");
    return layer.weights[0];
}

// The weights must be {kernel height, kernel width, channels, filters}. `comma` is where the texts of the two types
// differ.
void CheckFilters(const Layers::Convolutional& layer, const Span& weights, size_t channels, size_t filters,
                  const char* comma)
{
    const Dims& dims = weights.extent();
    // The rank is settled first, as the lines below index all four dimensions.
    if (dims.size() != 4)
        Refuse(kInvalid, layer, ": expected 4 dimensions for weights, have ", dims.size());

    const int32_t height = layer.parms.GetSizeY();
    const int32_t width = layer.parms.kernel_size;
    // A negative kernel size becomes a huge size_t in the cast, so it fails the comparison instead
    // of matching by accident.
    if (dims[0] != static_cast<size_t>(height) || dims[1] != static_cast<size_t>(width))
        Refuse(kMismatch, layer, ": weights have wrong dimensions for kernel size", comma, " expected ", dims[0], "x",
               dims[1], " got ", height, "x", width);
    // The caller works out channels and filters, because grouping divides the input side of a
    // convolution but the output side of a deconvolution.
    if (dims[2] != channels)
        Refuse(kInvalid, layer, ": weights have wrong number of input channels");
    if (dims[3] != filters)
        Refuse(kInvalid, layer, ": weights have wrong number of output filters");
}

void CheckFilterBias(const Layers::Convolutional& layer, size_t outputDepth)
{
    if (!layer.bias)
        Refuse(kMissing, layer, ": missing convolutional bias term");
    // Only the number of values counts, not the shape of the bias: one for each output filter.
    if (ElementCount(*layer.bias) != outputDepth)
        Refuse(kMismatch, layer, ": size of convolutional bias term does not match number of output filters");
}

void CheckMatrix(const Descriptor& layer, const DlSystem::SpanPtr& matrix, const DlSystem::BufferInfo& input,
                 const Dims& output)
{
    if (!matrix)
        Refuse(kMissing, layer, ": missing weights set for input ", input.name);
    if (matrix->extent().size() != 2)
        Refuse(kInvalid, layer, ": weights set for input ", input.name, " has wrong rank (expected 2)");

    // The output's leading dimensions are batches; the rest of the input is flattened.
    const size_t batchRank = output.size() - 1;
    // Output {2, 10} has one batch dimension, so input {2, 3, 4, 5} keeps its last three, 3 * 4 *
    // 5 = 60, and the matrix must be {10, 60}. An input with fewer dimensions than there are batch
    // dimensions is flattened whole. The caller has refused outputs of rank 0, for which batchRank
    // would wrap around.
    const size_t flatRank = input.dims.size() >= batchRank ? input.dims.size() - batchRank : input.dims.size();
    const size_t size = DlSystem::DimSize(DlSystem::NativeDims(input.dims, flatRank));
    if (matrix->extent(1) != size)
        Refuse(kMismatch, layer, ": mismatch between size of input ", input.name, " (", size,
               ") and width of weight matrix (", matrix->extent(1), ")");
    if (matrix->extent(0) != output.back())
        Refuse(kMismatch, layer, ": mismatch between number of output features (", output.back(),
               " and height of weight matrix for input ", input.name, " (", matrix->extent(0), ")");
}

} // namespace

void ModelValidator::CheckRules(const Layers::Convolutional& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    // The rank checks come first because back(), used from here on as the depth, is undefined on
    // an empty shape.
    CheckMinimumRank(layer, "input", input, 3);
    CheckMinimumRank(layer, "output", output, 3);

    // CheckGroups must run before the depth is divided by groups further down.
    const size_t groups = CheckGroups(layer, input.back(), output.back());
    // The depth is given twice, in the parameters and in the output buffer, and the two must
    // agree.
    if (output.back() != layer.parms.output_depth)
        Refuse(kMismatch, layer, ": mismatch between number of filters and output depth");
    if (layer.parms.kernel_size < 1)
        Refuse(kInvalid, layer, ": filter size must be positive");
    CheckStride(layer);

    const DlSystem::SpanPtr& weights = OnlyWeights(layer);
    if (!weights)
        Refuse(kMissing, layer, ": weights are null");
    // Each filter sees only the channels of its own group. Input depth 32, output depth 64 and 4
    // groups need weights of {height, width, 8, 64}.
    CheckFilters(layer, *weights, input.back() / groups, output.back(), ",");
    CheckFilterBias(layer, output.back());

    if (layer.parms.padding_strategy == PaddingSizeStrategy::Asymmetric)
        Refuse(kInvalid, layer, ": convolution does not support asymmetric padding");
}

void ModelValidator::CheckRules(const Layers::Deconvolution& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    // This settles the ranks before the depths are read with back().
    CheckImageRanks(layer, input, output);

    const size_t groups = CheckGroups(layer, input.back(), output.back());
    CheckStride(layer);
    // Grouping divides the last weight dimension here, the reverse of a convolution: input depth
    // 32, output depth 64 and 4 groups need {height, width, 32, 16}. RequireSpan deals with a null
    // entry before CheckFilters gets the reference.
    CheckFilters(layer, RequireSpan(layer, "weights", OnlyWeights(layer)), input.back(), output.back() / groups, "");
    CheckFilterBias(layer, output.back());

    if (layer.parms.dilation_x != 1 || layer.parms.dilation_y != 1)
        Refuse(kUnsupported, layer, ": dilated deconvolution not supported");
    if (layer.parms.padding_strategy == PaddingSizeStrategy::Asymmetric)
        Refuse(kInvalid, layer, ": deconvolution does not support asymmetric padding");
}

void ModelValidator::CheckRules(const Layers::FullyConnected& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    const Dims& output = OutputDims(layer);
    // CheckMatrix subtracts one from the output's rank and reads its last dimension, so it depends
    // on this check.
    CheckMinimumRank(layer, "output", output, 1);

    // Weights and inputs are paired by position, and the loop below indexes both with i.
    if (layer.weights.size() != inputs.size())
        Refuse(kMismatch, layer, ": expected same number of weight matrices (", layer.weights.size(), ") and inputs (",
               inputs.size(), ")");
    // No weights and no inputs would satisfy the count test above, so that case is refused
    // separately.
    if (inputs.empty())
        Refuse(kInvalid, layer, ": requires at least one input");
    for (size_t i = 0; i < inputs.size(); ++i)
        CheckMatrix(layer, layer.weights[i], *inputs[i], output);

    // A single bias serves all the inputs, with one value for each output feature.
    const size_t biasSize = ElementCount(RequireSpan(layer, "bias", layer.bias));
    if (biasSize != output.back())
        Refuse(kMismatch, layer, ": mismatch between output size (", output.back(), ") and size of bias (", biasSize,
               ")");
}

void ModelValidator::CheckRules(const Layers::BatchNorm& layer)
{
    const Dims& input = CheckShapeKept(layer);
    // The later tests need at least one dimension for input.back(); computing statistics raises
    // the minimum to three.
    CheckMinimumRank(layer, "input", input, layer.compute_stats ? 3 : 1);

    // The size is tested first, so weights[0] is not read from an empty vector.
    if (layer.weights.size() != 1 || !layer.weights[0])
        Refuse(kMissing, layer, " missing scale factors");
    // There is one scale factor, and below one bias, for each channel: an input of {1, 56, 56, 64}
    // needs 64 of both.
    if (ElementCount(*layer.weights[0]) != input.back())
        Refuse(kMismatch, layer, ": scale factors should have same size as input depth");
    if (!layer.bias)
        Refuse(kMissing, layer, " missing bias factors");
    if (ElementCount(*layer.bias) != input.back())
        Refuse(kMismatch, layer, ": bias factors should have same size as input depth");
}

void ModelValidator::CheckRules(const Layers::Correlation& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() < 2)
        Refuse(kInvalid, layer, ": at least two inputs required, have ", inputs.size());
    // Only the first two inputs are compared, and they must agree in every dimension.
    CheckDimsEqual(layer, "inputA", inputs[0]->dims, "inputB", inputs[1]->dims);
}

void ModelValidator::CheckRules(const Layers::CrossCorrelation& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2)
        Refuse(kInvalid, layer, ": expected exactly two inputs");
    // The filter arrives as a second input instead of stored weights. Both need three dimensions
    // before their depths are compared; their heights and widths may differ.
    CheckMinimumRank(layer, "input", inputs[0]->dims, 3);
    CheckMinimumRank(layer, "filter input", inputs[1]->dims, 3);
    CheckMinimumRank(layer, "output", OutputDims(layer), 3);
    CheckDepthsEqual(layer, "input", inputs[0]->dims, "filter input", inputs[1]->dims);
}

} // namespace DnnValidation
