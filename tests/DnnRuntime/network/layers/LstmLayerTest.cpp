/*
 * Compares LSTM layers with a reference that is stepped through the sequence one time step at a
 * time. The Lstm helper draws random weights for a case, registers the inputs and the record, and
 * leaves building to the test, so that a test can alter the record first. After the build,
 * ExpectRightOn works out the expected outputs and runs the network, and it can be called
 * repeatedly on the same network. The last tests drive the normalization and projection kernels
 * directly, without a network.
 */
#include "DnnRuntime/kernels/compute/LstmNormalizationKernels.h"
#include "DnnRuntime/kernels/compute/LstmOutputKernels.h"
#include "DnnRuntime/platform/GPUKernelSourceRegistry.h"
#include "support/Driver.h"
#include "support/KernelFixture.h"
#include "support/LayerFixture.h"
#include "support/reference/Lstm.h"

#include <cmath>

namespace test {
namespace {

using namespace DnnRuntime;

// Flags to be combined in Case::options; kEverything is the sum of the six. The two projection
// options need a nonzero `projected`, because the bias takes its size from it.
enum Option : unsigned {
    kInitialState = 1,
    kContinuation = 2,
    kCellClip = 4,
    kProjectionBias = 8,
    kProjectionClip = 16,
    kNormalization = 32,
    kEverything = 63,
};

struct Case {
    Dims input; // (B, I) or (B, T, I)
    size_t units;
    size_t projected; // 0 without projection
    unsigned options;
    Stored stored = Stored::DirtyImage;

    size_t Batch() const { return input[0]; }
    size_t Steps() const { return input.size() == 3 ? input[1] : 1; }
    // Also the width of the state fed back into the next step, and so the number of rows of the
    // recurrent weights.
    size_t Outputs() const { return projected != 0 ? projected : units; }
};

// A layer on random weights, beside what the reference makes of it.
class Lstm {
public:
    Lstm(const Case& c, Mode mode) : net(mode), m_Case(c), m_Mode(mode)
    {
        // The four gates of all units lie side by side in one tensor, so 12 units make 48 columns.
        const size_t gates = 4 * c.units;
        // The bound shrinks with the number of values summed into a gate: 4 inputs give weights
        // within 0.5, 16 within 0.25. Gate sums so stay of similar size for narrow and wide
        // layers.
        const auto weights = [](const Dims& dims, unsigned seed) {
            return Random(dims, seed, -1 / std::sqrt(dims[0]), 1 / std::sqrt(dims[0]));
        };
        m_Cell = {weights({c.input.back(), gates}, 2), weights({c.Outputs(), gates}, 3), Random({gates}, 4)};
        if (c.options & kNormalization)
            m_Cell.normalization = Random({gates}, 5);
        if (c.projected != 0)
            m_Cell.projection = weights({c.units, c.projected}, 6);
        if (c.options & kProjectionBias)
            m_Cell.projectionBias = Random({c.projected}, 7, -0.2, 0.2);
        m_Cell.cellClip = c.options & kCellClip ? 0.25 : 0;
        m_Cell.projectionClip = c.options & kProjectionClip ? 0.125 : 0;

        m_Initial = {Tensor({c.Batch(), c.units}), Tensor({c.Batch(), c.Outputs()})};
        // A zero makes a batch entry forget its state before that step. Entry 0 forgets at steps 1
        // and 4, and entry 1 already at step 0, where it drops even a given initial state. Without
        // the option every flag is one.
        m_Flags = Generate({c.Batch(), c.Steps()},
                           [&](const Dims& i) { return !(c.options & kContinuation) || (i[0] + i[1]) % 3 != 1; });
        Names inputs("x");
        net.Input("x", Tensor(c.input), c.stored);
        if (c.options & kContinuation) {
            net.Input("flags", m_Flags);
            inputs.list.emplace_back("flags");
        }
        if (c.options & kInitialState) {
            // The dimensions are read from the old m_Initial before the assignment replaces it, so
            // the shapes set above must come first.
            m_Initial = {Random(m_Initial.cells.dims, 8), Random(m_Initial.output.dims, 9)};
            net.Input("c0", m_Initial.cells);
            net.Input("h0", m_Initial.output, Stored::DirtyImage);
            inputs.list.insert(inputs.list.end(), {"c0", "h0"});
        }
        AddRecord(inputs);
    }

