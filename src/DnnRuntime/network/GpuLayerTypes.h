// The layer types that run on the GPU. The network refuses any other with the visitor's own error.
#pragma once

// X(the visitor's operation, record class, GPU layer class). Each class's Setup is in layers/.
#define TAVRIN_GPU_LAYERS(X)                                                                                           \
    X(AddInputLayer, Input, GpuInputLayer)                                                                             \
    TAVRIN_PLAIN_GPU_LAYERS(X)

// Those whose class has nothing but Setup.
#define TAVRIN_PLAIN_GPU_LAYERS(X)                                                                                     \
    X(AddArgMaxLayer, ArgMax, GpuArgMaxLayer)                                                                          \
    X(AddBatchNormLayer, BatchNorm, GpuBatchNormLayer)                                                                 \
    X(AddCastLayer, Cast, GpuCastLayer)                                                                                \
    X(AddChannelShuffleLayer, ChannelShuffle, GpuChannelShuffleLayer)                                                  \
    X(AddCmrnLayer, CMRN, GpuCmrnLayer)                                                                                \
    X(AddConcatenationLayer, Concat, GpuConcatenationLayer)                                                            \
    X(AddConstLayer, Const, GpuConstLayer)                                                                             \
    X(AddConvolutionalLayer, Convolutional, GpuConvolutionLayer)                                                       \
    X(AddCropLayer, Crop, GpuCropLayer)                                                                                \
    X(AddCrossCorrelationLayer, CrossCorrelation, GpuCrossCorrelationLayer)                                            \
    X(AddDeconvolutionLayer, Deconvolution, GpuDeconvolutionLayer)                                                     \
    X(AddDropoutLayer, Dropout, GpuDropoutLayer)                                                                       \
    X(AddElementwiseBinaryOpLayer, ElementwiseBinaryOp, GpuElementwiseBinaryOpLayer)                                   \
    X(AddElementwiseOpLayer, ElementwiseOp, GpuElementwiseOpLayer)                                                     \
    X(AddElementwiseUnaryOpLayer, ElementwiseUnaryOp, GpuElementwiseUnaryOpLayer)                                      \
    X(AddFullyConnectedLayer, FullyConnected, GpuFullyConnectedLayer)                                                  \
    X(AddGatherLayer, Gather, GpuGatherLayer)                                                                          \
    X(AddHeatmapMaxKeypointLayer, HeatmapMaxKeypoint, GpuHeatmapMaxKeypointLayer)                                      \
    X(AddL2NormLayer, L2Norm, GpuL2NormLayer)                                                                          \
    X(AddLocalResponseNormLayer, LRN, GpuLrnLayer)                                                                     \
    X(AddLstmLayer, LSTM, GpuLstmLayer)                                                                                \
    X(AddNeuronLayer, Neuron, GpuActivationLayer)                                                                      \
    X(AddPadLayer, Pad, GpuPadLayer)                                                                                   \
    X(AddPermuteLayer, Permute, GpuPermuteLayer)                                                                       \
    X(AddPoolingLayer, Pooling, GpuPoolingLayer)                                                                       \
    X(AddPowerLayer, Power, GpuPowerLayer)                                                                             \
    X(AddPreluLayer, Prelu, GpuPreluLayer)                                                                             \
    X(AddReductionLayer, Reduction, GpuReductionLayer)                                                                 \
    X(AddReshapeLayer, Reshape, GpuReshapeLayer)                                                                       \
    X(AddRoiAlignLayer, RoiAlign, GpuRoiAlignLayer)                                                                    \
    X(AddScalingLayer, Scaling, GpuResizeLayer)                                                                        \
    X(AddSliceLayer, Slice, GpuSliceLayer)                                                                             \
    X(AddSoftMaxLayer, SoftMax, GpuSoftMaxLayer)                                                                       \
    X(AddStridedSliceLayer, StridedSlice, GpuStridedSliceLayer)                                                        \
    X(AddSubtractMeanLayer, SubtractMean, GpuSubtractMeanLayer)                                                        \
    X(AddTileLayer, Tile, GpuTileLayer)                                                                                \
    X(AddTopkLayer, Topk, GpuTopkLayer)                                                                                \
    X(AddUpsampleLayer, Upsample, GpuUpsampleLayer)
