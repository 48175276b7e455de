// What a test can ask of the driver stand-in beside OpenCL itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin::driver {

// Names the device that the driver presents. It is read once, at the driver's first call. See Profile.cpp.
constexpr const char* kProfileVariable = "TAVRIN_STANDIN_PROFILE";

class DriverControl {
public:
    // Makes one coming call of an OpenCL function answer `status` and do nothing; 1 is the next call.
    virtual void FailNthCall(const std::string& function, size_t n, int32_t status) = 0;

    // Gives the kernels created from now on a work-group limit below the device's, as a shortage of registers does.
    virtual void LimitKernelWorkGroups(size_t workItems) = 0;

    // Calls since the last Reset, failed ones included.
    virtual size_t CallCount(const std::string& function) const = 0;

    // Contexts, queues, memory objects, programs, kernels and events that have not been released.
    virtual size_t LiveObjects() const = 0;

    // The hints accepted since the last Reset, in order.
    virtual std::vector<uint32_t> PerfHints() const = 0;

    // The property list of each attempt to create a context since the last Reset, without its closing 0.
    virtual std::vector<std::vector<intptr_t>> ContextProperties() const = 0;

    // Forgets the counts, the records, the work-group limit and the failures still to come.
    virtual void Reset() = 0;

protected:
    ~DriverControl() = default;
};

} // namespace standin::driver

extern "C" standin::driver::DriverControl* GetStandinDriverControl();
