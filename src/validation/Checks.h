// What the rules of the layer types are written with. Each check returns, or raises with the layer's name and the
// reason; `what` is the name that the reason gives a shape.
#pragma once

#include "core/Span.h"
#include "core/network/ActivationFunction.h"
#include "validation/ValidationReport.h"

#include <string>

namespace DnnValidation {

constexpr ErrorCode kUnsupportedLayer = ErrorCode::ModelLayerNotSupported;
constexpr ErrorCode kUnsupported = ErrorCode::ModelParamNotSupported;
constexpr ErrorCode kInvalid = ErrorCode::ModelParamInvalid;
constexpr ErrorCode kMissing = ErrorCode::ModelParamMissing;
constexpr ErrorCode kMismatch = ErrorCode::ModelParamCombinationInvalid;
constexpr ErrorCode kMissingBuffer = ErrorCode::ModelMissingBuffer;

// Raises with the text "Layer ", the layer's name and the pieces.
template <typename... Pieces>
[[noreturn]] void Refuse(DlSystem::ErrorSite site, const Descriptor& layer, const Pieces&... pieces)
{
    DlSystem::Raise(site, "Layer ", layer.GetName(), pieces...);
}

// Both refuse a record that lacks what is asked for.
const Dims& OutputDims(const Descriptor& layer, size_t index = 0);
const DlSystem::Span& RequireSpan(const Descriptor& layer, const std::string& what, const DlSystem::SpanPtr& span);

// By its shape, so also of a span without data. A span without dimensions holds one element.
size_t ElementCount(const DlSystem::Span& span);

void CheckRank(const Descriptor& layer, const std::string& what, const Dims& dims, size_t rank);
void CheckMinimumRank(const Descriptor& layer, const std::string& what, const Dims& dims, size_t minimum);
void CheckAxis(const Descriptor& layer, size_t axis, const Dims& input);

void CheckRankEqual(const Descriptor& layer, const std::string& whatA, const Dims& a, const std::string& whatB,
                    const Dims& b);
void CheckDepthsEqual(const Descriptor& layer, const std::string& whatA, const Dims& a, const std::string& whatB,
                      const Dims& b);
void CheckDimsEqual(const Descriptor& layer, const std::string& whatA, const Dims& a, const std::string& whatB,
                    const Dims& b);
void CheckLayerDimsEqual(const Descriptor& layer, const Dims& input, const Dims& output);

// That an output has the shape which the layer's parameters make of the input.
void CheckCalculatedDims(const Descriptor& layer, const Dims& input, const Dims& output, const Dims& calculated);

// That input and output are both {..., height, width, depth}, of one rank.
void CheckImageRanks(const Descriptor& layer, const Dims& input, const Dims& output);

// That a layer which keeps the depth says so in its output.
void CheckDepthKept(const Descriptor& layer, const Dims& input, const Dims& output);

void CheckWeightsExtent(const Descriptor& layer, const DlSystem::Span& weights, size_t index, const std::string& what,
                        size_t expected);
void CheckActivationFunction(const Descriptor& layer, const std::string& what,
                             const DlSystem::ActivationFunction& activation);

} // namespace DnnValidation
