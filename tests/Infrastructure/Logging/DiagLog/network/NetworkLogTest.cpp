/*
 * Logs the messages of a real network, reads them back and compares their serialised bytes, then
 * has protoc decode one record straight from the file to show that the format also holds outside
 * this library.
 */
#include "Infrastructure/Logging/DiagLog/LogFolder.h"
#include "Infrastructure/Logging/DiagLog/Writer.h"
#include "support/LayerFixture.h"

namespace DiagLog {
namespace {

using testing::HasSubstr;
using NetworkLog = LogFolder;

TEST_F(NetworkLog, ARealNetworksMessagesAreReadBackEqualAndDecodedByProtoc)
{
    test::Network net;
    net.Input("x", test::Random({2, 3, 3, 4}));
    net.Add<test::Neuron>("y", {2, 3, 3, 4}, "x").activation = DlSystem::ActivationFunction::ActFunc::Tanh;
    net.Build("y");

    Writer writer(m_Options);
    ASSERT_TRUE(writer.start());
    // The creation, the first execution with the initialisation, and a later execution.
    std::vector<DiagMessage> logged;
    // Step 0 logs what Build() left in the message; the two later steps execute first.
    for (int step = 0; step < 3; ++step) {
        if (step != 0)
            net.Execute();
        logged.push_back(net.Message());
        // The writer gets a copy of its own, since the network's message is cleared right
        // afterwards for the next step.
        ASSERT_TRUE(writer.logData(std::make_shared<DiagMessage>(net.Message())));
        net.Message().Clear();
    }
    writer.stop();

    const std::vector<DiagMessage> read = Records("run.pb");
    ASSERT_EQ(read.size(), logged.size());
    // The writer fills in time and sequence number, so the header that was read is adopted before
    // comparing.
    for (size_t i = 0; i < read.size(); ++i) {
        *logged[i].mutable_header() = read[i].header();
        EXPECT_EQ(read[i].SerializeAsString(), logged[i].SerializeAsString());
    }

    // The first execution's bytes as they lie in the file.
    const std::string file = Content("run.pb");
    // Steps back over the header field's tag and length, one byte each, to the start of the
    // record. The record's own length prefix stays out, as protoc decodes a bare message.
    const size_t start = file.find(read[1].header().SerializeAsString()) - 2;
    const std::string record = Put("record", file.substr(start, read[1].ByteSizeLong()));
    const std::string command = "'" PROTOC "' '--proto_path=" SCHEMA_ROOT "' --decode=DiagLog.DiagMessage "
                                "Infrastructure/Logging/DiagLog/DnnRuntimeDiagLogTypes.proto <'" +
                                record + "' >'" + Path("decoded") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* text : {"sequenceNumber: 1", "[DiagLog.DnnRuntimeMessage.ForwardPropagate]", "config_GPU: true",
                             "runtime: RUNTIME_GPU"})
        EXPECT_THAT(Content("decoded"), HasSubstr(text));
}

} // namespace
} // namespace DiagLog
