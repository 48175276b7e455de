// The outcome of one check of one layer.
#pragma once

#include "core/Error.h"
#include "core/network/Descriptor.h"

#include <cstdint>
#include <string>

namespace DnnValidation {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using DlSystem::LayerDescriptor::Descriptor;

struct ValidationReport {
    enum class Status : uint8_t { Pass, RuleFailed, DeviceLimitExceeded };

    bool Failed() const { return m_Status != Status::Pass; }

    Status m_Status = Status::Pass;
    ErrorCode m_ErrorCode = ErrorCode::None;
    uint32_t m_Line = 0; // of the check that failed
    std::string m_Message;
};

// The report of a broken rule. Its text is "Layer ", the layer's name and the pieces.
template <typename... Pieces>
[[gnu::cold]] ValidationReport Refusal(DlSystem::ErrorSite site, const Descriptor& layer, const Pieces&... pieces)
{
    return {ValidationReport::Status::RuleFailed, site.code, site.line,
            DlSystem::JoinText("Layer ", layer.GetName(), pieces...)};
}

} // namespace DnnValidation
