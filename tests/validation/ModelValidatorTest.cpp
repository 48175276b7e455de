/*
 * Exercises the validator across several layers: which buffers it remembers, how its permissive,
 * strict and collecting calls report a failure, and how constraints add up. The fixture starts
 * with a GPU constraint and a network holding one Input that writes "a"; a test has to validate
 * that network before another layer can read "a". The steps within a test depend on each other,
 * because each validated layer can change the set of known buffer names.
 */
#include "RuleTable.h"
#include "support/Raises.h"

#include <ctime>
#include <stdexcept>

namespace test {
namespace {

using namespace DnnValidation;

const Dims kShape = {1, 4, 4, 8};

// Raises the given value from AddToNetwork, to get a foreign exception into the middle of a
// validation. It works only if the network keeps the derived type when the layer is appended.
template <typename Thrown>
class Throwing : public Dropout {
public:
    explicit Throwing(Thrown thrown) : Dropout("T", {}, 0, {}, {}), m_Thrown(std::move(thrown)) {}
    void AddToNetwork(ILayerAggregate* /*visitor*/) override { throw m_Thrown; }

private:
    Thrown m_Thrown;
};

class ModelValidatorTest : public testing::Test {
protected:
    ModelValidatorTest()
    {
        validator.AddConstraint(RuntimeTarget::Gpu, ProcessorTarget::SOC6);
        network.Append(Input("a", kShape, 0));
    }

    template <typename Layer>
    std::string Answer(Layer layer)
    {
        // The layer is moved into the network first, so the validated record outlives the call.
        return validator.ValidatePermissive(&network.Append(std::move(layer)));
    }

