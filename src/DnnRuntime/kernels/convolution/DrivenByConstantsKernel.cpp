/*
 * Sets up a program that finds its output positions in tables. Positions are numbered row by row
 * and handed out in fours across row ends, so that only the last work item can have spare ones.
 * The constructor builds the tables of columns, rows and window starts, and AddPlacement passes
 * them instead of paddings and strides.
 */
#include "DnnRuntime/kernels/convolution/DrivenByConstantsKernel.h"

#include <algorithm>

namespace DnnRuntime {
namespace {

using Kernel = ConvolutionReducedReadsDrivenByConstants4OutputsKernel;

// The positions that only fill the last work item have this column and row, whose window lies outside every image.
constexpr cl_ushort kNoPosition = Kernel::kMaxSide;
constexpr cl_short kOutsideImage = -15000;

// A window that starts beyond the range of the table lies wholly outside the image, and so it does from the range's
// end.
std::vector<cl_short> WindowStarts(size_t count, int64_t stride, int64_t padding, int64_t pixelsPerStep)
{
    // One entry more than the largest side, so that kNoPosition is itself a valid index and finds
    // a window outside the image.
    std::vector<cl_short> starts(kNoPosition + 1, kOutsideImage);
    for (size_t i = 0; i < count; ++i)
        starts[i] = Short(std::clamp<int64_t>((Int(i) * stride - padding) * pixelsPerStep, CL_SHRT_MIN, CL_SHRT_MAX));
    return starts;
}

} // namespace

ConvolutionKernelPtr Kernel::Create(const Arguments& arguments)
{
    return std::make_shared<Kernel>(arguments, true);
}

Kernel::ConvolutionReducedReadsDrivenByConstants4OutputsKernel(const Arguments& arguments, bool floatWeights)
    : ConvolutionKernelBase(
          arguments, InPrecision({"convolution_reduced_reads_driven_by_constants_4_outputs", 1, kFusing}, floatWeights))
{
    const size_t height = m_OutputDim[0];
    const size_t width = m_OutputDim[1];
    if (height > kMaxSide || width > kMaxSide)
        Raise(ErrorCode::GpuKernelParamInvalid, "Kernel ", GetName(), " has no tables for an output of ",
              DlSystem::DimString(m_OutputDim));

    // An output of 3 x 13 has 39 positions and takes 10 work items with one spare position, where
    // fours within each row would take 12.
    std::vector<cl_ushort> columns(RoundUp<4>(height * width), kNoPosition);
    std::vector<cl_ushort> rows = columns;
    for (size_t position = 0; position < height * width; ++position) {
        columns[position] = Narrow<cl_ushort>(position % width);
        rows[position] = Narrow<cl_ushort>(position / width);
    }
    m_Columns = CreateTable(m_Context, columns);
    m_Rows = CreateTable(m_Context, rows);
    // Horizontal starts are scaled by the input's slices: with stride 2, padding 1 and 8 slices,
    // column 3 starts at (6 - 1) * 8 = 40.
    m_WindowLefts =
        CreateTable(m_Context, WindowStarts(width, m_Parms.stride, m_Parms.padding, Int(m_InputDim[2] / 4)));
    m_WindowTops = CreateTable(m_Context, WindowStarts(height, m_Parms.GetStrideY(), m_Parms.GetPaddingY(), 1));
    m_GlobalKernelDim = {m_GlobalKernelDim[0], columns.size() / 4, 1};
}

// A work group spans all the positions.
cl::NDRange Kernel::CalcDefaultLocalWorkDim() const
{
    const size_t slices = m_GlobalKernelDim[0];
    const size_t quads = std::min(m_GlobalKernelDim[1], GetMaxWorkGroupSize());

    size_t limit = 0;
    if (m_Context->IsDeviceTierVELM())
        limit = std::min<size_t>(RoundUp<2>(slices / 2), 32);
    else if (4 * quads >= 128)
        limit = slices >= 64 ? 8 : 6;
    else
        limit = slices >= 64 ? 16 : 8;

    size_t best = 1;
    // Keeps the largest size that divides the slices and leaves enough groups for the compute
    // units. With 32 slices, 10 quads and 4 units the limit is 8, and 8 is taken if a group may
    // exceed 80 work items. If the quads alone fill a group, the size stays 1.
    for (size_t size = 1; size <= limit && size * quads < GetMaxWorkGroupSize(); ++size) {
        if (slices % size == 0 && slices / size >= NumComputeUnits())
            best = size;
    }
    return {best, quads, 1};
}

void Kernel::AddPlacement(ArgumentSetter& arguments) const
{
    arguments.Add(*m_Columns, *m_Rows, *m_WindowLefts, *m_WindowTops);
}

} // namespace DnnRuntime
