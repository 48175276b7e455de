/*
 * Walks a rank-2 weight matrix row by row, sending the writer each weight's index, then zeros up
 * to the padded width.
 */
#include "DnnRuntime/tensors/WeightTransform.h"

#include "core/Error.h"

namespace DnnRuntime {

using DlSystem::ErrorCode;

void PadWeights2D::transform(const DlSystem::Dims& weightDims, WeightWriter& write)
{
    if (weightDims.size() != 2)
        DlSystem::Raise(ErrorCode::GpuTensorDimsInvalid, "PadWeights2D: expected input rank 2");

    const size_t columns = weightDims[1];
    for (size_t row = 0; row < weightDims[0]; ++row) {
        // Row 1 of a 2 x 3 matrix padded to 4 columns gets weights 3, 4, 5 and a zero.
        for (size_t column = 0; column < columns; ++column)
            write(row * columns + column, row, column);
        for (size_t column = columns; column < m_PaddedColumns; ++column)
            write(WeightWriter::kZero, row, column);
    }
}

} // namespace DnnRuntime
