/*
 * Runs an LSTM as a fixed list of kernel steps, unrolled over time. After the record is checked,
 * one kernel transforms the whole input, and then each time step adds a gate kernel, two
 * normalisation kernels if wanted, an output kernel and a projection kernel if wanted. The
 * sequence and cell state tensors link the steps: a step writes them and the next one reads them,
 * so the kernels must run in the order they are appended. Setup leaves the work to a temporary
 * LstmBuilder, while the kernels and tensors stay with the layer and the catalog.
 */
#include "DnnRuntime/kernels/compute/LstmGateKernels.h"
#include "DnnRuntime/kernels/compute/LstmNormalizationKernels.h"
#include "DnnRuntime/kernels/compute/LstmOutputKernels.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

using DlSystem::DimString;

// Fills the place of an optional tensor, so that the other arguments of a kernel step keep their
// positions.
constexpr int kNone = GpuBufferCatalog::UNSET_ID;
constexpr DataArrangement kBtf = DataArrangement::BTF_IMAGE;

// The values are indexes into the record's outputs and are compared with GetOutputCount, so their
// order must not change.
enum LstmOutput : size_t { kSequence, kCellState, kOutputState, kScratch };

// The number of cells. Raises unless the kernels can run the record on this input.
size_t CheckedUnits(const LayerDescriptor::LSTM& record, const Dims& input, const Dims& output)
{
    // All parts of a condition are worked out before the call, so the checks build on each other
    // in order: the ranks are checked before back() is used, and the weights for null before their
    // shapes are.
    const auto require = [&](bool holds, const char* reason) {
        if (!holds)
            Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", record.GetName(), ": ", reason);
    };
    require(!record.backward && !record.c_gates_weights && !record.x_static_gates_weights &&
                record.x_static_input_name.empty(),
            "a backward LSTM, peepholes and static inputs are not supported on GPU");
    require(input.size() == 2 || input.size() == 3, "the LSTM input must have rank 2 or 3");
    require(output.size() == 2 || output.size() == 3, "the LSTM output must have rank 2 or 3");
    require(record.x_gates_weights && record.x_gates_bias && record.h_gates_weights, "LSTM gate weights are missing");

    const size_t outputs = output.back();
    // Without projection a cell yields one output, so the output width is the cell count. With
    // projection weights of {512, 128} there are 512 cells and 128 outputs.
    const size_t units = record.projection_weights ? record.projection_weights->extent(0) : outputs;
    const size_t gates = kLstmGates * units;
    // A missing span passes, which leaves the normalisation and projection weights optional. The
    // required ones were checked for null above.
    const auto has = [](const DlSystem::SpanPtr& span, const Dims& extent) {
        return !span || span->extent() == extent;
    };
    require(units % kChannelsPerPixel == 0, "the LSTM cell size must be divisible by 4");
    require(has(record.x_gates_weights, {input.back(), gates}) && has(record.h_gates_weights, {outputs, gates}) &&
                has(record.x_gates_bias, {gates}) && has(record.normalization_weights, {gates}) &&
                has(record.projection_weights, {units, outputs}) &&
                (!record.projection_weights || has(record.projection_bias, {outputs})),
            "the LSTM weights do not fit its input and output");
    return units;
}

// Unrolls an LSTM over its time steps. The steps share their weights, and hand the state on in tensors that have
// memory of their own.
class LstmBuilder {
public:
    // m_Storage is read through m_Context, so it must stay declared after it. The builder keeps
    // references only, and must not outlive the layer, record or network.
    LstmBuilder(GpuLayer& layer, NeuralNetworkGpu& network, const LayerDescriptor::LSTM& record)
        : m_Layer(layer), m_Record(record), m_Catalog(network.GetBufferCatalog()), m_Context(network.GetContext()),
          m_Storage(m_Context->ActivationsStorageType())
    {}

    void Build()
    {
        // Checks the input as it is stored, before RequireInput can add conversion kernels for a
        // record that is then refused.
        const size_t units =
            CheckedUnits(m_Record, m_Layer.StoredInput(m_Catalog, 0).FullDim(), m_Layer.OutputDims(kSequence));
        const GpuBufferRecord input = m_Layer.WithZeroPadding(m_Catalog, m_Layer.RequireInput(m_Catalog, 0, kBtf));
        // The later methods take batch, time steps and cells from here, so this must be set before
        // any of them runs.
        m_Cells = {input.PaddedDim()[0], input.PaddedDim()[1], units};

        TransformInput(input);
        CreateStepTensors();
        // The gates of a step come before its output, which reads them. Both need the tensors made
        // above, and the transformed input is computed once for all steps.
        for (size_t step = 0; step < m_Cells[1]; ++step) {
            AppendGates(step);
            AppendOutput(step);
        }
    }

private:
    bool Normalizes() const { return m_Record.normalization_weights != nullptr; }
    bool Projects() const { return m_Record.projection_weights != nullptr; }

