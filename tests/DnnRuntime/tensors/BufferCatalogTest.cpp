/*
 * Checks the catalog that splits named buffers into tensors, records which kernel steps read and
 * write them, and lets tensors share memory once their lifetimes are over. Tests create tensors by
 * id, append steps with BoundKernel and call Allocate; the kernels then hold the tensors they were
 * bound to, and the catalog tells which concrete buffer lies under each. The order of the steps
 * determines lifetimes, so it also determines the plan. The last test replays random sequences
 * against such plans.
 */
#include "DnnRuntime/platform/IGPUKernel.h"
#include "DnnRuntime/tensors/GPUBufferTensor.h"
#include "DnnRuntime/tensors/GPUImageTensor.h"
#include "DnnRuntime/tensors/GpuBufferCatalog.h"
#include "DnnRuntime/tensors/TensorFixture.h"

#include <map>
#include <random>

namespace DnnRuntime {
namespace {

using testing::ElementsAre;
using Ids = std::vector<int>;
using Tensor = std::shared_ptr<IGPUTensor>;

// Marks a slot of a step that has no tensor.
constexpr int kUnset = GpuBufferCatalog::UNSET_ID;

// Remembers what it is bound to. The catalog has no business with the rest of the interface.
class BoundKernel : public IGPUKernel {
public:
    explicit BoundKernel(std::shared_ptr<GPUContext> context) : m_Context(std::move(context)) {}

    const std::string& GetName() const override { return m_Name; }
    std::shared_ptr<GPUContext> GetContext() const override { return m_Context; }
    // The maps are keyed by slot, so a slot that was never bound shows up as missing.
    void SetInputTensor(Tensor tensor, size_t slot) override { inputs[slot] = std::move(tensor); }
    void SetOutputTensor(Tensor tensor, size_t slot) override { outputs[slot] = std::move(tensor); }

    std::map<size_t, Tensor> inputs;
    std::map<size_t, Tensor> outputs;

private:
    // As it never returns, the overrides below need no return value, and an unexpected call fails
    // the test by its exception.
    [[noreturn]] static void Unused() { throw std::logic_error("not for the catalog to call"); }

    uint64_t getDiagID() const override { Unused(); }
    Dims GetInputDim(size_t) const override { Unused(); }
    Dims GetOutputDim(size_t) const override { Unused(); }
    GpuTensorType GetOutputTensorType(size_t) const override { Unused(); }
    const cl::NDRange& GetGlobalKernelDim() const override { Unused(); }
    const cl::NDRange& GetLocalKernelDim() const override { Unused(); }
    size_t NumInputs() const override { Unused(); }
    Tensor GetInputTensor(size_t) override { Unused(); }
    Tensor CreateInputTensor(size_t) override { Unused(); }
    size_t NumOutputs() const override { Unused(); }
    Tensor GetOutputTensor(size_t) override { Unused(); }
    Tensor CreateOutputTensor(size_t) override { Unused(); }
    void InitKernel() override { Unused(); }
    const GPUKernelSource& GetKernelSource() const override { Unused(); }
    void PrepareLaunch() override { Unused(); }
    void EnqueueKernel() override { Unused(); }
    void UnmapTensors(bool) override { Unused(); }
    void MapTensors(bool) override { Unused(); }
    void RemapTensors(bool) override { Unused(); }
    void WaitForCompletion() override { Unused(); }
    void GetMetrics(DiagLog::BasicMetric&) override { Unused(); }

    std::shared_ptr<GPUContext> m_Context;
    std::string m_Name = "bound";
};

class BufferCatalog : public TensorFixture {
protected:
    int Buffer(size_t floats) { return m_Catalog.CreateTensor({floats}, DataArrangement::BUFFER, CL_FLOAT); }

    // Returns null if the catalog refuses the step, so that tests can check for refusal and look
    // at the kernel's bindings through the same value.
    std::shared_ptr<BoundKernel> Step(Ids inputs, Ids outputs, bool atFront = false)
    {
        auto kernel = std::make_shared<BoundKernel>(m_Context);
        return m_Catalog.AppendKernelStep(kernel, std::move(inputs), std::move(outputs), atFront) ? kernel : nullptr;
    }