    // Starts the reference from m_Initial on each call. A second call on the same network
    // therefore fails if the layer kept state from the first execution.
    void ExpectRightOn(const Tensor& x)
    {
        const Case& c = m_Case;
        Tensor sequence(record->GetOutputDim(0));
        reference::LstmState state = m_Initial;
        for (size_t step = 0; step < c.Steps(); ++step) {
            // The flag scales the cells and the output carried over, and has to do so before the
            // step that uses them.
            for (Tensor* carried : {&state.cells, &state.output})
                *carried = Generate(carried->dims, [&](const Dims& i) {
                    return carried->At(i) * m_Flags.At({i[0], step});
                });
            // Rows are stored batch first, then step: in {3, 6, 7}, entry 1 at step 2 starts at
            // value (1 * 6 + 2) * 7 = 56. An input of rank 2 has one step, so the same formula
            // serves it.
            state = reference::LstmStep(
                m_Cell,
                Generate({c.Batch(), x.Channels()},
                         [&](const Dims& i) { return x.values[(i[0] * c.Steps() + step) * x.Channels() + i[1]]; }),
                state);
            ForEachIndex(state.output.dims, [&](const Dims& i) {
                sequence.values[(i[0] * c.Steps() + step) * c.Outputs() + i[1]] = state.output.At(i);
            });
        }

        net.SetValues("x", x);
        const std::vector<Tensor> outputs = net.Execute();
        // In the order of the record's outputs. Execute returns as many as were built, so after
        // Build("y") only the sequence is compared.
        const Tensor expected[] = {sequence, state.cells, state.output, Tensor(record->GetOutputDim(3))};
        for (size_t i = 0; i < outputs.size(); ++i)
            EXPECT_TRUE(Matches(outputs[i], expected[i], Tolerance(m_Mode)))
                << "output " << i << ", options " << c.options << ", " << m_Mode;
    }

    Network net;
    // Points at the record held by `net`, so that a test can change it between construction and
    // Build.
    LSTM* record = nullptr;

private:
    void AddRecord(const Names& inputs)
    {
        const Case& c = m_Case;
        const auto span = [&](const std::optional<Tensor>& tensor) {
            return tensor ? ToSpan(*tensor, m_Mode == Mode::HalfTensors ? Precision::Float16 : Precision::Float32)
                          : nullptr;
        };
        // A rank 1 input has no channel dimension to replace, and the next line would overwrite
        // the batch. It gets a second dimension instead, so {4} gives the output {4, 4} and the
        // refusal is left to Build.
        Dims output = c.input.size() > 1 ? c.input : Dims{c.Batch(), 0};
        output.back() = c.Outputs();
        const bool initial = c.options & kInitialState;
        record = &net.Add<LSTM>({"y", "cells", "last", "scratch"}, output, inputs, span(m_Cell.inputWeights),
                                span(m_Cell.bias), span(m_Cell.recurrentWeights), nullptr, "x",
                                c.options & kContinuation ? "flags" : "", "", initial ? "c0" : "", initial ? "h0" : "",
                                nullptr, m_Cell.cellClip, span(m_Cell.projection), span(m_Cell.projectionBias),
                                m_Cell.projectionClip, span(m_Cell.normalization), m_Cell.epsilon, false, false);
    }

