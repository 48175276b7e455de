// The platform, the device and contexts.
#include "Objects.h"

using namespace standin::driver;

namespace {

constexpr const char* kName = "Tavrin stand-in";
constexpr const char* kDriverVersion = "Tavrin stand-in on PoCL, compiler E031.37.12.01";
constexpr const char* kExtensions = "cl_khr_byte_addressable_store cl_khr_image2d_from_buffer";

// The type is a set of bits, so CL_DEVICE_TYPE_ALL also selects the device, while
// CL_DEVICE_TYPE_CPU alone does not.
bool SelectsGpu(cl_device_type type)
{
    return (type & (CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_DEFAULT)) != 0;
}

void RequirePlatform(cl_platform_id platform)
{
    // HaveBackend comes first because Pocl() is of use only once PoCL has started. A null platform
    // stands for the only one there is.
    Require(HaveBackend() && (!platform || platform == Pocl().platform), CL_INVALID_PLATFORM);
}

template <typename Handle>
void ListOnly(Handle only, cl_uint capacity, Handle* list, cl_uint* count)
{
    // A caller that passes a list must leave room for one entry, and a caller without a list must
    // at least ask for the count. The capacity is ignored when there is no list.
    Require(list ? capacity > 0 : count != nullptr, CL_INVALID_VALUE);
    if (list)
        *list = only;
    if (count)
        *count = 1;
}

cl_context CreateContext(const cl_context_properties* list)
{
    // The list is made of pairs and ends with a zero name, which is not copied:
    // {CL_CONTEXT_PLATFORM, p, 0} becomes two values. A null list leaves the vector empty and is
    // accepted.
    std::vector<cl_context_properties> properties;
    for (; list && *list; list += 2)
        properties.insert(properties.end(), list, list + 2);
    // Recorded before the values are judged, so a test also sees the properties of a context that
    // was refused.
    RecordContextProperties(properties);

    for (size_t i = 0; i < properties.size(); i += 2) {
        const cl_context_properties value = properties[i + 1];
        switch (properties[i]) {
        case CL_CONTEXT_PLATFORM:
            Require(value == reinterpret_cast<cl_context_properties>(Pocl().platform), CL_INVALID_PLATFORM);
            break;
        case CL_CONTEXT_PRIORITY_HINT_VNDX: Require(value == CL_PRIORITY_HINT_LOW_VNDX, CL_INVALID_VALUE); break;
        default: throw Failure{CL_INVALID_PROPERTY}; // those of GL sharing among them
        }
    }
    // Nothing is created in PoCL here, as its one context serves them all.
    return Publish(std::make_shared<_cl_context>());
}

} // namespace

cl_int clGetPlatformIDs(cl_uint capacity, cl_platform_id* platforms, cl_uint* count)
{
    return Call(__func__, [&] {
        // This is the one place where a PoCL that did not start is reported as
        // CL_PLATFORM_NOT_FOUND_KHR; RequirePlatform answers CL_INVALID_PLATFORM for the same
        // state.
        Require(HaveBackend(), CL_PLATFORM_NOT_FOUND_KHR);
        ListOnly(Pocl().platform, capacity, platforms, count);
    });
}

cl_int clGetPlatformInfo(cl_platform_id platform, cl_platform_info query, size_t size, void* value, size_t* sizeOut)
{
    return Call(__func__, [&] {
        RequirePlatform(platform);
        const Reply reply{size, value, sizeOut};
        switch (query) {
        case CL_PLATFORM_PROFILE: return reply.Text("FULL_PROFILE");
        case CL_PLATFORM_VERSION: return reply.Text(Pocl().profile->version);
        case CL_PLATFORM_NAME:
        case CL_PLATFORM_VENDOR: return reply.Text(kName);
        case CL_PLATFORM_EXTENSIONS: return reply.Text("");
        default: throw Failure{CL_INVALID_VALUE};
        }
    });
}

cl_int clGetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint capacity, cl_device_id* devices,
                      cl_uint* count)
{
    return Call(__func__, [&] {
        RequirePlatform(platform);
        Require(SelectsGpu(type), CL_DEVICE_NOT_FOUND);
        ListOnly(Pocl().device, capacity, devices, count);
    });
}

