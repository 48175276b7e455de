// What the host sees of the plug-in. No exception passes from here to the host.
#pragma once

#include "velto/Interfaces.h"

namespace mvx::velto::gpu {

class TavrinAccelerator final : public IAccelerator {
public:
    // The context stays the host's.
    explicit TavrinAccelerator(IAcceleratorContext* context) : m_Context(context) {}

    const char* getUniqueIdentifier() override { return "Tavrin"; }
    uint32_t getVersion() override { return 1; }
    bool getCapability(AcceleratorCapability capability) override;
    void isGraphSupported(IGraph* graph, ExecutionPerformance performance,
                          IGraphOperationSupportLevelQuery* query) override;
    Result<IGraphExecutor*> createGraphExecutor(IGraph* graph, IExecutorContext* context) override;
    void release() override { delete this; }

private:
    IAcceleratorContext* m_Context;
};

} // namespace mvx::velto::gpu
