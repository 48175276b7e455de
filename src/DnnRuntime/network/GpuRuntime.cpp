/*
 * Builds a GPU network from its record and runs it on the caller's buffers. The constructor makes
 * one transition record for each input and output name, and the host's handlers and the network
 * fill in these records between them. What remains are two lists of transitions by buffer name,
 * and these are the link between Execute and the network. Execute moves the inputs in through the
 * first list, runs the network, and moves the results out through the second.
 */
#include "DnnRuntime/network/GpuRuntime.h"

#include "DnnRuntime/network/Config.h"
#include "DnnRuntime/network/DiagLogWrapper.h"
#include "DnnRuntime/network/NeuralNetworkGpu.h"
#include "DnnRuntime/tensors/HostTransitionHandlers.h"
#include "DnnRuntime/tensors/UserBuffer.h"
#include "Infrastructure/Logging/DiagLog/DnnRuntimeDiagLogTypes.pb.h"
#include "Infrastructure/Logging/DiagLog/ScopedMetrics.h"
#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"
#include "core/network/ElementwiseLayers.h"
#include "core/network/NetworkDescriptor.h"

namespace DnnRuntime {
namespace {

using DlSystem::ErrorCode;
using DlSystem::Raise;

// One record for each name, with the host's own memory on the given side.
BufferTransitions HostTransitions(const DlSystem::NetworkDescriptor& network, const std::vector<std::string>& names,
                                  TransitionDomain BufferTransition::*hostSide)
{
    // The member pointer picks the end of the transition that is the host: producerDomain for
    // inputs and consumerDomain for outputs. The record's other end is left at its default.
    BufferTransitions records;
    for (const std::string& name : names) {
        const DlSystem::BufferInfo* buffer = network.GetBufferInfo(name.c_str());
        if (!buffer)
            Raise(ErrorCode::MissingBuffer, "The network has no buffer named ", name);
        auto record = std::make_shared<BufferTransition>();
        record->name = buffer->Name();
        record->dataSize = buffer->DataSize();
        (*record).*hostSide = TransitionDomain::HostUserAllocated;
        records.push_back(std::move(record));
    }
    return records;
}

UserBuffer* FindUserBuffer(const vtu::DlSystem::UserBufferMap& buffers, const std::string& name, const char* role)
{
    // A dynamic_cast of null gives null, so a null from the map and a buffer of another class
    // raise the same error. The map keeps ownership of what is returned.
    auto* buffer = dynamic_cast<UserBuffer*>(buffers.getUserBuffer(name.c_str()));
    if (!buffer)
        Raise(ErrorCode::TensorCastFailed, "Expected user buffer ", role, " for ", name);
    return buffer;
}

} // namespace

GpuRuntime::GpuRuntime(DlSystem::NetworkDescriptor& network, const std::vector<std::string>& outputNames,
                       const std::shared_ptr<INeuralNetworkConfig>& config, DiagLog::DiagMessage& message)
    : m_Config(std::make_shared<Config>()), m_OutputNames(outputNames)
{
    auto& creation = *message.MutableExtension(DiagLog::DnnRuntimeMessage::DnnCreate);
    const DiagLog::ScopedMetrics timer(*creation.mutable_createmetrics(), true);

    m_Config->Load(network);
    for (const auto* layer : network.GetInputLayers())
        m_InputNames.push_back(layer->GetInputName(0));

    BufferTransitions inputs = HostTransitions(network, m_InputNames, &BufferTransition::producerDomain);
    BufferTransitions outputs = HostTransitions(network, m_OutputNames, &BufferTransition::consumerDomain);
    // The order around Create matters. The GPU's input handler expects records that already hold a
    // transition, so the host's side of the inputs goes first. The GPU's output handler creates
    // the transition itself, so the host can collect the outputs only afterwards.
    UserBufferInputTransitionHandler(&m_InputTransitions).handleAll(inputs);
    m_Network = NeuralNetworkGpu::Create(*m_Config, config, network, inputs, outputs);
    UserBufferOutputTransitionHandler(&m_OutputTransitions).handleAll(outputs);

    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "inputNames %zu", m_InputNames.size());
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "outputNames %zu", m_OutputNames.size());
    m_Network->FinishInit(nullptr);
    PopulateInputDims(network);
}

void GpuRuntime::PopulateInputDims(const DlSystem::NetworkDescriptor& network)
{
    // The key here is the layer's name, while m_InputNames holds buffer names, so the two lists
    // can't be searched with the same string. The cast to a reference throws if a layer is not an
    // Input record.
    for (const auto* layer : network.GetInputLayers())
        m_InputDims.emplace_back(layer->GetName(),
                                 dynamic_cast<const DlSystem::LayerDescriptor::Input&>(*layer).CalcInputDim());
}

DlSystem::Dims GpuRuntime::GetInputDimensions(const char* layer) const
{
    // This compares the text and not the pointers, so `layer` must not be null.
    for (const auto& [name, dims] : m_InputDims) {
        if (name == layer)
            return dims;
    }
    return {};
}

void GpuRuntime::Execute(const vtu::DlSystem::UserBufferMap& inputs, const vtu::DlSystem::UserBufferMap& outputs,
                         DiagLog::DiagMessage& message)
{
    for (const auto& [name, input] : m_InputTransitions) {
        input->setBuffer(FindUserBuffer(inputs, name, "input"));
        input->transition();
    }
    // The output buffers are bound before the network runs, so a missing one raises before any
    // computation, though the inputs have been copied by then. The copies out have to wait until
    // ForwardPropagate has returned.
    for (const auto& [name, output] : m_OutputTransitions)
        output->setBuffer(FindUserBuffer(outputs, name, "output"));

    DiagLogWrapper diag(message.MutableExtension(DiagLog::DnnRuntimeMessage::ForwardPropagate));
    m_Network->ForwardPropagate(diag);

    for (const auto& [name, output] : m_OutputTransitions)
        output->transition();
}

} // namespace DnnRuntime
