// Turns a host graph into layer records, either to answer which operations are supported or to build an executor.
// One object serves one call of translate.
#pragma once

#include "accelerator/PseudoOperation.h"
#include "core/network/ActivationFunction.h"
#include "core/network/NetworkDescriptor.h"
#include "core/network/WindowParms.h"

#include <unordered_map>

namespace mvx::velto::gpu {

using DlSystem::NetworkDescriptor;
using OSL = OperationSupportLevel;

// The first that is not SUPPORTED.
constexpr OSL osl_and(OSL a, OSL b)
{
    return a != OSL::SUPPORTED ? a : b;
}

class GraphTranslation {
public:
    struct Outcome {
        OSL level;
        float performance;
    };

    // The buffer that carries a graph output, and the host's operand id of that output.
    using Output = std::pair<std::string, OperandId>;

    // The support check: one level and one performance value per host operation. Validates every record, reads no
    // weights and needs no GPU. True if all are supported.
    bool translate(IGraph& graph, std::vector<OSL>& levels, std::vector<float>& performance);

    // For an executor: stops with false at the first refusal, and validates nothing. The outputs come in the order they
    // are computed, which need not be the host's.
    bool translate(IGraph& graph, NetworkDescriptor& net, std::vector<Output>& outputs);

    Outcome translateOp(PseudoOperation& op, NetworkDescriptor& net) noexcept;

    // The builders. Each appends the records of one operation and answers its level, or throws a Refusal.
    OSL add(PseudoOperation& op, NetworkDescriptor& net);
    OSL mul(PseudoOperation& op, NetworkDescriptor& net);
    OSL sub(PseudoOperation& op, NetworkDescriptor& net);
    OSL max(PseudoOperation& op, NetworkDescriptor& net);
    OSL min(PseudoOperation& op, NetworkDescriptor& net);
    OSL broadcastPrelu(PseudoOperation& op, NetworkDescriptor& net);
    OSL broadcastOp(PseudoOperation& op, NetworkDescriptor& net, const std::string& prefix, DlSystem::OpType opType);
    OSL relu(PseudoOperation& op, NetworkDescriptor& net);
    OSL clamp(PseudoOperation& op, NetworkDescriptor& net, float lower, float upper);
    OSL logistic(PseudoOperation& op, NetworkDescriptor& net);
    OSL tanh(PseudoOperation& op, NetworkDescriptor& net);
    OSL unary(PseudoOperation& op, NetworkDescriptor& net, const char* prefix, DlSystem::UnaryOpType function);
    OSL cast(PseudoOperation& op, NetworkDescriptor& net);

    OSL reshape(PseudoOperation& op, NetworkDescriptor& net);
    OSL squeeze(PseudoOperation& op, NetworkDescriptor& net);
    OSL transpose(PseudoOperation& op, NetworkDescriptor& net);
    OSL pad(PseudoOperation& op, NetworkDescriptor& net);
    OSL split(PseudoOperation& op, NetworkDescriptor& net);
    OSL tile(PseudoOperation& op, NetworkDescriptor& net);
    OSL concat(PseudoOperation& op, NetworkDescriptor& net);
    OSL resize(PseudoOperation& op, NetworkDescriptor& net);

    OSL pooling(PseudoOperation& op, NetworkDescriptor& net, DlSystem::PoolingType type);
    OSL softmax(PseudoOperation& op, NetworkDescriptor& net);
    OSL l2norm(PseudoOperation& op, NetworkDescriptor& net);
    OSL lrn(PseudoOperation& op, NetworkDescriptor& net);
    OSL argmax(PseudoOperation& op, NetworkDescriptor& net);
    OSL argmin(PseudoOperation& op, NetworkDescriptor& net);
    OSL topk(PseudoOperation& op, NetworkDescriptor& net);
    OSL roialign(PseudoOperation& op, NetworkDescriptor& net);

    OSL conv(PseudoOperation& op, NetworkDescriptor& net);
    OSL depthwiseConv(PseudoOperation& op, NetworkDescriptor& net);
    OSL fullyConnected(PseudoOperation& op, NetworkDescriptor& net);
    OSL dequantize(PseudoOperation& op, NetworkDescriptor& net);
    OSL lstm(PseudoOperation& op, NetworkDescriptor& net);

