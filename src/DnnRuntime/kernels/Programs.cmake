# The manifest: every kernel name and the program that defines it (see cmake/Programs.cmake).
#
#   tavrin_program(folder/File.cl [DEFINES NAME[=VALUE]...] KERNELS kernel...)

# Convolution
# Each is a program of its own, so that a network loads only those that it uses.
macro(convolution_program file name)
    tavrin_program(convolution/${file}.cl DEFINES KERNEL_NAME=convolution_${name} ${ARGN} KERNELS convolution_${name})
endmacro()
macro(convolution_programs file name)
    convolution_program(${file} ${name} ${ARGN})
    convolution_program(${file} ${name}_fp16 HALF_PRECISION ${ARGN})
endmacro()
convolution_programs(ReducedReadsKernel horizontal_reduced_reads COLUMNS=4 GROUPS FUSE_SCALE DILATION)
convolution_programs(ReducedReadsKernel horizontal_reduced_reads_stride_1 COLUMNS=4 GROUPS FUSE_SCALE STRIDE_1)
convolution_programs(ReducedReadsKernel horizontal_reduced_reads_1x1 COLUMNS=4 GROUPS FUSE_SCALE WINDOW_1X1)
convolution_programs(ReducedReadsKernel horizontal_reduced_reads_5_outputs COLUMNS=5 GROUPS FUSE_SCALE)
convolution_programs(ReducedReadsKernel horizontal_reduced_reads_5_outputs_stride_1 COLUMNS=5 GROUPS FUSE_SCALE STRIDE_1)
convolution_program(ReducedReadsKernel horizontal_reduced_reads_6_outputs COLUMNS=6 GROUPS)
convolution_program(ReducedReadsKernel horizontal_reduced_ch_dim_2 COLUMNS=4 FUSE_SCALE STRIDE_1 SLICES_LAST)
convolution_program(ReducedReadsKernel horizontal_reduced_reads_hcw_fp16
    HALF_PRECISION COLUMNS=4 GROUPS FUSE_SCALE DILATION HCW_INPUT)
convolution_programs(DrivenByConstantsKernel reduced_reads_driven_by_constants_4_outputs)

# Depthwise and RGB convolution
convolution_programs(ReducedReadsKernel horizontal_reduced_reads_depthwise COLUMNS=4 DEPTHWISE FUSE_ACTIVATION DILATION)
convolution_programs(ReducedReadsKernel horizontal_reduced_reads_depthwise_stride_1
    COLUMNS=4 DEPTHWISE FUSE_ACTIVATION STRIDE_1)
convolution_programs(ReducedReadsKernel rgb_horizontal_reduced_reads COLUMNS=8 RGB)

# Load-constant convolution
convolution_program(LoadConstantKernel load_constant_1x1 SIZE_X=1 SIZE_Y=1)
convolution_program(LoadConstantKernel load_constant_3x3 SIZE_X=3 SIZE_Y=3)
convolution_program(LoadConstantKernel load_constant_5x5 SIZE_X=5 SIZE_Y=5)
convolution_program(LoadConstantKernel load_constant_3x1 SIZE_X=3 SIZE_Y=1)
convolution_program(LoadConstantKernel load_constant_1x3 SIZE_X=1 SIZE_Y=3)
convolution_program(LoadConstantKernel load_constant_7x1 SIZE_X=7 SIZE_Y=1)
convolution_program(LoadConstantKernel load_constant_1x7 SIZE_X=1 SIZE_Y=7)

# Weight rearrangement
tavrin_program(convolution/RearrangeWeightsKernel.cl
    KERNELS rearrange_weights_kernel rearrange_weights_kernel_for_depthwise_conv rearrange_weights_kernel_for_loadconstant)

# Deconvolution
tavrin_program(convolution/DeconvolutionKernels.cl
    KERNELS deconvolution_overlapping deconvolution_non_overlapping deconvolution_depthwise_overlapping
        deconvolution_by_group_overlapping)

