// The built library, as a host meets it.
#include "host/Plugin.h"

#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

namespace VeltoHost {
namespace {

using testing::HasSubstr;
using testing::Not;

// Runs a line in the shell during construction and keeps its standard output and error together.
// The status is the exit code, or -1 if the shell did not exit normally.
struct Command {
    explicit Command(const std::string& line)
    {
        FILE* pipe = popen((line + " 2>&1").c_str(), "r");
        // An int can tell EOF from a byte of value 0xFF, which a char could not.
        for (int c = 0; (c = fgetc(pipe)) != EOF;)
            output += static_cast<char>(c);
        // Closing waits for the command. All output has been read by then, so the command cannot
        // be stuck on a full pipe.
        const int end = pclose(pipe);
        status = WIFEXITED(end) ? WEXITSTATUS(end) : -1;
    }

    std::string output;
    int status;
};

TEST(PluginTest, ExportsOnlyTheEntryFunctionAndTheShim)
{
    std::istringstream symbols(Command("'" NM_PATH "' -DC --defined-only -j '" PLUGIN_PATH "'").output);
    size_t forwarders = 0;
    std::vector<std::string> others;
    for (std::string name; std::getline(symbols, name);) {
        if (std::regex_match(name, std::regex("cl[A-Z]\\w+")))
            ++forwarders;
        else
            others.push_back(name.substr(0, name.find_first_of("[(")));
    }
    EXPECT_EQ(forwarders, 52U);
    EXPECT_THAT(others, testing::UnorderedElementsAre("CreateAccelerator_tavrin", "OpenCLShim::GetSharedLibraryPath",
                                                      "OpenCLShim::HaveOpenCLLibrary"));
}

TEST(PluginTest, NeedsNoOpenCLLibrary)
{
    const std::string needed = Command("'" READELF_PATH "' -d '" PLUGIN_PATH "' | grep NEEDED").output;
    // Proves that the section was really read; with empty output the next check would pass for
    // nothing.
    EXPECT_THAT(needed, HasSubstr("libc.so"));
    EXPECT_THAT(needed, Not(testing::ContainsRegex("OpenCL|pocl")));
}

TEST(PluginTest, IdentifiesItselfAndAnswersSupportWithoutLoadingADriver)
{
    const Plugin plugin(PLUGIN_PATH, false);
    mvx::velto::IAccelerator& accelerator = plugin.Accelerator();
    EXPECT_STREQ(accelerator.getUniqueIdentifier(), "Tavrin");
    EXPECT_EQ(accelerator.getVersion(), 1U);
    std::string capabilities;
    // One letter per number in list order, so "y-y-y---" means that 0, 2 and 4 are supported and
    // UINT32_MAX, the last, is not.
    for (const uint32_t number : {0U, 1U, 2U, 3U, 4U, 5U, 6U, UINT32_MAX})
        capabilities += accelerator.getCapability(mvx::velto::AcceleratorCapability{number}) ? 'y' : '-';
    EXPECT_EQ(capabilities, "y-y-y---");

    // The process id is spelled out because /proc/self would be grep itself. Counts are compared
    // before and after, so a driver that was mapped earlier does no harm.
    const auto driverMappings = [] {
        return Command("grep -c libOpenCL /proc/" + std::to_string(getpid()) + "/maps").output;
    };
    const std::string before = driverMappings();
    Graph graph;
    graph.Add(OperationType::RELU, {graph.Input({4})}, {graph.Output({4})});
    EXPECT_TRUE(QuerySupport(accelerator, graph).All());
    EXPECT_EQ(driverMappings(), before);
}

TEST(PluginTest, TheHostProgramRunsItWithNoEnvironment)
{
    const std::string file = testing::TempDir() + "refused-" + std::to_string(getpid()) + ".json";
    std::ofstream(file) << R"({"operands": [{"type": 3, "dims": [1]}, {"type": 3, "dims": [1]}],
        "operations": [{"type": 5, "inputs": [0], "outputs": [1]}], "inputs": [0], "outputs": [1]})";
    // Arguments, expected exit status and a regular expression for the output.
    const std::tuple<std::string, int, const char*> cases[] = {
        {file, 1, "DEPTH_TO_SPACE +unsupported"},
        {"--debug " + file, 1, "Unsuported operation with type 5"},
        {"--json none.json " + file, 2, "\"error\":.*none.json.*\n.*\"support\":\\[1\\]"},
        {"--repeat 0 " + file, 2, "--repeat needs a positive number"},
        {"", 2, "no graph file"},
        {"--help", 0, "usage: velto-host"},
    };
    for (const auto& [arguments, status, output] : cases) {
        // The arguments stay outside the quotes so that the shell splits them into words; env -i
        // empties the environment.
        const Command host("env -i '" HOST_PATH "' " + arguments);
        EXPECT_EQ(host.status, status) << arguments;
        EXPECT_THAT(host.output, testing::ContainsRegex(output));
    }
    std::filesystem::remove(file);
}

} // namespace
} // namespace VeltoHost
