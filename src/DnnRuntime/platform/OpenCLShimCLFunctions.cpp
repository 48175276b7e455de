/*
 * Defines the OpenCL C functions as forwarders into a driver library opened at run time. A call
 * goes through Forward, which has EnsureOpenCLIsLoaded find the library and fill g_Driver the
 * first time, then calls the matching entry or lets Unavailable answer. The list in
 * OPENCL_SHIM_FUNCTIONS generates the driver entries, their lookup and the forwarders, so the
 * three stay in step.
 */
#include "DnnRuntime/platform/OpenCLShim.h"

#include "DnnRuntime/platform/OpenCLApi.h"
#include "DnnRuntime/platform/OpenCLFunctions.h"
#include "Infrastructure/Logging/Log.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <tuple>
#include <type_traits>

namespace OpenCLShim {
namespace {

constexpr const char* kFixedPaths[] = {
    "/vendor/lib64/libOpenCL.so",
    "/system/lib64/libOpenCL.so",
    "/system/vendor/lib64/libOpenCL.so",
    "/system/lib64/libOpenCL_system.so",
};

struct EntryPoints {
// The leading :: picks the function declared in the OpenCL headers, not the member of the same
// name that is being declared.
#define DECLARE_ENTRY(name, count, linkage) decltype(&::name) name = nullptr;
    OPENCL_SHIM_FUNCTIONS(DECLARE_ENTRY)
};

// Written once, under the mutex, which every forwarder takes before it reads them.
std::mutex g_LoaderMutex;
bool g_LoadAttempted = false;
void* g_Library = nullptr;
EntryPoints g_Driver;

// A driver is never unloaded, so the handle is not closed.
bool Opens(const std::string& path)
{
    DEBUG_LOG(OPENCL_SHIM, DEBUG1, "Checking for %s", path.c_str());
    return dlopen(path.c_str(), RTLD_NOW) != nullptr;
}

template <typename T>
T ResolveSymbol(const char* name)
{
    // Looking the name up in the driver's own handle matters, because this library defines
    // functions with the same names and a forwarder must not find itself. A missing symbol leaves
    // a null entry and the remaining functions still work.
    void* symbol = dlsym(g_Library, name);
    if (!symbol)
        DEBUG_LOG(OPENCL_SHIM, WARN, "OpenCL function is unavailable: %s", name);
    return reinterpret_cast<T>(symbol);
}

void ResolveOpenCLSymbols()
{
#define RESOLVE_ENTRY(name, count, linkage) g_Driver.name = ResolveSymbol<decltype(&::name)>(#name);
    OPENCL_SHIM_FUNCTIONS(RESOLVE_ENTRY)
}

void EnsureOpenCLIsLoaded()
{
    const std::lock_guard lock(g_LoaderMutex);
    if (g_LoadAttempted)
        return;
    // Set before the search, so a failure is final: later calls skip the search and get the answer
    // of Unavailable.
    g_LoadAttempted = true;

    const std::string path = GetSharedLibraryPath();
    if (path.empty()) {
        DEBUG_LOG(OPENCL_SHIM, WARN, "Could not find libOpenCL.so.");
        return;
    }
    g_Library = dlopen(path.c_str(), RTLD_NOW);
    if (!g_Library) {
        DEBUG_LOG(OPENCL_SHIM, ERROR, "Failed to load %s: %s", path.c_str(), dlerror());
        return;
    }
    DEBUG_LOG(OPENCL_SHIM, DEBUG1, "Successfully loaded %s", path.c_str());
    ResolveOpenCLSymbols();
}

// What a function that the driver lacks answers: a status, or null with the status in its last argument.
template <typename Result, typename... Arguments>
Result Unavailable([[maybe_unused]] Arguments... arguments)
{
    if constexpr (std::is_pointer_v<Result>) {
        // The last argument is where functions such as clCreateContext take their cl_int* for the
        // status. clGetExtensionFunctionAddress also returns a pointer but ends in a string, so
        // the type test below leaves that argument alone and only null is returned.
        [[maybe_unused]] auto last = std::get<sizeof...(Arguments) - 1>(std::tie(arguments...));
        if constexpr (std::is_same_v<decltype(last), cl_int*>) {
            if (last)
                *last = CL_INVALID_OPERATION;
        }
        return nullptr;
    } else {
        return CL_INVALID_OPERATION;
    }
}

// The entry is taken by reference because the first call is the one that fills it.
template <typename Result, typename... Arguments>
Result Forward(const char* name, Result (*const& entry)(Arguments...), Arguments... arguments)
{
    EnsureOpenCLIsLoaded();
    // The loader mutex has been released by now, so calls into the driver do not hold each other
    // up.
    if (entry)
        return entry(arguments...);
    DEBUG_LOG(OPENCL_SHIM, ERROR, "Called unavailable OpenCL function %s", name);
    return Unavailable<Result>(arguments...);
}

template <typename Function>
struct Signature;

// Matches a plain function type, which is what decltype gives for a function's name, and exposes
// its result and its parameters by index.
template <typename R, typename... Parameters>
struct Signature<R(Parameters...)> {
    using Result = R;
    template <size_t Index>
    using Parameter = std::tuple_element_t<Index, std::tuple<Parameters...>>;
};

} // namespace

std::string GetSharedLibraryPath()
{
    if (const char* variable = std::getenv("LD_LIBRARY_PATH")) {
        DEBUG_LOG(OPENCL_SHIM, DEBUG1, "LD_LIBRARY_PATH is %s", variable);
        const std::string directories = variable;
        // For "/a:/b" the first pass takes positions 0 to 2 and tries /a/libOpenCL.so, then start
        // becomes 3. No further colon is found, so end is clamped to the size, 5, and
        // /b/libOpenCL.so is tried. Start is then 6 and the loop ends.
        for (size_t start = 0; start <= directories.size();) {
            const size_t end = std::min(directories.find(':', start), directories.size());
            std::string path = directories.substr(start, end - start) + "/libOpenCL.so";
            if (Opens(path)) {
                DEBUG_LOG(OPENCL_SHIM, DEBUG1, "Found libOpenCL.so at %s", path.c_str());
                return path;
            }
            start = end + 1;
        }
    }
    for (const char* path : kFixedPaths) {
        if (Opens(path)) {
            DEBUG_LOG(OPENCL_SHIM, DEBUG1, "Found libOpenCL at %s", path);
            return path;
        }
    }
    return {};
}

bool HaveOpenCLLibrary()
{
    return false;
}

} // namespace OpenCLShim

