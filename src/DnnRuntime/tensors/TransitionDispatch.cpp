/*
 * Routes each buffer transition to the virtual handler for the domain on its other side, and
 * raises the errors for records that do not fit.
 */
#include "DnnRuntime/tensors/TransitionDispatch.h"

#include "core/Error.h"

namespace DnnRuntime {

using DlSystem::ErrorCode;

void TransitionDispatch::handleAll(const std::vector<std::shared_ptr<BufferTransition>>& records)
{
    // Records are handled in list order and must not be null. An exception from a handler leaves
    // the rest unhandled.
    for (const std::shared_ptr<BufferTransition>& record : records)
        handle(*record);
}

void TransitionDispatch::handle(BufferTransition& record)
{
    switch (m_DispatchOnProducer ? record.producerDomain : record.consumerDomain) {
    case TransitionDomain::HostITensor: return handlePeerHostITensor(record);
    case TransitionDomain::HostUserAllocated: return handlePeerHostUserAllocated(record);
    case TransitionDomain::Cpu: return handlePeerCpu(record);
    case TransitionDomain::Gpu: return handlePeerGpu(record);
    case TransitionDomain::Dsp: return handlePeerDsp(record);
    case TransitionDomain::FxpCpu: return handlePeerFxpCpu(record);
    }
    // Each named domain returns above, so only a value outside those cases gets here.
    DlSystem::Raise(ErrorCode::BadBufferTransition, "Could not dispatch transition for unknown domain");
}

void TransitionDispatch::RaiseUnexpectedTransition(const BufferTransition& record, const std::type_info& expected)
{
    // The failed cast in expectTransition() gives null both for an absent transition and for one
    // of another type; this test tells them apart.
    if (!record.transition)
        DlSystem::Raise(ErrorCode::BadBufferTransition, "No transition supplied for buffer ", record.name);
    DlSystem::Raise(ErrorCode::BadBufferTransition, "Expected transition of type ", expected.name(), " for buffer ",
                    record.name);
}

} // namespace DnnRuntime
