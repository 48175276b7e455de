// Initialisation work in two halves, so that a whole network waits for the GPU only once.
#pragma once

namespace DnnRuntime {

class IGpuInitTask {
public:
    // May enqueue GPU work and return before it has finished.
    virtual void launch() = 0;

    // Called once the GPU has finished what launch() started.
    virtual void complete() = 0;

    virtual ~IGpuInitTask() = default;
};

} // namespace DnnRuntime
