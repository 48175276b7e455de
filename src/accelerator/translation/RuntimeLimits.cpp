/*
 * Measures one layer record against fixed size limits and puts the first one exceeded into words.
 * Run takes the tensors that the record reads and writes, then the weights or kernel arguments of
 * certain layer types, picked by the record's dynamic type. The checks share one message: the
 * first failure sets it and later ones leave it alone. The checks by type depend on the tensor
 * checks before them, since they index and divide by dimensions that must be neither missing nor
 * 0.
 */
#include "accelerator/translation/RuntimeLimits.h"

#include "DnnRuntime/platform/DefaultWorkDim.h"
#include "DnnRuntime/tensors/GPUImageLayout.h"
#include "core/network/Layers.h"

#include <algorithm>
#include <cstdint>

namespace mvx::velto::gpu {
namespace {

namespace Layers = DlSystem::LayerDescriptor;
using DlSystem::BatchSize;
using DlSystem::Dims;
using DlSystem::DimSize;
using DlSystem::DimString;
using DlSystem::Precision;
using DlSystem::SaturatedProduct;
using DnnRuntime::kChannelsPerPixel;
using DnnRuntime::PackedChannels;
using DnnRuntime::RoundUp;

constexpr size_t kImageSide = 16384; // in pixels
constexpr size_t kPitchAlignment = 64;
// In bytes, for a buffer as for an image: 1073741824, or 268435456 floats.
constexpr size_t kAllocation = size_t{1} << 30;
constexpr size_t kShort = INT16_MAX;
constexpr size_t kExtent = 65536; // the most that a 16-bit argument gives a count that is never 0

// Each batch element has images and kernels of its own, which take host memory whatever their size.
constexpr size_t kBatch = 65536;

// Works on a copy, so the caller's shape stays as it is. The shape must have a dimension, because
// back() of an empty vector is undefined; Tensor reports empty shapes before this is reached.
Dims Padded(Dims dims)
{
    dims.back() = RoundUp<kChannelsPerPixel>(dims.back());
    return dims;
}

// Serves one record, once: the message is not reset between runs. It keeps references, so the
// record and the network must outlive it.
class LimitCheck {
public:
    LimitCheck(const Layers::Descriptor& layer, const DlSystem::NetworkDescriptor& net, bool halfStorage)
        : m_Layer(layer), m_Net(net), m_HalfStorage(halfStorage)
    {}

    std::string Run()
    {
        for (const std::string& name : m_Layer.GetInputs())
            Tensor("input", name, true);
        // These outputs need to fit only a buffer. A layer that reads one later has it measured as
        // an image then, as an input of its own.
        const bool leavesBuffers = Is<Layers::Const>() || Is<Layers::Reshape>() || Is<Layers::Tile>();
        for (const std::string& name : m_Layer.GetOutputs())
            Tensor("output", name, !leavesBuffers);
        // The checks by type need this guard: FullyConnected divides by a row count that an empty
        // output would make 0.
        if (m_Exceeded.empty())
            CheckAs<Layers::ArgMax, Layers::CMRN, Layers::Convolutional, Layers::FullyConnected, Layers::L2Norm,
                    Layers::LSTM, Layers::RoiAlign, Layers::Topk>();
        return m_Exceeded;
    }

private:
    template <typename Record>
    bool Is() const
    {
        return dynamic_cast<const Record*>(&m_Layer) != nullptr;
    }

    // The fold tries the types from left to right, and the static_cast picks the Check overload at
    // compile time. A new type needs both an overload and a place in Run's list.
    template <typename... Records>
    void CheckAs()
    {
        ((Is<Records>() ? Check(static_cast<const Records&>(m_Layer)) : void()), ...);
    }

    // The network must know the name, since the pointer is dereferenced as it comes.
    const DlSystem::BufferInfo& Info(const std::string& name) const { return *m_Net.GetBufferInfo(name.c_str()); }
    const Dims& InputDims(size_t index = 0) const { return Info(m_Layer.GetInputName(index)).dims; }

    // A value equal to the limit passes.
    void AtMost(size_t limit, size_t value, const std::string& what)
    {
        if (value > limit && m_Exceeded.empty())
            m_Exceeded = "Layer " + m_Layer.GetName() + ": " + what + " = " + std::to_string(value) + " exceeds " +
                         std::to_string(limit);
    }

    // Also half tensors pass through buffers of floats.
    void Buffer(const std::string& what, const Dims& dims)
    {
        // Dividing the limit, rather than multiplying the count, leaves nothing to overflow; the
        // saturated product keeps a huge shape from wrapping to a small count.
        AtMost(kAllocation / sizeof(float), SaturatedProduct(dims), "number of elements of " + what);
    }

    void Image(const std::string& what, size_t height, size_t width, bool half)
    {
        AtMost(kImageSide, width, "image width of " + what);
        AtMost(kImageSide, height, "image height of " + what);
        const size_t pixelSize = kChannelsPerPixel * (half ? sizeof(uint16_t) : sizeof(float));
        // Sides within bounds can still make too large an image: at 8 bytes a pixel, 16384 x 16384
        // takes 2^31 bytes. A width so large that its bytes would wrap has been reported above.
        AtMost(kAllocation, SaturatedProduct({RoundUp<kPitchAlignment>(width * pixelSize), height}),
               "image size in bytes of " + what);
    }

