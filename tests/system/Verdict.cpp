/*
 * Puts a plan to one accelerator that all calls share, and grades the result. Judge asks for
 * support first, then creates and executes the graph, and compares outputs only if that succeeded,
 * so its verdict names the first stage that went wrong.
 */
#include "system/Verdict.h"

#include "accelerator/TavrinAccelerator.h"
#include "host/Run.h"
#include "support/LogCapture.h"

namespace graphs {
namespace {

mvx::velto::IAccelerator& Accelerator()
{
    // The accelerator keeps a pointer to the context, so the context is declared first and
    // destroyed last.
    static VeltoHost::AcceleratorContext context;
    static mvx::velto::gpu::TavrinAccelerator accelerator(&context);
    return accelerator;
}

} // namespace

bool IsSupported(const GraphPlan& plan)
{
    VeltoHost::Graph graph = plan.ToGraph(false);
    return VeltoHost::QuerySupport(Accelerator(), graph).All();
}

std::string WhyRefused(const GraphPlan& plan)
{
    // Must exist before IsSupported runs, or the log of the check would be missed.
    test::LogCapture log;
    return IsSupported(plan) ? "" : log.Take();
}

Verdict Judge(const GraphPlan& plan)
{
    if (!IsSupported(plan))
        return {Outcome::Refused, WhyRefused(plan)};

    test::LogCapture log(".*=ERROR");
    VeltoHost::Graph graph = plan.ToGraph();
    const VeltoHost::RunResult result = VeltoHost::Run(Accelerator(), graph, 2);
    if (!result.Succeeded())
        return {result.created ? Outcome::Failed : Outcome::NotCreated, log.Take()};

    std::string faults;
    for (size_t i = 0; i < plan.outputs.size(); ++i) {
        const auto& [id, expected, tolerance] = plan.outputs[i];
        // No reference was computed for this output.
        if (expected.values.empty())
            continue;
        if (const auto agrees = Agrees({expected.dims, result.outputs[i]}, expected, tolerance); !agrees)
            faults += "output " + std::to_string(id) + ": " + agrees.message() + '\n';
    }
    return {faults.empty() ? Outcome::Right : Outcome::Wrong, faults};
}

std::ostream& operator<<(std::ostream& out, Outcome outcome)
{
    // In the order of Outcome, whose value is the index.
    constexpr const char* kNames[] = {"refused", "not created", "failed", "wrong", "right"};
    return out << kNames[static_cast<size_t>(outcome)];
}

} // namespace graphs
