/*
 * Forms the boundary between the host and the translation code. Support queries and executor
 * creation run inside Guarded, which logs what is thrown and turns it into false. Each then gives
 * the host an ordinary answer: a level per operation, or a result with a status.
 */
#include "accelerator/TavrinAccelerator.h"

#include "Infrastructure/Logging/Log.h"
#include "accelerator/TavrinModelExecutor.h"
#include "accelerator/translation/GraphTranslation.h"

namespace mvx::velto::gpu {
namespace {

// Runs an action on the host's behalf; false if it threw.
template <typename Action>
bool Guarded(const char* function, Action action) noexcept
{
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        DEBUG_LOG(VELTO_GPU, ERROR, "TavrinAccelerator::%s failed [%s]", function, error.what());
    } catch (...) {
        DEBUG_LOG(VELTO_GPU, ERROR, "TavrinAccelerator::%s failed", function);
    }
    return false;
}

} // namespace

bool TavrinAccelerator::getCapability(AcceleratorCapability capability)
{
    m_Context->isDebugEnabled();
    const auto number = static_cast<uint32_t>(capability);
    return number == 0 || number == 2 || number == 4;
}

void TavrinAccelerator::isGraphSupported(IGraph* graph, ExecutionPerformance, IGraphOperationSupportLevelQuery* query)
{
    std::vector<OSL> levels;
    std::vector<float> performance;
    bool ok = false;
    // `answered` says only that nothing was thrown. A translation that returns false still has its
    // levels reported below.
    const bool answered = Guarded(__func__, [&] { ok = GraphTranslation().translate(*graph, levels, performance); });
    DEBUG_LOG(VELTO_GPU, DEBUG1, "TavrinAccelerator::isGraphSupported: %s", ok ? "yes" : "no");

    // After an exception the vectors may be incomplete, so the count comes from the graph and each
    // operation is reported as UNSUPPORTED with performance 0.
    for (size_t i = 0, count = answered ? levels.size() : graph->getOperationCount(); i < count; ++i) {
        const OSL level = answered ? levels[i] : OSL::UNSUPPORTED;
        query->setSupportLevel(i, level, answered ? performance[i] : 0.0F);
        if (level != OSL::SUPPORTED)
            DEBUG_LOG(VELTO_GPU, DEBUG1, "unsupported operation: %zu", i);
    }
}

Result<IGraphExecutor*> TavrinAccelerator::createGraphExecutor(IGraph* graph, IExecutorContext* context)
{
    IGraphExecutor* executor = nullptr;
    // Ownership passes to the host on release. If create throws or returns null, `executor` stays
    // null and the status is kFailure.
    Guarded(__func__, [&] { executor = TavrinModelExecutor::create(graph, context).release(); });
    return {executor ? kSuccess : kFailure, executor};
}

} // namespace mvx::velto::gpu
