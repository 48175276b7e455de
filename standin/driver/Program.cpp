// Programs. A text gets InlineImages.cl in front of it unless the profile uses PoCL's images; a binary is PoCL's.
#include "Objects.h"

#include "InlineImagesText.h"

#include <unordered_map>

using namespace standin::driver;

namespace {

// `create` takes the new program and the address of a status, and returns PoCL's program.
template <typename Create>
cl_program CreateProgram(cl_context context, bool isText, Create create)
{
    auto program = std::make_shared<_cl_program>();
    program->context = Find(context);
    program->needsDividingLocalSize = isText;
    cl_int status = CL_SUCCESS;
    program->pocl.reset(create(*program, &status));
    Check(status);
    return Publish(std::move(program));
}

// PoCL compiles when it builds and when it is asked for a binary, and programs of equal content share cache files.
std::mutex g_CompilerMutex;

// The stand-in tells images from buffers by the types of a kernel's parameters.
constexpr const char* kBuildOptions = "-cl-kernel-arg-info ";

// PoCL's compiler keeps part of every binary that it ever loads, which would look like a leak of the application's. So
// each binary is loaded once, and kept. Null if it does not build. Call with g_CompilerMutex held.
cl_program RetainSharedProgram(cl_device_id device, const unsigned char* binary, size_t size)
{
    static auto& programs = *new std::unordered_map<std::string, cl_program>;
    cl_program& program = programs[std::string(reinterpret_cast<const char*>(binary), size)];
    if (!program) {
        decltype(_cl_program::pocl) loaded(
            Pocl().clCreateProgramWithBinary(Pocl().context, 1, &device, &size, &binary, nullptr, nullptr));
        if (!loaded || Pocl().clBuildProgram(loaded.get(), 1, &device, kBuildOptions, nullptr, nullptr) != CL_SUCCESS)
            return nullptr;
        program = loaded.release();
    }
    Pocl().clRetainProgram(program);
    return program;
}

} // namespace

cl_program clCreateProgramWithSource(cl_context context, cl_uint count, const char** pieces, const size_t* lengths,
                                     cl_int* status)
{
    return Call(__func__, status, [&] {
        Require(count > 0 && pieces, CL_INVALID_VALUE);
        return CreateProgram(context, true, [&](_cl_program&, cl_int* created) {
            std::string text = Pocl().profile->images == ImageMode::Inline ? kInlineImagesText : "";
            text += "#line 1\n";
            for (cl_uint i = 0; i < count; ++i) {
                Require(pieces[i] != nullptr, CL_INVALID_VALUE);
                text.append(pieces[i], lengths && lengths[i] ? lengths[i] : std::strlen(pieces[i]));
            }
            const char* whole = text.c_str();
            return Pocl().clCreateProgramWithSource(Pocl().context, 1, &whole, nullptr, created);
        });
    });
}

cl_program clCreateProgramWithBinary(cl_context context, cl_uint deviceCount, const cl_device_id* devices,
                                     const size_t* sizes, const unsigned char** binaries, cl_int* binaryStatus,
                                     cl_int* status)
{
    return Call(__func__, status, [&] {
        Require(deviceCount == 1 && devices && sizes && binaries && *sizes > 0 && *binaries, CL_INVALID_VALUE);
        return CreateProgram(context, false, [&](_cl_program& program, cl_int* created) {
            const std::lock_guard lock(g_CompilerMutex);
            cl_program shared = RetainSharedProgram(*devices, *binaries, *sizes);
            program.isShared = shared != nullptr;
            *created = shared ? CL_SUCCESS : CL_INVALID_BINARY;
            if (binaryStatus)
                *binaryStatus = *created;
            return shared;
        });
    });
}

cl_int clBuildProgram(cl_program program, cl_uint deviceCount, const cl_device_id* devices, const char* options,
                      void (*notify)(cl_program, void*), void* userData)
{
    const cl_int status = Call(__func__, [&] {
        if (Find(program)->isShared)
            return;
        std::string allOptions = std::string(kBuildOptions) + (options ? options : "");
        // PoCL is left to its own version of the language.
        constexpr std::string_view kOpenCL2 = "-cl-std=CL2.0";
        if (const size_t at = allOptions.find(kOpenCL2); at != std::string::npos) {
            allOptions.erase(at, kOpenCL2.size());
            Find(program)->needsDividingLocalSize = false;
        }
        const std::lock_guard lock(g_CompilerMutex);
        Check(Pocl().clBuildProgram(Find(program)->pocl.get(), deviceCount, devices, allOptions.c_str(), nullptr,
                                    nullptr));
    });
    if (notify)
        notify(program, userData);
    return status;
}

cl_int clGetProgramInfo(cl_program program, cl_program_info query, size_t size, void* value, size_t* sizeOut)
{
    return Call(__func__, [&] {
        const auto found = Find(program);
        if (query == CL_PROGRAM_CONTEXT)
            return Reply{size, value, sizeOut}.Value(found->context.get());
        const std::lock_guard lock(g_CompilerMutex);
        Check(Pocl().clGetProgramInfo(found->pocl.get(), query, size, value, sizeOut));
    });
}

cl_int clGetProgramBuildInfo(cl_program program, cl_device_id device, cl_program_build_info query, size_t size,
                             void* value, size_t* sizeOut)
{
    return Call(__func__, [&] {
        Check(Pocl().clGetProgramBuildInfo(Find(program)->pocl.get(), device, query, size, value, sizeOut));
    });
}
