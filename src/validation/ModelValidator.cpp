/*
 * Runs each layer through its type's rules, the registered constraints and a check for reused
 * output names, and then appends it to m_Network, where later layers look up their inputs. Visit
 * starts this by having the layer call back the Add for its type. Broken rules travel as
 * exceptions, while a refusal by a constraint waits in m_Report until the entry point raises,
 * returns or collects it. Appending must come last, because the name check would otherwise find
 * the layer's own outputs.
 */
#include "validation/ModelValidator.h"

#include "Infrastructure/Logging/Log.h"
#include "core/network/Layers.h"
#include "validation/Checks.h"

#include <type_traits>

namespace DnnValidation {
namespace {

// The result need not be registered: ValidateConstraints then skips the preference and asks every
// target.
RuntimeTarget PreferredTarget(uint32_t affinity)
{
    switch (affinity) {
    case Descriptor::kNoAffinity: return RuntimeTarget::None;
    case 1:
    case 3: return RuntimeTarget::Gpu;
    case 2: return RuntimeTarget::Reserved;
    default: return RuntimeTarget::Default;
    }
}

// Surplus dimensions are accepted; only too few count as a failure.
bool HasAllOutputDims(const Descriptor& layer)
{
    return layer.GetOutputDims().size() >= layer.GetOutputCount();
}

ValidationReport ExceptionReport(const char* text)
{
    return {ValidationReport::Status::RuleFailed, ErrorCode::None, 0, text};
}

ValidationReport RecordAsLastError(ValidationReport report)
{
    if (report.Failed())
        DlSystem::SetLastError(report.m_ErrorCode, report.m_Line, report.m_Message.c_str());
    return report;
}

void RaiseIfFailed(const ValidationReport& report)
{
    if (report.Failed())
        DlSystem::Raise({report.m_ErrorCode, report.m_Line}, report.m_Message);
}

} // namespace

void ModelValidator::AddConstraint(RuntimeTarget target, ProcessorTarget processor)
{
    if (m_Constraints.count(target) == 0) {
        // Created before the map is touched. If this raises, no empty entry is left behind, which
        // would count as registered and accept each layer offered to it.
        std::unique_ptr<IModelConstraint> runtime = createConstraint(target);
        m_Constraints[target].push_back(std::move(runtime));
        m_Targets.push_back(target);
    }
    // Comes second in the list, so size limits are tested only after the runtime has accepted the
    // layer. If this raises for an unknown chip, the runtime's constraint stays registered.
    if (std::unique_ptr<IModelConstraint> device = createConstraint(target, processor))
        m_Constraints[target].push_back(std::move(device));
}

std::string ModelValidator::ValidatePermissive(Descriptor* layer)
{
    // Needed although ValidateConstraints also clears the report: a RoiAlign layer never gets that
    // far and would answer with the failure of the layer before it.
    m_Report = {};
    std::string answer = ValidateCommonPermissive(layer).Failed() ? vtu::DlSystem::getLastErrorString() : "";
    if (HasAllOutputDims(*layer))
        DlSystem::AppendLayer(m_Network, layer);
    return answer;
}

ValidationReport ModelValidator::ValidateCommonPermissive(Descriptor* layer)
{
    try {
        Visit(*layer);
    } catch (const DlSystem::RuntimeException& error) {
        return ExceptionReport(error.what()); // it has made itself the last error
    } catch (const std::exception& error) {
        return RecordAsLastError(ExceptionReport(error.what()));
    } catch (...) {
        DEBUG_LOG(TORVEX, ERROR, "ModelValidator::ValidateCommonPermissive Unknown exception");
        return RecordAsLastError(ExceptionReport("Unknown exception"));
    }
    // A refusal by a constraint takes precedence over a reused name, which is looked up only when
    // the report is clear.
    return RecordAsLastError(m_Report.Failed() ? m_Report : CheckOutputNames(*layer));
}

void ModelValidator::Validate(Descriptor* layer)
{
    m_Report = {};
    // A reused output name raises in here, and so ahead of a constraint failure, which waits for
    // the next line.
    ValidateCommon(layer);
    RaiseIfFailed(m_Report);
    DlSystem::AppendLayer(m_Network, layer);
}

void ModelValidator::Validate(NetworkDescriptor& network)
{
    for (Descriptor* layer : network.GetLayers())
        Validate(layer);
}

void ModelValidator::Validate(NetworkDescriptor& network, std::vector<IndexedReport>& reports,
                              std::vector<RuntimeTarget>& targets)
{
    unsigned short index = 0;
    for (Descriptor* layer : network.GetLayers()) {
        m_Report = {};
        ValidateCommon(layer);
        targets.push_back(m_ChosenTarget);
        // Only failures are collected, hence the index, while targets grows by one entry for each
        // layer.
        if (m_Report.Failed())
            reports.emplace_back(index, m_Report);
        // Refused layers are appended too, or the layers that read their outputs would raise for a
        // missing buffer.
        DlSystem::AppendLayer(m_Network, layer);
        ++index;
    }
}

void ModelValidator::ValidateCommon(Descriptor* layer)
{
    Visit(*layer);
    RaiseIfFailed(CheckOutputNames(*layer));
}

void ModelValidator::Clear()
{
    m_Network.Clear();
    m_Report = {};
}

void ModelValidator::Visit(Descriptor& layer)
{
    // Comes before the rules, since checks such as CheckShapeKept read the output dimensions.
    if (!HasAllOutputDims(layer))
        Refuse(kInvalid, layer, ": has ", layer.GetOutputCount(), " outputs but dimensions for ",
               layer.GetOutputDims().size());
    layer.AddToNetwork(this);
}

ValidationReport ModelValidator::CheckOutputNames(const Descriptor& layer) const
{
    for (const std::string& name : layer.GetOutputs()) {
        if (m_Network.GetBufferInfo(name.c_str()))
            return Refusal(ErrorCode::ModelBufferNameReused, layer, ": re-use of output buffer name ", name);
    }
    return {};
}

const DlSystem::BufferInfo& ModelValidator::RetrieveInput(const Descriptor& layer, const std::string& name) const
{
    const DlSystem::BufferInfo* buffer = m_Network.GetBufferInfo(name.c_str());
    if (!buffer)
        Refuse(kMissingBuffer, layer, ": refers to non-existent buffer ", name, " as input");
    return *buffer;
}

ModelValidator::InputInfos ModelValidator::CheckAndRetrieveInputInfos(const Descriptor& layer) const
{
    InputInfos inputs;
    for (const std::string& name : layer.GetInputs())
        inputs.push_back(&RetrieveInput(layer, name));
    return inputs;
}

const Dims& ModelValidator::CheckAndRetrieveInputDim(const Descriptor& layer) const
{
    if (layer.GetInputCount() != 1)
        Refuse(kInvalid, layer, ": wrong number of input buffers (", layer.GetInputCount(), "), expected 1");
    return RetrieveInput(layer, layer.GetInputName(0)).dims;
}

const Dims& ModelValidator::CheckShapeKept(const Descriptor& layer) const
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    CheckLayerDimsEqual(layer, input, OutputDims(layer));
    return input;
}

