// The layouts in which convolution programs read their weights, as transforms from a layer's own order: (window row,
// window column, input channel of the group, output channel).
//
// An image row holds the weights of one slice of four output channels. Except in the depthwise layout it is a list of
// taps of four pixels: one pixel for each output channel, with the weights of one slice of input channels.
#pragma once

#include "DnnRuntime/tensors/WeightTransform.h"
#include "core/network/WindowParms.h"

#include <utility>

namespace DnnRuntime {

class ConvertWeightsBase : public WeightTransform {
public:
    // The image row, and the element within it.
    using Position = std::pair<size_t, size_t>;

    // Writes every element of the image, with zeros for the padding channels.
    void transform(const DlSystem::Dims& weightDims, WeightWriter& write) final;

    // The channels count from the start of the group.
    virtual Position ComputeModifiedWeightIndex(size_t output, size_t y, size_t x, size_t input) const = 0;

    // (rows, pixels, 4)
    DlSystem::Dims CalcWeightDim() const { return {m_PaddedOutputs / 4, m_SizeX * m_SizeY * m_PaddedInputs, 4}; }

    size_t PaddedOutputsPerGroup() const { return m_PaddedOutputs; }

protected:
    // Several groups must each have whole slices.
    ConvertWeightsBase(size_t inputChannels, size_t groupIndex, const DlSystem::ConvParms& parms);

    // For one input channel to each output channel, all in one image.
    explicit ConvertWeightsBase(const DlSystem::ConvParms& parms);

    static Position InTap(size_t tap, size_t output, size_t input)
    {
        return {output / 4, 16 * tap + 4 * (output % 4) + input % 4};
    }

    size_t m_SizeX;
    size_t m_SizeY;
    size_t m_PaddedInputs = 1; // of a group

private:
    size_t m_PaddedOutputs; // of a group
    size_t m_TotalOutputs;
    size_t m_FirstOutput = 0;
};

// Taps run by window column, then input slice, then window row.
class ConvertStandardWeights final : public ConvertWeightsBase {
public:
    ConvertStandardWeights(size_t inputChannels, size_t groupIndex, const DlSystem::ConvParms& parms)
        : ConvertWeightsBase(inputChannels, groupIndex, parms)
    {}

    Position ComputeModifiedWeightIndex(size_t output, size_t y, size_t x, size_t input) const override
    {
        return InTap(x + m_SizeX * (y * (m_PaddedInputs / 4) + input / 4), output, input);
    }
};

// Taps run by window column, then window row, then input slice.
class ConvertHcwWeights final : public ConvertWeightsBase {
public:
    ConvertHcwWeights(size_t inputChannels, size_t groupIndex, const DlSystem::ConvParms& parms)
        : ConvertWeightsBase(inputChannels, groupIndex, parms)
    {}

    Position ComputeModifiedWeightIndex(size_t output, size_t y, size_t x, size_t input) const override
    {
        return InTap(x + m_SizeX * (y + m_SizeY * (input / 4)), output, input);
    }
};

// One pixel for each window position, with the weights of four channels.
class ConvertDepthwiseWeights final : public ConvertWeightsBase {
public:
    explicit ConvertDepthwiseWeights(const DlSystem::ConvParms& parms) : ConvertWeightsBase(parms) {}

    Position ComputeModifiedWeightIndex(size_t output, size_t y, size_t x, size_t) const override
    {
        return {output / 4, 4 * (y * m_SizeX + x) + output % 4};
    }
};

} // namespace DnnRuntime