    Case m_Case;
    Mode m_Mode;
    reference::LstmCell m_Cell;
    reference::LstmState m_Initial;
    Tensor m_Flags;
};

TEST(LstmLayer, MatchesTheReferenceAndForgetsTheLastExecution)
{
    const Case cases[] = {
        {{1, 8}, 4, 0, kInitialState}, // as the host gives it
        {{1, 5, 8}, 12, 0, 0},
        {{3, 6, 7}, 8, 0, kContinuation, Stored::Buffer},
        {{2, 3, 4}, 8, 0, kCellClip | kInitialState},
        {{2, 3, 4}, 8, 6, 0},
        {{1, 3, 4}, 44, 3, kProjectionBias | kProjectionClip},
        {{2, 3, 12}, 20, 0, kNormalization},
        {{2, 5}, 140, 7, kEverything, Stored::Feature}, // more pixels to a gate than work items
        {{4, 6, 5}, 16, 7, kEverything},
        {{1, 70, 4}, 240, 4, kInitialState}, // the transformed input is folded
    };
    for (const Case& c : cases) {
        for (const Mode mode : {Mode::Float, Mode::Half, Mode::HalfTensors}) {
            Lstm lstm(c, mode);
            lstm.net.Build({"y", "cells", "last", "scratch"});
            lstm.ExpectRightOn(Random(c.input, 1));
            // Different values on the same built network show whether anything of the first
            // execution lingers.
            lstm.ExpectRightOn(Random(c.input, 11));
        }
    }
}

TEST(LstmLayer, FitsSmallWorkGroups)
{
    const Case c{{2, 5}, 140, 7, kEverything};
    // The limit has to be in place before the layer is built, and it is lifted before the layer
    // runs. What is tested is thus what Build settles under it.
    Driver().LimitKernelWorkGroups(48);
    Lstm lstm(c, Mode::Float);
    lstm.net.Build("y");
    Driver().Reset();
    lstm.ExpectRightOn(Random(c.input, 1));
}

TEST(LstmLayer, Refusals)
{
    // Each change is applied to a finished record just before Build; the last three leave it
    // alone, as their shapes are already wrong. The "do not fit" row has 8 inputs for 4 units on
    // purpose: with 4 inputs both weight tensors would be {4, 16} and the swap would go unnoticed.
    const struct {
        Case shape;
        void (*change)(LSTM&);
        const char* text;
    } cases[] = {
        {{{1, 4}, 4, 0, 0}, [](LSTM& r) { r.backward = true; }, "not supported"},
        {{{1, 4}, 4, 0, 0}, [](LSTM& r) { r.c_gates_weights = r.x_gates_bias; }, "not supported"},
        {{{1, 4}, 4, 0, 0}, [](LSTM& r) { r.x_static_gates_weights = r.x_gates_weights; }, "not supported"},
        {{{1, 4}, 4, 0, 0}, [](LSTM& r) { r.h_gates_weights = nullptr; }, "missing"},
        {{{1, 8}, 4, 0, 0}, [](LSTM& r) { r.x_gates_weights = r.h_gates_weights; }, "do not fit"},
        {{{1, 4}, 6, 0, 0}, [](LSTM&) {}, "divisible by 4"},
        {{{4}, 4, 0, 0}, [](LSTM&) {}, "input must have rank 2 or 3"},
        {{{1, 1, 1, 4}, 4, 0, 0}, [](LSTM&) {}, "rank 2 or 3"},
    };
    for (const auto& c : cases) {
        Lstm lstm(c.shape, Mode::Float);
        c.change(*lstm.record);
        EXPECT_RAISES(lstm.net.Build("y"), 802, c.text);
    }
}

TEST(LstmKernels, NormalizationInOnePass)
{
    const Tensor gates = Random({2, 1, 48}, 1, -3, 5);
    const Tensor weights = Random({48}, 2);
    const Tensor bias = Random({48}, 3);
    for (const Mode mode : kFloatAndHalf) {
        const auto kernel =
            LstmNormalizationKernel::Create(MakeContext(mode), {2, 3, 12}, GpuWeights::Create(ToSpan(weights)),
                                            GpuWeights::Create(ToSpan(bias)), 1e-3F);
        // The bias comes after the normalization, together with the activation. Added earlier, it
        // would be normalized along with the gates. The 48 values are four gates for each of 12
        // units.
        EXPECT_TRUE(Matches(RunKernel(kernel, {gates}).at(0),
                            reference::ActivateGates(reference::NormalizeGates(gates, weights, 1e-3), bias),
                            Tolerance(mode)));
    }
}

// The projection's program has a second kernel, which no class launches. It takes the same tensors.
TEST(LstmKernels, ProjectionWithoutLocalMemory)
{
    reference::LstmCell cell;
    cell.projection = Random({12, 6}, 1);
    cell.projectionBias = Random({6}, 2);
    cell.projectionClip = 1;
    const Tensor hidden = Random({2, 12}, 3);

    const ContextPtr context = MakeContext();
    const auto owner = LstmProjectionKernel::Create(context, {2, 1, 12}, GpuWeights::Create(ToSpan(*cell.projection)),
                                                    GpuWeights::Create(ToSpan(*cell.projectionBias)), 0, 1);
    Upload(*owner->CreateInputTensor(0), hidden);
    const auto output = owner->CreateOutputTensor(0);
    // The upload must come before this, and the launch after it: OpenCL leaves it undefined what a
    // kernel does with memory that is still mapped for writing.
    owner->UnmapTensors(false);

    cl::Kernel kernel(owner->GetKernelSource().BuildProgram(*context), "lstm_projection_non_optimized");
    // The owner serves only to create the tensors and the program. Arguments are bound by
    // position, so their order has to follow the kernel's signature, in which the output takes two
    // places.
    SetArguments(kernel, *owner->GetInputTensor(0), *owner->GetWeightTensor(0), *owner->GetWeightTensor(1), *output,
                 *output, Short(0), Short(1), Short(2), Short(0), 1.0F);
    ASSERT_EQ(context->GetCommandQueue().enqueueNDRangeKernel(kernel, cl::NullRange, {2, 1, 2}), CL_SUCCESS);
    // Six projected values occupy two pixels, or 8 channels, so the last two are removed before
    // comparing.
    EXPECT_TRUE(Matches(Tensor({2, 6}, Unpadded(Download(*output), 6).values), reference::Project(cell, hidden), 1e-4));
}

} // namespace
} // namespace test
