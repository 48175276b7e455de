// Command queues and events.
#include "Objects.h"

using namespace standin::driver;

// The handle is null when creation failed, and then the watch never heard of the queue. Otherwise
// it must leave the watch here, before the members release PoCL's queue.
_cl_command_queue::~_cl_command_queue()
{
    if (pocl)
        context->watch->RemoveQueue(pocl.get());
}

// The wait comes first, so that the writes of this queue's kernels are done when the guards are
// compared. The check covers the whole context, so it can also report a stray write made through
// another queue.
void _cl_command_queue::Finish() const
{
    Check(Pocl().clFinish(pocl.get()));
    context->watch->CheckForStrayWrites();
}

Command::Command(cl_command_queue queue, cl_uint waitCount, const cl_event* waitList, cl_event* eventOut)
    : m_Queue(Find(queue)), m_EventOut(eventOut)
{
    // A count without a list is refused, and so is a list with a count of 0.
    Require((waitCount == 0) == (waitList == nullptr), CL_INVALID_EVENT_WAIT_LIST);
    // The list borrows PoCL's events without retaining them, so the application's handles must
    // stay unreleased until Submit has passed them on.
    for (cl_uint i = 0; i < waitCount; ++i)
        m_WaitList.push_back(Find(waitList[i])->pocl.get());
}

void Command::SubmitEmpty(bool blocking)
{
    // With no event to give out and nothing to wait for, a marker would have no effect that the
    // caller could see.
    if (m_EventOut || !m_WaitList.empty())
        Submit(Pocl().clEnqueueMarkerWithWaitList);
    if (blocking)
        m_Queue->Finish();
}

const std::shared_ptr<_cl_context>& Command::Context() const
{
    return m_Queue->context;
}

cl_command_queue Command::PoclQueue() const
{
    return m_Queue->pocl.get();
}

void Command::PublishEvent(cl_event poclEvent)
{
    if (!m_EventOut)
        return;
    // The new object takes over the reference that PoCL returned with the event.
    auto event = std::make_shared<_cl_event>();
    event->context = Context();
    event->pocl.reset(poclEvent);
    *m_EventOut = Publish(std::move(event));
}

cl_command_queue clCreateCommandQueue(cl_context context, cl_device_id device, cl_command_queue_properties properties,
                                      cl_int* status)
{
    return Call(__func__, status, [&] {
        auto queue = std::make_shared<_cl_command_queue>();
        queue->context = Find(context);
        RequireDevice(device);
        cl_int created = CL_SUCCESS;
        queue->pocl.reset(Pocl().clCreateCommandQueue(Pocl().context, device, properties, &created));
        Check(created);
        // Registered only after the status check, so the watch never holds a null queue.
        queue->context->watch->AddQueue(queue->pocl.get());
        return Publish(std::move(queue));
    });
}

cl_int clFlush(cl_command_queue queue)
{
    return Call(__func__, [&] { Check(Pocl().clFlush(Find(queue)->pocl.get())); });
}

cl_int clFinish(cl_command_queue queue)
{
    return Call(__func__, [&] { Find(queue)->Finish(); });
}

// Stray writes are left for the next clFinish or blocking map to report: callers often ignore this status.
cl_int clWaitForEvents(cl_uint count, const cl_event* events)
{
    return Call(__func__, [&] {
        Require(count > 0 && events, CL_INVALID_VALUE);
        // Events are waited for one at a time. If the second handle is invalid, the call fails
        // only after the first event has completed.
        for (cl_uint i = 0; i < count; ++i) {
            cl_event event = Find(events[i])->pocl.get();
            Check(Pocl().clWaitForEvents(1, &event));
        }
    });
}

cl_int clSetEventCallback(cl_event event, cl_int state, void (*callback)(cl_event, cl_int, void*), void* userData)
{
    struct Pending {
        cl_event event;
        decltype(callback) function;
        void* userData;
    };
    // PoCL passes its own event, which the application does not know, so the callback gets the
    // handle kept in the record. The record is freed once the callback returns.
    const auto notify = [](cl_event, cl_int reached, void* data) {
        const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        pending->function(pending->event, reached, pending->userData);
    };
    return Call(__func__, [&] {
        Require(callback != nullptr, CL_INVALID_VALUE);
        // Until registration succeeds the record belongs to this scope, which frees it on failure.
        // Releasing it afterwards only clears the local pointer, so it does not matter if the
        // callback has already run.
        auto pending = std::make_unique<Pending>(Pending{event, callback, userData});
        Check(Pocl().clSetEventCallback(Find(event)->pocl.get(), state, notify, pending.get()));
        static_cast<void>(pending.release()); // NOLINT(bugprone-unused-return-value): `notify` owns it now
    });
}

cl_int clGetEventProfilingInfo(cl_event event, cl_profiling_info query, size_t size, void* value, size_t* sizeOut)
{
    return Call(__func__,
                [&] { Check(Pocl().clGetEventProfilingInfo(Find(event)->pocl.get(), query, size, value, sizeOut)); });
}
