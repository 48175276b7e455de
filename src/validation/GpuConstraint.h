// What the GPU runtime's kernels can do, whatever the device.
#pragma once

#include "validation/ModelConstraintBase.h"

namespace DnnValidation {

// A type that is neither in the list nor has a rule below is not supported.
class GpuConstraint final
    : public ModelConstraintBase<
          true, Layers::ArgMax, Layers::BatchNorm, Layers::ChannelShuffle, Layers::Concat, Layers::CrossCorrelation,
          Layers::Dropout, Layers::ElementwiseOp, Layers::ElementwiseBinaryOp, Layers::ElementwiseUnaryOp,
          Layers::FullyConnected, Layers::Input, Layers::Gather, Layers::L2Norm, Layers::Neuron, Layers::Permute,
          Layers::Pad, Layers::Pooling, Layers::Power, Layers::Prelu, Layers::Reshape, Layers::Scaling, Layers::Slice,
          Layers::SoftMax, Layers::Topk, Layers::Upsample, Layers::Const> {
public:
    using ModelConstraintBase::Validate;

    // An override here wins over the list in the base. ArgMax is listed, so deleting this line
    // would not refuse the type but let each ArgMax layer pass unchecked. The same holds for
    // ChannelShuffle, the three Elementwise types, Gather, Permute and Power.
    ValidationReport Validate(const Layers::ArgMax& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::ChannelShuffle& layer, const NetworkDescriptor& network) override;
    // CMRN is not in the list, so this override is what opens the type at all: without it the base
    // answers through ValidateDefault and refuses each such layer. Convolutional, Crop,
    // Deconvolution, LRN, LSTM, Reduction, RoiAlign, StridedSlice, SubtractMean and Tile depend on
    // their overrides in the same way.
    ValidationReport Validate(const Layers::CMRN& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::Convolutional& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::Crop& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::Deconvolution& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::ElementwiseOp& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::ElementwiseBinaryOp& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::ElementwiseUnaryOp& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::Gather& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::LRN& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::LSTM& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::Permute& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::Power& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::Reduction& layer, const NetworkDescriptor& network) override;
    // ModelValidator does not offer RoiAlign layers to the constraints, so this answer reaches
    // only a caller that asks the constraint directly.
    ValidationReport Validate(const Layers::RoiAlign& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::StridedSlice& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::SubtractMean& layer, const NetworkDescriptor& network) override;
    ValidationReport Validate(const Layers::Tile& layer, const NetworkDescriptor& network) override;

    // ValidateDefault puts this at the end of its text, as in "of type X not supported by GPU
    // runtime".
    std::string GetDesc() const override { return "GPU runtime"; }
};

} // namespace DnnValidation
