// Decides, one layer record at a time, whether the registered targets can run it.
//
// A layer first meets the rules of its type, which say what a well-formed record is on any target (see rules/), and
// then the constraints of the targets. Layers come in network order and must outlive the validator's use of them.
#pragma once

#include "core/network/ILayerAggregate.h"
#include "validation/IModelConstraint.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace DnnValidation {

class ModelValidator : private DlSystem::ILayerAggregate {
public:
    // A failing report and the position of its layer.
    using IndexedReport = std::tuple<unsigned short, ValidationReport>;

    // Registers the runtime's constraint, unless it is there, and then that of the device.
    void AddConstraint(RuntimeTarget target, ProcessorTarget processor);

    // Empty for a layer that passes, else the thread's last-error text. Later layers can read its outputs either way.
    std::string ValidatePermissive(Descriptor* layer);
    // The check alone, as a report; a failure also becomes the thread's last error.
    ValidationReport ValidateCommonPermissive(Descriptor* layer);

    // These raise at the first failure of any kind.
    void Validate(Descriptor* layer);
    void Validate(NetworkDescriptor& network);
    // Raises for a malformed layer, but collects the failed constraints, and the target that accepts each layer.
    void Validate(NetworkDescriptor& network, std::vector<IndexedReport>& reports, std::vector<RuntimeTarget>& targets);
    // Raises for a malformed layer or an output name that is taken, not for a failed constraint.
    void ValidateCommon(Descriptor* layer);

    // Forgets the layers; the targets stay.
    void Clear();

private:
    using InputInfos = std::vector<const DlSystem::BufferInfo*>;

    // Add is CheckRules, which raises at the first broken rule, and then ValidateConstraints.
#define TAVRIN_DECLARE_VISIT(Type, Add, text)                                                                          \
    void Add(Layers::Type& layer) override;                                                                            \
    void CheckRules(const Layers::Type& layer);
    TAVRIN_LAYER_TYPES(TAVRIN_DECLARE_VISIT)
#undef TAVRIN_DECLARE_VISIT

    template <typename Layer>
    void ValidateConstraints(const Layer& layer);

    void Visit(Descriptor& layer);
    ValidationReport CheckOutputNames(const Descriptor& layer) const;

    // The results point into m_Network and last until it grows.
    const DlSystem::BufferInfo& RetrieveInput(const Descriptor& layer, const std::string& name) const;
    InputInfos CheckAndRetrieveInputInfos(const Descriptor& layer) const;
    // For a layer that must have exactly one input.
    const Dims& CheckAndRetrieveInputDim(const Descriptor& layer) const;
    // The same for one whose output must have the shape of that input.
    const Dims& CheckShapeKept(const Descriptor& layer) const;

    std::vector<RuntimeTarget> m_Targets; // in the order of registration
    std::map<RuntimeTarget, std::vector<std::unique_ptr<IModelConstraint>>> m_Constraints;
    NetworkDescriptor m_Network{false};

    // Of the last layer that reached the constraints: the first target to accept it, and the first failure.
    RuntimeTarget m_ChosenTarget = RuntimeTarget::None;
    ValidationReport m_Report;
};

} // namespace DnnValidation
