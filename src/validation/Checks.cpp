/*
 * Turns broken rules about a layer's shapes and parameters into raised errors. A caller passes the
 * layer with the values to compare; a check that finds nothing wrong just returns, and one that
 * does ends in Refuse, so the first broken rule ends the caller's sequence. Nothing is kept
 * between calls. A wrong rank or weights extent is reported as kInvalid, while shapes that
 * disagree with each other, or an axis that does not fit its input, give kMismatch.
 */
#include "validation/Checks.h"

namespace DnnValidation {
namespace {

// The depth is the last dimension: 3 for {224, 224, 3}.
size_t Depth(const Dims& dims)
{
    return DlSystem::IndexBackward(dims, 0, 0);
}

} // namespace

const Dims& OutputDims(const Descriptor& layer, size_t index)
{
    // The index is tested against the stored shapes, not the number of outputs, so a layer that
    // names outputs but has no shapes is refused here.
    if (index >= layer.GetOutputDims().size())
        Refuse(kInvalid, layer, ": missing dimensions of output ", index);
    return layer.GetOutputDim(index);
}

const DlSystem::Span& RequireSpan(const Descriptor& layer, const std::string& what, const DlSystem::SpanPtr& span)
{
    // Only the pointer is tested; what the span holds is left to the caller.
    if (!span)
        Refuse(kInvalid, layer, ": parameter ", what, " is null");
    return *span;
}

size_t ElementCount(const DlSystem::Span& span)
{
    // Weights of {3, 3, 64, 128} count as 73728 elements.
    return DlSystem::SaturatedProduct(span.extent());
}

void CheckRank(const Descriptor& layer, const std::string& what, const Dims& dims, size_t rank)
{
    if (dims.size() != rank)
        Refuse(kInvalid, layer, ": ", what, " has wrong number of dimensions (", dims.size(), "), expected ", rank);
}

void CheckMinimumRank(const Descriptor& layer, const std::string& what, const Dims& dims, size_t minimum)
{
    if (dims.size() < minimum)
        Refuse(kInvalid, layer, ": ", what, " has wrong number of dimensions (", dims.size(), "), expected minimum ",
               minimum);
}

void CheckAxis(const Descriptor& layer, size_t axis, const Dims& input)
{
    // Axes count from 0, so rank 4 allows 0 to 3 and an empty shape allows none.
    if (axis >= input.size())
        Refuse(kMismatch, layer, ": invalid axis ", axis, " for ", input.size(), " dimensional input");
}

void CheckRankEqual(const Descriptor& layer, const std::string& whatA, const Dims& a, const std::string& whatB,
                    const Dims& b)
{
    if (a.size() != b.size())
        Refuse(kMismatch, layer, ": rank mismatch between ", whatA, " (", a.size(), ") and ", whatB, " (", b.size(),
               ")");
}

void CheckDepthsEqual(const Descriptor& layer, const std::string& whatA, const Dims& a, const std::string& whatB,
                      const Dims& b)
{
    // The ranks may differ: {224, 224, 3} and {3} pass.
    if (Depth(a) != Depth(b))
        Refuse(kMismatch, layer, ": mismatch between ", whatA, " depth and ", whatB, " depth");
}

void CheckDimsEqual(const Descriptor& layer, const std::string& whatA, const Dims& a, const std::string& whatB,
                    const Dims& b)
{
    if (a != b)
        Refuse(kMismatch, layer, ": dimensions mismatch between ", whatA, " ", DlSystem::DimString(a), " and ", whatB,
               " ", DlSystem::DimString(b));
}

void CheckLayerDimsEqual(const Descriptor& layer, const Dims& input, const Dims& output)
{
    CheckDimsEqual(layer, "input", input, "output", output);
}

void CheckCalculatedDims(const Descriptor& layer, const Dims& input, const Dims& output, const Dims& calculated)
{
    // The input takes no part in the comparison; it only lends its rank to the reason.
    if (output != calculated)
        Refuse(kMismatch, layer, ": invalid output dimensions for ", input.size(), " dimensional input");
}

void CheckImageRanks(const Descriptor& layer, const Dims& input, const Dims& output)
{
    CheckMinimumRank(layer, "input", input, 3);
    CheckMinimumRank(layer, "output", output, 3);
    // The minimum alone would let {224, 224, 3} pair with {1, 112, 112, 64}. Sizes are not
    // compared here.
    CheckRankEqual(layer, "input", input, "output", output);
}

void CheckDepthKept(const Descriptor& layer, const Dims& input, const Dims& output)
{
    if (Depth(input) != Depth(output))
        Refuse(kMismatch, layer, ": mismatch between input depth (", Depth(input), ") and output depth (",
               Depth(output), ")");
}

void CheckWeightsExtent(const Descriptor& layer, const DlSystem::Span& weights, size_t index, const std::string& what,
                        size_t expected)
{
    const size_t rank = weights.extent().size();
    // This must precede the read of extent(index). The index counts from 0, so index 3 asks for
    // rank 4.
    if (index >= rank)
        Refuse(kInvalid, layer, ": expected weights to have rank at least ", index + 1, ", actual rank ", rank);
    if (weights.extent(index) != expected)
        Refuse(kInvalid, layer, ": expected weights dimensions ", index, " to match ", what, ", actual ",
               weights.extent(index), " vs ", expected);
}

void CheckActivationFunction(const Descriptor& layer, const std::string& what,
                             const DlSystem::ActivationFunction& activation)
{
    // Codes up to and including Reserved pass.
    if (activation.type > DlSystem::ActivationFunction::ActFunc::Reserved)
        Refuse(kInvalid, layer, ": ", what, " refers to invalid function", DlSystem::ToCode(activation.type));
}

} // namespace DnnValidation
