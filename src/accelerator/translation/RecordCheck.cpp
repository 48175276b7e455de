#include "accelerator/translation/RecordCheck.h"

#include "Infrastructure/Logging/Log.h"

namespace mvx::velto::gpu {

bool RecordCheck::ValidateNew(uint32_t operation)
{
    bool passed = true;
    for (; m_Validated < m_Net.GetLayers().size(); ++m_Validated) {
        // TODO: ask a ModelValidator, set up for the GPU runtime on SOC6, about m_Net.GetLayers()[m_Validated].
        const std::string failure;
        if (failure.empty())
            continue;
        DEBUG_LOG(VELTO_GPU, DEBUG1, "Operation %u validation failure: %s", operation, failure.c_str());
        passed = false;
    }
    return passed;
}

} // namespace mvx::velto::gpu
