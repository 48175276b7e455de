// The layer types that run on the GPU. The network refuses any other with the visitor's own error.
#pragma once

// X(the visitor's operation, record class, GPU layer class). Each class's Setup is in layers/.
#define TAVRIN_GPU_LAYERS(X)                                                                                           \
    X(AddInputLayer, Input, GpuInputLayer)                                                                             \
    TAVRIN_PLAIN_GPU_LAYERS(X)

// Those whose class has nothing but Setup.
#define TAVRIN_PLAIN_GPU_LAYERS(X)                                                                                     \
    X(AddConstLayer, Const, GpuConstLayer)                                                                             \
    X(AddNeuronLayer, Neuron, GpuActivationLayer)                                                                      \
    TAVRIN_GPU_WEIGHT_LAYERS(X)                                                                                        \
    TAVRIN_GPU_ELEMENTWISE_LAYERS(X)                                                                                   \
    TAVRIN_GPU_SHAPE_LAYERS(X)                                                                                         \
    TAVRIN_GPU_NORMALIZATION_LAYERS(X)                                                                                 \
    TAVRIN_GPU_RECURRENT_AND_REGION_LAYERS(X)

// Convolutions and fully connected layers.
#define TAVRIN_GPU_WEIGHT_LAYERS(X)                                                                                    \
    X(AddConvolutionalLayer, Convolutional, GpuConvolutionLayer)                                                       \
    X(AddDeconvolutionLayer, Deconvolution, GpuDeconvolutionLayer)                                                     \
    X(AddFullyConnectedLayer, FullyConnected, GpuFullyConnectedLayer)

// Element-wise layers, pooling, concatenation and soft-max.
#define TAVRIN_GPU_ELEMENTWISE_LAYERS(X)                                                                               \
    X(AddConcatenationLayer, Concat, GpuConcatenationLayer)                                                            \
    X(AddCropLayer, Crop, GpuCropLayer)                                                                                \
    X(AddCrossCorrelationLayer, CrossCorrelation, GpuCrossCorrelationLayer)                                            \
    X(AddElementwiseBinaryOpLayer, ElementwiseBinaryOp, GpuElementwiseBinaryOpLayer)                                   \
    X(AddElementwiseOpLayer, ElementwiseOp, GpuElementwiseOpLayer)                                                     \
    X(AddElementwiseUnaryOpLayer, ElementwiseUnaryOp, GpuElementwiseUnaryOpLayer)                                      \
    X(AddGatherLayer, Gather, GpuGatherLayer)                                                                          \
    X(AddPoolingLayer, Pooling, GpuPoolingLayer)                                                                       \
    X(AddPowerLayer, Power, GpuPowerLayer)                                                                             \
    X(AddPreluLayer, Prelu, GpuPreluLayer)                                                                             \
    X(AddReshapeLayer, Reshape, GpuReshapeLayer)                                                                       \
    X(AddSoftMaxLayer, SoftMax, GpuSoftMaxLayer)                                                                       \
    X(AddSubtractMeanLayer, SubtractMean, GpuSubtractMeanLayer)

// Layers that only move data.
#define TAVRIN_GPU_SHAPE_LAYERS(X)                                                                                     \
    X(AddCastLayer, Cast, GpuCastLayer)                                                                                \
    X(AddChannelShuffleLayer, ChannelShuffle, GpuChannelShuffleLayer)                                                  \
    X(AddPadLayer, Pad, GpuPadLayer)                                                                                   \
    X(AddPermuteLayer, Permute, GpuPermuteLayer)                                                                       \
    X(AddScalingLayer, Scaling, GpuResizeLayer)                                                                        \
    X(AddSliceLayer, Slice, GpuSliceLayer)                                                                             \
    X(AddStridedSliceLayer, StridedSlice, GpuStridedSliceLayer)                                                        \
    X(AddTileLayer, Tile, GpuTileLayer)                                                                                \
    X(AddUpsampleLayer, Upsample, GpuUpsampleLayer)

// Normalisation, reduction and selection.
#define TAVRIN_GPU_NORMALIZATION_LAYERS(X)                                                                             \
    X(AddArgMaxLayer, ArgMax, GpuArgMaxLayer)                                                                          \
    X(AddBatchNormLayer, BatchNorm, GpuBatchNormLayer)                                                                 \
    X(AddCmrnLayer, CMRN, GpuCmrnLayer)                                                                                \
    X(AddDropoutLayer, Dropout, GpuDropoutLayer)                                                                       \
    X(AddL2NormLayer, L2Norm, GpuL2NormLayer)                                                                          \
    X(AddLocalResponseNormLayer, LRN, GpuLrnLayer)                                                                     \
    X(AddReductionLayer, Reduction, GpuReductionLayer)                                                                 \
    X(AddTopkLayer, Topk, GpuTopkLayer)

// LSTM, key points and regions of interest.
#define TAVRIN_GPU_RECURRENT_AND_REGION_LAYERS(X)                                                                      \
    X(AddLstmLayer, LSTM, GpuLstmLayer)                                                                                \
    X(AddHeatmapMaxKeypointLayer, HeatmapMaxKeypoint, GpuHeatmapMaxKeypointLayer)                                      \
    X(AddRoiAlignLayer, RoiAlign, GpuRoiAlignLayer)
