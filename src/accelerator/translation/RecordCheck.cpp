#include "accelerator/translation/RecordCheck.h"

#include "Infrastructure/Logging/Log.h"

namespace mvx::velto::gpu {

RecordCheck::RecordCheck(const DlSystem::NetworkDescriptor& net) : m_Net(net)
{
    m_Validator.AddConstraint(DnnValidation::RuntimeTarget::Gpu, DnnValidation::ProcessorTarget::SOC6);
}

bool RecordCheck::ValidateNew(uint32_t operation)
{
    bool passed = true;
    for (; m_Validated < m_Net.GetLayers().size(); ++m_Validated) {
        const std::string failure = m_Validator.ValidatePermissive(m_Net.GetLayers()[m_Validated]);
        if (failure.empty())
            continue;
        DEBUG_LOG(VELTO_GPU, DEBUG1, "Operation %u validation failure: %s", operation, failure.c_str());
        passed = false;
    }
    return passed;
}

} // namespace mvx::velto::gpu
