/*
 * Keeps the table that maps handles to objects and counts the application's references to them.
 * Publish enters a new object, the typed Find looks a handle up before use, and the retain and
 * release functions generated at the end move the count. One mutex guards the table.
 */
#include "Objects.h"

namespace standin::driver {

// Never destroyed: the application may still release objects while the process exits.
Handles& Handles::Get()
{
    static Handles& handles = *new Handles;
    return handles;
}

// The entry starts at one, the reference that the creating call hands out. Publish uses the
// object's own address as the handle, and the pointer held here keeps that address from being
// reused while the entry exists.
void Handles::Add(const void* handle, std::shared_ptr<Object> object)
{
    const std::lock_guard lock(m_Mutex);
    m_Entries.emplace(handle, Entry{std::move(object), 1});
}

// The pointer is copied under the lock, so the object stays alive for the caller even if another
// thread releases the handle right after.
std::shared_ptr<Object> Handles::Find(const void* handle) const
{
    const std::lock_guard lock(m_Mutex);
    const auto entry = m_Entries.find(handle);
    return entry == m_Entries.end() ? nullptr : entry->second.object;
}

void Handles::Retain(const void* handle)
{
    const std::lock_guard lock(m_Mutex);
    if (const auto entry = m_Entries.find(handle); entry != m_Entries.end())
        ++entry->second.references;
}

void Handles::Release(const void* handle)
{
    const std::lock_guard lock(m_Mutex);
    // Created, retained once and released twice, a handle counts 1, 2, 1, 0, and only then is
    // erased. Objects that share the pointer keep it alive beyond that.
    if (const auto entry = m_Entries.find(handle); entry != m_Entries.end() && --entry->second.references == 0)
        m_Entries.erase(entry);
}

size_t Handles::Count() const
{
    const std::lock_guard lock(m_Mutex);
    return m_Entries.size();
}

} // namespace standin::driver

using namespace standin::driver;

// `object` puts off the destruction, which may wait for the device, until the table is unlocked again.
#define REFERENCE_COUNTED(Kind, Handle)                                                                                \
    cl_int clRetain##Kind(Handle handle)                                                                               \
    {                                                                                                                  \
        return Call(__func__, [&] { Handles::Get().Retain(Find(handle).get()); });                                     \
    }                                                                                                                  \
    cl_int clRelease##Kind(Handle handle)                                                                              \
    {                                                                                                                  \
        return Call(__func__, [&] {                                                                                    \
            const auto object = Find(handle);                                                                          \
            Handles::Get().Release(handle);                                                                            \
        });                                                                                                            \
    }

// The handle type selects the Find, so a live cl_mem passed to clReleaseEvent fails with
// CL_INVALID_EVENT and no count changes.
REFERENCE_COUNTED(Context, cl_context)
REFERENCE_COUNTED(CommandQueue, cl_command_queue)
REFERENCE_COUNTED(Event, cl_event)
REFERENCE_COUNTED(MemObject, cl_mem)
REFERENCE_COUNTED(Program, cl_program)
REFERENCE_COUNTED(Kernel, cl_kernel)
