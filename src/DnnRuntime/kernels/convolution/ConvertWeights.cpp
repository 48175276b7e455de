/*
 * Maps a layer's weights to the elements of an image, padding channels to whole slices of four.
 * The constructors work out the padded sizes and the group's first output. transform then walks
 * the padded ranges, asks the derived layout for each position and writes a weight or a zero
 * there.
 */
#include "DnnRuntime/kernels/convolution/ConvertWeights.h"

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {
namespace {

size_t PaddedChannelsPerGroup(const char* role, size_t channels, size_t groups)
{
    if (groups == 1)
        return RoundUp<4>(channels);
    // Groups share no slice and are not padded: 16 channels in 2 groups give 8 each, while 12 are
    // refused.
    if (channels % (4 * groups) != 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "Convolution ", role,
              " channels must be divisible by number of groups * 4. ", ' ', role, " channels: ", channels,
              " number of groups: ", groups);
    return channels / groups;
}

} // namespace

ConvertWeightsBase::ConvertWeightsBase(const DlSystem::ConvParms& parms)
    : m_SizeX(UInt(parms.kernel_size)), m_SizeY(UInt(parms.GetSizeY())),
      m_PaddedOutputs(RoundUp<4>(parms.output_depth)), m_TotalOutputs(parms.output_depth)
{}

ConvertWeightsBase::ConvertWeightsBase(size_t inputChannels, size_t groupIndex, const DlSystem::ConvParms& parms)
    : ConvertWeightsBase(parms)
{
    // Zero groups must be refused before the calls below take a remainder by 4 * groups.
    if (static_cast<int32_t>(parms.groups) < 1)
        Raise(ErrorCode::GpuLayerParamInvalid, "Convolution number of groups must be >= 1");
    m_PaddedInputs = PaddedChannelsPerGroup("input", inputChannels, parms.groups);
    m_PaddedOutputs = PaddedChannelsPerGroup("output", m_TotalOutputs, parms.groups);
    m_FirstOutput = groupIndex * m_PaddedOutputs;
}

void ConvertWeightsBase::transform(const Dims& weightDims, WeightWriter& write)
{
    const size_t inputs = DlSystem::IndexBackward(weightDims, 1, 1);
    for (size_t tap = 0; tap < m_SizeX * m_SizeY; ++tap) {
        for (size_t input = 0; input < m_PaddedInputs; ++input) {
            for (size_t output = 0; output < m_PaddedOutputs; ++output) {
                const auto [row, column] = ComputeModifiedWeightIndex(output, tap / m_SizeX, tap % m_SizeX, input);
                // The source index uses the real sizes, the position the padded ones. With 6
                // inputs, 16 outputs and a group that starts at 8, tap 1, input 2, output 3 reads
                // (1 * 6 + 2) * 16 + 8 + 3 = 139.
                if (input < inputs && m_FirstOutput + output < m_TotalOutputs)
                    write((tap * inputs + input) * m_TotalOutputs + m_FirstOutput + output, row, column);
                else
                    write(WeightWriter::kZero, row, column);
            }
        }
    }
}

} // namespace DnnRuntime
