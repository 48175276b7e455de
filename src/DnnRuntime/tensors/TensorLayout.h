// How one logical tensor of a network is stored on the GPU.
#pragma once

#include "DnnRuntime/platform/OpenCL.h"
#include "DnnRuntime/tensors/GpuTensorType.h"
#include "core/Dims.h"

namespace DnnRuntime {

// Every arrangement but BUFFER lives in images, with the last dimension padded to a multiple of four.
enum class DataArrangement : uint8_t {
    NHWC_IMAGE = 0,            // one image per (H, W, C); the channels of a position lie in one image row
    NHWC_IMAGE_MULTIROW = 1,   // the same, but the channels of a position may be folded into several rows
    NHWC_IMAGE_DEGENERATE = 2, // one image per entry of the first dimension
    BUFFER = 3,                // one packed buffer
    FEATURE = 4,               // one image per vector along the last dimension
    BTF_IMAGE = 5,             // one image in batch, time, feature order
};

struct TensorLayout {
    TensorLayout() = default;
    TensorLayout(const DlSystem::Dims& fullDims, DataArrangement dataArrangement, cl_channel_type channelType);

    GpuTensorType MemoryType() const
    {
        return arrangement == DataArrangement::BUFFER ? GpuTensorType::Buffer : GpuTensorType::Image;
    }

    DlSystem::Dims naturalDims; // what one stored tensor holds
    DlSystem::Dims paddedDims;  // the dimensions of its storage
    DataArrangement arrangement = DataArrangement::BUFFER;
    cl_channel_type scalarType = CL_FLOAT;
};

} // namespace DnnRuntime
