/*
 * Runs the stored callbacks on the user buffer bound last.
 */
#include "DnnRuntime/tensors/BufferTransition.h"

#include "core/Error.h"

namespace DnnRuntime {

using DlSystem::ErrorCode;

void UserBufferTransition::setBuffer(UserBuffer* buffer)
{
    m_Buffer = buffer;
    Apply(m_OnSetFunction);
}

void UserBufferTransition::transition()
{
    Apply(m_TransitionFunction);
}

void UserBufferTransition::Apply(const Function& function) const
{
    // Tested before the buffer, so setBuffer accepts null as long as no on-set function is stored.
    if (!function)
        return;
    if (!m_Buffer)
        DlSystem::Raise(ErrorCode::BadBufferTransition, "No user buffer set for transition");
    function(*m_Buffer);
}

} // namespace DnnRuntime
