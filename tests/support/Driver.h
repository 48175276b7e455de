// The driver stand-in as a test sees it. Linking tavrin_test_driver puts it on the shim's search path.
#pragma once

#include <standin/DriverControl.h>

#include <string>

namespace test {

standin::driver::DriverControl& Driver();

// The folder of the stand-in's libOpenCL.so.
std::string DriverFolder();

// The device that this process runs on: "default", "G17", "G10", "G09", "SmallImages", "OpenCL12" or "UnknownModel".
std::string DriverProfile();

} // namespace test
