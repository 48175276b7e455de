/*
 * Turns a diagnostic message into lines of text. processDiagMessage passes each runtime extension
 * that is present to its handler, which writes the lines through PutLine and AddLine. The owning
 * StringReader supplies the line header and the visibility test, by which records are left out.
 * Network initialisation records also fill m_Networks, where forward-propagation lines look up the
 * names of layers and ops.
 */
#include "Infrastructure/Logging/DiagLog/DnnRuntimeReader.h"

#include "Infrastructure/Logging/DiagLog/StringReader.h"

#include <ostream>

namespace DiagLog {
namespace {

// The same text serves the recorded names and the fallback in getLayerNameById, so layer 7 reads
// Layer_7 whether or not its network's initialisation was seen.
std::string LayerName(uint64_t id)
{
    return "Layer_" + std::to_string(id);
}

std::string LayerOpName(uint64_t id)
{
    return "LayerOp_" + std::to_string(id);
}

} // namespace

// An absent metric reads as an empty one, which adds nothing to the line.
template <typename... Pieces>
void DnnRuntimeReader::PutLine(std::ostream& out, const BasicMetric& metric, const Pieces&... pieces) const
{
    m_Owner.putMessageHeader(out);
    (out << ... << pieces);
    StringReader::processBasicMetric(metric, out);
}

template <typename... Pieces>
void DnnRuntimeReader::AddLine(std::ostream& out, const BasicMetric& metric, const Pieces&... pieces) const
{
    // With the break in front, optional lines can be left out without a stray break at the end of
    // the text.
    out << '\n';
    PutLine(out, metric, pieces...);
}

bool DnnRuntimeReader::processDiagMessage(const DiagMessage& message, std::ostream& out)
{
    bool rendered = false;
    // The call stands on the right of |=, which does not short-circuit, so an extension is still
    // rendered after an earlier one has succeeded.
    const auto render = [&](const auto& extension, auto process) {
        if (message.HasExtension(extension))
            rendered |= (this->*process)(message.GetExtension(extension), out);
    };
    render(DnnRuntimeMessage::DnnCreate, &DnnRuntimeReader::processDnnRuntimeCreateMessage);
    // Comes before ForwardPropagate, so that a message carrying both has its names recorded before
    // they are looked up.
    render(DnnRuntimeMessage::NetworkInit, &DnnRuntimeReader::processNetworkInitMessage);
    render(DnnRuntimeMessage::ForwardPropagate, &DnnRuntimeReader::processForwardPropagateMessage);
    render(DnnRuntimeMessage::MoraDeInit, &DnnRuntimeReader::processMoraDeInitMessage);
    render(DnnRuntimeMessage::MoraBuild, &DnnRuntimeReader::processMoraBuildMessage);
    return rendered;
}

bool DnnRuntimeReader::processDnnRuntimeCreateMessage(const DnnRuntimeCreateMessage& message, std::ostream& out)
{
    // Returning before any output also drops the load and deserialize lines, which have no
    // visibility test of their own.
    if (m_Owner.filterMessage(message.visibility()))
        return false;
    PutLine(out, message.createmetrics(), "DNN_RUNTIME_CREATE Version=",
            message.has_dnnversion() ? StringReader::VersionText(message.dnnversion()) : "0.0.0");
    if (message.has_loadmetrics())
        AddLine(out, message.loadmetrics(), "DNN_RUNTIME_CREATE_LOAD ");
    if (message.has_deserializemetrics())
        AddLine(out, message.deserializemetrics(), "DNN_RUNTIME_CREATE_DESERIALIZE_MODEL ");
    return true;
}

bool DnnRuntimeReader::processNetworkInitMessage(const NetworkInitMessage& message, std::ostream& out)
{
    if (m_Owner.filterMessage(message.visibility()))
        return false;
    PutLine(out, message.metrics(), "NETWORK_INIT NetworkID=", message.id(),
            " Config=", message.config_cpu() ? "CPU " : "", message.config_gpu() ? "GPU " : "",
            message.config_dsp() ? "DSP " : "");
    // Reached only past the filter: a filtered record leaves no entry, and its ids get their names
    // from the fallback.
    RecordNames(message);
    return true;
}

bool DnnRuntimeReader::processForwardPropagateMessage(const ForwardPropagateMessage& message, std::ostream& out)
{
    if (m_Owner.filterMessage(message.visibility()))
        return false;
    // The nested record goes first, so that its names are in m_Networks when the layer loop below
    // asks for them. It passes its own visibility test.
    if (message.has_initmetrics()) {
        processNetworkInitMessage(message.initmetrics(), out);
        out << '\n';
    }

    const uint64_t network = message.id();
    PutLine(out, message.metrics(), "FORWARD_PROPAGATE Network=", network);
    // The results of these two calls do not matter: the main line is already out, so the message
    // counts as rendered even if both parts are filtered.
    processForwardPropagateCPUMetrics(message, out);
    processForwardPropagateGPUMetrics(message, out);

    for (const LayerMetric& layer : message.perlayermetrics()) {
        // The first filtered layer ends the loop, so the layers after it are dropped too, whatever
        // their own visibility.
        if (m_Owner.filterMessage(layer.visibility()))
            break;
        const std::string name = getLayerNameById(network, layer.id());
        AddLine(out, layer.metrics(), "FORWARD_PROPAGATE_LAYER Network=", network, " Layer=", name);
        // Ops are not tested separately; they appear whenever their layer does.
        for (const LayerOpMetric& op : layer.peropmetrics())
            AddLine(out, op.metrics(), "FORWARD_PROPAGATE_LAYER_OP Network=", network, " Layer=", name,
                    " Op=", getLayerOpNameById(network, op.id()));
    }
    return true;
}

bool DnnRuntimeReader::processForwardPropagateCPUMetrics(const ForwardPropagateMessage& message, std::ostream& out)
{
    // Protobuf returns a default instance for an absent submessage, so the reference may be bound
    // before the presence test.
    const ForwardPropagateCPUMetrics& cpu = message.cpumetrics();
    if (!message.has_cpumetrics() || m_Owner.filterMessage(cpu.visibility()))
        return false;
    AddLine(out, cpu.reinitializestatemetric(), "FORWARD_PROPAGATE_CPU_REINIT_LAYER_STATE Network=", message.id());
    return true;
}

bool DnnRuntimeReader::processForwardPropagateGPUMetrics(const ForwardPropagateMessage& message, std::ostream& out)
{
    const ForwardPropagateGPUMetrics& gpu = message.gpumetrics();
    if (!message.has_gpumetrics() || m_Owner.filterMessage(gpu.visibility()))
        return false;
    // The three lines appear together: a metric missing from a present GPU part still gets its
    // line, without figures.
    AddLine(out, gpu.copyinputmetrics(), "FORWARD_PROPAGATE_GPU_COPY_INPUT Network=", message.id());
    AddLine(out, gpu.copyoutputmetrics(), "FORWARD_PROPAGATE_GPU_COPY_OUTPUT Network=", message.id());
    AddLine(out, gpu.contextexecutemetrics(), "FORWARD_PROPAGATE_GPU_CONTEXT_EXECUTE Network=", message.id());
    return true;
}

bool DnnRuntimeReader::processMoraDeInitMessage(const MoraDeInitMessage& message, std::ostream& out)
{
    // No visibility test applies here, and the message counts as rendered even when the metric is
    // absent and nothing is written.
    if (message.has_moradeinitmetrics())
        AddLine(out, message.moradeinitmetrics(), "MORA DEINIT TIME");
    return true;
}

bool DnnRuntimeReader::processMoraBuildMessage(const MoraBuildMessage& message, std::ostream& out)
{
    if (message.has_morabuildmetrics())
        AddLine(out, message.morabuildmetrics(), "MORA CREATE TIME");
    return true;
}

std::string DnnRuntimeReader::getLayerNameById(uint64_t networkId, uint64_t layerId) const
{
    const std::string* name = FindName(networkId, &NetworkInfo::layers, layerId);
    return name ? *name : LayerName(layerId);
}

std::string DnnRuntimeReader::getLayerOpNameById(uint64_t networkId, uint64_t opId) const
{
    const std::string* name = FindName(networkId, &NetworkInfo::layerOps, opId);
    return name ? *name : LayerOpName(opId);
}

void DnnRuntimeReader::RecordNames(const NetworkInitMessage& message)
{
    NetworkInfo info;
    for (const LayerConnectivity& layer : message.connectivity()) {
        // Stops at the first filtered layer, as the rendering loop does; the ops below are
        // recorded regardless.
        if (m_Owner.filterMessage(layer.visibility()))
            break;
        info.layers.emplace(layer.id(), LayerName(layer.id()));
    }
    for (const uint64_t op : message.layerops())
        info.layerOps.emplace(op, LayerOpName(op));
    // emplace keeps an existing entry, so a second record with the same network id does not
    // replace the first one's names.
    m_Networks.emplace(message.id(), std::move(info));
}

// The member pointer selects the layer or the op map, so one lookup serves both. Null means that
// the network or the id is unknown. Otherwise the result points into m_Networks, and the callers
// copy the string at once.
const std::string* DnnRuntimeReader::FindName(uint64_t networkId, Names NetworkInfo::*names, uint64_t id) const
{
    const auto network = m_Networks.find(networkId);
    if (network == m_Networks.end())
        return nullptr;
    const Names& known = network->second.*names;
    const auto name = known.find(id);
    return name == known.end() ? nullptr : &name->second;
}

} // namespace DiagLog
