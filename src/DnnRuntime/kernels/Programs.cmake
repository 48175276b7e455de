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

# Element-wise operations and broadcast

# Casts

# Pooling

# Reductions and arg-max

# Soft-max

# Top-k

# Batch normalisation

# CMRN, LRN and L2 normalisation

# LSTM

# Concatenation, crop and channel shuffle

# Constant fill, subtract-mean and cross-correlation

# Bilinear filter

# Key points and ROI align

# Buffers to images and back

# BTF, HCW and precision conversions

# Colour spaces

# Flatten, reshape and reorder

# Permute and gather

# Padding

# Slices and tile

# Nearest neighbour and upsample