# Fully connected
tavrin_program(convolution/FullyConnectedKernel.cl KERNELS fc_Wtx fc_xW)

# Activations, power and PReLU
tavrin_program(compute/ActivationKernel.cl KERNELS activate_image)
tavrin_program(compute/PowerKernel.cl KERNELS power_general power_no_pow)
tavrin_program(compute/PreluKernel.cl KERNELS prelu)

# Element-wise operations and broadcast
tavrin_program(compute/ElementwiseKernel.cl KERNELS
    elementwise_sum elementwise_sub elementwise_product elementwise_max elementwise_min)
tavrin_program(compute/ElementwiseUnaryOpKernel.cl KERNELS
    elementwiseunaryop_sqrt_float elementwiseunaryop_sqrt_half elementwiseunaryop_rsqrt_float elementwiseunaryop_rsqrt_half
    elementwiseunaryop_exp_float elementwiseunaryop_exp_half elementwiseunaryop_log_float elementwiseunaryop_log_half
    elementwiseunaryop_floor_float elementwiseunaryop_floor_half elementwiseunaryop_sin_float elementwiseunaryop_sin_half
    elementwiseunaryop_fabs_float elementwiseunaryop_fabs_half
    elementwiseunaryop_neg_float elementwiseunaryop_neg_half elementwiseunaryop_neg_int elementwise_exp)
foreach(type float half)
    tavrin_program(compute/ElementwiseBroadcastKernel.cl DEFINES T=${type} KERNELS
        broadcast_add_${type} broadcast_sub_${type} broadcast_mul_${type} broadcast_div_${type}
        broadcast_max_${type} broadcast_min_${type} broadcast_prelu_${type})
endforeach()

# Casts
tavrin_program(compute/CastKernel.cl KERNELS
    cast_float_half cast_float_int cast_half_float cast_half_int cast_int_float cast_int_half)
tavrin_program(compute/CastBufferKernel.cl KERNELS
    cast_buffer_float_float cast_buffer_float_half cast_buffer_float_int
    cast_buffer_half_float cast_buffer_half_half cast_buffer_half_int
    cast_buffer_int_float cast_buffer_int_half cast_buffer_int_int)

# Pooling
tavrin_program(compute/PoolingKernel.cl KERNELS max_pooling max_pooling_remember_positions avg_pooling l2_pooling)

# Reductions and arg-max
tavrin_program(compute/ReductionKernels.cl KERNELS
    reduce_spatial_mean reduce_spatial_prod reduce_spatial_sum reduce_spatial_min reduce_spatial_max
    reduce_depth_mean_float reduce_depth_prod_float reduce_depth_sum_float reduce_depth_min_float reduce_depth_max_float
    reduce_depth_mean_half reduce_depth_prod_half reduce_depth_sum_half reduce_depth_min_half reduce_depth_max_half)
tavrin_program(compute/ArgMaxKernel.cl KERNELS
    argreduce_min_batch argreduce_min_height argreduce_min_width argreduce_min_channel_float argreduce_min_channel_half
    argreduce_max_batch argreduce_max_height argreduce_max_width argreduce_max_channel_float argreduce_max_channel_half)

# Soft-max
tavrin_program(compute/SoftMaxKernel.cl KERNELS softmax_image)

# Top-k
tavrin_program(compute/TopkKernel.cl KERNELS topk_float topk_half topk_int)

# Batch normalisation
tavrin_program(compute/BatchNormKernel.cl KERNELS batchnorm instancenorm_rms_nonspatial)
tavrin_program(compute/BatchNormStatisticsKernels.cl KERNELS
    batchnorm_computeweights_rms_parallel batchnorm_computeweights_phase1 batchnorm_computeweights_phase2
    batchnorm_computeweights_phase3 batchnorm_computeweights_phase4)

# CMRN, LRN and L2 normalisation
tavrin_program(compute/NormalizationKernels.cl KERNELS cmrn lrn l2norm_image)

