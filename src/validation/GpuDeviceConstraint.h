// Whether a layer's tensors and weights fit the 2-D images of a device, at four channels to a pixel.
#pragma once

#include "validation/ModelConstraintBase.h"

namespace DnnValidation {

// Rounds up to a multiple of four: 5 becomes 8, and 8 becomes 11 with its low two bits cleared,
// which is 8 again. The value must be at least 3 below the top of size_t, so callers bound it
// first, as the FullyConnected check does.
constexpr size_t round_up4(size_t value)
{
    return (value + 3) & ~size_t{3};
}

// The layer types of which only the inputs and outputs are measured.
// X(record class, how many of the last dimensions count (0: all), vector wrap, image wrap)
#define TAVRIN_MEASURED_LAYERS(X)                                                                                      \
    X(ChannelShuffle, 3, false, false)                                                                                 \
    X(Concat, 0, true, true)                                                                                           \
    X(Crop, 0, true, false)                                                                                            \
    X(CropAndResize, 0, true, false)                                                                                   \
    X(GenerateProposals, 0, false, false)                                                                              \
    X(Input, 0, true, false)                                                                                           \
    X(Neuron, 3, true, true)                                                                                           \
    X(Pad, 0, true, false)                                                                                             \
    X(Permute, 0, false, false)                                                                                        \
    X(Pooling, 3, false, false)                                                                                        \
    X(Power, 0, false, false)                                                                                          \
    X(Proposal, 0, false, false)                                                                                       \
    X(Reshape, 0, true, true)                                                                                          \
    X(RoiAlign, 0, false, false)                                                                                       \
    X(ROIPooling, 0, false, false)                                                                                     \
    X(Scaling, 3, false, false)                                                                                        \
    X(Slice, 0, true, false)                                                                                           \
    X(Upsample, 3, false, false)

// With ListedPass false, a type that is neither listed nor overridden passes. LSTM is one: this
// class has no size rule for it and leaves the decision to GpuConstraint, which ModelValidator
// asks first.
class GpuDeviceConstraint : public ModelConstraintBase<false, Layers::CropAndResize, Layers::Proposal,
                                                       Layers::ROIPooling, Layers::GenerateProposals> {
public:
    using ModelConstraintBase::Validate;

// The table's one rank serves for inputs and outputs alike. Pooling, with 3, is measured by its
// last three dimensions, so a leading batch dimension does not count, whereas Permute, with 0, is
// measured by all it has.
#define TAVRIN_DEFINE_VALIDATE(Type, rank, vectorWrap, imageWrap)                                                      \
    ValidationReport Validate(const Layers::Type& layer, const NetworkDescriptor& network) override                    \
    {                                                                                                                  \
        return ValidateInputOutputDims(layer, network, rank, rank, vectorWrap, imageWrap);                             \
    }
    // Expands to one override per row of the table. A type with its own override below must stay
    // out of the table, or the class would declare the same function twice.
    TAVRIN_MEASURED_LAYERS(TAVRIN_DEFINE_VALIDATE)
#undef TAVRIN_DEFINE_VALIDATE

    // These measure the weights too.
    ValidationReport Validate(const Layers::Convolutional& layer, const NetworkDescriptor& network) override;
    // The shape of the weights image depends on stride, kernel size and group count, so changing
    // one of these alone can turn a pass into a refusal.
    ValidationReport Validate(const Layers::Deconvolution& layer, const NetworkDescriptor& network) override;
    // Each weight matrix is measured by itself, and null entries are skipped.
    ValidationReport Validate(const Layers::FullyConnected& layer, const NetworkDescriptor& network) override;

    // In pixels.
    virtual size_t GetImage2DMaxHeight() const = 0;
    // The limit for a wrapped tensor is width times height in plain size_t arithmetic, so a new
    // device needs values whose product fits. For 16384 squared that is 2 to the power of 28.
    virtual size_t GetImage2DMaxWidth() const = 0;

private:
    // Measures the last `inputRank` dimensions of each input and the last `outputRank` of each output; 0 means all.
    // With `vectorWrap` a tensor of rank 1 may continue over several image rows, with `imageWrap` one of rank 2 or 3.
    ValidationReport ValidateInputOutputDims(const Descriptor& layer, const NetworkDescriptor& network,
                                             size_t inputRank, size_t outputRank, bool vectorWrap,
                                             bool imageWrap) const;
};

#undef TAVRIN_MEASURED_LAYERS

// Has the smallest images of the devices here. One row holds 8192 * 4 = 32768 channels, so a
// vector of 40000 that may not wrap is refused here but passes at 16384.
class GpuG01Constraint final : public GpuDeviceConstraint {
public:
    std::string GetDesc() const override { return "Tavrin G01"; }
    size_t GetImage2DMaxHeight() const override { return 8192; }
    size_t GetImage2DMaxWidth() const override { return 8192; }
};

// Stays abstract, since GetDesc is still pure. The classes derived from it add just a name, so
// they give the same verdict on a layer and differ only in the text of a refusal.
class GpuMaxImage16384Constraint : public GpuDeviceConstraint {
public:
    size_t GetImage2DMaxHeight() const override { return 16384; }
    size_t GetImage2DMaxWidth() const override { return 16384; }
};

// Serves two chips, SOC1 and SOC3; see createConstraint.
class GpuG07Constraint final : public GpuMaxImage16384Constraint {
public:
    // Ends the text of an exceeded limit, as in "for Tavrin G07".
    std::string GetDesc() const override { return "Tavrin G07"; }
};

class GpuG09Constraint final : public GpuMaxImage16384Constraint {
public:
    std::string GetDesc() const override { return "Tavrin G09"; }
};

class GpuG10Constraint final : public GpuMaxImage16384Constraint {
public:
    std::string GetDesc() const override { return "Tavrin G10"; }
};

class GpuG17Constraint final : public GpuMaxImage16384Constraint {
public:
    std::string GetDesc() const override { return "Tavrin G17"; }
};

} // namespace DnnValidation
