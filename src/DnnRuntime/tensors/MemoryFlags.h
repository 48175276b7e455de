// From the host's access to the flags of OpenCL memory, and from those to the direction in which it is mapped.
#pragma once

#include "DnnRuntime/platform/OpenCL.h"
#include "DnnRuntime/tensors/GpuTensorType.h"

namespace DnnRuntime {

constexpr cl_mem_flags getAllocFlags(HostAccessType access)
{
    return access == HostAccessType::Write ? CL_MEM_HOST_WRITE_ONLY : CL_MEM_HOST_READ_ONLY;
}

constexpr cl_map_flags getMapFlags(cl_mem_flags flags)
{
    if (flags & CL_MEM_HOST_WRITE_ONLY)
        return CL_MAP_WRITE;
    if (flags & CL_MEM_HOST_READ_ONLY)
        return CL_MAP_READ;
    return CL_MAP_READ | CL_MAP_WRITE;
}

} // namespace DnnRuntime
