/*
 * Pins down the serialized bytes and defaults of the log messages, the timing done by
 * ScopedMetrics and the sequence of diagnostic ids. The wire tests build messages through the
 * generated setters and compare exact bytes, so a changed field number, type or default shows up
 * here. The timing tests rely on the scope's destructor and look at the metric after the scope has
 * ended.
 */
#include "Infrastructure/Logging/DiagLog/DnnRuntimeDiagLogTypes.pb.h"
#include "Infrastructure/Logging/DiagLog/IObject.h"
#include "Infrastructure/Logging/DiagLog/ScopedMetrics.h"
#include "Infrastructure/Logging/DiagLog/TestDiagLogTypes.pb.h"
#include "Infrastructure/Logging/DiagLog/Utils.h"

#include <gmock/gmock.h>

#include <thread>

namespace DiagLog {
namespace {

using testing::ElementsAre;

std::vector<uint8_t> Bytes(const google::protobuf::MessageLite& message)
{
    // Partial serialization does not insist on required fields, so incomplete messages can be
    // compared as well.
    const std::string bytes = message.SerializePartialAsString();
    return {bytes.begin(), bytes.end()};
}

// Log files outlive the library that wrote them.
TEST(Messages, KeepTheirWireFormat)
{
    DiagMessage record;
    record.MutableExtension(DnnRuntimeMessage::DnnCreate)->mutable_createmetrics()->set_starttime(5);
    EXPECT_FALSE(record.IsInitialized());
    record.mutable_header()->set_timestamp(1);
    record.mutable_header()->set_sequencenumber(2);
    EXPECT_THAT(Bytes(record), ElementsAre(0x0A, 4, 0x08, 1, 0x10, 2, 0xC2, 0x0C, 4, 0x1A, 2, 0x08, 5));

    NetworkInitMessage init;
    EXPECT_FALSE(init.IsInitialized());
    init.set_id(9);
    init.add_layerops(10);
    init.add_layerops(11);
    // A field set to false is still written, because presence is tracked apart from the value.
    init.set_config_gpu(false);
    init.add_outputlayers(3);
    EXPECT_THAT(Bytes(init), ElementsAre(0x08, 9, 0x22, 2, 10, 11, 0x30, 0, 0x62, 1, 3));

    ForwardPropagateMessage forward;
    LayerMetric& layer = *forward.add_perlayermetrics();
    // Defaults can be read without being set, and they do not appear in the bytes below.
    EXPECT_EQ(layer.runtime(), -1);
    EXPECT_EQ(layer.visibility(), 1);
    layer.set_id(4);
    layer.set_runtime(RUNTIME_GPU);
    forward.mutable_cpumetrics();
    // The bytes below hold only one empty submessage, so choosing the GPU metrics drops the CPU
    // ones.
    forward.mutable_gpumetrics();
    EXPECT_THAT(Bytes(forward), ElementsAre(0x1A, 4, 0x08, 4, 0x28, 2, 0x3A, 0));
}

// The records for trying out the log differ only in their visibility, which an unknown code must not change.
TEST(Messages, TestRecordsKeepTheirVisibilityDefaults)
{
    TestMessage_Public shown;
    shown.set_value(-1);
    EXPECT_EQ(shown.visibility(), VISIBILITY_PUBLIC);
    EXPECT_EQ(Bytes(shown).size(), 11U); // a negative value takes ten bytes
    shown.set_visibility(VISIBILITY_PRIVATE);
    // Clearing restores the declared default.
    shown.Clear();
    EXPECT_EQ(shown.visibility(), VISIBILITY_PUBLIC);

    TestMessage_Private hidden;
    EXPECT_FALSE(hidden.IsInitialized());
    ASSERT_TRUE(hidden.ParseFromString("\x10\x05\x08\x02"));
    EXPECT_EQ(hidden.visibility(), VISIBILITY_PRIVATE);
    // The code 5 is no known visibility, so the getter keeps the default, yet the value survives
    // serialization. The fields come out in numeric order although they were parsed the other way
    // round.
    EXPECT_THAT(Bytes(hidden), ElementsAre(0x08, 2, 0x10, 5));
    ASSERT_TRUE(hidden.ParseFromString("\x08\x02\x10\x01"));
    EXPECT_EQ(hidden.visibility(), VISIBILITY_PUBLIC);

    DiagMessage record;
    record.mutable_header()->set_timestamp(0);
    record.mutable_header()->set_sequencenumber(0);
    TestMessage_Simple& simple = *record.MutableExtension(TestMessage::Simple);
    // Reading the submessage does not create it, so it is absent from the bytes below.
    EXPECT_EQ(simple.metrics().visibility(), VISIBILITY_PUBLIC);
    // The value required inside the extension makes the whole record incomplete.
    EXPECT_FALSE(record.IsInitialized());
    simple.set_value(7);
    EXPECT_THAT(Bytes(record), ElementsAre(0x0A, 4, 0x08, 0, 0x10, 0, 0xD2, 0x05, 2, 0x08, 7));
}

TEST(ScopedMetrics, TimesItsScopeInMicroseconds)
{
    NetworkInitMessage message;
    const uint64_t before = Utils::GetTimeStampInUs();
    {
        const ScopedMetrics scope(message, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const BasicMetric& metric = message.metrics();
    EXPECT_GE(metric.starttime(), before);
    // The sleep lasts at least 2 ms, which is 2000 microseconds.
    EXPECT_GE(metric.stoptime(), metric.starttime() + 2000);
    EXPECT_FALSE(metric.has_startmem() || metric.has_stopmem());
}

TEST(ScopedMetrics, StopsOnlyOnce)
{
    BasicMetric metric;
    {
        ScopedMetrics scope(metric, true);
        scope.stop();
        EXPECT_GT(metric.startmem(), 0u);
        EXPECT_GT(metric.stopmem(), 0u);
        // With the stop time cleared, any later stop would set it again. Neither the new start nor
        // the end of the scope may do so.
        metric.clear_stoptime();
        scope.start();
    }
    EXPECT_FALSE(metric.has_stoptime());
}

TEST(DiagnosticIds, ComeFromOneSequence)
{
    // Constructing an id draws the next number, so the results below hold only while nothing else
    // draws one.
    const GlobalSeqID first;
    EXPECT_EQ(GlobalSeqIDGenerator().generate(), first + 1);
    EXPECT_EQ(GlobalSeqID(), first + 2);
}

} // namespace
} // namespace DiagLog
