// Carries new buffer shapes through a network. A layer is resized only if one of its inputs changed.
#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"
#include "core/NameMaps.h"
#include "core/network/NetworkDescriptor.h"

#include <map>

namespace DlSystem {
namespace {

using Layer = NetworkDescriptor::Layer;

// The shape that each buffer had before the resize; only of those named by the caller or produced so far.
using PriorDims = std::map<std::string, Dims>;

// The reference leads into the network's own record, so callers can write a new shape through it
// as well as read one.
Dims& BufferDims(NetworkDescriptor& network, const std::string& name)
{
    BufferInfo* buffer = network.GetBufferInfo(name.c_str());
    if (buffer == nullptr)
        Raise(ErrorCode::ValueMismatch, "Buffer name ", name, " wasn't found in the network.");
    return buffer->dims;
}

[[noreturn]] void RefuseOutputCount(ErrorSite site, const Layer& layer)
{
    Raise(site, "No. of output buffers ", layer.GetOutputCount(), " != ", layer.GetOutputDims().size(),
          " no. of output dimensions.");
}

void LogDims(const char* label, const Dims& dims)
{
    // A shape of rank 2 such as {8, 16} logs as 8 16 0, and entries past the third are left out.
    const auto entry = [&](size_t index) { return index < dims.size() ? dims[index] : 0; };
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "%s dims %zu %zu %zu", label, entry(0), entry(1), entry(2));
}

bool AnyInputChanged(const Layer& layer, const std::vector<Dims>& inputDims, const PriorDims& priorDims)
{
    // The loop stops at the first difference. Until then each input needs an earlier shape, from
    // the caller or from a layer handled before.
    for (size_t i = 0; i < inputDims.size(); ++i) {
        const std::string& name = layer.GetInputName(i);
        const auto prior = priorDims.find(name);
        if (prior == priorDims.end())
            Raise(ErrorCode::ValueMismatch, "Buffer name ", name, " wasn't found in  prior buffer map.");

        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Buffer name %s", name.c_str());
        LogDims("Old", prior->second);
        LogDims("New", inputDims[i]);
        if (prior->second != inputDims[i])
            return true;
    }
    return false;
}

void ResizeLayer(NetworkDescriptor& network, Layer& layer, PriorDims& priorDims)
{
    std::vector<Dims> inputDims;
    for (const std::string& name : layer.GetInputs())
        inputDims.push_back(BufferDims(network, name));

    if (layer.GetOutputDims().size() != layer.GetOutputCount())
        RefuseOutputCount(ErrorCode::NetworkOutputCountMismatch, layer);
    // try_emplace leaves an entry that is already there. A buffer named by the caller holds its
    // new shape by now, say {1, 448, 448, 3}, and the map must keep the old {1, 224, 224, 3}, or
    // its readers would see no change. This runs before the early return because later layers look
    // these names up even if this one is not resized.
    for (const std::string& name : layer.GetOutputs())
        priorDims.try_emplace(name, BufferDims(network, name));

    if (!AnyInputChanged(layer, inputDims, priorDims)) {
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "No resize is required for layer %s", layer.GetName().c_str());
        return;
    }
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Resize layer %s", layer.GetName().c_str());
    layer.Resize(inputDims);

    // Some types take their number of output shapes from their inputs.
    if (layer.GetOutputDims().size() < layer.GetOutputCount())
        RefuseOutputCount(ErrorCode::NetworkOutputCountMismatch, layer);
    // These writes show the new shapes to the layers that follow. They must come after the
    // try_emplace above, which saves the old ones.
    for (size_t i = 0; i < layer.GetOutputCount(); ++i)
        BufferDims(network, layer.GetOutputName(i)) = layer.GetOutputDim(i);
}

} // namespace

void NetworkDescriptor::Resize(const vtu::DlSystem::TensorShapeMap* shapes)
{
    PriorDims priorDims;
    for (const char* name : shapes->getTensorShapeNames()) {
        const vtu::DlSystem::TensorShape shape = shapes->getTensorShape(name);
        Dims& dims = BufferDims(*this, name);
        if (shape.rank() != dims.size())
            Raise(ErrorCode::ConfigBadInputDims, "Network buffer's dimensions rank ", dims.size(), " != ", shape.rank(),
                  " of input dimensions");
        // One step puts the new shape into the network and the old one into the map.
        priorDims[name] = std::exchange(dims, Dims(shape.getDimensions(), shape.getDimensions() + shape.rank()));
    }
    // Producers must stand before their consumers, or AnyInputChanged can meet an input without an
    // earlier shape and raise.
    for (Layer* layer : m_Layers)
        ResizeLayer(*this, *layer, priorDims);
}

} // namespace DlSystem