    // With normalisation the bias is added later, after it.
    void TransformInput(const GpuBufferRecord& input)
    {
        // The result covers the whole input, and the gate kernel of each step reads from it.
        const auto kernel =
            LstmXTransformKernel::Create(m_Context, input.PaddedDim(), GpuWeights::Create(m_Record.x_gates_weights),
                                         Normalizes() ? nullptr : GpuWeights::Create(m_Record.x_gates_bias));
        m_TransformedInput = m_Catalog.CreateTensor(kernel->GetOutputDim(0), kBtf, kernel->GetOutputScalarType(0));
        m_Layer.AppendKernel(m_Catalog, kernel, input.TensorId(0), m_TransformedInput);
    }

    void CreateStepTensors()
    {
        const size_t batch = m_Cells[0];
        const size_t gateWidth = kLstmGates * m_Cells[2];
        const GpuBufferRecord sequence = m_Layer.CreateOutput(m_Catalog, kSequence, kBtf, m_Storage);
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "GpuLstmLayer::Setup h padded dim %s output dim %s",
                  DimString(sequence.PaddedDim()).c_str(), DimString(sequence.FullDim()).c_str());

        m_SequenceDims = sequence.PaddedDim();
        // Gate kernels read this tensor and later kernels of the same step write it, so it carries
        // the output from step to step. Its contents must survive between steps, hence the memory
        // of its own.
        m_Sequence = WithZeroedMemory(sequence.TensorId(0));
        // Cells and outputs can differ in width, so a projection needs a separate tensor of cell
        // width to read from.
        m_Unprojected = Projects() ? WithZeroedMemory(m_Catalog.CreateTensor(m_Cells, kBtf, m_Storage)) : m_Sequence;
        // Has no time axis: one set of cells per batch element serves all steps.
        m_CellState = WithZeroedMemory(m_Catalog.CreateTensor({batch, m_Cells[2]}, DataArrangement::BUFFER, CL_FLOAT));

        const Dims gates = LstmGateKernel::CalcOutputDim(m_Cells, gateWidth);
        // Gates are written and read within one step, so unlike the state they stay in the memory
        // plan.
        m_Gates = m_RawGates = m_Catalog.CreateTensor(gates, kBtf, m_Storage);
        if (Normalizes()) {
            m_RawGates = m_Catalog.CreateTensor(gates, DataArrangement::NHWC_IMAGE, m_Storage);
            // Holds two floats for each gate of each batch element.
            m_Statistics =
                WithZeroedMemory(m_Catalog.CreateTensor({batch, 2 * kLstmGates}, DataArrangement::BUFFER, CL_FLOAT));
        }

        if (m_Record.sequence_cont_input_name.size() >= 2)
            m_Continuation = m_Layer.RequireInput(m_Catalog, 1, DataArrangement::NHWC_IMAGE).TensorId(0);
        // Initial states are used only as a pair. If either name is empty, both ids stay kNone.
        if (!m_Record.h0_input_name.empty() && !m_Record.c0_input_name.empty()) {
            m_InitialOutput = InitialState(m_Record.h0_input_name);
            m_InitialCells = InitialState(m_Record.c0_input_name);
        }

