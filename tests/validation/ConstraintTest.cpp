/*
 * Checks which layers the GPU constraint of each processor turns down, and in which words. The
 * tests build layer records by hand and pass them straight to Validate, together with a network
 * that describes the buffers by name. Messages are compared in full, so a change of wording, limit
 * or device name shows up here.
 */
#include "core/network/Layers.h"
#include "support/Raises.h"
#include "validation/IModelConstraint.h"

namespace {

using namespace DnnValidation;
using Status = ValidationReport::Status;

// Only "in" has dimensions in the network. The first input, "unknown", and the output have none,
// so the cases also show that undescribed buffers do not affect the verdict.
template <typename Layer>
ValidationReport Measure(const Dims& dims)
{
    NetworkDescriptor network;
    network.AppendBufferInfo({"in", dims});
    return createConstraint(RuntimeTarget::Gpu, ProcessorTarget::SOC2)
        ->Validate(Layer("L", {1}, 0, {"unknown", "in"}, "out"), network);
}

TEST(Constraint, EachChipHasItsDevice)
{
    const std::pair<ProcessorTarget, std::string> devices[] = {
        {ProcessorTarget::SOC1, "16384 for Tavrin G07"}, {ProcessorTarget::SOC2, "8192 for Tavrin G01"},
        {ProcessorTarget::SOC3, "16384 for Tavrin G07"}, {ProcessorTarget::SOC4, "16384 for Tavrin G09"},
        {ProcessorTarget::SOC5, "16384 for Tavrin G10"}, {ProcessorTarget::SOC6, "16384 for Tavrin G17"}};
    // Higher than both 8192 and 16384, so every processor has to refuse it and name its own limit
    // and device.
    const Layers::Input tall("L", {20000, 1, 4}, 0);
    for (const auto& [processor, limit] : devices) {
        EXPECT_EQ(createConstraint(RuntimeTarget::Gpu, processor)->Validate(tall, {}).m_Message,
                  "Layer L : output height = 20000 exceeds maximum image height " + limit)
            << toString(processor);
    }

    // For the 8-bit CPU the outcome depends on the call: without a processor it raises, with one
    // it returns null, which a caller has to check for.
    EXPECT_RAISES(createConstraint(RuntimeTarget::Cpu8Bit), 1006, "Runtime constraint: CPU 8 bit");
    EXPECT_RAISES(createConstraint(RuntimeTarget::Gpu, ProcessorTarget{7}), 1006, "available for target Unknown");
    EXPECT_EQ(createConstraint(RuntimeTarget::Cpu8Bit, ProcessorTarget::SOC6), nullptr);

    EXPECT_TRUE(getTargetPairs(RuntimeTarget::Cpu8Bit).empty());
    EXPECT_EQ(getTargetPairs().size(), 5U);
}

TEST(Constraint, TensorsMustFitAnImage)
{
    // Power wraps nothing, Slice wraps vectors, Reshape and Neuron wrap both, and Neuron counts three dimensions.
    // A fully connected layer counts only the features of a rank-2 input: its rows are not laid out in an image.
    const auto plain = Measure<Layers::Power>;
    const auto matrix = Measure<Layers::FullyConnected>;
    const auto vectors = Measure<Layers::Slice>;
    const auto images = Measure<Layers::Reshape>;
    const auto trimmed = Measure<Layers::Neuron>;
    // The side of the largest image on SOC2, which Measure asks for. Four values share a pixel, so
    // a row holds 4 * kSide of them and a whole image 4 * kSide * kSide.
    constexpr size_t kSide = 8192;

    // Most cases sit on a limit or one step past it. A depth of 5 takes 2 pixels, so a width of
    // 4096 fills 8192 exactly and 4097 needs 8194. In the case with SIZE_MAX the product would be
    // 2 to the power of 64; the message shows the largest 64-bit number, so it must saturate and
    // not wrap to 0, which would pass.
    const struct {
        ValidationReport (*measure)(const Dims&);
        Dims dims;
        std::string text; // empty if it fits
    } cases[] = {
        {plain, {99999, 2, kSide, kSide / 2, 5}, ""},
        {plain,
         {1, 8, 4097, 5},
         " : input width = 4097, depth = 5 width * depth (packed) = 8194 exceeds maximum image width 8192"},
        {plain,
         {1, 2, SIZE_MAX / 2 + 1, 8},
         " : input width = 9223372036854775808, depth = 8 width * depth (packed) = 18446744073709551615 exceeds "
         "maximum image width 8192"},
        {plain, {kSide + 1, 1, 1}, " : input height = 8193 exceeds maximum image height 8192"},
        {plain, {kSide, 4 * kSide}, ""},
        {plain, {1, 4 * kSide + 1}, " : input width (packed) = 8193 exceeds maximum image width 8192"},
        {plain, {kSide + 1, 1}, ": input height = 8193 exceeds maximum image height 8192"},
        {plain, {4 * kSide + 1}, " : input width (packed) = 8193 exceeds maximum image width 8192"},
        {vectors, {4 * kSide * kSide}, ""},
        {vectors, {4 * kSide * kSide + 1}, " : input width (packed) = 67108865 exceeds maximum image size 67108864"},
        {images, {2, kSide, 16}, ""},
        {images, {2, 400 * kSide}, ""},
        {images, {2, kSide + 1, 1}, " : input width = 8193 exceeds maximum image width 8192"},
        {images, {kSide + 1, 1}, " : input height = 8193 exceeds maximum image height 8192"},
        {images, {kSide, kSide, 5}, " : input total elements (packed) = 134217728 exceeds maximum image size 67108864"},
        {images,
         {1, 2, kSide, 16},
         " : input width = 8192, depth = 16 width * depth (packed) = 32768 exceeds maximum image width 8192"},
        {trimmed, {1, 2, kSide, 16}, ""},
        {matrix, {kSide + 1, 4}, ""},
        {matrix, {1, 4 * kSide + 1}, " : input width (packed) = 8193 exceeds maximum image width 8192"},
        {matrix, {2, kSide + 1, 1, 4}, " : input height = 8193 exceeds maximum image height 8192"},
    };
    // Message, status and error code have to agree: an empty text stands for a pass in all three.
    for (const auto& [measure, dims, text] : cases) {
        SCOPED_TRACE(DlSystem::DimString(dims));
        const ValidationReport report = measure(dims);
        EXPECT_EQ(report.m_Message, text.empty() ? "" : "Layer L" + text + " for Tavrin G01");
        EXPECT_EQ(report.m_Status, text.empty() ? Status::Pass : Status::DeviceLimitExceeded);
        EXPECT_EQ(report.m_ErrorCode, text.empty() ? ErrorCode::None : ErrorCode::GpuLayerParamInvalid);
    }

    // No dimensions at all break a rule and not a device limit, so the status differs and the
    // message names no device.
    const ValidationReport scalar = plain({});
    EXPECT_EQ(scalar.m_Status, Status::RuleFailed);
    EXPECT_EQ(scalar.m_Message, "Layer L : input rank greater than 3D is not supported.");
}

// The validator would have refused most of these records first, but constraints can be asked directly.
TEST(Constraint, AnswersForBlankRecords)
{
    const NetworkDescriptor network;
    for (const auto& constraint :
         {createConstraint(RuntimeTarget::Gpu), createConstraint(RuntimeTarget::Gpu, ProcessorTarget::SOC6)}) {
// The list macro expands this once for each layer type it holds, and only the type is used. The
// answers are dropped, since the test asks just that nothing throws; a throw also skips the types
// after it.
#define ASK(Type, Add, text) constraint->Validate(Layers::Type("L", {}, 0, {}, {}), network);
        EXPECT_NO_THROW({TAVRIN_LAYER_TYPES(ASK)});
#undef ASK
    }

    // The number of inputs is reported although neither name is described in the network.
    const Layers::RoiAlign twoInputs("L", {}, 0, {"a", "b"}, {});
    EXPECT_EQ(createConstraint(RuntimeTarget::Gpu)->Validate(twoInputs, network).m_Message,
              "Layer L: must have exactly 3 inputs.");
}

} // namespace
