// The parameters that layer records embed and kernels copy, with the output shape that follows from them.
// CalcOutputDim throws std::out_of_range when the input has too few dimensions or a per-axis list is too short.
#pragma once

#include "core/Dims.h"
#include "core/network/LayerCodes.h"
#include "core/network/WindowParms.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace DlSystem {

struct PermuteParms {
    // For each output axis, the input axis that it takes.
    std::vector<uint32_t> order;

    Dims CalcOutputDim(const Dims& input) const;
};

struct ScalingParms {
    float pad = 0.0F;
    bool maintain_aspect_ratio = false;
    ResizeMode resize_mode = ResizeMode::Bilinear;
    // 0 means unset.
    float scale_h = 0.0F;
    float scale_w = 0.0F;
    bool align_corners = false;

    Dims CalcOutputDim(const Dims& input) const;
};

struct StridedSliceParms {
    StridedSliceParms() = default;
    StridedSliceParms(std::vector<int32_t> begin, std::vector<int32_t> end, std::vector<int32_t> strides,
                      uint32_t shrinkAxisMask)
        : begin(std::move(begin)), end(std::move(end)), strides(std::move(strides)), shrink_axis_mask(shrinkAxisMask)
    {}

    std::vector<int32_t> begin;
    std::vector<int32_t> end;
    std::vector<int32_t> strides;
    // Bit i drops axis i from the output.
    uint32_t shrink_axis_mask = 0;

    bool Shrinks(size_t axis) const { return (shrink_axis_mask >> (axis % 32) & 1U) != 0; }
    Dims CalcOutputDim(const Dims& input) const;
};

struct PadParms {
    // (before, after) for each axis.
    std::vector<std::pair<size_t, size_t>> paddings;
    PaddingType padding_type = PaddingType::Constant;
    float constant_values = 0.0F;
    // Every producer of the record, the reader included, leaves it set; nothing reads it.
    bool is_set = true;

    Dims CalcOutputDim(const Dims& input) const;
};

struct ArgMaxParms {
    ArgMaxParms() = default;
    ArgMaxParms(size_t axis, ArgReductionOpType op, bool keepDims) : axis(axis), op(op), keep_dims(keepDims) {}

    size_t axis = 0;
    ArgReductionOpType op = ArgReductionOpType::ArgMax;
    bool keep_dims = false;

    Dims CalcOutputDim(const Dims& input) const;
};

struct ReductionParms {
    std::vector<size_t> axes;
    bool keep_dims = false;

    // {1} when no axis is left.
    Dims CalcOutputDim(const Dims& input) const;
};

using MomentsParms = ReductionParms;

struct TopkParms {
    uint32_t k = 0;

    Dims CalcOutputDim(const Dims& input) const;
};

struct TileParms {
    std::vector<int32_t> multiples;

    Dims CalcOutputDim(const Dims& input) const;
};

struct ExtractGlimpseParms {
    size_t glimpse_width = 0;
    size_t glimpse_height = 0;
    bool centered = false;
    bool normalized = false;
    bool uniform_noise = false;

    Dims CalcOutputDim(const Dims& input) const;
};

struct GatherParms {
    size_t axis = 0;

    Dims CalcOutputDim(const Dims& data, const Dims& indices) const;
};

// (scale * x + shift) ^ power
struct PowerParms {
    float scale = 1.0F;
    float shift = 0.0F;
    float power = 1.0F;
};

struct ChannelShuffleParms {
    enum class ShuffleType : uint8_t { Grouped };

    size_t groups = 0;
    ShuffleType type = ShuffleType::Grouped;
};

struct RoiAlignParms {
    // The size of the image over that of the feature map: box coordinates are divided by these.
    float spatial_scale_x = 0.0F;
    float spatial_scale_y = 0.0F;
    size_t pooled_h = 0;
    size_t pooled_w = 0;
    // Sampling points per bin.
    int32_t sampling_ratio_x = 0;
    int32_t sampling_ratio_y = 0;
    uint32_t reserved = 1;
};

// How the regions of all batches are tiled into one output; all zero when they are not.
struct ImplodeBatchParms {
    size_t tiled_h = 0;
    size_t tiled_w = 0;
    size_t pad_h = 0;
    size_t pad_w = 0;
    float pad_value = 0.0F;
};

} // namespace DlSystem
