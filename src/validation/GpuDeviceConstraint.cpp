/*
 * Computes how many pixels wide and high each tensor and weight matrix becomes once packed, and
 * refuses a layer at the first size that exceeds the device's image. ValidateInputOutputDims cuts
 * each tensor down to the dimensions that count and passes it to an ImageFit, which picks the
 * check by rank. The layer types with weights run that step first and then measure the weights
 * with an ImageFit of their own. An ImageFit keeps references to the device and the layer, so it
 * must not outlive the call that made it.
 */
#include "validation/GpuDeviceConstraint.h"

#include <algorithm>

namespace DnnValidation {
namespace {

using DlSystem::SaturatedProduct;

// Like the products below, this must not wrap: a huge size would pass for a small one.
size_t Pixels(size_t channels)
{
    // Rounds up without adding first: 4 channels give 1 pixel, 5 give 1 + 1 = 2. The usual
    // (channels + 3) / 4 would wrap near the top of size_t, which is where a saturated product
    // ends up.
    return channels / 4 + (channels % 4 != 0 ? 1 : 0);
}

// {height, width, input channels, output channels}; 0 for what the record lacks.
Dims FilterExtents(const Layers::Convolutional& layer)
{
    // An empty weight list or a null first entry gives no extents, and resize then fills in zeros,
    // so callers may index 0 to 3 without a check.
    Dims extents = !layer.weights.empty() && layer.weights[0] ? layer.weights[0]->extent() : Dims();
    extents.resize(4);
    return extents;
}

size_t GroupCount(const Layers::Convolutional& layer)
{
    // A recorded 0 counts as one group, because callers divide by the result.
    return std::max<size_t>(layer.parms.groups, 1);
}

// Measures the parts of one layer against the largest image of one device.
class ImageFit {
public:
    ImageFit(const GpuDeviceConstraint& device, const Descriptor& layer)
        : m_Device(device), m_Layer(layer), m_Width(device.GetImage2DMaxWidth()), m_Height(device.GetImage2DMaxHeight())
    {}

    ValidationReport Tensor(const char* label, const Dims& dims, bool vectorWrap, bool imageWrap) const
    {
        // The checks below read dims[0], so an empty list has to stop here.
        if (dims.empty())
            return Refusal(kGpuInvalid, m_Layer, " : ", label, " rank greater than 3D is not supported.");
        if (dims.size() == 1)
            return Vector(label, dims[0], vectorWrap);
        // Rank 1 has been dealt with above and follows vectorWrap alone. Ranks over 3 go on to
        // Volume, even with imageWrap.
        if (imageWrap && dims.size() <= 3)
            return Wrapped(label, dims);
        return dims.size() == 2 ? Matrix(label, dims[0], dims[1]) : Volume(label, DlSystem::NativeDims(dims, 3));
    }

    ValidationReport Filters(size_t outputsPerGroup, size_t filterSize) const
    {
        if (outputsPerGroup > m_Height)
            return Exceeded(kGpuMismatch, ": number of output channels per group = ", outputsPerGroup,
                            " exceeds maximum image height = ", m_Height);
        if (filterSize > m_Width)
            return Exceeded(kGpuMismatch, ": filter size * input depth = ", filterSize,
                            " exceeds maximum image width = ", m_Width);
        return {};
    }

    ValidationReport WeightsWidth(size_t pixels) const
    {
        if (pixels > m_Width)
            return Exceeded(kGpuInvalid, ": weights = ", pixels, " exceed maximum image width = ", m_Width);
        return {};
    }

    ValidationReport WeightsHeight(size_t rows) const
    {
        if (rows > m_Height)
            return Exceeded(kGpuInvalid, ": weights = ", rows, " exceed maximum image height = ", m_Height);
        return {};
    }

private:
    ValidationReport Vector(const char* label, size_t length, bool wrap) const
    {
        // A vector of 40000 channels packs into 10000 pixels: too many for one row of an 8192
        // image, but few enough when it may continue over further rows.
        const size_t limit = wrap ? m_Width * m_Height : m_Width;
        if (Pixels(length) > limit)
            return Exceeded(kGpuInvalid, " : ", label, " width (packed) = ", Pixels(length), " exceeds maximum image ",
                            wrap ? "size " : "width ", limit);
        return {};
    }