// Each forwarder takes its signature from the declaration in the OpenCL headers, so a wrong count does not compile.
#define FOR_1(M, name) M(name, 0)
// Each level adds one item to the one below, so FOR_3(ARGUMENT, name) yields argument0, argument1,
// argument2.
#define FOR_2(M, name) FOR_1(M, name), M(name, 1)
#define FOR_3(M, name) FOR_2(M, name), M(name, 2)
#define FOR_4(M, name) FOR_3(M, name), M(name, 3)
#define FOR_5(M, name) FOR_4(M, name), M(name, 4)
#define FOR_6(M, name) FOR_5(M, name), M(name, 5)
#define FOR_7(M, name) FOR_6(M, name), M(name, 6)
#define FOR_8(M, name) FOR_7(M, name), M(name, 7)
#define FOR_9(M, name) FOR_8(M, name), M(name, 8)
#define FOR_10(M, name) FOR_9(M, name), M(name, 9)
#define FOR_11(M, name) FOR_10(M, name), M(name, 10)
#define FOR_12(M, name) FOR_11(M, name), M(name, 11)
#define PARAMETER(name, index) OpenCLShim::Signature<decltype(name)>::Parameter<index> argument##index
#define ARGUMENT(name, index) argument##index
#define DEFINE_FORWARDER(name, count, linkage)                                                                         \
    extern "C" __attribute__((visibility(linkage))) OpenCLShim::Signature<decltype(name)>::Result name(                \
        FOR_##count(PARAMETER, name))                                                                                  \
    {                                                                                                                  \
        return OpenCLShim::Forward(#name, OpenCLShim::g_Driver.name, FOR_##count(ARGUMENT, name));                     \
    }
OPENCL_SHIM_FUNCTIONS(DEFINE_FORWARDER)
