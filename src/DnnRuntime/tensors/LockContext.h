// Tensors and images do not keep their context alive, so each use has to ask for it.
#pragma once

#include "core/Error.h"

#include <memory>

namespace DnnRuntime {

class GPUContext;

inline std::shared_ptr<GPUContext> LockContext(const std::weak_ptr<GPUContext>& context)
{
    auto locked = context.lock();
    if (!locked)
        DlSystem::Raise(DlSystem::ErrorCode::GpuContextNotSet);
    return locked;
}

} // namespace DnnRuntime
