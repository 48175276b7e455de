// The two walks over the graph, and the steps that all builders share.
#include "accelerator/translation/GraphTranslation.h"

#include "accelerator/PseudoGraph.h"
#include "accelerator/translation/Builder.h"
#include "accelerator/translation/RecordCheck.h"

#include <algorithm>

namespace mvx::velto::gpu {
namespace {

constexpr float kPerformance = 0.5F;
constexpr float kDequantizePerformance = 0.75F;

// Graph inputs and outputs rate 0, so the maximum that the support check takes over the steps of
// one host operation leaves the real figure standing: max(0.5, 0) is 0.5. The rating does not
// depend on whether the translation worked.
float PerformanceOf(const PseudoOperation& op)
{
    if (op.kind() != PseudoOpType::Operation)
        return 0;
    return op.code() == OperationType::DEQUANTIZE ? kDequantizePerformance : kPerformance;
}

// The host may hand any reader of such a tensor to an executor of its own, whose creation would fail.
bool ReadsUnrepresentableTensor(const PseudoOperation& op)
{
    for (int i = 0; i < op.inputCount(); ++i) {
        if (!op.checkStaticInput(i) && !op.inputOperand(i).Representable()) {
            DEBUG_LOG(VELTO_GPU, DEBUG1, "marking operation %u unsupported because of the type or shape of input %d",
                      op.sourceIndex(), i);
            return true;
        }
    }
    return false;
}

// The records of a refused operation wait for the next supported one, which fails if they do. That must not cost it
// its answer where the trouble is a tensor of unknown rank or excessive size, or is found only at a graph output.
bool ValidatesAtOnce(const PseudoOperation& op, OSL level)
{
    if (level == OSL::SUPPORTED || op.kind() == PseudoOpType::Output)
        return true;
    // A refused operation has its records validated at once only if some output has an unusable
    // shape for a reason other than a zero dimension. An output of shape {0, 4} alone therefore
    // leaves them waiting.
    for (int i = 0; i < op.outputCount(); ++i) {
        if (!op.outputOperand(i).HasUsableShape() && !DlSystem::HasZero(op.outputShape(i)))
            return true;
    }
    return false;
}

void AppendBuffer(NetworkDescriptor& net, const std::string& name, const Dims& dims, OperandType type)
{
    net.AppendBufferInfo({name, dims, operand_type_to_precision(type)});
}

OSL OutputLevel(const PseudoOperand& output, size_t position)
{
    if (output.Representable())
        return OSL::SUPPORTED;
    const char* fault = "an unknown or too large a shape";
    if (operand_type_to_precision(output.Type()) == DlSystem::Precision::Unset)
        fault = "an uninterpretable type";
    else if (DlSystem::HasZero(output.Shape()))
        fault = "a zero in it's shape";
    DEBUG_LOG(VELTO_GPU, DEBUG1, "marking layer unsupported because output %zu has %s", position, fault);
    return OSL::UNSUPPORTED_OPERAND;
}

} // namespace

bool GraphTranslation::translate(IGraph& graph, std::vector<OSL>& levels, std::vector<float>& performance)
{
    DEBUG_LOG(VELTO_GPU, DEBUG1, "GraphTranslation::translate for support check");
    m_SupportCheck = true;
    NetworkDescriptor net;
    PseudoGraph pseudoGraph(graph);
    // Holds a reference to `net`, so it sees the records that translateOp appends there.
    RecordCheck records(net, graph.isRelaxedFloat32toFloat16(0));

    const size_t count = graph.getOperationCount();
    levels.assign(count, OSL::SUPPORTED);
    performance.assign(count, 0.0F);
    // Set only by real operations, not by the input and output steps of the walk, so that an
    // operation the traversal does not yield shows up afterwards.
    std::vector<bool> reached(count);

    bool ok = true;
    PseudoGraph::OpTraversal traversal = pseudoGraph.Traversal();
    while (PseudoOperation* op = traversal.next()) {
        const uint32_t source = op->sourceIndex();
        Outcome outcome = translateOp(*op, net);
        if (ValidatesAtOnce(*op, outcome.level) && !records.ValidateNew(source))
            outcome.level = osl_and(outcome.level, OSL::UNSUPPORTED);
        // Overrides rather than merges: a step refused for another reason reports the operand
        // instead.
        if (ReadsUnrepresentableTensor(*op))
            outcome.level = OSL::UNSUPPORTED_OPERAND;

        // The first refusal among the steps that share a source index stands. An index outside the
        // host's range has no slot to write, but its refusal still clears `ok`.
        if (source < count) {
            levels[source] = osl_and(levels[source], outcome.level);
            performance[source] = std::max(performance[source], outcome.performance);
            if (op->kind() == PseudoOpType::Operation)
                reached[source] = true;
        }
        ok = ok && outcome.level == OSL::SUPPORTED;
        DEBUG_LOG(VELTO_GPU, DEBUG1, "translate: op %zu, source op %u, ok %d", op->index(), source, ok);
    }

    // An operation that the traversal did not yield was never translated; without this pass it
    // would keep the SUPPORTED it was initialised with.
    for (size_t i = 0; i < count; ++i) {
        if (reached[i])
            continue;
        DEBUG_LOG(VELTO_GPU, DEBUG1, "Operation %zu depends on the result of itself or of a later operation", i);
        levels[i] = osl_and(levels[i], OSL::UNSUPPORTED);
        ok = false;
    }
    return ok;
}

bool GraphTranslation::translate(IGraph& graph, NetworkDescriptor& net, std::vector<Output>& outputs)
{
    DEBUG_LOG(VELTO_GPU, DEBUG1, "GraphTranslation::translate for executor creation");
    m_SupportCheck = false;
    net.Clear();
    PseudoGraph pseudoGraph(graph);

    size_t translated = 0;
    PseudoGraph::OpTraversal traversal = pseudoGraph.Traversal();
    while (PseudoOperation* op = traversal.next()) {
        const OSL level = translateOp(*op, net).level;
        DEBUG_LOG(VELTO_GPU, DEBUG1, "Operation %zu op type %u", op->index(), DlSystem::ToCode(op->kind()));
        if (level != OSL::SUPPORTED)
            break;
        ++translated;
    }
    // The count covers both ways to fall short: a refusal that left the loop, and a traversal that
    // ended before all operations were yielded. With 5 operations and a refusal at the third,
    // `translated` is 2. `net` then keeps the records appended so far, and `outputs` is left as
    // the caller passed it.
    if (translated != pseudoGraph.OperationCount()) {
        DEBUG_LOG(VELTO_GPU, DEBUG1, "Translation failed for op");
        return false;
    }

    outputs.clear();
    // The names are looked up only now because createOutput notes a constant carrier before
    // appendConst has given it a name.
    for (const auto& [carrier, hostId] : m_Outputs) {
        outputs.emplace_back(getName(carrier), hostId);
        DEBUG_LOG(VELTO_GPU, DEBUG1, "Added output operand %s with id %u", outputs.back().first.c_str(), hostId);
    }
    return true;
}

// Turns whatever a builder throws into UNSUPPORTED, as nothing may leave a noexcept function. A
// Refusal is dealt with in attempt, which names placeholder outputs; other exceptions end here
// without them, so later readers of those outputs can find empty names.
GraphTranslation::Outcome GraphTranslation::translateOp(PseudoOperation& op, NetworkDescriptor& net) noexcept
{
    OSL level = OSL::UNSUPPORTED;
    try {
        level = attempt(op, net, [&] { return dispatch(op, net); });
    } catch (const std::exception& error) {
        DEBUG_LOG(VELTO_GPU, ERROR, "Translating operation %u failed: %s", op.sourceIndex(), error.what());
    } catch (...) {
        DEBUG_LOG(VELTO_GPU, ERROR, "Translating operation %u failed", op.sourceIndex());
    }
    return {level, PerformanceOf(op)};
}

OSL GraphTranslation::attempt(PseudoOperation& op, NetworkDescriptor& net, const std::function<OSL()>& builder)
{
    try {
        return builder();
    } catch (const Refusal&) {
        // Records that the builder appended before refusing stay in the network. Only the names of
        // the outputs are replaced, so later operations read the placeholders.
        mockOp(op, net);
        return OSL::UNSUPPORTED;
    }
}

OSL GraphTranslation::createInput(PseudoOperation& op, NetworkDescriptor& net)
{
    DEBUG_LOG(VELTO_GPU, DEBUG1, "GraphTranslation::createInputs creating input for operand %u", op.inputId(0));
    const std::string name = createName("input");
    net.PushLayer(std::make_unique<Layers::Input>(name, op.inputShape(0), nextId()));
    AppendBuffer(net, name, op.inputShape(0), op.inputType(0));
    assignName(op.outputId(0), name);
    return OutputLevel(op.outputOperand(0), 0);
}

OSL GraphTranslation::createOutput(PseudoOperation& op, NetworkDescriptor& net)
{
    // Noted as a pair of ids before any check. A carrier that is not constant gets its name from
    // the step that produces it, so it needs no record here.
    m_Outputs.emplace_back(op.inputId(0), op.outputId(0));
    if (!op.checkStaticInput(0))
        return OutputLevel(op.inputOperand(0), 0);

    DEBUG_LOG(VELTO_GPU, DEBUG1, "Adding const layer for const operand %u which has been inexplicably marked as output",
              op.inputId(0));
    SpanPtr value = op.getTensorParam(0, m_SupportCheck, Permute::None);
    REQUIRE(value != nullptr);
    return appendConst(createName("const"), std::move(value), net, op, 0);
}

OSL GraphTranslation::appendOp(std::unique_ptr<Layer> record, NetworkDescriptor& net, PseudoOperation& op,
                               const std::vector<int>& mapping)
{
    // The object stays where it is when its unique_ptr is moved into the network, so the loop goes
    // through this reference; `record` must not be used after the push.
    const Layer& layer = *record;
    // Checked before the push, so a mismatch leaves the network as it was.
    if (!mapping.empty() && mapping.size() != layer.GetOutputCount()) {
        DEBUG_LOG(
            VELTO_GPU, ERROR,
            "Output mapping for operation %s has size %zu, but operation has%zu outputs. cannot append operation.",
            layer.GetName().c_str(), mapping.size(), layer.GetOutputCount());
        return OSL::UNSUPPORTED;
    }
    net.PushLayer(std::move(record));

    OSL level = OSL::SUPPORTED;
    for (size_t k = 0; k < layer.GetOutputCount(); ++k) {
        // With the mapping {3, 2, 1}, record output 0 names and describes operation output 3. The
        // loop does not stop at an unsupported output, so the remaining ones still get names and
        // buffers.
        const int position = mapping.empty() ? static_cast<int>(k) : mapping[k];
        const PseudoOperand& output = op.outputOperand(position);
        assignName(output.Id(), layer.GetOutputName(k));
        DEBUG_LOG(VELTO_GPU, DEBUG1, "creating buffer info for output %d (remapped to %zu), shape is %s", position, k,
                  DimString(output.Shape()).c_str());
        AppendBuffer(net, layer.GetOutputName(k), layer.GetOutputDim(k), output.Type());
        level = osl_and(level, OutputLevel(output, k));
    }
    return level;
}

OSL GraphTranslation::appendActivated(std::unique_ptr<Layer> record, NetworkDescriptor& net, PseudoOperation& op,
                                      int codeIndex)
{
    // Read before anything is appended, so that a throw here adds no record. The activation has to
    // follow appendOp, which names the operand whose id it is given.
    const int32_t code = op.getIntParam(codeIndex);
    const OSL level = appendOp(std::move(record), net, op);
    return level == OSL::SUPPORTED ? addFusedActivation(op.outputId(0), net, code) : level;
}

OSL GraphTranslation::appendConst(const std::string& name, SpanPtr value, NetworkDescriptor& net, PseudoOperation& op,
                                  int input)
{
    // Once the input is named, a later getInputName for it finds this buffer. appendOp also ties
    // the operation's own output to the constant, until a further record appended for the same
    // operation renames it.
    assignName(op.inputId(input), name);
    return appendOp(std::make_unique<Layers::Const>(nextId(), name, op.inputShape(input), std::move(value)), net, op);
}

void GraphTranslation::mockOp(PseudoOperation& op, NetworkDescriptor& net)
{
    for (int i = 0; i < op.outputCount(); ++i) {
        const std::string name = createName("mock");
        assignName(op.outputId(i), name);
        AppendBuffer(net, name, op.outputShape(i), op.outputType(i));
    }
}

std::vector<std::string> GraphTranslation::getInputNames(const PseudoOperation& op, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < (count < 0 ? op.inputCount() : count); ++i)
        names.push_back(getInputName(op, i));
    return names;
}

} // namespace mvx::velto::gpu
