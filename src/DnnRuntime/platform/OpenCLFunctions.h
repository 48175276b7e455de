// The OpenCL functions that the shim forwards.
#pragma once

// X(name, number of parameters, visibility). The hidden ones are not part of the library's interface: the C++ wrappers
// need them in order to link.
#define OPENCL_SHIM_FUNCTIONS(X)                                                                                       \
    X(clGetPlatformIDs, 3, "default")                                                                                  \
    X(clGetPlatformInfo, 5, "default")                                                                                 \
    X(clGetDeviceIDs, 5, "default")                                                                                    \
    X(clGetDeviceInfo, 5, "default")                                                                                   \
    X(clRetainDevice, 1, "default")                                                                                    \
    X(clReleaseDevice, 1, "default")                                                                                   \
    X(clCreateContext, 6, "default")                                                                                   \
    X(clCreateContextFromType, 5, "default")                                                                           \
    X(clReleaseContext, 1, "default")                                                                                  \
    X(clGetContextInfo, 5, "default")                                                                                  \
    X(clReleaseCommandQueue, 1, "default")                                                                             \
    X(clCreateBuffer, 5, "default")                                                                                    \
    X(clCreateSubBuffer, 5, "default")                                                                                 \
    X(clCreateImage, 6, "default")                                                                                     \
    X(clRetainMemObject, 1, "default")                                                                                 \
    X(clReleaseMemObject, 1, "default")                                                                                \
    X(clGetSupportedImageFormats, 6, "default")                                                                        \
    X(clCreateProgramWithSource, 5, "default")                                                                         \
    X(clCreateProgramWithBinary, 7, "default")                                                                         \
    X(clRetainProgram, 1, "default")                                                                                   \
    X(clReleaseProgram, 1, "default")                                                                                  \
    X(clBuildProgram, 6, "default")                                                                                    \
    X(clGetProgramInfo, 5, "default")                                                                                  \
    X(clGetProgramBuildInfo, 6, "default")                                                                             \
    X(clCreateKernel, 3, "default")                                                                                    \
    X(clCreateKernelsInProgram, 4, "default")                                                                          \
    X(clRetainKernel, 1, "default")                                                                                    \
    X(clReleaseKernel, 1, "default")                                                                                   \
    X(clSetKernelArg, 4, "default")                                                                                    \
    X(clGetKernelInfo, 5, "default")                                                                                   \
    X(clGetKernelArgInfo, 6, "default")                                                                                \
    X(clGetKernelWorkGroupInfo, 6, "default")                                                                          \
    X(clWaitForEvents, 2, "default")                                                                                   \
    X(clRetainEvent, 1, "default")                                                                                     \
    X(clReleaseEvent, 1, "default")                                                                                    \
    X(clSetEventCallback, 4, "default")                                                                                \
    X(clGetEventProfilingInfo, 5, "default")                                                                           \
    X(clFlush, 1, "default")                                                                                           \
    X(clFinish, 1, "default")                                                                                          \
    X(clEnqueueCopyBuffer, 9, "default")                                                                               \
    X(clEnqueueMapBuffer, 10, "default")                                                                               \
    X(clEnqueueMapImage, 12, "default")                                                                                \
    X(clEnqueueUnmapMemObject, 6, "default")                                                                           \
    X(clEnqueueNDRangeKernel, 9, "default")                                                                            \
    X(clCreateImage2D, 8, "default")                                                                                   \
    X(clGetExtensionFunctionAddress, 1, "default")                                                                     \
    X(clCreateCommandQueue, 4, "default")                                                                              \
    X(clGetDeviceImageInfoVNDX, 8, "default")                                                                          \
    X(clCreateFromGLBuffer, 4, "default")                                                                              \
    X(clEnqueueAcquireGLObjects, 6, "default")                                                                         \
    X(clEnqueueReleaseGLObjects, 6, "default")                                                                         \
    X(clSetPerfHintVNDX, 2, "default")                                                                                 \
    X(clRetainContext, 1, "hidden")                                                                                    \
    X(clRetainCommandQueue, 1, "hidden")