    // No operation code is routed to these three.
    OSL heatmapMaxKeypoint(PseudoOperation& op, NetworkDescriptor& net);
    OSL groupedConv(PseudoOperation& op, NetworkDescriptor& net);
    OSL transposeConv(PseudoOperation& op, NetworkDescriptor& net);

private:
    using Layer = DlSystem::LayerDescriptor::Descriptor;

    struct ConvParams {
        DlSystem::ConvParms parms;
        SpanPtr weights;
        SpanPtr bias;
    };

    OSL dispatch(PseudoOperation& op, NetworkDescriptor& net);
    OSL createInput(PseudoOperation& op, NetworkDescriptor& net);
    OSL createOutput(PseudoOperation& op, NetworkDescriptor& net);
    // Runs a builder; if it refuses, the operation gets placeholder outputs and is UNSUPPORTED.
    OSL attempt(PseudoOperation& op, NetworkDescriptor& net, const std::function<OSL()>& builder);

    // Record output k carries operation output mapping[k]; without a mapping, output k.
    OSL appendOp(std::unique_ptr<Layer> record, NetworkDescriptor& net, PseudoOperation& op,
                 const std::vector<int>& mapping = {});
    // The same, followed by the fused activation whose code is the given input.
    OSL appendActivated(std::unique_ptr<Layer> record, NetworkDescriptor& net, PseudoOperation& op, int codeIndex);
    // Gives a constant input a buffer, by which it is known from then on.
    OSL appendConst(const std::string& name, SpanPtr value, NetworkDescriptor& net, PseudoOperation& op, int input);
    // Names the outputs of a refused operation, with buffers but no layer, so that the walk can go on.
    void mockOp(PseudoOperation& op, NetworkDescriptor& net);
    OSL addFusedActivation(OperandId operand, NetworkDescriptor& net, int32_t code);

    // A record from input 0 to output 0, whose output buffer goes by the layer's name.
    template <typename Record, typename... Fields>
    std::unique_ptr<Record> makeLayer(const PseudoOperation& op, const std::string& prefix, Fields&&... fields)
    {
        const std::string name = createName(prefix);
        return std::make_unique<Record>(name, op.outputShape(0), nextId(), getInputName(op, 0), name,
                                        std::forward<Fields>(fields)...);
    }

    OSL elementwise(PseudoOperation& op, NetworkDescriptor& net, const char* prefix, DlSystem::OpType opType);
    OSL neuron(PseudoOperation& op, NetworkDescriptor& net, const char* prefix,
               const DlSystem::ActivationFunction& function);
    OSL argReduction(PseudoOperation& op, NetworkDescriptor& net, const char* prefix,
                     DlSystem::ArgReductionOpType opType);
    // `dilationStart` is the position of the layout flag, which the dilations follow; below 1 if the form has neither.
    std::optional<ConvParams> convCommon(PseudoOperation& op, bool explicitPadding, int dilationStart, Permute permute);
    OSL appendConvolution(PseudoOperation& op, NetworkDescriptor& net, const char* prefix, const ConvParams& params,
                          int activationIndex);

    // The prefix and the number of its earlier uses.
    std::string createName(const std::string& prefix) { return prefix + std::to_string(m_NameCounters[prefix]++); }
    int32_t nextId() { return m_NextId++; }
    // Empty for an operand that no buffer carries, such as a constant; the validator refuses a record that reads one.
    std::string getName(OperandId id) { return m_OperandNames[id]; }
    void assignName(OperandId id, const std::string& name) { m_OperandNames[id] = name; }
    std::string getInputName(const PseudoOperation& op, int input) { return getName(op.inputId(input)); }
    // Of the first `count` inputs, or of all if that is negative.
    std::vector<std::string> getInputNames(const PseudoOperation& op, int count);

    std::unordered_map<OperandId, std::string> m_OperandNames;
    std::unordered_map<std::string, uint64_t> m_NameCounters;
    std::vector<std::pair<OperandId, OperandId>> m_Outputs; // the carrier, the host's operand
    int32_t m_NextId = 0;
    bool m_SupportCheck = false;
};

} // namespace mvx::velto::gpu
