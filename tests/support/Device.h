// A bare OpenCL context and queue, for tests of what lies below GPUContext.
#pragma once

#include "DnnRuntime/platform/OpenCL.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {

// The members are initialised in the order of declaration, which matters because the device comes
// from the context and the queue needs both.
struct Device {
    cl::Context context{CL_DEVICE_TYPE_GPU};
    cl::Device device = context.getInfo<CL_CONTEXT_DEVICES>().at(0);
    cl::CommandQueue queue{context, device, CL_QUEUE_PROFILING_ENABLE};

    cl::Program Build(const std::string& text, const char* options = "-cl-std=CL2.0") const
    {
        cl::Program program(context, text);
        // A failed build marks the test as failed and prints the log, but the program is still
        // returned.
        EXPECT_EQ(program.build(options), CL_SUCCESS) << program.getBuildInfo<CL_PROGRAM_BUILD_LOG>(device);
        return program;
    }

    template <typename T>
    cl::Buffer Upload(std::vector<T> values) const
    {
        // The values are copied when the buffer is created, so the vector may go away afterwards.
        return {context, CL_MEM_COPY_HOST_PTR, values.size() * sizeof(T), values.data()};
    }

    template <typename T>
    std::vector<T> Download(const cl::Buffer& buffer, size_t count) const
    {
        // The map blocks, so earlier work on this in-order queue is finished before the values are
        // copied; a failed map gives an empty vector.
        auto* mapped = static_cast<T*>(queue.enqueueMapBuffer(buffer, CL_TRUE, CL_MAP_READ, 0, count * sizeof(T)));
        if (!mapped)
            return {};
        std::vector<T> values(mapped, mapped + count);
        EXPECT_EQ(queue.enqueueUnmapMemObject(buffer, mapped), CL_SUCCESS);
        return values;
    }

    // The first status that is not success, from setting the arguments to the end of the launch.
    template <typename... Arguments>
    cl_int Launch(cl::Kernel kernel, const cl::NDRange& global, const cl::NDRange& local,
                  const Arguments&... arguments) const
    {
        // The arguments are set from left to right, and after the first failure the rest are
        // skipped and nothing is launched.
        cl_uint index = 0;
        cl_int status = CL_SUCCESS;
        ((status = status ? status : kernel.setArg(index++, arguments)), ...);
        if (status == CL_SUCCESS)
            status = queue.enqueueNDRangeKernel(kernel, cl::NullRange, global, local);
        return status == CL_SUCCESS ? queue.finish() : status;
    }
};

} // namespace test
