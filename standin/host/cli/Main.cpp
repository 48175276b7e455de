// velto-host: runs graph files through the plug-in.
#include "host/GraphFile.h"
#include "host/HostError.h"
#include "host/Plugin.h"
#include "host/Report.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>

namespace VeltoHost {
namespace {

namespace fs = std::filesystem;

// Ordered from best to worst, since Main combines the files' results with std::max.
enum ExitStatus { kAllRan = 0, kNotAllRan = 1, kError = 2 };

constexpr const char* kUsage = R"(usage: velto-host [--json] [--repeat N] [--debug] GRAPH.json...

Asks the plug-in which operations of each graph it supports and, if it supports them all, runs the graph.

  --json      print one JSON line per graph
  --repeat N  execute each graph N times (default 1)
  --debug     turn the plug-in's debug log on (standard error)
  --help      print this text

Exit status: 0 when every graph ran, 1 when one was refused or failed, 2 for bad usage or an error.
)";

struct Options {
    bool json = false;
    bool debug = false;
    bool help = false;
    unsigned repeat = 1;
    std::vector<std::string> graphs;
};

unsigned ParseCount(std::string_view text)
{
    unsigned count = 0;
    // An empty text or a number too large for unsigned gives an error, and "3x" stops before the
    // end. A sign or leading space is not accepted either.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count == 0)
        Fail("--repeat needs a positive number; see --help");
    return count;
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Options and graph names may be mixed in any order. The argument after --repeat is always
        // taken as its count, and if there is none the empty text makes ParseCount fail.
        if (argument == "--json")
            options.json = true;
        else if (argument == "--debug")
            options.debug = true;
        else if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--repeat")
            options.repeat = ParseCount(++i < argc ? argv[i] : "");
        else if (argument[0] == '-')
            Fail("unknown option ", argument, "; see --help");
        else
            options.graphs.push_back(argument);
    }
    if (options.graphs.empty() && !options.help)
        Fail("no graph file given; see --help");
    return options;
}

// The plug-in looks for the OpenCL driver along this path when it first needs it.
void PrependLibraryPath(const fs::path& folder)
{
    const char* rest = std::getenv("LD_LIBRARY_PATH");
    // No colon is added when the variable is unset or empty, because the loader reads an empty
    // entry as the current directory. With "/usr/lib" set, the folder "/opt/a" gives
    // "/opt/a:/usr/lib".
    const std::string path = rest && *rest ? folder.string() + ":" + rest : folder.string();
    setenv("LD_LIBRARY_PATH", path.c_str(), 1);
}

// Exceptions end here as kError, so one bad graph does not keep the following ones from running.
ExitStatus RunFile(const Plugin& plugin, const std::string& path, const Options& options)
{
    std::string context; // the reader's own errors name the file already
    try {
        Graph graph = ReadGraphFile(path);
        context = path + ": ";
        const RunResult result = Run(plugin.Accelerator(), graph, options.repeat);
        if (options.json)
            PrintJson(std::cout, path, result);
        else
            PrintText(std::cout, path, graph, result);
        return result.Succeeded() ? kAllRan : kNotAllRan;
    } catch (const std::exception& error) {
        // In JSON mode errors go to standard output as well, so that a reader gets a line for the
        // failed graph too.
        if (options.json)
            PrintJsonError(std::cout, path, context + error.what());
        else
            std::cerr << "velto-host: " << context << error.what() << '\n';
        return kError;
    }
}

ExitStatus Main(const Options& options)
{
    // Answered before the plug-in is loaded, so the help works without the library.
    if (options.help) {
        std::cout << kUsage;
        return kAllRan;
    }
    // The link leads to the running program, so the working directory does not matter. A program
    // at "/opt/a/bin/velto-host" gives "/opt/a/lib".
    const fs::path libraries = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib";
    // Set before the plug-in is loaded, so that the path is in the environment whenever it is
    // needed.
    PrependLibraryPath(libraries / "driver");
    const Plugin plugin(libraries / "libraxim-acc-tavrin.so", options.debug);

    // Keeps the worst status: files that end with 0, 2 and 1 give 2.
    ExitStatus status = kAllRan;
    for (const std::string& path : options.graphs)
        status = std::max(status, RunFile(plugin, path, options));
    return status;
}

} // namespace
} // namespace VeltoHost

int main(int argc, char** argv)
{
    // Bad options and a plug-in that cannot be loaded end up here, with exit status 2.
    try {
        return VeltoHost::Main(VeltoHost::ParseOptions(argc, argv));
    } catch (const std::exception& error) {
        std::cerr << "velto-host: " << error.what() << '\n';
        return VeltoHost::kError;
    }
}
