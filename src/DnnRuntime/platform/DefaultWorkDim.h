// The rules by which kernels choose their work sizes. A rule that finds no good size gives the empty range, which
// leaves the choice to the driver. From OpenCL 2.0 on a local size need not divide the global size.
#pragma once

#include "DnnRuntime/platform/OpenCL.h"
#include "core/Dims.h"

#include <memory>

namespace DnnRuntime {

class GPUContext;

constexpr size_t DivideRoundingUp(size_t value, size_t divisor)
{
    return value / divisor + (value % divisor != 0 ? 1 : 0);
}

// Never less than N, not even for 0.
template <size_t N>
constexpr size_t RoundUp(size_t value)
{
    return value < N ? N : DivideRoundingUp(value, N) * N;
}

// The pixels that hold this many channels.
constexpr size_t PackedChannels(size_t channels)
{
    return RoundUp<4>(channels) / 4;
}

// The largest up to `limit`, and at least 1.
size_t LargestDivisor(size_t value, size_t limit);

// Pads the channels, which are the last dimension.
DlSystem::Dims RoundUp4Back(const DlSystem::Dims& dims);

// (packed channels, width, height) for ranks 1 to 3.
cl::NDRange ComputeGlobalKernelDimFromTensorDim(const DlSystem::Dims& dims);

// Fills the group with x first, then y, then z, whether or not they divide.
cl::NDRange ComputeLocalKernelDimGreedy(const cl::NDRange& global, size_t maxGroup);

cl::NDRange ComputeDefault1DLocalKernelDim(const std::shared_ptr<GPUContext>& context, size_t global, size_t maxGroup);

// Chooses the size along `axis`; the other two keep their fixed sizes.
cl::NDRange ComputeDefault1DLocalKernelDimWithFixedDims(size_t global, size_t axis, size_t fixedX, size_t fixedY,
                                                        size_t fixedZ, size_t maxGroup);

// The largest rectangle of divisors with x up to `maxX`, then as many layers of z as fit.
cl::NDRange ComputeDefault2DDimensionsRect(const std::shared_ptr<GPUContext>& context, const cl::NDRange& global,
                                           size_t maxX, size_t maxGroup);

// For a flat range, (x, y, 1).
cl::NDRange ComputeDefault2DDimensionsRect(const std::shared_ptr<GPUContext>& context, const cl::NDRange& global,
                                           size_t maxGroup);

cl::NDRange ComputeDefault2DDimensionsRectWithFixedChannels(const cl::NDRange& global, size_t channels,
                                                            size_t maxGroup);

// Scores every candidate by how well it fills waves of `waveSize` work items and how evenly it tiles the range.
cl::NDRange ComputeConvolution2DDimensions(const std::shared_ptr<GPUContext>& context, const cl::NDRange& global,
                                           size_t maxX, size_t maxGroup, size_t waveSize, size_t preferredMinX,
                                           size_t preferredMaxX);
cl::NDRange ComputeConvolution2DDimensionsForVelm(const std::shared_ptr<GPUContext>& context, const cl::NDRange& global,
                                                  size_t outputArea, size_t maxGroup);

// The side of the largest square tile, `depth` deep, that divides both `side` and `total`; 0 if there is none.
size_t ComputeRowColumnLocalKernelDim(size_t depth, size_t side, size_t total, size_t maxGroup);

// For a range whose y and z are equal: (x, side, side).
cl::NDRange ComputeDefault2DDimensions(const cl::NDRange& global, size_t maxX, size_t maxGroup);

} // namespace DnnRuntime