    ValidationReport Matrix(const char* label, size_t rows, size_t columns) const
    {
        const ValidationReport report = Vector(label, columns, false);
        return report.Failed() ? report : Rows(": ", label, rows);
    }

    ValidationReport Volume(const char* label, const Dims& hwc) const
    {
        // Channels lie side by side along the row, so width 1024 with depth 64 takes 1024 * 16 =
        // 16384 pixels. That just fits a limit of 16384 and fails one of 8192.
        const size_t packed = SaturatedProduct({hwc[1], Pixels(hwc[2])});
        if (packed > m_Width)
            return Exceeded(kGpuInvalid, " : ", label, " width = ", hwc[1], ", depth = ", hwc[2],
                            " width * depth (packed) = ", packed, " exceeds maximum image width ", m_Width);
        return Rows(" : ", label, hwc[0]);
    }

    // A packed row may be wider than the image, as long as the pixels fit in all.
    ValidationReport Wrapped(const char* label, const Dims& dims) const
    {
        // Rank 2 is read as {height, channels} with width 1. Dimensions {4, 1024, 64}, which
        // Volume refuses at a limit of 8192, pass here: width 1024 and height 4 fit, and the total
        // of 4 * 1024 * 16 = 65536 pixels is below 8192 * 8192.
        const size_t width = dims.size() == 3 ? dims[1] : 1;
        if (width > m_Width)
            return Exceeded(kGpuInvalid, " : ", label, " width = ", width, " exceeds maximum image width ", m_Width);
        if (ValidationReport report = Rows(" : ", label, dims[0]); report.Failed())
            return report;

        const size_t total = SaturatedProduct({dims[0], width, Pixels(dims.back())});
        if (total > m_Width * m_Height)
            return Exceeded(kGpuInvalid, " : ", label, " total elements (packed) = ", total,
                            " exceeds maximum image size ", m_Width * m_Height);
        return {};
    }

    ValidationReport Rows(const char* separator, const char* label, size_t rows) const
    {
        if (rows > m_Height)
            return Exceeded(kGpuInvalid, separator, label, " height = ", rows, " exceeds maximum image height ",
                            m_Height);
        return {};
    }

    template <typename... Pieces>
    ValidationReport Exceeded(DlSystem::ErrorSite site, const Pieces&... pieces) const
    {
        ValidationReport report = Refusal(site, m_Layer, pieces..., " for ", m_Device.GetDesc());
        // Replaces the status that Refusal set, so that a size over the limit can be told from
        // other refusals.
        report.m_Status = ValidationReport::Status::DeviceLimitExceeded;
        return report;
    }

