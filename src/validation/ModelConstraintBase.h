// The base of a constraint: answers from a list of layer types for every type that the derived class leaves alone.
#pragma once

#include "core/network/Layers.h"
#include "validation/IModelConstraint.h"

#include <type_traits>
#include <vector>

namespace DnnValidation {

constexpr ErrorCode kGpuInvalid = ErrorCode::GpuLayerParamInvalid;
constexpr ErrorCode kGpuMismatch = ErrorCode::GpuLayerParamCombinationInvalid;

// With ListedPass the listed types pass and all others are refused; without, the other way round.
template <bool ListedPass, typename... Listed>
class ModelConstraintBase : public IModelConstraint {
public:
#define TAVRIN_DEFINE_VALIDATE(Type, Add, text)                                                                        \
    ValidationReport Validate(const Layers::Type& layer, const NetworkDescriptor&) override                            \
    {                                                                                                                  \
        return AnswerFromList(layer);                                                                                  \
    }
    TAVRIN_LAYER_TYPES(TAVRIN_DEFINE_VALIDATE)
#undef TAVRIN_DEFINE_VALIDATE

protected:
    ValidationReport ValidateDefault(const Descriptor& layer, const std::string& typeName) const
    {
        return Refusal(ErrorCode::ModelLayerNotSupported, layer, " of type ", typeName, " not supported by ",
                       GetDesc());
    }

    // An input that the network does not have leaves no entry.
    std::vector<Dims> GetInputDims(const Descriptor& layer, const NetworkDescriptor& network) const
    {
        std::vector<Dims> dims;
        for (const std::string& name : layer.GetInputs()) {
            if (const DlSystem::BufferInfo* buffer = network.GetBufferInfo(name.c_str()))
                dims.push_back(buffer->dims);
        }
        return dims;
    }

    // One entry of the above; an input that is not there has no dimensions.
    Dims GetInputDim(const Descriptor& layer, const NetworkDescriptor& network, size_t index = 0) const
    {
        const std::vector<Dims> dims = GetInputDims(layer, network);
        return index < dims.size() ? dims[index] : Dims();
    }

private:
    template <typename Layer>
    ValidationReport AnswerFromList(const Layer& layer) const
    {
        if constexpr ((std::is_same_v<Layer, Listed> || ...) == ListedPass)
            return {};
        else if constexpr (std::is_same_v<Layer, Layers::GenerateProposals>)
            return ValidateDefault(layer, "Generate Proposals");
        else
            return ValidateDefault(layer, layer.GetType());
    }
};

} // namespace DnnValidation