        // No kernel needs the scratch output, but the host may read it.
        if (m_Record.GetOutputCount() == kScratch + 1) {
            const Dims dims{batch, m_Cells[1], gateWidth};
            // No step writes this tensor, so the host reads the zeros put there now.
            WithZeroedMemory(
                m_Catalog.CreateBuffer(m_Layer.OutputName(kScratch), dims, DataArrangement::NHWC_IMAGE, m_Storage)
                    .TensorId(0));
        }
    }

    void AppendGates(size_t step)
    {
        // Only step 0 creates the gate weights. Each later kernel is derived from the one before
        // it, so the steps must be built in order.
        m_GateKernel =
            step > 0 ? m_GateKernel->ForStep(step)
                     : LstmGateKernel::Create(m_Context, m_SequenceDims, GpuWeights::Create(m_Record.h_gates_weights),
                                              step, m_Continuation != kNone, Normalizes());
        // The initial output matters at step 0 alone; later steps find the previous output in
        // m_Sequence.
        m_Layer.AppendKernel(m_Catalog, m_GateKernel,
                             {m_Sequence, m_TransformedInput, m_Continuation, step == 0 ? m_InitialOutput : kNone},
                             {m_RawGates});
        if (!Normalizes())
            return;

        using Phase2 = LstmNormalizationKernelOptimizedPhase2;
        // Keeps hold of the previous step's kernel, as the member is replaced before the weights
        // are taken over.
        const std::shared_ptr<Phase2> earlier = m_NormalizationKernel;
        if (earlier) {
            m_NormalizationKernel = std::make_shared<Phase2>(m_Context, m_Cells);
            m_NormalizationKernel->ShareWeightsOf(*earlier);
        } else {
            m_NormalizationKernel =
                Phase2::Create(m_Context, m_Cells, GpuWeights::Create(m_Record.normalization_weights),
                               GpuWeights::Create(m_Record.x_gates_bias));
        }
        // The first phase writes the statistics that the second phase reads along with the raw
        // gates, so it must be appended first. It is given no weights and is simply made anew for
        // each step.
        m_Layer.AppendKernel(m_Catalog,
                             LstmNormalizationKernelOptimizedPhase1::Create(m_Context, m_Cells, m_Record.epsilon),
                             m_RawGates, m_Statistics);
        m_Layer.AppendKernel(m_Catalog, m_NormalizationKernel, {m_RawGates, m_Statistics}, {m_Gates});
    }

    void AppendOutput(size_t step)
    {
        // The final states are created in the last step only, and only if the record has them.
        // With 5 time steps and 2 outputs, step 4 creates kCellState (1) but not kOutputState (2).
        const auto finalState = [&](LstmOutput output) {
            const bool wanted = step + 1 == m_Cells[1] && output < m_Record.GetOutputCount();
            return wanted ? m_Layer.CreateOutput(m_Catalog, output, kBtf, m_Storage).TensorId(0) : kNone;
        };
        const int finalCells = finalState(kCellState);
        const int finalOutput = finalState(kOutputState);

        // With a projection the final output is left out here, because the projection kernel below
        // writes it at its proper width.
        m_Layer.AppendKernel(
            m_Catalog, LstmOutputKernel::Create(m_Context, m_Cells, step, m_Record.cell_clip, m_Continuation != kNone),
            {m_Gates, m_CellState, m_Continuation, step == 0 ? m_InitialCells : kNone},
            {m_Unprojected, finalCells, Projects() ? kNone : finalOutput});
        if (!Projects())
            return;

        m_ProjectionKernel = step > 0 ? m_ProjectionKernel->ForStep(step)
                                      : LstmProjectionKernel::Create(
                                            m_Context, m_Cells, GpuWeights::Create(m_Record.projection_weights),
                                            OptionalWeights(m_Record.projection_bias), step, m_Record.projection_clip);
        // Fills m_Sequence for this step, so it has to precede the gate kernel of the next one.
        m_Layer.AppendKernel(m_Catalog, m_ProjectionKernel, std::vector{m_Unprojected}, {m_Sequence, finalOutput});
    }

    // Looks the buffer up by name, not by input index. Kernels that convert or pad it are added to
    // the layer's list, and the id returned is that of element 0.
    int InitialState(const std::string& buffer)
    {
        return m_Layer.WithZeroPadding(m_Catalog, RequireArrangement(m_Catalog, buffer, kBtf, m_Layer.GetKernels()))
            .TensorId(0);
    }

    // Takes a tensor out of the memory plan. Returns its id.
    int WithZeroedMemory(int id)
    {
        // The new tensor copies the record's memory type, scalar type and padded dims, so it fits
        // the steps that refer to this id.
        GpuTensorRecord& record = m_Catalog.GetTensorRecord(id);
        const auto tensor =
            VariableSlot(record.MemoryType(), record.ScalarType()).CreateInputTensor(m_Context, record.PaddedDim());
        tensor->zeroInit();
        // OpenCL leaves kernel access to mapped memory undefined, so the mapping for the zero fill
        // ends here.
        tensor->unmapMemory(false);
        record.SetMemory(tensor);
        return id;
    }

    GpuLayer& m_Layer;
    const LayerDescriptor::LSTM& m_Record;
    GpuBufferCatalog& m_Catalog;
    const ContextPtr& m_Context;
    cl_channel_type m_Storage;
    Dims m_Cells;        // (B, T, U)
    Dims m_SequenceDims; // (B, T, O), padded

    int m_TransformedInput = kNone;
    int m_Continuation = kNone;
    int m_InitialOutput = kNone;
    int m_InitialCells = kNone;
    int m_RawGates = kNone; // the same as m_Gates without normalisation
    int m_Statistics = kNone;
    int m_Gates = kNone;
    int m_CellState = kNone;
    int m_Unprojected = kNone; // the same as m_Sequence without projection
    int m_Sequence = kNone;

    // Those of the latest step.
    std::shared_ptr<LstmGateKernel> m_GateKernel;
    std::shared_ptr<LstmNormalizationKernelOptimizedPhase2> m_NormalizationKernel;
    std::shared_ptr<LstmProjectionKernel> m_ProjectionKernel;
};

} // namespace

void GpuLstmLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::LSTM& record)
{
    LstmBuilder(*this, network, record).Build();
}

} // namespace DnnRuntime
