/*
 * Keeps the process-wide record through which a test steers the driver and sees how it was used.
 * The free functions at the end pass the driver's reports to the single Control, and
 * GetStandinDriverControl gives the test the same object. Enter runs before the body of each
 * OpenCL function framed by Call; it counts the call and throws a planned Failure, which Call
 * turns into the returned status. One mutex guards the counts, planned failures and recorded
 * lists, while the work-group limit is atomic and read without it.
 */
#include "standin/DriverControl.h"

#include "Call.h"
#include "Objects.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string_view>

namespace standin::driver {
namespace {

class Control final : public DriverControl {
public:
    // Never destroyed: the application may still release objects while the process exits.
    static Control& Get()
    {
        static Control& control = *new Control;
        return control;
    }

    void FailNthCall(const std::string& function, size_t n, int32_t status) override
    {
        const std::lock_guard lock(m_Mutex);
        Function& entry = m_Functions[function];
        // The number is relative to the calls already made: after 3 calls, n = 1 plans a failure
        // for call 4. Planning the same call twice keeps the later status.
        entry.failures[entry.calls + n] = status;
    }

    void LimitKernelWorkGroups(size_t workItems) override { m_KernelWorkGroupLimit = workItems; }
    size_t KernelWorkGroupLimit() const { return m_KernelWorkGroupLimit; }

    size_t CallCount(const std::string& function) const override
    {
        const std::lock_guard lock(m_Mutex);
        const auto entry = m_Functions.find(function);
        // Looks the name up without adding it, so a function that was never called answers 0.
        return entry == m_Functions.end() ? 0 : entry->second.calls;
    }

    size_t LiveObjects() const override { return Handles::Get().Count(); }

    std::vector<uint32_t> PerfHints() const override
    {
        const std::lock_guard lock(m_Mutex);
        return m_PerfHints;
    }

    std::vector<std::vector<intptr_t>> ContextProperties() const override
    {
        const std::lock_guard lock(m_Mutex);
        return m_ContextProperties;
    }

    void Reset() override
    {
        const std::lock_guard lock(m_Mutex);
        m_Functions.clear();
        m_PerfHints.clear();
        m_ContextProperties.clear();
        m_KernelWorkGroupLimit = kMaxWorkGroupSize;
    }

    void Enter(std::string_view function)
    {
        const std::lock_guard lock(m_Mutex);
        auto entry = m_Functions.find(function);
        if (entry == m_Functions.end())
            entry = m_Functions.emplace(function, Function{}).first;
        auto& [calls, failures] = entry->second;
        // The count rises before the lookup, so a failed call is counted too, and its entry cannot
        // match again until Reset starts the numbers over.
        if (const auto failure = failures.find(++calls); failure != failures.end())
            throw Failure{failure->second};
    }

    void Record(cl_uint hint)
    {
        const std::lock_guard lock(m_Mutex);
        m_PerfHints.push_back(hint);
    }

    void Record(const std::vector<cl_context_properties>& properties)
    {
        const std::lock_guard lock(m_Mutex);
        m_ContextProperties.push_back(properties);
    }

private:
    struct Function {
        size_t calls = 0;
        std::map<size_t, cl_int> failures; // by the number of the call
    };

    mutable std::mutex m_Mutex;
    // The transparent comparison lets Enter search with a string_view, so a string is built only
    // on a function's first call.
    std::map<std::string, Function, std::less<>> m_Functions;
    std::vector<uint32_t> m_PerfHints;
    std::vector<std::vector<intptr_t>> m_ContextProperties;
    std::atomic<size_t> m_KernelWorkGroupLimit = kMaxWorkGroupSize;
};

} // namespace

void Enter(const char* function)
{
    Control::Get().Enter(function);
}

size_t KernelWorkGroupLimit()
{
    return Control::Get().KernelWorkGroupLimit();
}

void RecordPerfHint(cl_uint hint)
{
    Control::Get().Record(hint);
}

void RecordContextProperties(const std::vector<cl_context_properties>& properties)
{
    Control::Get().Record(properties);
}

} // namespace standin::driver

standin::driver::DriverControl* GetStandinDriverControl()
{
    return &standin::driver::Control::Get();
}