    const GpuDeviceConstraint& m_Device;
    const Descriptor& m_Layer;
    size_t m_Width;
    size_t m_Height;
};

// The height and width, in pixels, of the image that holds the weights.
std::pair<size_t, size_t> DeconvolutionWeightsImage(const Layers::Deconvolution& layer)
{
    const Dims e = FilterExtents(layer);
    const size_t taps = static_cast<size_t>(layer.parms.kernel_size) * static_cast<size_t>(layer.parms.GetSizeY());
    const size_t blocks = SaturatedProduct({Pixels(e[2]), Pixels(e[3])}); // of 4 x 4 weights, so four pixels each

    // The three layouts, for extents {4, 4, 64, 32} with 16 taps and 16 * 8 = 128 blocks: a stride
    // of at least kernel_size gives 16 rows of 512 pixels, a smaller stride with one group gives
    // 128 rows of 64, and a smaller stride with 32 groups gives 32 rows of 1024 / 32 = 32 weights,
    // or 8 pixels.
    if (layer.parms.stride >= layer.parms.kernel_size)
        return {taps, SaturatedProduct({blocks, 4})};
    if (GroupCount(layer) == 1)
        return {blocks, SaturatedProduct({taps, 4})};
    return {e[3], Pixels(SaturatedProduct({e[0], e[1], e[2]}) / GroupCount(layer))};
}

} // namespace

ValidationReport GpuDeviceConstraint::ValidateInputOutputDims(const Descriptor& layer, const NetworkDescriptor& network,
                                                              size_t inputRank, size_t outputRank, bool vectorWrap,
                                                              bool imageWrap) const
{
    const ImageFit fit(*this, layer);
    const auto measure = [&](const char* label, const std::vector<Dims>& tensors, size_t rank) -> ValidationReport {
        for (const Dims& dims : tensors) {
            // Rank 0 keeps the dimensions as they are, leading ones included.
            const Dims counted = rank == 0 ? dims : DlSystem::NativeDims(dims, rank);
            if (ValidationReport report = fit.Tensor(label, counted, vectorWrap, imageWrap); report.Failed())
                return report;
        }
        return {};
    };
    // Inputs the network lacks are absent from this list and so go unmeasured.
    const ValidationReport report = measure("input", GetInputDims(layer, network), inputRank);
    return report.Failed() ? report : measure("output", layer.GetOutputDims(), outputRank);
}

ValidationReport GpuDeviceConstraint::Validate(const Layers::Convolutional& layer, const NetworkDescriptor& network)
{
    if (ValidationReport report = ValidateInputOutputDims(layer, network, 3, 3, false, false); report.Failed())
        return report;

    const Dims e = FilterExtents(layer);
    const size_t groups = GroupCount(layer);
    // Extents {3, 3, 64, 128} with 2 groups give 128 / 8 = 16 rows and 576 / 2 = 288 pixels.
    // Without weights both are 0 and the check passes.
    return ImageFit(*this, layer).Filters(e[3] / (4 * groups), SaturatedProduct({e[0], e[1], e[2]}) / groups);
}

ValidationReport GpuDeviceConstraint::Validate(const Layers::Deconvolution& layer, const NetworkDescriptor& network)
{
    if (ValidationReport report = ValidateInputOutputDims(layer, network, 3, 3, false, false); report.Failed())
        return report;

    const ImageFit fit(*this, layer);
    const auto [height, width] = DeconvolutionWeightsImage(layer);
    const ValidationReport report = fit.WeightsHeight(height);
    return report.Failed() ? report : fit.WeightsWidth(width);
}

ValidationReport GpuDeviceConstraint::Validate(const Layers::FullyConnected& layer, const NetworkDescriptor& network)
{
    // An input of rank 1 or 2 is measured by its last dimension only.
    const size_t inputRank = GetInputDim(layer, network).size() > 2 ? 3 : 1;
    if (ValidationReport report = ValidateInputOutputDims(layer, network, inputRank, 1, false, false); report.Failed())
        return report;

    // A matrix lies with its longer side along the image's rows.
    const ImageFit fit(*this, layer);
    for (const DlSystem::SpanPtr& matrix : layer.weights) {
        if (!matrix)
            continue;
        // The braces choose the std::minmax overload that returns values; the one with two
        // arguments returns references, which must not be bound to temporaries.
        const auto [shorter, longer] = std::minmax({matrix->extent(0), matrix->extent(1)});
        if (ValidationReport report = fit.WeightsWidth(Pixels(longer)); report.Failed())
            return report;
        // Keep this after the width check. That check has bounded the longer side, and with it the
        // shorter, so the addition in round_up4 cannot wrap.
        if (ValidationReport report = fit.WeightsHeight(round_up4(shorter)); report.Failed())
            return report;
    }
    return {};
}

} // namespace DnnValidation
