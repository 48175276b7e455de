# The manifest: every kernel name and the program that defines it (see cmake/Programs.cmake).
#
#   tavrin_program(folder/File.cl [DEFINES NAME[=VALUE]...] KERNELS kernel...)

# Convolution

# Depthwise and RGB convolution

# Load-constant convolution

# Weight rearrangement

# Deconvolution

# Fully connected

# Activations, power and PReLU
tavrin_program(compute/ActivationKernel.cl KERNELS activate_image)

# Element-wise operations and broadcast

# Casts
tavrin_program(compute/CastKernel.cl KERNELS
    cast_float_half cast_float_int cast_half_float cast_half_int cast_int_float cast_int_half)
tavrin_program(compute/CastBufferKernel.cl KERNELS
    cast_buffer_float_float cast_buffer_float_half cast_buffer_float_int
    cast_buffer_half_float cast_buffer_half_half cast_buffer_half_int
    cast_buffer_int_float cast_buffer_int_half cast_buffer_int_int)

# Pooling

# Reductions and arg-max

# Soft-max

# Top-k

# Batch normalisation

# CMRN, LRN and L2 normalisation

# LSTM

# Concatenation, crop and channel shuffle
tavrin_program(compute/ConcatenationKernel.cl KERNELS
    concatenation concatenation_to_buffer_float concatenation_to_buffer_half)

# Constant fill, subtract-mean and cross-correlation

# Bilinear filter

# Key points and ROI align

# Buffers to images and back
foreach(type float half int)
    tavrin_program(layout/ZeroPadImageKernel.cl DEFINES T=${type} KERNELS
        zero_pad_image_${type} zero_pad_image_1d_${type} zero_pad_flat_image_${type})
    tavrin_program(layout/ImageToBufferKernel.cl DEFINES T=${type} KERNELS
        image2d_to_buffer_${type} image1d_to_buffer_${type})
endforeach()

# BTF, HCW and precision conversions
tavrin_program(layout/BtfConversionKernels.cl KERNELS
    buffer_to_btf_float buffer_to_btf_half btf_to_buffer_float btf_to_buffer_half
    btf_2d_to_nhwc_image nhwc_image_to_btf_2d concat_feature_to_btf_2d split_btf_2d_to_feature)

# Colour spaces
tavrin_program(layout/ColorSpaceConversionKernels.cl KERNELS
    argb_to_rgb_or_bgr_conv rgba_to_rgb_or_brg_conv nv21_to_rgb_or_bgr_conv nv21_to_rgb_or_bgr_conv_width_multiple_2)

# Flatten, reshape and reorder
tavrin_program(layout/FlattenImageKernel.cl KERNELS flatten flatten_batch)

# Permute and gather

# Padding

# Slices and tile

# Nearest neighbour and upsample