// A layer passes if its preferred target accepts it, or else if every target does.
template <typename Layer>
void ModelValidator::ValidateConstraints(const Layer& layer)
{
    m_Report = {};
    m_ChosenTarget = RuntimeTarget::None;

    // Constraints are asked in the order AddConstraint stored them, and the first refusal ends the
    // target's turn. The target must be registered, because at() throws for an unknown key.
    const auto offer = [&](RuntimeTarget target) {
        for (const std::unique_ptr<IModelConstraint>& constraint : m_Constraints.at(target)) {
            ValidationReport report = constraint->Validate(layer, m_Network);
            if (!report.Failed())
                continue;
            // Keeps the earliest failure, so a later target cannot replace the message.
            if (!m_Report.Failed())
                m_Report = std::move(report);
            return false;
        }
        if (m_ChosenTarget == RuntimeTarget::None)
            m_ChosenTarget = target;
        return true;
    };

    const RuntimeTarget preferred = PreferredTarget(layer.layer_affinity);
    // When the preferred target refuses, its failure stays in m_Report. The layer then fails
    // whatever the loop below finds, though m_ChosenTarget may still name another target that
    // accepts it.
    if (m_Constraints.count(preferred) != 0 && offer(preferred))
        return;
    // The result of offer is ignored on purpose: one acceptance is not enough here, so the loop
    // goes on to the remaining targets.
    for (const RuntimeTarget target : m_Targets)
        offer(target);
}

// RoiAlign is judged by its rules alone.
#define TAVRIN_DEFINE_ADD(Type, Add, text)                                                                             \
    void ModelValidator::Add(Layers::Type& layer)                                                                      \
    {                                                                                                                  \
        CheckRules(layer);                                                                                             \
        if constexpr (!std::is_same_v<Layers::Type, Layers::RoiAlign>)                                                 \
            ValidateConstraints(layer);                                                                                \
    }
// A broken rule raises out of Add, so the constraints see only well-formed layers.
TAVRIN_LAYER_TYPES(TAVRIN_DEFINE_ADD)
#undef TAVRIN_DEFINE_ADD

} // namespace DnnValidation
