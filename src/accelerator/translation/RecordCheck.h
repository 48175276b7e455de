// Takes the records of a growing network through the model validator and the runtime's limits, each once and in order.
#pragma once

#include "core/network/NetworkDescriptor.h"
#include "validation/ModelValidator.h"

namespace mvx::velto::gpu {

class RecordCheck {
public:
    RecordCheck(const DlSystem::NetworkDescriptor& net, bool halfStorage);

    // Whether all records appended since the last call pass. Failures are logged under the given host operation.
    bool ValidateNew(uint32_t operation);

private:
    const DlSystem::NetworkDescriptor& m_Net;
    bool m_HalfStorage;
    DnnValidation::ModelValidator m_Validator;
    size_t m_Validated = 0;
};

} // namespace mvx::velto::gpu