    // The image of one batch element, folded if need be.
    void FoldedImage(const std::string& what, const Dims& dims, bool half)
    {
        // Within these bounds, and those of a buffer, there is always a layout.
        AtMost(kImageSide, DlSystem::IndexBackward(dims, 2, 1), "height of " + what);
        AtMost(kImageSide, DlSystem::IndexBackward(dims, 1, 1), "width of " + what);
        // A layout is sure to exist only within the bounds just tested, so none is calculated
        // beyond them.
        if (!m_Exceeded.empty())
            return;
        const DnnRuntime::GPUImageLayout layout =
            DnnRuntime::CalculateImageLayout({kImageSide, kImageSide}, Padded(DlSystem::NativeDims(dims, 3)));
        Image(what, layout.height, layout.width, half);
    }

    // Any tensor may have to cross to the host, so it must fit one buffer.
    void Tensor(const std::string& role, const std::string& name, bool asImages)
    {
        const DlSystem::BufferInfo& info = Info(name);
        if (DimSize(info.dims) == 0 && m_Exceeded.empty())
            m_Exceeded = "Layer " + m_Layer.GetName() + ": its " + role + " is empty";
        const std::string what = role + ' ' + DimString(info.dims);
        Buffer(what, info.dims);
        if (!asImages)
            return;
        AtMost(kBatch, BatchSize(info.dims, 3), "batch of " + what);
        // Int32 tensors are measured at four bytes a channel even when the others are stored as
        // halves.
        FoldedImage(what, info.dims, m_HalfStorage && info.precision != Precision::Int32);
    }

    void Weights(size_t height, size_t width)
    {
        Image("the weights", height, width,
              m_HalfStorage || Info(m_Layer.GetInputName(0)).precision == Precision::Float16);
    }

    void Check(const Layers::ArgMax& layer)
    {
        const Dims& input = InputDims();
        const size_t axis = layer.parms.axis;
        const size_t after = input.size() - 1 - axis;
        AtMost(after == 0 ? kExtent : kShort, input[axis], "length of the axis");
        // With more than four axes, those before and after the axis are merged: {2, 3, 4, 5, 6}
        // with axis 2 is measured as {6, 4, 30}.
        if (input.size() > 4)
            FoldedImage("the input around its axis",
                        {BatchSize(input, after + 1), input[axis], DlSystem::NativeSize(input, after)}, false);
    }

    void Check(const Layers::CMRN&) { AtMost(kShort, PackedChannels(InputDims().back()), "depth (packed)"); }
    void Check(const Layers::L2Norm&) { AtMost(kShort, PackedChannels(InputDims().back()), "depth (packed)"); }

    // A row of the filter's image serves four output channels.
    void Check(const Layers::Convolutional& layer)
    {
        const Dims& filter = layer.weights.at(0)->extent();
        // A depthwise filter has one input channel, which is not padded. At four channels a pixel,
        // a {3, 3, 1, 32} filter of 32 groups is 9 wide, while {3, 3, 30, 64} of one group is 3 *
        // 3 * 32 = 288 wide.
        const bool depthwise = filter[2] == 1 && filter[3] == layer.parms.groups;
        Weights(PackedChannels(filter[3]),
                filter[0] * filter[1] * (depthwise ? 1 : RoundUp<kChannelsPerPixel>(filter[2])));
    }

    // The vector keeps the padding channels of an image while they leave it no longer than a side of one.
    void Check(const Layers::FullyConnected& layer)
    {
        const size_t outputs = layer.weights.at(0)->extent(0);
        const size_t rows = BatchSize(layer.GetOutputDim(0), 1);
        const size_t padded = DimSize(Padded(InputDims())) / rows;
        // An input {1, 7, 7, 30} for one row pads to 7 * 7 * 32 = 1568 values, which fit. Past
        // 16384 the count is taken from the weights, without padding.
        const size_t inputs = padded <= kImageSide ? padded : layer.weights[0]->extent(1);
        AtMost(kBatch, rows, "number of rows");
        // Outputs normally run down the image. Too many for its height, they run across it
        // instead, where packing shortens them.
        if (outputs > kImageSide)
            Weights(RoundUp<kChannelsPerPixel>(inputs), PackedChannels(outputs));
        else
            Weights(RoundUp<kChannelsPerPixel>(outputs), PackedChannels(inputs));
    }

    // Each gate matrix has an image row for each of its inputs. The projection's is smaller.
    void Check(const Layers::LSTM& layer)
    {
        for (const DlSystem::SpanPtr& gates : {layer.x_gates_weights, layer.h_gates_weights})
            Weights(RoundUp<kChannelsPerPixel>(gates->extent(0)), PackedChannels(gates->extent(1)));
    }

    void Check(const Layers::RoiAlign& layer)
    {
        const Dims& map = InputDims();
        AtMost(kShort, map.back(), "depth of the feature map");
        AtMost(kImageSide, layer.GetOutputDim(0).front(), "number of regions");
    }

    // The rows are sorted at a length that is a power of two.
    void Check(const Layers::Topk&)
    {
        Dims sorted = DlSystem::NativeDims(InputDims(), 3);
        // 1000 becomes 1024, and 1024 stays. So {200, 100, 10000} fits a buffer as it is, but not
        // once its rows grow to 16384.
        size_t length = 1;
        while (length < sorted.back())
            length *= 2;
        sorted.back() = length;
        Buffer("the rows as they are sorted", sorted);
    }

    const Layers::Descriptor& m_Layer;
    const DlSystem::NetworkDescriptor& m_Net;
    bool m_HalfStorage;
    // Empty as long as no limit is exceeded, so it also serves as the flag that stops further
    // work.
    std::string m_Exceeded;
};

} // namespace

std::string ExceededRuntimeLimit(const Layers::Descriptor& layer, const DlSystem::NetworkDescriptor& net,
                                 bool halfStorage)
{
    return LimitCheck(layer, net, halfStorage).Run();
}

} // namespace mvx::velto::gpu
