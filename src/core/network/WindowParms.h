// The geometry of the layers that slide a window over height and width. A stride of 0 gives no output.
#pragma once

#include "core/network/LayerCodes.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace DlSystem {

// Horizontal, then vertical.
using PaddingSize = std::pair<int32_t, int32_t>;

// Of convolution and transposed convolution. Fields without a suffix are the horizontal ones; read the vertical
// ones through the accessors, which fall back on the horizontal value where theirs is unset.
struct ConvParms {
    uint32_t output_depth = 0;
    int32_t kernel_size = 1;
    int32_t kernel_size_y = 1;
    int32_t padding = 0;
    int32_t padding_y = 0;
    PaddingType padding_mode = PaddingType::Zero;
    PaddingSizeStrategy padding_strategy = PaddingSizeStrategy::Explicit;
    int32_t stride = 1;
    int32_t stride_y = 1;
    uint32_t groups = 1;
    uint32_t dilation_x = 1;
    uint32_t dilation_y = 1;

    int32_t GetSizeY() const { return kernel_size_y < 1 ? kernel_size : kernel_size_y; }
    int32_t GetPaddingY() const { return padding_y < 0 ? padding : padding_y; }
    int32_t GetStrideY() const { return stride_y < 1 ? stride : stride_y; }

    // 0 when the window does not fit.
    size_t CalcOutputWidth(int inWidth) const;
    size_t CalcOutputHeight(int inHeight) const;
    int64_t CalcOutputWidthDeconv(int inWidth) const;
    int64_t CalcOutputHeightDeconv(int inHeight) const;

    // The padding before the input. The explicit strategies give the stored fields as they are.
    PaddingSize CalcPaddingSize(int inWidth, int inHeight) const;
    PaddingSize CalcPaddingSizeDeconv(int inWidth, int inHeight) const;
};

// Of pooling and upsampling.
struct PoolingParms {
    int32_t size_x = 1;
    int32_t size_y = 1;
    int32_t stride_x = 1;
    int32_t stride_y = 1;
    PoolingType type = PoolingType::Max;
    PaddingSizeStrategy padding_size_strategy = PaddingSizeStrategy::Explicit;
    bool pool_region_include_padding = false;
    // Negated: a padding of 1 is stored as -1.
    int32_t pad_x = 0;
    int32_t pad_y = 0;

    // Where the first window starts, so 0 or negative.
    int32_t PadX() const { return padding_size_strategy == PaddingSizeStrategy::Asymmetric ? 0 : pad_x; }
    int32_t PadY() const { return padding_size_strategy == PaddingSizeStrategy::Asymmetric ? 0 : pad_y; }

    // 0 or negative when the window does not fit.
    int64_t CalcOutputWidth(int inWidth) const;
    int64_t CalcOutputHeight(int inHeight) const;

    // As amounts, not negated.
    PaddingSize CalcPaddingSize(int inWidth, int inHeight) const;
};

} // namespace DlSystem
