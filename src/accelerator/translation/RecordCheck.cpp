/*
 * Validates each layer record once, in the order the network received it: the network is held by
 * reference and may grow between calls, and a running index marks where the next call resumes.
 */
#include "accelerator/translation/RecordCheck.h"

#include "Infrastructure/Logging/Log.h"
#include "accelerator/translation/RuntimeLimits.h"

namespace mvx::velto::gpu {

RecordCheck::RecordCheck(const DlSystem::NetworkDescriptor& net, bool halfStorage)
    : m_Net(net), m_HalfStorage(halfStorage)
{
    m_Validator.AddConstraint(DnnValidation::RuntimeTarget::Gpu, DnnValidation::ProcessorTarget::SOC6);
}

bool RecordCheck::ValidateNew(uint32_t operation)
{
    bool passed = true;
    // The index moves past a failed record too, so a failure counts once, against the call that
    // met it.
    for (; m_Validated < m_Net.GetLayers().size(); ++m_Validated) {
        DlSystem::LayerDescriptor::Descriptor* layer = m_Net.GetLayers()[m_Validated];
        std::string failure = m_Validator.ValidatePermissive(layer);
        if (failure.empty())
            failure = ExceededRuntimeLimit(*layer, m_Net, m_HalfStorage);
        if (failure.empty())
            continue;
        DEBUG_LOG(VELTO_GPU, DEBUG1, "Operation %u validation failure: %s", operation, failure.c_str());
        passed = false;
    }
    return passed;
}

} // namespace mvx::velto::gpu