    GpuBufferCatalog m_Catalog{m_Context};
};

TEST_F(BufferCatalog, SplitsBuffersIntoOneTensorPerBatchElement)
{
    // Each arrangement keeps a fixed number of trailing dimensions for one tensor, and the product
    // of the rest is the number of tensors. {2, 3, 5, 7, 6} as an image keeps three, which leaves
    // 2 * 3 = 6 tensors and two batch dimensions. A plain buffer is not split at all, and empty
    // dimensions give no tensor.
    const struct {
        Dims dims;
        DataArrangement arrangement;
        size_t tensors;
        size_t batchDims;
    } cases[] = {
        {{2, 3, 5, 7, 6}, DataArrangement::NHWC_IMAGE, 6, 2},
        {{5, 7, 6}, DataArrangement::NHWC_IMAGE_MULTIROW, 1, 0},
        {{3, 2, 8}, DataArrangement::NHWC_IMAGE_DEGENERATE, 3, 1},
        {{}, DataArrangement::NHWC_IMAGE_DEGENERATE, 0, 0},
        {{2, 3, 4, 5}, DataArrangement::BUFFER, 1, 0},
        {{2, 4, 10}, DataArrangement::FEATURE, 8, 2},
        {{10}, DataArrangement::FEATURE, 1, 0},
        {{4, 10}, DataArrangement::BTF_IMAGE, 1, 0},
    };
    // Ids run on across buffers without gaps, in the order of creation.
    int nextId = 0;
    for (const auto& [dims, arrangement, tensors, batchDims] : cases) {
        const std::string name = DlSystem::DimString(dims);
        SCOPED_TRACE(name);
        const GpuBufferRecord& record = m_Catalog.CreateBuffer(name, dims, arrangement, CL_FLOAT);
        EXPECT_EQ(record.NumBatchDims(), batchDims);
        for (size_t i = 0; i < tensors; ++i)
            EXPECT_EQ(m_Catalog.GetId(name, i), nextId++);
        // One past the last element is invalid, which for the empty buffer is already index 0.
        EXPECT_EQ(record.TensorId(tensors), GpuBufferCatalog::INVALID_ID);
    }
}

TEST_F(BufferCatalog, IsUnchangedByWhatItRefuses)
{
    // Two batch elements take the ids 0 and 1, so 2 is the first unknown id below.
    m_Catalog.CreateBuffer("a", {2, 3, 4, 5}, DataArrangement::NHWC_IMAGE, CL_FLOAT);
    EXPECT_RAISES(m_Catalog.CreateBuffer("a", {1}, DataArrangement::BUFFER, CL_FLOAT), 815, "name a which is already");
    // The failure must neither reserve the name "b" nor use up id 2, which the checks at the end
    // confirm.
    EXPECT_RAISES(m_Catalog.CreateBuffer("b", {1}, DataArrangement{6}, CL_FLOAT), 817, "for buffer b");
    EXPECT_FALSE(m_Catalog.AliasTensorIds("a", {0}, {60}));
    for (const Ids& ids : {Ids{}, Ids{0, 2}, Ids{kUnset}})
        EXPECT_FALSE(m_Catalog.AliasTensorIds("b", ids, {60}));
    // Output 1 is valid and only 2 is unknown. The step has to be checked as a whole before
    // anything is recorded, or tensor 1 would be left with a producer.
    EXPECT_FALSE(Step({0}, {1, 2}));
    EXPECT_FALSE(Step({GpuBufferCatalog::INVALID_ID}, {1}));

    EXPECT_RAISES(m_Catalog.GetBufferRecord("b"), 810, "No buffer named b in catalog");
    EXPECT_RAISES(m_Catalog.GetTensorRecord(2), 810, "No tensor registered for id 2");
    EXPECT_EQ(m_Catalog.GetId("b", 0), GpuBufferCatalog::INVALID_ID);
    EXPECT_EQ(m_Catalog.GetBufferRecord("a").BatchSize(), 2U);
    EXPECT_EQ(m_Catalog.GetTensorRecord(1).Producer(), nullptr);
}

TEST_F(BufferCatalog, ALayoutChangeReachesOnlyTheRecordsThatItIsMeantFor)
{
    const auto padded = [&](int id) { return m_Catalog.GetTensorRecord(id).PaddedDim(); };
    // The record is copied on purpose, to tell a change of the copy from a change of the catalog's
    // own record. Each of the two tensors holds 5 values, padded to 8.
    GpuBufferRecord copy = m_Catalog.CreateBuffer("a", {2, 5}, DataArrangement::FEATURE, CL_HALF_FLOAT);

    // The alias views tensor 1 as {1, 3} and pads 3 to 4. It takes over the scalar type but leaves
    // the tensor's own padding at 8.
    ASSERT_TRUE(m_Catalog.AliasTensorIds("b", {1}, {1, 3}));
    const GpuBufferRecord& alias = m_Catalog.GetBufferRecord("b");
    EXPECT_THAT(alias.PaddedDim(), ElementsAre(4));
    EXPECT_EQ(alias.ScalarType(), cl_channel_type{CL_HALF_FLOAT});
    EXPECT_THAT(padded(1), ElementsAre(8));

    // Memory given from outside brings its own layout, and only the tensor that receives it
    // changes.
    m_Catalog.GetTensorRecord(0).SetMemory(CreateImageTensor(m_Context, {12}, CL_HALF_FLOAT, HostAccessType::Read));
    EXPECT_THAT(padded(0), ElementsAre(12));
    EXPECT_THAT(padded(1), ElementsAre(8));

    // Through the catalog the new layout reaches the tensors, while the catalog's record of "a"
    // keeps its 8 because only the copy was changed.
    copy.SetLayout(TensorLayout({16}, DataArrangement::FEATURE, CL_FLOAT), m_Catalog);
    EXPECT_THAT(padded(1), ElementsAre(16));
    EXPECT_THAT(m_Catalog.GetBufferRecord("a").PaddedDim(), ElementsAre(8));
}

TEST_F(BufferCatalog, OrdersStepsAndRemembersTheLastProducerAppended)
{
    const int tensor = Buffer(1);
    const auto back = Step({}, {tensor});
    // Each step put at the front goes before the earlier ones, so the one appended last runs
    // first.
    const auto second = Step({}, {}, true);
    const auto first = Step({}, {kUnset, tensor}, true);

    // The sequence is appended to what the vector already holds, hence the null that stays in
    // front.
    std::vector<std::shared_ptr<IGPUKernel>> sequence{nullptr};
    m_Catalog.GetKernelSequence(sequence);
    EXPECT_THAT(sequence, ElementsAre(nullptr, first, second, back));
    // The producer is the step appended last, although here it runs before the other writer.
    EXPECT_EQ(m_Catalog.GetTensorRecord(tensor).Producer<BoundKernel>(), first);
}

TEST_F(BufferCatalog, GivesAnOutputTheLastFreeBuffer)
{
    // These declarations run from left to right, so the ids follow the order of the names.
    const int x = Buffer(1), a = Buffer(10), b = Buffer(40), c = Buffer(20), d = Buffer(30), e = Buffer(50);
    const Tensor external = CreateBufferTensor(m_Context, {1}, CL_FLOAT, HostAccessType::Write);
    // A tensor with memory of its own needs no producer and gets no place in the plan.
    m_Catalog.GetTensorRecord(x).SetMemory(external);
    const auto first = Step({kUnset, x}, {a});
    Step({a}, {b});
    Step({b}, {c});
    Step({c, a}, {d});
    Step({d}, {e});
    m_Catalog.Allocate();

    Ids plan;
    for (const int id : {x, a, b, c, d, e})
        plan.push_back(m_Catalog.ConcreteBufferIndex(id));
    // a, b and c get buffers 0, 1 and 2, since a is still needed by the fourth step and a step's
    // output may not lie on its input. At d only b's buffer is free. At e both 0 and 2 are free,
    // and the later one is taken.
    EXPECT_THAT(plan, ElementsAre(GpuBufferCatalog::INVALID_ID, 0, 1, 2, 1, 2));

    Dims sizes;
    for (const ConcreteBuffer& buffer : m_Catalog.ConcreteBuffers())
        sizes.push_back(buffer.Size() / sizeof(float));
    // Buffer 1 stays at 40 because 30 fits into it. Buffer 2 grows from 20 to 50 for e.
    EXPECT_THAT(sizes, ElementsAre(10, 40, 50));
    EXPECT_THAT(first->inputs, ElementsAre(testing::Pair(1, external)));
}

TEST_F(BufferCatalog, LaysBuffersAndImagesAtTheStartOfTheirConcreteBuffer)
{
    // The tensor in between keeps the first buffer and the image from meeting in one step, so the
    // image can take over concrete buffer 0.
    const int buffer = Buffer(3), between = Buffer(1);
    const int image = m_Catalog.CreateTensor({2, 3, 5}, DataArrangement::NHWC_IMAGE, CL_FLOAT);
    const auto first = Step({}, {buffer});
    Step({buffer}, {between});
    const auto last = Step({between}, {image});
    m_Catalog.Allocate();

    const auto& imageTensor = dynamic_cast<GPUImageTensor&>(*last->outputs.at(0));
    // The buffer has grown from three floats to the two padded rows that the image needs.
    EXPECT_EQ(m_Catalog.ConcreteBuffers().at(0).Size(), 2 * imageTensor.getRowPitch() * sizeof(float));
    // Written through one tensor and read through the other, the values show that both start at
    // the same offset.
    WriteOnGpu(first->outputs.at(0)->getMemory(), {1, 2, 3});
    EXPECT_THAT(ReadOnGpu<float>(imageTensor.getBufferMemory(), 3), ElementsAre(1, 2, 3));
}

TEST_F(BufferCatalog, RefusesATensorThatNoStepWrites)
{
    const int unwritten = Buffer(1);
    // Tensor 0 is read but has neither a producer nor memory from outside, so nothing could ever
    // fill it.
    Step({unwritten}, {Buffer(1)});
    EXPECT_RAISES(m_Catalog.Allocate(), 806, "Cannot allocate memory for tensor 0 with unset producer");
    EXPECT_RAISES(m_Catalog.AllocatePrivate(), 806, "Cannot allocate memory for tensor 0 with unset producer");
}

TEST_F(BufferCatalog, PrivateAllocationSharesNothingAndLetsTheHostRead)
{
    const int buffer = Buffer(4);
    const int image = m_Catalog.CreateTensor({2, 3, 5}, DataArrangement::NHWC_IMAGE, CL_HALF_FLOAT);
    Step({}, {buffer, image});
    m_Catalog.AllocatePrivate();
    EXPECT_THAT(m_Catalog.GetTensorRecord(buffer).Memory()->asFloatTensor()->getDimensions(), ElementsAre(4));
    // The host sees the padded shape, with 5 channels rounded up to 8.
    EXPECT_THAT(m_Catalog.GetTensorRecord(image).Memory()->asFloatTensor()->getDimensions(), ElementsAre(2, 3, 8));
    // Each tensor got memory of its own, so there is no shared buffer to list.
    EXPECT_TRUE(m_Catalog.ConcreteBuffers().empty());
}

// Plays random sequences through the plan: a step must find in each input what was
// last written to that tensor, and results that nobody reads must last to the end. Steps read tensors twice, update
// them in place and write them again much later.
TEST_F(BufferCatalog, NeverGivesTwoLiveTensorsTheSameMemory)
{
    for (unsigned seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(seed);
        // The seed fixes the sequence, so a failure can be repeated from the seed in the trace.
        std::mt19937 random(seed);
        const auto below = [&](size_t limit) { return random() % limit; };

        GpuBufferCatalog catalog(m_Context);
        std::vector<std::shared_ptr<BoundKernel>> kernels;
        size_t count = 0;
        // Picks one of the last six tensors: with 10 created, an id from 4 to 9. Staying near the
        // end lets older tensors die and free their memory. There must be at least one tensor, or
        // the remainder would divide by zero.
        const auto recent = [&] { return static_cast<int>(count - 1 - below(std::min<size_t>(count, 6))); };
        for (int step = 0; step < 50; ++step) {
            // The first step has nothing to read. Later ones read up to three tensors, possibly
            // the same one more than once.
            Ids inputs(count == 0 ? 0 : below(4));
            std::generate(inputs.begin(), inputs.end(), recent);
            Ids outputs;
            // About one step in four writes an existing tensor again, which may be one of its own
            // inputs.
            if (count != 0 && below(4) == 0)
                outputs.push_back(recent());
            // Inputs were drawn before these tensors are counted, so a step never reads what it
            // has only just created.
            for (size_t fresh = 1 + below(2); fresh > 0; --fresh, ++count) {
                // Mixed arrangements and types give sizes that differ, so buffers have to grow and
                // serve both kinds.
                const auto arrangement = below(2) ? DataArrangement::BUFFER : DataArrangement::NHWC_IMAGE;
                outputs.push_back(catalog.CreateTensor({1 + below(9), 1 + below(9), 1 + below(9)}, arrangement,
                                                       below(2) ? CL_FLOAT : CL_HALF_FLOAT));
            }
            kernels.push_back(std::make_shared<BoundKernel>(m_Context));
            ASSERT_TRUE(catalog.AppendKernelStep(kernels.back(), inputs, outputs));
        }
        catalog.Allocate();
        // Without any sharing the replay below would pass trivially.
        EXPECT_LT(catalog.ConcreteBuffers().size(), count);

        std::map<Tensor, int> memory;
        for (int id = 0; catalog.IsValid(id); ++id)
            memory[catalog.GetTensorRecord(id).Memory()] = catalog.ConcreteBufferIndex(id);

        // Tracks which tensor was last written to each concrete buffer. No kernel runs; this
        // record stands in for the data.
        std::map<int, Tensor> contents;
        // True for a tensor that nobody has read since it was last written.
        std::map<Tensor, bool> isResult;
        for (const auto& kernel : kernels) {
            // Outputs are entered before the inputs are checked. An output placed on the memory of
            // another input then shows up as an overwritten input, while an update in place leaves
            // the same tensor there and passes.
            for (const auto& [slot, output] : kernel->outputs)
                contents[memory.at(output)] = output;
            for (const auto& [slot, input] : kernel->inputs) {
                ASSERT_EQ(contents[memory.at(input)], input);
                isResult[input] = false;
            }
            // This comes after the inputs, so a tensor updated in place counts as a result again.
            for (const auto& [slot, output] : kernel->outputs)
                isResult[output] = true;
        }
        // An unread result must still own its buffer after the last step, however long ago it was
        // written.
        for (const auto& [tensor, result] : isResult)
            ASSERT_TRUE(!result || contents[memory.at(tensor)] == tensor);
    }
}

} // namespace
} // namespace DnnRuntime
