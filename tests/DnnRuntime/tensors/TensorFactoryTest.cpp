/*
 * Checks that the factory builds tensors from streams, shapes and raw bytes, and that it answers
 * bad input with a null pointer, a last error and a log line instead of an exception. Valid
 * streams come from the tensors' own serialize, damaged ones from cutting such a stream or from
 * hand-written fields passed through Bytes. ExpectRefused holds the checks shared by all refused
 * streams.
 */
#include "DnnRuntime/tensors/TensorFactory.h"

#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/FxpTensor.h"
#include "core/Error.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <numeric>

namespace DnnRuntime {
namespace {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using testing::ElementsAre;
using testing::HasSubstr;
using vtu::DlSystem::getLastErrorCode;
using vtu::DlSystem::ITensor;

std::vector<float> Values(const ITensor& tensor)
{
    return {tensor.cbegin(), tensor.cend()};
}

std::string Bytes(const std::vector<int32_t>& fields)
{
    // The length is passed explicitly because the fields contain zero bytes, which would end a C
    // string.
    return {reinterpret_cast<const char*>(fields.data()), fields.size() * sizeof(int32_t)};
}

void ExpectRefused(const std::string& bytes, const std::string& text)
{
    test::LogCapture log;
    std::istringstream stream(bytes);
    EXPECT_EQ(TensorFactory().createTensor(stream), nullptr);
    EXPECT_EQ(getLastErrorCode(), ErrorCode::TensorFileReadFailed);
    EXPECT_THAT(log.Take(), HasSubstr("createTensor failed with istream as input " + text));
}

TEST(TensorFactory, ReadsBackOneRecordAtATime)
{
    CpuFloatTensor large({3, 7001});
    std::iota(large.begin(), large.end(), -5.5F);
    FxpTensor fixed({1, 3}, DlSystem::FixedPointParms(1, DlSystem::Precision::Qmn8));
    fixed.copyFrom(&large);
    const CpuFloatTensor hollow({2, 0});
    const CpuFloatTensor none;
    // The tensor without dimensions and the one with no elements have no data to read, which must
    // not be taken for a failed read.
    const IPlatformTensor* tensors[] = {&large, &none, &fixed, &hollow};

    std::stringstream stream;
    for (const IPlatformTensor* tensor : tensors)
        tensor->serialize(stream);
    for (const IPlatformTensor* tensor : tensors) {
        const auto read = TensorFactory().createTensor(stream);
        ASSERT_NE(read, nullptr);
        // Every record comes back as a float tensor, the fixed-point one included; the cast to a
        // reference throws for any other type.
        EXPECT_EQ(dynamic_cast<CpuFloatTensor&>(*read).getDimensions(), tensor->getDimensions());
        EXPECT_EQ(Values(*read), Values(*tensor));
    }
    // Nothing may be left over, so each read has consumed exactly its own record.
    EXPECT_EQ(stream.peek(), EOF);
}

TEST(TensorFactory, AStreamCutAtAnyLengthNamesTheMissingField)
{
    // Each end is the offset behind a field of a {2, 3} tensor: two 4-byte numbers, two dimensions
    // up to 16, two strides up to 24 and six floats up to 48. A cut at 4 has the whole version and
    // so names the number of dimensions.
    const std::pair<size_t, const char*> fieldEnds[] = {
        {4, "Could not read tensor serialization version number"},
        {8, "Could not read number of dimensions when deserializing tensor"},
        {16, "Could not read dimensions when deserializing tensor"},
        {24, "Could not read strides when deserializing tensor"},
        {48, "Unable to read tensor data from stream"},
    };
    std::ostringstream whole;
    CpuFloatTensor({2, 3}).serialize(whole);
    // Carried over from field to field, so that every length from 0 to 47 is tried once.
    size_t cut = 0;
    for (const auto& [end, text] : fieldEnds) {
        for (; cut < end; ++cut)
            ExpectRefused(whole.str().substr(0, cut), text);
    }
}

TEST(TensorFactory, BelievesNoNumberInAStream)
{
    constexpr int32_t kHuge = 1 << 30;
    ExpectRefused(Bytes({2, 0}), "Unsupported tensor serialization version");
    ExpectRefused(Bytes({1, INT32_MAX, 1, 1}), "Could not read dimensions");
    // The product of -1 and -1 is 1, which would match the single data word that follows, so the
    // sign has to be checked for each dimension.
    ExpectRefused(Bytes({1, 2, -1, -1, 1, 1, 0}), "Negative dimension");
    ExpectRefused(Bytes({1, 3, kHuge, kHuge, 16, 1, 1, 1}), "Dimensions are too large"); // wraps to 0
    // Here 2^60 elements still fit in 64 bits, so the refusal comes from the data, of which only 4
    // bytes are there.
    ExpectRefused(Bytes({1, 2, kHuge, kHuge, 1, 1, 0}), "Unable to read tensor data");
}

TEST(TensorFactory, MakesTensorsOfValidShapesOnly)
{
    TensorFactory factory;
    const unsigned char bytes[] = {0, 128, 255};
    EXPECT_THAT(Values(*factory.createTensor({1, 2})), ElementsAre(0, 0));
    // The bytes become floats without scaling, and the tensor holds 3 values, as many as there are
    // bytes, although its shape has room for 4.
    EXPECT_THAT(Values(*factory.createTensor({2, 2}, bytes, 3)), ElementsAre(0, 128, 255));

    test::LogCapture log;
    const std::pair<Dims, const char*> cases[] = {
        {{}, "failed with invalid tensor shape."},
        {{2, 0}, "failed with invalid tensor shape."},
        {{size_t{1} << 32, size_t{1} << 32}, "std::bad_alloc"},
    };
    for (const auto& [dims, line] : cases) {
        EXPECT_EQ(factory.createTensor(dims), nullptr);
        EXPECT_EQ(factory.createTensor(dims, bytes, 3), nullptr);
        EXPECT_THAT(log.Take(), HasSubstr(line));
    }
    // The last table row leaves this error behind, so the bad_alloc case must stay last.
    EXPECT_EQ(getLastErrorCode(), ErrorCode::StdLibraryError);
    EXPECT_EQ(factory.createTensor({4}, nullptr, 4), nullptr);
    EXPECT_THAT(log.Take(), HasSubstr("failed with null buffer data."));
}

} // namespace
} // namespace DnnRuntime
