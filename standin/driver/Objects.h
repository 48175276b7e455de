// The objects behind the handles that the stand-in gives out. The platform and the device are PoCL's own handles.
#pragma once

#include "Backend.h"
#include "Call.h"
#include "Storage.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace standin::driver {

struct Object {
    virtual ~Object() = default;
};

// The references that the application holds. Among themselves objects hold shared pointers, so a buffer outlives its
// handle for as long as an image lies over it. A handle that is not here is refused, never followed.
class Handles {
public:
    static Handles& Get();

    void Add(const void* handle, std::shared_ptr<Object> object);
    std::shared_ptr<Object> Find(const void* handle) const;
    void Retain(const void* handle);
    void Release(const void* handle);
    size_t Count() const;

private:
    struct Entry {
        std::shared_ptr<Object> object;
        size_t references;
    };

    mutable std::mutex m_Mutex;
    std::unordered_map<const void*, Entry> m_Entries;
};

template <typename T>
T* Publish(std::shared_ptr<T> object)
{
    T* handle = object.get();
    Handles::Get().Add(handle, std::move(object));
    return handle;
}

template <typename T>
std::shared_ptr<T> Find(T* handle)
{
    auto object = std::dynamic_pointer_cast<T>(Handles::Get().Find(handle));
    Require(object != nullptr, T::kInvalid);
    return object;
}

inline void RequireDevice(cl_device_id device)
{
    Require(HaveBackend() && device == Pocl().device, CL_INVALID_DEVICE);
}

// Owns one reference to an object of PoCL's.
template <typename Handle, auto Release>
struct PoclRelease {
    void operator()(Handle handle) const { (Pocl().*Release)(handle); }
};
template <typename Handle, auto Release>
using PoclObject = std::unique_ptr<std::remove_pointer_t<Handle>, PoclRelease<Handle, Release>>;

// The wait list and the event of one command.
class Command {
public:
    Command(cl_command_queue queue, cl_uint waitCount, const cl_event* waitList, cl_event* eventOut);

    // `enqueue` takes PoCL's queue, wait count, wait list and event, and returns its status.
    template <typename Enqueue>
    void Submit(Enqueue enqueue)
    {
        cl_event event = nullptr;
        Check(enqueue(PoclQueue(), static_cast<cl_uint>(m_WaitList.size()),
                      m_WaitList.empty() ? nullptr : m_WaitList.data(), m_EventOut ? &event : nullptr));
        PublishEvent(event);
    }

    // For a command with nothing to do but to take its turn.
    void SubmitEmpty(bool blocking);

    const std::shared_ptr<_cl_context>& Context() const;

private:
    cl_command_queue PoclQueue() const;
    void PublishEvent(cl_event event);

    std::shared_ptr<_cl_command_queue> m_Queue;
    std::vector<cl_event> m_WaitList;
    cl_event* m_EventOut;
};

} // namespace standin::driver

struct _cl_context : standin::driver::Object {
    static constexpr cl_int kInvalid = CL_INVALID_CONTEXT;
    std::shared_ptr<standin::driver::Watch> watch = std::make_shared<standin::driver::Watch>();
};

struct _cl_command_queue : standin::driver::Object {
    static constexpr cl_int kInvalid = CL_INVALID_COMMAND_QUEUE;
    ~_cl_command_queue() override;
    void Finish() const;

    std::shared_ptr<_cl_context> context;
    standin::driver::PoclObject<cl_command_queue, &cl_icd_dispatch::clReleaseCommandQueue> pocl;
};

struct _cl_event : standin::driver::Object {
    static constexpr cl_int kInvalid = CL_INVALID_EVENT;
    std::shared_ptr<_cl_context> context;
    standin::driver::PoclObject<cl_event, &cl_icd_dispatch::clReleaseEvent> pocl;
};

// A buffer, a sub-buffer or an image: a view of a storage.
struct _cl_mem : standin::driver::Object {
    static constexpr cl_int kInvalid = CL_INVALID_MEM_OBJECT;

    struct Image {
        cl_channel_type type;
        size_t width;
        size_t height;
        size_t pitch;
    };

    std::shared_ptr<_cl_context> context;
    std::shared_ptr<standin::driver::Storage> storage;
    std::byte* address = nullptr;
    size_t size = 0;
    cl_mem_flags flags = 0;
    bool isSubBuffer = false;
    std::optional<Image> image;
    std::atomic<int> mapCount = 0;
    standin::driver::PoclObject<cl_mem, &cl_icd_dispatch::clReleaseMemObject> pocl; // null for an inline image
};

struct _cl_program : standin::driver::Object {
    static constexpr cl_int kInvalid = CL_INVALID_PROGRAM;
    std::shared_ptr<_cl_context> context;
    // So it is with a text that was not built as OpenCL C 2.0. A binary is taken to have been.
    bool needsDividingLocalSize = false;
    standin::driver::PoclObject<cl_program, &cl_icd_dispatch::clReleaseProgram> pocl;
    bool isShared = false; // PoCL's program is built already, and serves others too
};

struct _cl_kernel : standin::driver::Object {
    static constexpr cl_int kInvalid = CL_INVALID_KERNEL;

    struct Parameter {
        enum Kind { Value, Local, Buffer, Image } kind = Value;
        bool isConstant = false;
        size_t localSize = 0;
        // Setting an argument does not retain it.
        std::optional<std::weak_ptr<_cl_mem>> memory;
    };

    std::shared_ptr<_cl_program> program;
    const char* name = nullptr; // lives as long as the context
    std::vector<Parameter> parameters;
    size_t maxWorkGroupSize = 0;
    standin::driver::PoclObject<cl_kernel, &cl_icd_dispatch::clReleaseKernel> pocl;
};
