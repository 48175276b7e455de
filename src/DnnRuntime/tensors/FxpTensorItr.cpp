#include "DnnRuntime/tensors/FxpTensorItr.h"

#include <cmath>

namespace DnnRuntime {

float& FxpTensorItrBase::getReferenceAt(size_t offset)
{
    Load(m_Position + offset);
    m_Dirty = true;
    return m_Value;
}

void FxpTensorItrBase::MoveTo(size_t position)
{
    m_Position = position;
    Load(position);
}

void FxpTensorItrBase::Load(size_t index)
{
    Store();
    m_Dirty = false;
    m_Index = index;
    m_Value = 0.0F;
    if (index < m_Count)
        readRef();
    m_LoadedValue = m_Value;
}

// Reading takes a reference too, and a code need not survive the way to a float and back: only a change is stored.
void FxpTensorItrBase::Store()
{
    const bool unchanged = m_Value == m_LoadedValue || (std::isnan(m_Value) && std::isnan(m_LoadedValue));
    if (m_Dirty && !unchanged && m_Index < m_Count)
        writeRef();
    m_LoadedValue = m_Value;
}

} // namespace DnnRuntime
