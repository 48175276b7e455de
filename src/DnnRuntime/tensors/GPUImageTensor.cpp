/*
 * Creates image tensors and moves their contents to and from host memory. A copy maps the image,
 * then ForEachRun() turns the layout into pairs of host and image offsets, and the elements of
 * each run are converted on the way. Weights take another path, through copy_weights_to_image().
 * Filling and copying host tensors leave the image mapped, while a completed weight copy unmaps
 * it. The factories choose the element type from the channel type at run time.
 */
#include "DnnRuntime/tensors/GPUImageTensor.h"

#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/GpuWeights.h"
#include "DnnRuntime/tensors/LockContext.h"
#include "DnnRuntime/tensors/WeightCopy.h"
#include "core/Error.h"

#include <algorithm>

namespace DnnRuntime {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using DlSystem::Precision;

namespace {

// Calls copy(host offset, image offset, count), in elements, for each stretch that is contiguous both in a packed host
// tensor of `hostDims` and in the image. Only channels that the host tensor has are visited.
template <typename Copy>
void ForEachRun(const Dims& hostDims, const GPUImageLayout& layout, size_t rowPitch, Copy copy)
{
    const size_t height = DlSystem::IndexBackward(hostDims, 2, 1);
    const size_t width = DlSystem::IndexBackward(hostDims, 1, 1);
    const size_t channels = hostDims.back();
    const size_t runLength = layout.packedChannelsWidth * kChannelsPerPixel;

    for (size_t h = 0; h < height; ++h) {
        const size_t hostRow = h * width * channels;
        const size_t imageRow = h * layout.packedChannelsHeight * rowPitch;
        // When one image row takes exactly the host's channels, neighbouring positions touch and
        // the whole tensor row is a single run. A host with 6 channels in an image padded to 8
        // fails this test, because 2 elements must be skipped after each position.
        if (channels == runLength) {
            copy(hostRow, imageRow, width * channels);
            continue;
        }
        // With 20 channels and 3 groups per row the runs hold 12 and 8 elements. For w = 1 the
        // second run goes from hostRow + 32 to imageRow + rowPitch + 12.
        for (size_t first = 0, run = 0; first < channels; first += runLength, ++run) {
            const size_t count = std::min(runLength, channels - first);
            for (size_t w = 0; w < width; ++w)
                copy(hostRow + w * channels + first, imageRow + run * rowPitch + w * runLength, count);
        }
    }
}

void CheckHostTensor(const Dims& dims, const CpuFloatTensor* host)
{
    if (!host)
        DlSystem::Raise(ErrorCode::GpuBufferNotFound);

    const Dims& hostDims = host->getDimensions();
    // Ranks are compared first so that equal() stays inside hostDims. The layout refuses rank 0 at
    // construction, so dims.end() - 1 exists.
    if (hostDims.size() != dims.size() || !std::equal(dims.begin(), dims.end() - 1, hostDims.begin()) ||
        hostDims.back() > dims.back())
        DlSystem::Raise(ErrorCode::GpuTensorDimsInvalid, "Host tensor dimensions ", DlSystem::DimString(hostDims),
                        " imcompatible with GPU tensor dimensions ", DlSystem::DimString(dims));
}

template <typename T>
MappedRows<T> MapRows(GPUImageTensorImpl<T>& tensor)
{
    // The mapping has to come first, because it supplies the pointer and, for an image that the
    // driver allocated, the pitch.
    tensor.mapMemory(false);
    return {tensor.getMappedPtr(), tensor.getFlattenedHeight(), tensor.getFlattenedWidth() * kChannelsPerPixel,
            tensor.getRowPitch()};
}

} // namespace

GPUImageTensor::GPUImageTensor(const std::shared_ptr<GPUContext>& context, const Dims& dims, cl_channel_type type,
                               cl_mem_flags flags)
    : GPUTensorBase(context, dims, flags), m_Layout(CalculateImageLayout(context, dims)), m_Image(context)
{
    m_Image.init(m_Layout.width, m_Layout.height, type, getMemFlags());
}

// The base class is initialised before the members, so the flags are read before the image is
// moved from.
GPUImageTensor::GPUImageTensor(const std::shared_ptr<GPUContext>& context, const Dims& dims, GPUImage&& image)
    : GPUTensorBase(context, dims, image.getFlags()), m_Layout(CalculateImageLayout(context, dims)),
      m_Image(std::move(image))
{}

template <typename T>
void GPUImageTensorImpl<T>::zeroInit()
{
    RequireContext();
    const MappedRows<T> image = MapRows(*this);
    // Rows are filled one at a time because the pitch can exceed the columns; the elements between
    // them are left alone.
    for (size_t row = 0; row < image.rows; ++row)
        std::fill_n(image.data + row * image.pitch, image.columns, T{});
}

template <typename T>
void GPUImageTensorImpl<T>::copyFrom(const CpuFloatTensor* host)
{
    CheckHostTensor(getDimensions(), host);
    RequireContext();
    const MappedRows<T> image = MapRows(*this);
    ForEachRun(host->getDimensions(), m_Layout, image.pitch, [&](size_t hostOffset, size_t imageOffset, size_t count) {
        ConvertElements(host->data() + hostOffset, count, image.data + imageOffset);
    });
}

template <typename T>
std::shared_ptr<CpuFloatTensor> GPUImageTensorImpl<T>::asFloatTensor()
{
    const MappedRows<T> image = MapRows(*this);
    auto host = std::make_shared<CpuFloatTensor>(getDimensions());
    // The host tensor gets the padded dimensions, so padding channels are copied out too.
    ForEachRun(getDimensions(), m_Layout, image.pitch, [&](size_t hostOffset, size_t imageOffset, size_t count) {
        ConvertElements(image.data + imageOffset, count, host->data() + hostOffset);
    });
    return host;
}

template <typename T>
void GPUImageTensorImpl<T>::copyFrom(const GpuWeights& weights, WeightTransform* transform)
{
    const auto copy = [&](const auto* source) {
        // Without a transform the weights go in row by row, which needs all groups of a position
        // in one image row.
        if (!transform && m_Layout.packedChannelsHeight > 1)
            DlSystem::Raise(ErrorCode::GpuTensorDimsInvalid, "Cannot copy weights row by row into the folded ",
                            "GPU image of dimensions ", DlSystem::DimString(getDimensions()));
        copy_weights_to_image(weights.extent(), source, MapRows(*this), transform);
    };

    if constexpr (std::is_same_v<T, half>)
        mapMemory(false);
    if (weights.precision() == kElement<T>.precision) {
        // The compile-time branch below keeps the float source from being instantiated for images
        // that are not half.
        copy(static_cast<const T*>(weights.data()));
    } else if constexpr (!std::is_same_v<T, half>) {
        DlSystem::Raise(ErrorCode::TensorCastFailed, "GPU Image Tensor of type ", kElement<T>.name,
                        " can only copy weights of the same type");
    } else if (weights.precision() == Precision::Float32) {
        copy(static_cast<const float*>(weights.data()));
    } else {
        DlSystem::Raise(ErrorCode::TensorCastFailed,
                        "GPU Image tensor of type half can only copy float or half weights");
    }
    unmapMemory(false);
}

// These match the extern declarations in the header. A further element type needs an entry in both
// places and in the list given to MakeTensorOfType.
template class GPUImageTensorImpl<float>;
template class GPUImageTensorImpl<half>;
template class GPUImageTensorImpl<int>;
template class GPUImageTensorImpl<unsigned int>;
template class GPUImageTensorImpl<unsigned char>;

std::shared_ptr<GPUImageTensor> CreateImageTensor(const std::shared_ptr<GPUContext>& context, const Dims& dims,
                                                  cl_channel_type type, HostAccessType access)
{
    const GPUContext& gpu = *LockContext(context);
    const GPUImageLayout layout = CalculateImageLayout(context, dims);
    const size_t rowPitch = QueryImageRowPitch(gpu, layout.width, layout.height, type);

    GPUImage image(context);
    // The pitch is in bytes and may exceed the pixels' own size, so the buffer is sized by it: 20
    // rows at a pitch of 1024 take 20480 bytes.
    image.init(layout.width, layout.height, type, getAllocFlags(access), rowPitch,
               CreateBackingBuffer(gpu, rowPitch * layout.height));
    return CreateImageTensor(context, dims, type, std::move(image));
}

std::shared_ptr<GPUImageTensor> CreateImageTensor(const std::shared_ptr<GPUContext>& context, const Dims& dims,
                                                  cl_channel_type type, GPUImage&& image)
{
    auto tensor = MakeTensorOfType<GPUImageTensor, GPUImageTensorImpl, float, half, int, unsigned int, unsigned char>(
        type, context, dims, std::move(image));
    if (!tensor)
        DlSystem::Raise(ErrorCode::TensorCastFailed, "GPU Image Tensor can't be templatized with arbitrary type");
    return tensor;
}

} // namespace DnnRuntime
