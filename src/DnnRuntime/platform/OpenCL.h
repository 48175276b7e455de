// The one place that configures and includes the OpenCL C++ wrappers. They report failures by status, never by
// throwing.
#pragma once

#include "DnnRuntime/platform/OpenCLApi.h"

#define CL_HPP_TARGET_OPENCL_VERSION 120
#define CL_HPP_MINIMUM_OPENCL_VERSION 120
#define CL_HPP_CL_1_2_DEFAULT_BUILD
#include <CL/opencl.hpp>
