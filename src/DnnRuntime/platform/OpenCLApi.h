// The OpenCL C interface at the version the runtime is written for, with the GPU vendor's extensions.
#pragma once

#define CL_TARGET_OPENCL_VERSION 120
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#include <CL/opencl.h>

// Query of clGetDeviceImageInfoVNDX: the row pitch in bytes (a size_t) that an image over a buffer must have.
constexpr cl_uint CL_BUFFER_FROM_IMAGE_ROW_PITCH_VNDX = 0x40C0;

// Hints of clSetPerfHintVNDX.
constexpr cl_uint CL_PERF_HINT_HIGH_VNDX = 0x40C3;
constexpr cl_uint CL_PERF_HINT_NORMAL_VNDX = 0x40C4;
constexpr cl_uint CL_PERF_HINT_LOW_VNDX = 0x40C5;

// A context property and its value.
constexpr cl_context_properties CL_CONTEXT_PRIORITY_HINT_VNDX = 0x40C9;
constexpr cl_context_properties CL_PRIORITY_HINT_LOW_VNDX = 0x40CC;

// Query of clGetKernelArgInfo: a cl_uint that is not 0 when the driver keeps the argument in constant memory.
constexpr cl_kernel_arg_info CL_KERNEL_ARG_CONSTANT_PROMOTED_VNDX = 0xAB01;

extern "C" {
cl_int clGetDeviceImageInfoVNDX(cl_device_id device, size_t width, size_t height, const cl_image_format* format,
                                cl_uint query, size_t valueSize, void* value, size_t* valueSizeReturned);
cl_int clSetPerfHintVNDX(cl_context context, cl_uint hint);
}