    NetworkDescriptor network;
    ModelValidator validator;
};

TEST_F(ModelValidatorTest, LaterLayersReadTheFirstBufferOfAName)
{
    validator.Validate(network);
    // This layer fails, yet its output "b" is remembered with shape kShape, and the steps below
    // rely on that.
    ExpectAnswer(Answer(SoftMax("L", kShape, 0, "x", "b")), 1007, "Layer L: refers to non-existent buffer x as input");
    ExpectAnswer(Answer(Concat("L", kShape, 0, {"a", "x"}, "c", 0)), 1007, "non-existent buffer x");
    ExpectAnswer(Answer(Reshape("L", {128}, 0, "a", "b")), 1008, "Layer L: re-use of output buffer name b;");
    ExpectAnswer(Answer(Cast("L", kShape, 0, "a", "b")), 1000, "of type Cast"); // hides the re-use
    // Passes because "b" still has the shape of its first writer; the {128} of the refused Reshape
    // would not match kShape.
    EXPECT_EQ(Answer(SoftMax("L", kShape, 0, "b", "d")), "");

    validator.Clear();
    ExpectAnswer(Answer(SoftMax("L", kShape, 0, "a", "b")), 1007, "non-existent buffer a");
}

TEST_F(ModelValidatorTest, UpsampleSuppliesItsPositions)
{
    validator.Validate(network);
    ExpectAnswer(Answer(Upsample("L", kShape, 0, {"x", "p"}, "b")), 1007, "non-existent buffer x");
    // "p" is written by no earlier layer and is accepted as the second input. From then on the
    // name is taken, as the next line shows.
    EXPECT_EQ(Answer(Upsample("L", kShape, 0, {"a", "p"}, "c")), "");
    ExpectAnswer(Answer(SoftMax("L", kShape, 0, "a", "p")), 1008, "buffer name p");
}

TEST_F(ModelValidatorTest, PermissiveModeLetsNothingOut)
{
    EXPECT_THAT(Answer(Throwing(std::length_error("too long"))), testing::MatchesRegex("error_code=0;.* too long;.*"));
    EXPECT_THAT(Answer(Throwing(7)), testing::MatchesRegex("error_code=0;.* Unknown exception;.*"));

    // Has one output name but no shape for it, so reading the first shape without a check would
    // run past the end.
    Input shapeless("L", kShape, 0);
    shapeless.SetOutputDims({});
    ExpectAnswer(validator.ValidatePermissive(&shapeless), 1002, ": has 1 outputs but dimensions for 0");
}

TEST_F(ModelValidatorTest, StrictModeRaisesAndDropsTheLayer)
{
    network.Append(Cast("L", kShape, 1, "a", "b"));
    EXPECT_RAISES(validator.Validate(network), 1000, "Layer L of type Cast not supported by GPU runtime");

    // Unlike in permissive mode, the refused Cast left no "b" behind. "a" was recorded before the
    // failure and stays known, so the in-place layer below fails on its output name, not on its
    // input.
    SoftMax reader("L", kShape, 2, "b", "c");
    EXPECT_RAISES(validator.Validate(&reader), 1007);
    SoftMax inPlace("L", kShape, 3, "a", "a");
    EXPECT_RAISES(validator.Validate(&inPlace), 1008, "re-use of output buffer name a");
}

// A refusal by a constraint is collected and the run goes on: "elsewhere" can still read "b" from
// the refused Cast. A broken general rule ends the run with an exception, so the sixth layer has
// no target, but the entries gathered before it remain.
TEST_F(ModelValidatorTest, CollectsReportsAndTargets)
{
    network.Append(Cast("refused", kShape, 1, "a", "b")).layer_affinity = 1;
    network.Append(RoiAlign("unconstrained", {4, 4, 8}, 2, {"flat", "rois"}, "c"));
    network.Append(SoftMax("elsewhere", kShape, 3, "b", "d")).layer_affinity = 2;
    network.Append(Input("tall", {20000, 1}, 4));
    network.Append(SoftMax("malformed", {1}, 5, "a", "e"));
    // These sources are not part of the network, so they are validated by hand first; their
    // buffers must still be known when the network is run.
    Const flat(0, "flat", {4, 4, 8}, nullptr);
    Const rois(0, "rois", {1, 4}, nullptr);
    validator.Validate(&flat);
    validator.Validate(&rois);

    std::vector<ModelValidator::IndexedReport> reports;
    std::vector<RuntimeTarget> targets;
    EXPECT_RAISES(validator.Validate(network, reports, targets), 1004, "Layer malformed");

    constexpr RuntimeTarget kGpu = RuntimeTarget::Gpu;
    constexpr RuntimeTarget kNone = RuntimeTarget::None;
    // None does not always mean a failure: the RoiAlign at index 2 gets None as well but has no
    // failure report below.
    EXPECT_THAT(targets, testing::ElementsAre(kGpu, kNone, kNone, kGpu, kNone));
    std::vector<std::pair<int, ValidationReport::Status>> failures;
    for (const auto& [index, report] : reports)
        failures.emplace_back(index, report.m_Status);
    EXPECT_THAT(failures, testing::ElementsAre(std::pair(1, ValidationReport::Status::RuleFailed),
                                               std::pair(4, ValidationReport::Status::DeviceLimitExceeded)));
}

TEST(ModelValidator, EveryRegisteredConstraintCounts)
{
    ModelValidator validator;
    const auto passes = [&](auto layer) { return !validator.ValidateCommonPermissive(&layer).Failed(); };
    Const source(0, "a", kShape, nullptr);
    validator.Validate(&source);
    const Cast cast("L", kShape, 0, "a", "b");
    // 10000 is within the SOC6 limit and beyond that of SOC2, whereas the 20000 used above exceeds
    // SOC6 too.
    const Input tall("L", {10000, 1}, 0);

    EXPECT_RAISES(validator.AddConstraint(RuntimeTarget::Cpu8Bit, ProcessorTarget::SOC6), 1006);
    EXPECT_TRUE(passes(cast));

    // Although this call raises, the GPU runtime's refusal of Cast is in force afterwards; the
    // failed Cpu8Bit call above left nothing behind.
    EXPECT_RAISES(validator.AddConstraint(RuntimeTarget::Gpu, ProcessorTarget::None), 1006);
    EXPECT_FALSE(passes(cast));

    validator.AddConstraint(RuntimeTarget::Gpu, ProcessorTarget::SOC6);
    EXPECT_TRUE(passes(tall));
    // Constraints accumulate: the layer must now meet both limits, so the lower one decides.
    validator.AddConstraint(RuntimeTarget::Gpu, ProcessorTarget::SOC2);
    EXPECT_FALSE(passes(tall));
}

// Searching the earlier buffers for each layer would take a minute.
TEST_F(ModelValidatorTest, LongNetworksTakeLinearTime)
{
    std::string previous = "a";
    for (int id = 1; id <= 100000; ++id)
        previous = network.Append(Neuron("L", kShape, id, previous, std::to_string(id))).GetOutputName(0);

    // clock() counts processor time, so a busy machine does not easily push this over the limit.
    const std::clock_t start = std::clock();
    validator.Validate(network);
    EXPECT_LT(std::clock() - start, 10 * CLOCKS_PER_SEC);
}

} // namespace
} // namespace test
