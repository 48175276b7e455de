// The one list of the layer types, and a forward declaration of each record.
#pragma once

// X(record class, the visitor's operation for it, the type's name in the visitor's refusal)
#define TAVRIN_LAYER_TYPES(X)                                                                                          \
    X(CMRN, AddCmrnLayer, "CMRN")                                                                                      \
    X(BatchNorm, AddBatchNormLayer, "BatchNorm")                                                                       \
    X(ChannelShuffle, AddChannelShuffleLayer, "ChannelShuffle")                                                        \
    X(Concat, AddConcatenationLayer, "Concat")                                                                         \
    X(Convolutional, AddConvolutionalLayer, "Convolutional")                                                           \
    X(Correlation, AddCorrelationLayer, "Correlation")                                                                 \
    X(Crop, AddCropLayer, "Crop")                                                                                      \
    X(CrossCorrelation, AddCrossCorrelationLayer, "Cross Correlation")                                                 \
    X(Deconvolution, AddDeconvolutionLayer, "Deconvolution")                                                           \
    X(Dropout, AddDropoutLayer, "Dropout")                                                                             \
    X(ElementwiseOp, AddElementwiseOpLayer, "ElementwiseOp")                                                           \
    X(ElementwiseBinaryOp, AddElementwiseBinaryOpLayer, "ElementwiseBinaryOp")                                         \
    X(ElementwiseUnaryOp, AddElementwiseUnaryOpLayer, "ElementwiseUnaryOp")                                            \
    X(Embedding, AddEmbeddingLayer, "Embedding")                                                                       \
    X(FullyConnected, AddFullyConnectedLayer, "FullyConnected")                                                        \
    X(GRU, AddGruLayer, "GRU")                                                                                         \
    X(GenerateProposals, AddGenerateProposalsLayer, "GenerateProposals")                                               \
    X(HeatmapMaxKeypoint, AddHeatmapMaxKeypointLayer, "HeatmapMaxKeypoint")                                            \
    X(Input, AddInputLayer, "Input")                                                                                   \
    X(L2Norm, AddL2NormLayer, "L2Norm")                                                                                \
    X(Gather, AddGatherLayer, "Gather")                                                                                \
    X(Topk, AddTopkLayer, "Topk")                                                                                      \
    X(LRN, AddLocalResponseNormLayer, "LRN")                                                                           \
    X(LSTM, AddLstmLayer, "LSTM")                                                                                      \
    X(MaxY, AddMaxYLayer, "MaxY")                                                                                      \
    X(Neuron, AddNeuronLayer, "Neuron")                                                                                \
    X(Pooling, AddPoolingLayer, "Pooling")                                                                             \
    X(Permute, AddPermuteLayer, "Permute")                                                                             \
    X(Prelu, AddPreluLayer, "Prelu")                                                                                   \
    X(Proposal, AddProposalLayer, "Proposal")                                                                          \
    X(Power, AddPowerLayer, "Power")                                                                                   \
    X(Tile, AddTileLayer, "Tile")                                                                                      \
    X(Reshape, AddReshapeLayer, "Reshape")                                                                             \
    X(RnnTransformation, AddRnnTransformationLayer, "Transformation")                                                  \
    X(RoiAlign, AddRoiAlignLayer, "RoiAlign")                                                                          \
    X(ROIPooling, AddROIPoolingLayer, "ROIPooling")                                                                    \
    X(Scale, AddScaleLayer, "Scale")                                                                                   \
    X(Scaling, AddScalingLayer, "Scaling")                                                                             \
    X(SoftMax, AddSoftMaxLayer, "SoftMax")                                                                             \
    X(SubtractMean, AddSubtractMeanLayer, "SubtractMean")                                                              \
    X(Upsample, AddUpsampleLayer, "Upsample")                                                                          \
    X(Slice, AddSliceLayer, "Slice")                                                                                   \
    X(StridedSlice, AddStridedSliceLayer, "StridedSlice")                                                              \
    X(Pad, AddPadLayer, "Pad")                                                                                         \
    X(ArgMax, AddArgMaxLayer, "ArgMax")                                                                                \
    X(Moments, AddMomentsLayer, "Moments")                                                                             \
    X(Reduction, AddReductionLayer, "Reduction")                                                                       \
    X(Const, AddConstLayer, "Const")                                                                                   \
    X(BoxDecoder, AddBoxDecoderLayer, "BoxDecoder")                                                                    \
    X(MultiClassNms, AddMultiClassNmsLayer, "MultiClassNms")                                                           \
    X(SsdDetectionOutput, AddSsdDetectionOutputLayer, "SsdDetectionOutput")                                            \
    X(BboxTransform, AddBboxTransformLayer, "BboxTransform")                                                           \
    X(BoxWithNMSLimit, AddBoxWithNMSLimitLayer, "BoxWithNMSLimit")                                                     \
    X(ExtractGlimpse, AddExtractGlimpseLayer, "ExtractGlimpse")                                                        \
    X(PixelShuffle, AddPixelShuffleLayer, "PixelShuffle")                                                              \
    X(ImageProjectiveTransform, AddImageProjectiveTransformLayer, "ImageProjectiveTransform")                          \
    X(CropAndResize, AddCropAndResizeLayer, "CropAndResize")                                                           \
    X(Cast, AddCastLayer, "Cast")

namespace DlSystem::LayerDescriptor {

// This base class has a declaration of its own because the list holds just the concrete record
// types. Shared bases such as ResponseNorm and WeightBias are missing from the list for the same
// reason. After this line a header can name Descriptor in pointers, references and function
// signatures. Code that calls its methods, derives from it, deletes one or converts a record
// pointer to a Descriptor pointer needs the full definition, because an incomplete type tells the
// compiler nothing about members or inheritance.
class Descriptor;

// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define TAVRIN_DECLARE_RECORD(Type, Add, text) class Type;
// Each row expands to one forward declaration: X(CMRN, AddCmrnLayer, "CMRN") becomes class CMRN;
// and the other two columns are dropped. Type stays without parentheses because class (CMRN);
// would not declare a class. Row order has no effect here. The helper macro is undefined
// afterwards, while the list stays defined, so an includer can expand it with its own
// three-argument macro. The columns cannot be derived from one another: Concat pairs with
// AddConcatenationLayer, and RnnTransformation carries the text "Transformation". A new row
// therefore needs all three spelled out.
TAVRIN_LAYER_TYPES(TAVRIN_DECLARE_RECORD)
#undef TAVRIN_DECLARE_RECORD

} // namespace DlSystem::LayerDescriptor