# LSTM
tavrin_program(compute/LstmGateKernels.cl KERNELS lstm_x_transform lstm_gate lstm_gate_with_continuation)
tavrin_program(compute/LstmOutputKernels.cl KERNELS lstm_output lstm_output_with_continuation lstm_projection)
tavrin_program(compute/LstmNormalizationKernels.cl KERNELS
    lstm_normalization lstm_normalization_optimized_phase1 lstm_normalization_optimized_phase2)

# Concatenation, crop and channel shuffle
tavrin_program(compute/CropKernel.cl KERNELS crop crop_rgba crop_unaligned)
tavrin_program(compute/ConcatenationKernel.cl KERNELS
    concatenation concatenation_to_buffer_float concatenation_to_buffer_half)
tavrin_program(compute/ChannelShuffleKernel.cl KERNELS
    channel_shuffle_grouped channel_shuffle_float_image channel_shuffle_fp16_image)

# Constant fill, subtract-mean and cross-correlation
tavrin_program(compute/SubtractMeanKernel.cl KERNELS subtract_mean subtract_mean_rgba)
tavrin_program(compute/CrossCorrelationKernel.cl KERNELS cross_correlation)
tavrin_program(compute/ConstantFillImageKernel.cl KERNELS constant_fill_image)

# Bilinear filter
tavrin_program(compute/BilinearFilterKernel.cl KERNELS bilinear_filter)

# Key points and ROI align
tavrin_program(compute/HeatmapMaxKeypointKernels.cl KERNELS hmk_extract_patches_float hmk_calculate_scores_float)
tavrin_program(compute/HeatmapMaxKeypointKernels.cl DEFINES HALF_PRECISION KERNELS
    hmk_extract_patches_half hmk_calculate_scores_half)
tavrin_program(compute/RoiAlignBufferKernel.cl KERNELS roi_align_buffer)

# Buffers to images and back
tavrin_program(layout/ZeroPadRGBImageKernel.cl KERNELS zero_pad_rgb_image)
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
tavrin_program(layout/FloatPrecisionConvertKernel.cl KERNELS
    float_to_half_buffer half_to_float_buffer float_precision_convert_image)
tavrin_program(layout/HwcToHcwConversionKernel.cl KERNELS hwc_to_hcw_conv_kernel)

# Colour spaces
tavrin_program(layout/ColorSpaceConversionKernels.cl KERNELS
    argb_to_rgb_or_bgr_conv rgba_to_rgb_or_brg_conv nv21_to_rgb_or_bgr_conv nv21_to_rgb_or_bgr_conv_width_multiple_2)

# Flatten, reshape and reorder
tavrin_program(layout/FlattenImageKernel.cl KERNELS flatten flatten_batch)
tavrin_program(layout/ReshapeKernel.cl KERNELS reshape)

# Permute and gather
tavrin_program(layout/GatherKernel.cl KERNELS gather_batch gather_batchsz)
tavrin_program(layout/PermuteKernel.cl KERNELS
    permute_with_channel_lastdim_3d permute_with_width_lastdim_3d permute_with_height_lastdim_3d)
tavrin_program(layout/PermuteBufferKernel.cl KERNELS permute_buffer_2d permute_buffer_3d permute_buffer_4d)

# Padding
tavrin_program(layout/PaddingKernels.cl KERNELS constant_pad_buffer reflect_padding)

# Slices and tile
tavrin_program(layout/SliceKernel.cl KERNELS crop_nonmultiple_4_channels)
tavrin_program(layout/StridedSliceKernel.cl KERNELS strided_slice)
tavrin_program(layout/TileKernel.cl KERNELS tile_float tile_half)

# Nearest neighbour and upsample
tavrin_program(layout/NearestNeighborFilterKernel.cl KERNELS nearest_neighbor_filter)
tavrin_program(layout/UpsampleKernel.cl KERNELS upsample_non_overlapping upsample_overlapping
    upsample_perforated_non_overlapping upsample_perforated_overlapping)
