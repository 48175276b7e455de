// Writes weights into the mapped memory of a buffer or an image, in their own order or in that of a transform.
// Weights that do not fit raise; nothing outside the weights is read and nothing outside the destination written.
#pragma once

#include "DnnRuntime/tensors/ElementTraits.h"
#include "DnnRuntime/tensors/WeightTransform.h"
#include "core/Error.h"

#include <algorithm>

namespace DnnRuntime {

// `rows` rows, `pitch` elements apart, of which the first `columns` elements can be written.
template <typename T>
struct MappedRows {
    T* data;
    size_t rows;
    size_t columns;
    size_t pitch;
};

namespace detail {

// `locate(row, column)` answers the address of a position, or null when the destination has no such position.
template <typename Source, typename Destination, typename Locate>
void TransformWeights(const DlSystem::Dims& extent, const Source* source, WeightTransform& transform, Locate locate)
{
    class Writer final : public WeightWriter {
    public:
        Writer(const Source* weights, size_t count, Locate locator)
            : m_Weights(weights), m_Count(static_cast<std::ptrdiff_t>(count)), m_Locate(locator)
        {}

    private:
        void Store(const Placement* placements, size_t count) override
        {
            for (size_t i = 0; i < count; ++i) {
                const auto [index, row, column] = placements[i];
                Destination* const target = m_Locate(row, column);
                if (index >= m_Count || !target)
                    DlSystem::Raise(DlSystem::ErrorCode::GpuTensorDimsInvalid, "Cannot place weight ", index, " of ",
                                    m_Count, " at row ", row, ", column ", column, " of the GPU tensor");
                *target = index < 0 ? Destination{} : gpu_cast<Source, Destination>(m_Weights[index]);
            }
        }

        const Source* m_Weights;
        std::ptrdiff_t m_Count;
        Locate m_Locate;
    };

    Writer writer(source, DlSystem::DimSize(extent), locate);
    transform.transform(extent, writer);
    writer.Flush();
}

// Converts `count` elements and fills up to `size` with zeros.
template <typename Source, typename Destination>
void ConvertAndPad(const Source* source, size_t count, Destination* destination, size_t size)
{
    ConvertElements(source, count, destination);
    std::fill(destination + count, destination + size, Destination{});
}

} // namespace detail

template <typename Source, typename Destination>
void copy_weights_to_buffer(const DlSystem::Dims& extent, const Source* source, const DlSystem::Dims& dims,
                            Destination* destination, WeightTransform* transform)
{
    const size_t size = DlSystem::DimSize(dims);
    if (transform) {
        // A column may run past its row, so that a transform can address the buffer as one long row.
        const size_t stride = DlSystem::IndexBackward(dims, 0, 1) * DlSystem::IndexBackward(dims, 1, 1);
        const size_t rows = size == 0 ? 0 : size / stride;
        detail::TransformWeights<Source, Destination>(extent, source, *transform, [=](size_t row, size_t column) {
            return row < rows && column < size - row * stride ? destination + row * stride + column : nullptr;
        });
        return;
    }

    const size_t count = DlSystem::DimSize(extent);
    if (count > size)
        DlSystem::Raise(DlSystem::ErrorCode::GpuTensorDimsInvalid, "Weights ", DlSystem::DimString(extent),
                        " do not fit a GPU buffer of dimensions ", DlSystem::DimString(dims));
    detail::ConvertAndPad(source, count, destination, size);
}

// Without a transform, each entry of the weights' first dimension takes one image row. An image of a single row takes
// all the weights.
template <typename Source, typename Destination>
void copy_weights_to_image(const DlSystem::Dims& extent, const Source* source, const MappedRows<Destination>& image,
                           WeightTransform* transform)
{
    if (transform) {
        detail::TransformWeights<Source, Destination>(extent, source, *transform, [image](size_t row, size_t column) {
            return row < image.rows && column < image.columns ? image.data + row * image.pitch + column : nullptr;
        });
        return;
    }

    const size_t count = DlSystem::DimSize(extent);
    const size_t rows = image.rows > 1 && count != 0 ? extent.front() : 1;
    const size_t columns = count / rows;
    if (rows > image.rows || columns > image.columns)
        DlSystem::Raise(DlSystem::ErrorCode::GpuTensorDimsInvalid, "Weights ", DlSystem::DimString(extent),
                        " do not fit a GPU image of ", image.rows, " rows of ", image.columns, " elements");

    for (size_t row = 0; row < rows; ++row)
        detail::ConvertAndPad(source + row * columns, columns, image.data + row * image.pitch, image.columns);
    for (size_t row = rows; row < image.rows; ++row)
        std::fill_n(image.data + row * image.pitch, image.columns, Destination{});
}

} // namespace DnnRuntime
