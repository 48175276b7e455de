// The rules of normalisations, pooling and the layers that reduce or select along axes.
#include "core/network/ReductionLayers.h"
#include "validation/Checks.h"
#include "validation/ModelValidator.h"

namespace DnnValidation {

// CheckShapeKept hands back the input's shape after comparing it with the output, so a shape
// mismatch is reported before a rank that is too low.
void ModelValidator::CheckRules(const Layers::CMRN& layer)
{
    CheckMinimumRank(layer, "input", CheckShapeKept(layer), 3);
}

// The rank is checked first here, so an input of too low a rank is reported as such even if the
// output differs too.
void ModelValidator::CheckRules(const Layers::LRN& layer)
{
    CheckMinimumRank(layer, "input", CheckAndRetrieveInputDim(layer), 3);
    CheckShapeKept(layer);
}

// The rank must be exactly 4, not merely at least 3 as for the other two normalisations.
void ModelValidator::CheckRules(const Layers::L2Norm& layer)
{
    CheckRank(layer, "input", CheckAndRetrieveInputDim(layer), 4);
    CheckShapeKept(layer);
}

void ModelValidator::CheckRules(const Layers::SoftMax& layer)
{
    CheckShapeKept(layer);
}

// Rank and depth must carry over from input to output. The output's height and width are not
// compared with what the window and stride would give.
void ModelValidator::CheckRules(const Layers::Pooling& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    CheckMinimumRank(layer, "input", input, 3);
    CheckRankEqual(layer, "input", input, "output", output);
    CheckDepthKept(layer, input, output);

    const DlSystem::PoolingParms& parms = layer.parms;
    // This type delivers the positions of the maxima in a second output beside the values. For the
    // other types the number of outputs is not examined.
    if (parms.type == DlSystem::PoolingType::MaxWithPositions && layer.GetOutputCount() != 2)
        Refuse(kInvalid, layer, ": expected two output buffers, have ", layer.GetOutputCount());
    if (parms.size_x < 1)
        Refuse(kInvalid, layer, ": pool width must be greater than 0");
    if (parms.size_y < 1)
        Refuse(kInvalid, layer, ": pool height must be greater than 0");
    if (parms.stride_x < 1 || parms.stride_y < 1)
        Refuse(kInvalid, layer, ": stride must be greater than  0");
}

// The operation and the axis are checked before CalcOutputDim works out the expected shape,
// because it draws on the same parameters.
void ModelValidator::CheckRules(const Layers::ArgMax& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    if (layer.parms.op == DlSystem::ArgReductionOpType::Invalid)
        Refuse(kMismatch, layer, ": invalid operation ", DlSystem::ToCode(layer.parms.op));
    CheckAxis(layer, layer.parms.axis, input);
    CheckCalculatedDims(layer, input, output, layer.parms.CalcOutputDim(input));
}

// Output 0 holds the values and output 1, if present, their indices.
void ModelValidator::CheckRules(const Layers::Topk& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& values = OutputDims(layer);
    // Only shapes of rank 4 or more are taken to have a batch axis. In a lower rank the first
    // dimension may have any size.
    if (input.size() >= 4 && input[0] > 1)
        Refuse(kMismatch, layer, ": batch dimension equal to 1 is supported.");

    // This is the length of the rows that the k entries are picked from. If it is 0, no k can pass
    // the test below. With rows of 10, k may be 1 to 10.
    const size_t rowLength = DlSystem::IndexBackward(input, 0, 0);
    if (layer.parms.k < 1 || layer.parms.k > rowLength)
        Refuse(kMismatch, layer, ": k (", layer.parms.k, ") must be between 1 and the last input dimension (",
               rowLength, ")");
    CheckCalculatedDims(layer, input, values, layer.parms.CalcOutputDim(input));
    // Each value has one index, so the two outputs must have the same shape. The values were
    // checked against the calculated shape just above, which settles the indices as well.
    if (layer.GetOutputCount() > 1)
        CheckDimsEqual(layer, "values", values, "indices", OutputDims(layer, 1));
}

// The axes must be known to lie within the input before CalcOutputDim uses them. For an input of
// rank 4, the axes 0 to 3 are valid.
void ModelValidator::CheckRules(const Layers::Reduction& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    const std::vector<size_t>& axes = layer.parms.axes;
    if (axes.empty())
        Refuse(kInvalid, layer, ": axes array must have more than one element.");
    // An input cannot have more distinct axes than its rank, so a longer list is refused before
    // its entries are looked at.
    if (axes.size() > input.size())
        Refuse(kMismatch, layer, ": axes array size (", axes.size(), ") must be less than or equal to input rank (",
               input.size(), ")");
    for (const size_t axis : axes) {
        if (axis >= input.size())
            Refuse(kMismatch, layer, ": invalid axis ", axis, " for input with rank ", input.size());
    }
    CheckCalculatedDims(layer, input, output, layer.parms.CalcOutputDim(input));
}

// The checks follow those of Reduction, except that an empty list of axes is accepted and goes on
// to CalcOutputDim.
void ModelValidator::CheckRules(const Layers::Moments& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    const std::vector<size_t>& axes = layer.parms.axes;
    if (axes.size() > input.size())
        Refuse(kMismatch, layer, ": invalid axes with dimension", axes.size(),
               ", which is greater than input dimension of", input.size(), ".");
    for (const size_t axis : axes) {
        if (axis >= input.size())
            Refuse(kMismatch, layer, ": invalid axes value ", axis, ", axes values should be between 0 and 3.");
    }
    CheckCalculatedDims(layer, input, output, layer.parms.CalcOutputDim(input));
}

// The layer reduces the first axis to 1 and keeps the others, so {64, 32, 8} becomes {1, 32, 8}.
// The rank checks come first, since all three axes are read.
void ModelValidator::CheckRules(const Layers::MaxY& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    CheckRank(layer, "input", input, 3);
    CheckRankEqual(layer, "input", input, "output", output);
    if (input[1] != output[1] || input[2] != output[2])
        Refuse(kMismatch, layer, ": input and output dimensions should match in all but first dimension");
    if (output[0] != 1)
        Refuse(kInvalid, layer, ": output height should be 1.");
}

// Input 0 holds the ids and input 1 the table, the reverse of the order in which CalcOutputDim
// takes them below.
void ModelValidator::CheckRules(const Layers::Embedding& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2)
        Refuse(kInvalid, layer, ": only 2 input can be specified to op ", inputs.size());
    const Dims& output = OutputDims(layer);
    if (output.size() > 4)
        Refuse(kInvalid, layer, ": output rank must be less than or equal to 4");

    // Each id selects an entry along the table's first axis.
    const Dims& ids = inputs[0]->dims;
    const Dims& table = inputs[1]->dims;
    CheckMinimumRank(layer, "table input", table, 1);
    // An embedding has the shape of a gather along axis 0: the ids' shape followed by the table's
    // remaining axes. Ids of {2, 5} and a table of {1000, 64} give {2, 5, 64}.
    if (output != DlSystem::GatherParms{0}.CalcOutputDim(table, ids))
        Refuse(kInvalid, layer, ": output dimensions incorrect");

    // kStrategyCount lies one past the last strategy, hence the >=.
    if (layer.strategy >= Layers::Embedding::kStrategyCount)
        Refuse(kUnsupported, layer, ": unsupported partition strategy");
}

} // namespace DnnValidation
