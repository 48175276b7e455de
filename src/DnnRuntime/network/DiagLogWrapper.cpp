/*
 * Fills diagnostic messages: the layer graph when a network is created, and times and metrics for
 * each execution. LogStart and LogEnd are a pair tied by the started bit, and both do nothing
 * unless the metrics were requested.
 */
#include "DnnRuntime/network/DiagLogWrapper.h"

#include "DnnRuntime/tensors/BufferTransition.h"
#include "Infrastructure/Logging/DiagLog/DnnRuntimeDiagLogTypes.pb.h"
#include "Infrastructure/Logging/DiagLog/IObject.h"
#include "Infrastructure/Logging/DiagLog/Utils.h"
#include "core/Error.h"
#include "core/network/NetworkDescriptor.h"

#include <map>

namespace DnnRuntime {

void CaptureLayerDiagConnectivity(const DlSystem::NetworkDescriptor& network,
                                  const std::vector<std::shared_ptr<BufferTransition>>& outputs,
                                  DiagLog::NetworkInitMessage& message)
{
    // Maps a buffer name to the id of its latest producer so far. Layers are taken in network
    // order, so an input whose producer comes later, or that has none, adds no predecessor.
    std::map<std::string, uint64_t> producers;
    for (const auto* layer : network.GetLayers()) {
        if (!layer)
            DlSystem::Raise(DlSystem::ErrorCode::DiagLogFailed);
        DiagLog::LayerConnectivity& entry = *message.add_connectivity();
        entry.set_id(layer->GetId());

        // Inputs first: an input layer reads the name that it writes, and is not its own predecessor.
        for (const std::string& input : layer->GetInputs()) {
            if (const auto producer = producers.find(input); producer != producers.end())
                entry.add_predecessors(producer->second);
        }
        for (const std::string& output : layer->GetOutputs())
            producers[output] = layer->GetId();
    }
    for (const auto& output : outputs)
        message.add_outputlayers(producers[output->name]);
}

void DiagLogWrapper::LogStart(const DiagLog::IObject& network, DiagLog::NetworkInitMessage& initRecord)
{
    if (!TstBit(m_Requested, ForwardPropagateMetrics))
        return;
    m_Message->mutable_metrics()->set_starttime(DiagLog::Utils::GetTimeStampInUs());
    m_Message->set_id(network.getDiagID());
    // An incomplete record is left untouched, so a later execution can still report it.
    if (initRecord.IsInitialized()) {
        m_Message->mutable_initmetrics()->CopyFrom(initRecord);
        initRecord.Clear();
    }
    SetBit(m_Started, ForwardPropagateMetrics);
}

void DiagLogWrapper::LogEnd()
{
    // Needs both bits: calling clear() after LogStart also suppresses the stop time.
    if (!TstBit(m_Requested, ForwardPropagateMetrics) || !TstBit(m_Started, ForwardPropagateMetrics))
        return;
    m_Message->mutable_metrics()->set_stoptime(DiagLog::Utils::GetTimeStampInUs());
    // A second LogEnd without a new LogStart then leaves the stop time as it is.
    ClrBit(m_Started, ForwardPropagateMetrics);
}

DiagLog::ForwardPropagateGPUMetrics& DiagLogWrapper::GpuMetrics()
{
    // The mutable accessor creates the submessage on first use, so merely calling this marks it as
    // present.
    return *m_Message->mutable_gpumetrics();
}

DiagLog::LayerMetric& DiagLogWrapper::AddPerLayerMerics()
{
    // Each call appends a new entry, which the message owns, so keep the reference to fill in one
    // layer.
    return *m_Message->add_perlayermetrics();
}

} // namespace DnnRuntime
