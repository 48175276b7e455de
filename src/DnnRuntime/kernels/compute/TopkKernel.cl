#include "DnnRuntime/kernels/Common.clh"

// One work item orders one pair of places in a row of `temp_output`, which holds positions in the input's row; the
// range is (half the padded row, rows). The first pass starts from the natural order and the last writes the results.
//
// The sort needs a total order, or padding could reach the front: NaNs come first, then the values downwards, equal
// ones by position, and last the positions beyond the row.
#define DEFINE_TOPK(T)                                                                                                 \
    static inline bool precedes_##T(__global const T* row, uint length, uint i, uint j)                                \
    {                                                                                                                  \
        if (i >= length || j >= length)                                                                                \
            return i < j;                                                                                              \
        const value_##T a = load_##T(row, i);                                                                          \
        const value_##T b = load_##T(row, j);                                                                          \
        if (isnan((float)a) != isnan((float)b))                                                                        \
            return isnan((float)a);                                                                                    \
        return a > b || (!(a < b) && i < j);                                                                           \
    }                                                                                                                  \
                                                                                                                       \
    __kernel void topk_##T(__global const T* input, __global T* output, __global int* temp_output,                     \
                           __global int* top_k, uint k_size, uint stage, uint pass, uint w_size)                       \
    {                                                                                                                  \
        const uint pair = get_global_id(0);                                                                            \
        const uint pairs = get_global_size(0);                                                                         \
        const size_t row = get_global_id(1);                                                                           \
        input += row * w_size;                                                                                         \
        temp_output += row * 2 * pairs;                                                                                \
                                                                                                                       \
        const uint distance = 1u << (stage - pass);                                                                    \
        const uint left = 2 * pair - (pair & (distance - 1));                                                          \
        const uint places[] = {left, left + distance};                                                                 \
        const uint first = stage == 0 ? places[0] : (uint)temp_output[places[0]];                                      \
        const uint second = stage == 0 ? places[1] : (uint)temp_output[places[1]];                                     \
        const bool forwards = ((pair >> stage) & 1) == 0;                                                              \
        const bool inOrder = precedes_##T(input, w_size, first, second) == forwards;                                   \
        const bool lastPass = pass == stage && (1u << stage) == pairs;                                                 \
                                                                                                                       \
        for (int side = 0; side < 2; ++side) {                                                                         \
            const uint place = places[side];                                                                           \
            const uint position = inOrder == (side == 0) ? first : second;                                             \
            temp_output[place] = position;                                                                             \
            if (lastPass && place < k_size) {                                                                          \
                store_##T(load_##T(input, position), output, row* k_size + place);                                     \
                top_k[row * k_size + place] = position;                                                                \
            }                                                                                                          \
        }                                                                                                              \
    }

DEFINE_TOPK(float)
DEFINE_TOPK(half)
DEFINE_TOPK(int)