cl_int clGetDeviceInfo(cl_device_id device, cl_device_info query, size_t size, void* value, size_t* sizeOut)
{
    return Call(__func__, [&] {
        RequireDevice(device);
        const Profile& profile = *Pocl().profile;
        const Reply reply{size, value, sizeOut};
        switch (query) {
        // Answered here rather than by PoCL, so that the type agrees with what SelectsGpu accepts.
        case CL_DEVICE_TYPE: return reply.Value<cl_device_type>(CL_DEVICE_TYPE_GPU);
        case CL_DEVICE_NAME: return reply.Text(kName);
        case CL_DEVICE_VERSION: return reply.Text(profile.version);
        case CL_DRIVER_VERSION: return reply.Text(kDriverVersion);
        case CL_DEVICE_EXTENSIONS: return reply.Text(kExtensions);
        case CL_DEVICE_IMAGE2D_MAX_WIDTH: return reply.Value(profile.maxImageWidth);
        case CL_DEVICE_IMAGE2D_MAX_HEIGHT: return reply.Value(profile.maxImageHeight);
        case CL_DEVICE_MAX_WORK_GROUP_SIZE: return reply.Value(kMaxWorkGroupSize);
        case CL_DEVICE_MAX_WORK_ITEM_SIZES:
            // The array type makes Value send all three sizes at once, 24 bytes where size_t has
            // 8.
            return reply.Value<size_t[3]>({kMaxWorkGroupSize, kMaxWorkGroupSize, kMaxWorkGroupSize});
        // The size of the answer follows from the template argument. Naming cl_ulong keeps it at 8
        // bytes whatever type the constant has.
        case CL_DEVICE_LOCAL_MEM_SIZE: return reply.Value<cl_ulong>(kLocalMemorySize);
        case CL_DEVICE_MAX_MEM_ALLOC_SIZE: return reply.Value<cl_ulong>(kMaxAllocationSize);
        // PoCL gets the caller's own arguments here, so it checks the capacity and fills in the
        // size itself.
        default: return Check(Pocl().clGetDeviceInfo(device, query, size, value, sizeOut));
        }
    });
}

cl_int clRetainDevice(cl_device_id device)
{
    // Retaining and releasing do not count anything for this device, so only the handle is
    // checked.
    return Call(__func__, [&] { RequireDevice(device); });
}

cl_int clReleaseDevice(cl_device_id device)
{
    return Call(__func__, [&] { RequireDevice(device); });
}

// The extensions are exported under their plain names.
void* clGetExtensionFunctionAddress(const char*)
{
    // This function is not framed by Call, so it is not counted and cannot be made to fail by a
    // test.
    return nullptr;
}

cl_context clCreateContext(const cl_context_properties* properties, cl_uint deviceCount, const cl_device_id* devices,
                           void (*)(const char*, const void*, size_t, void*), void*, cl_int* status)
{
    return Call(__func__, status, [&] {
        // Has to precede RequireDevice, which reads the first entry of the list.
        Require(deviceCount == 1 && devices, CL_INVALID_VALUE);
        RequireDevice(*devices);
        return CreateContext(properties);
    });
}

cl_context clCreateContextFromType(const cl_context_properties* properties, cl_device_type type,
                                   void (*)(const char*, const void*, size_t, void*), void*, cl_int* status)
{
    return Call(__func__, status, [&] {
        // A PoCL that did not start shows up here as a missing device, since this function takes
        // no platform argument of its own.
        Require(HaveBackend() && SelectsGpu(type), CL_DEVICE_NOT_FOUND);
        return CreateContext(properties);
    });
}

cl_int clGetContextInfo(cl_context context, cl_context_info query, size_t size, void* value, size_t* sizeOut)
{
    return Call(__func__, [&] {
        // The result is dropped: the call only checks the handle, since the answer below comes
        // from PoCL's shared context.
        Find(context);
        // These two answers are the same for each context. Other queries, such as the one for the
        // properties, would expose the state of PoCL's context instead of the caller's.
        Require(query == CL_CONTEXT_DEVICES || query == CL_CONTEXT_NUM_DEVICES, CL_INVALID_VALUE);
        Check(Pocl().clGetContextInfo(Pocl().context, query, size, value, sizeOut));
    });
}

cl_int clSetPerfHintVNDX(cl_context context, cl_uint hint)
{
    return Call(__func__, [&] {
        Find(context);
        // The comparison relies on the hints being consecutive numbers from HIGH to LOW. A valid
        // hint is recorded for the test and changes nothing in how kernels run.
        Require(hint >= CL_PERF_HINT_HIGH_VNDX && hint <= CL_PERF_HINT_LOW_VNDX, CL_INVALID_VALUE);
        RecordPerfHint(hint);
    });
}

// No context is made from a GL context, so nothing can be shared with GL.
cl_mem clCreateFromGLBuffer(cl_context, cl_mem_flags, cl_GLuint, cl_int* status)
{
    // The return type has to be spelled out: a lambda that only throws would return void, and Call
    // needs a type that can hold a null handle.
    return Call(__func__, status, []() -> cl_mem { throw Failure{CL_INVALID_CONTEXT}; });
}

cl_int clEnqueueAcquireGLObjects(cl_command_queue, cl_uint, const cl_mem*, cl_uint, const cl_event*, cl_event*)
{
    return Call(__func__, [] { throw Failure{CL_INVALID_CONTEXT}; });
}

cl_int clEnqueueReleaseGLObjects(cl_command_queue, cl_uint, const cl_mem*, cl_uint, const cl_event*, cl_event*)
{
    return Call(__func__, [] { throw Failure{CL_INVALID_CONTEXT}; });
}
