/*
 * Pads a tensor with a constant, in the batch as well as within each element. Setup maps every
 * output batch element to an input element or to none; ElementPadder then makes an image that is
 * padded from its input or filled with the constant. Padding goes through float buffers and back
 * to an image. The resulting ids become the layer's output, so no image is created through
 * CreateOutput.
 */
#include "DnnRuntime/kernels/compute/ConstantFillImageKernel.h"
#include "DnnRuntime/kernels/layout/PaddingKernels.h"
#include "DnnRuntime/kernels/layout/StridedSliceKernel.h"
#include "DnnRuntime/network/layers/DataMovement.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

using DlSystem::DimSize;
using DlSystem::IndexBackward;

// Makes the images of the output, one batch element at a time.
class ElementPadder {
public:
    ElementPadder(GpuLayer& layer, GpuBufferCatalog& catalog, const GpuBufferRecord& input,
                  const DlSystem::PadParms& parms)
        : m_Layer(layer), m_Catalog(catalog), m_InputDims(input.NaturalDim()), m_Value(parms.constant_values),
          m_Output(layer.OutputDims(0), DataArrangement::NHWC_IMAGE, input.ScalarType())
    {
        // Batch axes are left to Setup, so m_Before lines up with the natural dims. Leading
        // paddings of {0, 1, 2, 0} with one batch axis give {1, 2, 0}.
        for (size_t axis = input.NumBatchDims(); axis < parms.paddings.size(); ++axis)
            m_Before.push_back(parms.paddings[axis].first);
    }

    int Fill()
    {
        const int id = m_Catalog.CreateTensor(m_Output);
        const auto kernel = std::make_shared<ConstantFillImageKernel>(m_Catalog.Context(), m_Output.naturalDims,
                                                                      m_Value, SlotList{ImageOf(m_Output.scalarType)});
        m_Layer.AppendKernel(m_Catalog, kernel, std::vector<int>(), std::vector{id});
        return id;
    }

    int Pad(int inputId)
    {
        const int floats = AppendImageToFloats(m_Layer, m_Catalog, inputId);
        // The pad kernel's arguments have 16 bits, which a row of channels or a vector can exceed.
        const bool isLong = std::max(m_InputDims.back(), m_Before.back()) > std::numeric_limits<cl_short>::max();
        // A cl_short ends at 32767, so 40000 channels take the row copies and 512 take the single
        // pad kernel.
        const int padded = isLong ? CopyRowsOverFill(floats) : PadFloats(floats);

        const int id = m_Catalog.CreateTensor(m_Output);
        AppendFloatsToImages(m_Layer, m_Catalog, padded, {m_Output.naturalDims, m_Output, {id}});
        return id;
    }

private:
    int PadFloats(int floats)
    {
        const int padded = m_Catalog.CreateTensor(m_Output.naturalDims, DataArrangement::BUFFER, CL_FLOAT);
        m_Layer.AppendKernel(
            m_Catalog,
            CreateConstantPadKernel(m_Catalog.Context(), m_InputDims, m_Output.naturalDims, m_Before, m_Value), floats,
            padded);
        return padded;
    }

    int CopyRowsOverFill(int floats)
    {
        // The fill must come first: the copies then overwrite only the places that hold input, and
        // the rest keeps the constant.
        const int padded = AppendImageToFloats(m_Layer, m_Catalog, Fill());
        const Dims& outputDims = m_Output.naturalDims;
        const size_t width = IndexBackward(m_InputDims, 1, 1);
        const size_t channels = m_InputDims.back();
        for (size_t row = 0; row < DimSize(m_InputDims) / channels; ++row) {
            auto run = std::make_shared<StridedSliceKernel::Config>(
                Dims{DimSize(m_InputDims)}, outputDims, std::vector{std::pair(ElementOffset(row, channels), 1)}, 0);
            // Narrows the copy to one row of channels, as the config was made with the dims of the
            // whole output.
            run->z.outputExtent = channels;
            const size_t y = row / width + IndexBackward(m_Before, 2, 0);
            const size_t x = row % width + IndexBackward(m_Before, 1, 0);
            // For an input of {2, 3, 40000}, an output of {4, 5, 40000} and m_Before of {1, 2, 0},
            // row 4 has y = 1 + 1 = 2 and x = 1 + 2 = 3. Its offset is (2 * 5 + 3) * 40000 =
            // 520000.
            const size_t offset = (y * IndexBackward(outputDims, 1, 1) + x) * outputDims.back() + m_Before.back();
            m_Layer.AppendKernel(m_Catalog, std::make_shared<StridedSliceKernel>(m_Catalog.Context(), run, offset),
                                 floats, padded);
        }
        return padded;
    }

    GpuLayer& m_Layer;
    GpuBufferCatalog& m_Catalog;
    Dims m_InputDims;
    float m_Value;
    TensorLayout m_Output;
    Dims m_Before;
};

} // namespace

void GpuPadLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Pad& record)
{
    const DlSystem::PadParms& parms = record.parms;
    if (parms.padding_type == DlSystem::PaddingType::Reflect)
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": reflect padding is not supported");

    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    // The count is compared first, since the paddings are indexed by the input's axes from here
    // on.
    RequireFit(*this,
               parms.paddings.size() == input.FullDim().size() && parms.CalcOutputDim(input.FullDim()) == OutputDims(0),
               "paddings");
    // A row too long for the pad kernel is copied on its own, and the rows are counted by the channels.
    if (input.NaturalDim().back() == 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": cannot pad an input without channels");

    BatchSelection batch;
    for (size_t axis = 0; axis < input.NumBatchDims(); ++axis)
        batch.push_back(Positions(OutputDims(0)[axis], -static_cast<int64_t>(parms.paddings[axis].first)));

    ElementPadder padder(*this, catalog, input, parms);
    std::vector<int> ids = SelectElements(input, batch);
    // With an input batch of 2 and one element of padding on either side, the four outputs are a
    // fill, the two padded inputs and another fill. Each fill gets a tensor and a kernel of its
    // own.
    for (int& id : ids)
        id = id == GpuBufferCatalog::INVALID_ID ? padder.Fill() : padder.Pad(id);
    AliasOutput(catalog, 0, ids);
}

} // namespace DnnRuntime
