// The part of GPUContext that builds programs and caches them.
#include "DnnRuntime/platform/GPUContext.h"

#include "DnnRuntime/platform/ClStatus.h"
#include "DnnRuntime/platform/GPUKernelSourceRegistry.h"
#include "DnnRuntime/platform/IKernelRepository.h"
#include "Infrastructure/Logging/Log.h"

namespace DnnRuntime {
namespace {

// Stored repositories hold these keys: the name, then the text's size plus its byte sum, which wraps as an int32.
std::string RepositoryKey(const std::string& name, std::string_view text)
{
    // Unsigned bytes make the sum the same whether or not the platform's char is signed. The text
    // "ab" has size 2 and sum 97 + 98 = 195, so the key ends in "_197". A sum of 2^31 or more
    // turns negative and is sign-extended before the size is added. Any change to this arithmetic
    // would orphan the binaries already stored.
    uint32_t sum = 0;
    for (const unsigned char byte : text)
        sum += byte;
    const int64_t signedSum = static_cast<int32_t>(sum);
    return name + "_" + std::to_string(text.size() + static_cast<uint64_t>(signedSum));
}

} // namespace

// Runs `build` at most once for each name that succeeds. The lock is held during the build, so a
// second thread that wants the same program waits and then finds it in the cache.
template <typename Build>
cl::Program GPUContext::CachedProgram(const std::string& name, Build build)
{
    const std::lock_guard lock(m_BuildMutex);
    if (const auto cached = m_Programs.find(name); cached != m_Programs.end())
        return cached->second;

    RequestPerf();
    cl::Program program;
    try {
        program = build();
    } catch (...) {
        // The hint must not outlast a failed build. Nothing is cached in that case, so the next
        // call with this name builds again.
        RevokePerf();
        throw;
    }
    RevokePerf();
    return m_Programs[name] = program;
}

// Takes over `created`. If its creation failed it is null, which the build reports.
cl::Program GPUContext::Compile(cl_program created, const char* options) const
{
    // Owning the program before the build means that it is released if the check below raises.
    cl::Program program(created);
    cl_device_id device = GetDevice()();
    // With no callback given, the call returns only when the build is over, so the program is
    // ready for use.
    CheckCl(clBuildProgram(program(), 1, &device, options, nullptr, nullptr), DlSystem::ErrorCode::GpuOpenClCheckFailed,
            "Failed to compile program.");
    return program;
}

// A program made from a binary must still be built before kernels can be created from it, hence
// the way through Compile, here without options.
cl::Program GPUContext::LoadBinary(const unsigned char* binary, size_t size) const
{
    cl_device_id device = GetDevice()();
    return Compile(clCreateProgramWithBinary(m_Ctx(), 1, &device, &size, &binary, nullptr, nullptr), nullptr);
}

// Needs a repository, which the caller checks. Failures here are logged and not raised, because
// the program itself is already built and usable.
void GPUContext::StoreBinary(const std::string& key, const cl::Program& program) const
{
    // The context is created for one device, so one size and one pointer are enough. If the query
    // fails, the size stays 0 and nothing is stored.
    size_t size = 0;
    cl_int status = clGetProgramInfo(program(), CL_PROGRAM_BINARY_SIZES, sizeof size, &size, nullptr);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1,
              "clGetProgramInfo with CL_PROGRAM_BINARY_SIZES returned : Error Code : %d, Binary Size : %zu", status,
              size);
    if (size == 0)
        return;

    auto binary = std::make_unique<uint8_t[]>(size);
    // The query takes an array of pointers to fill, so the size passed is that of one pointer and
    // not that of the binary.
    void* address = binary.get();
    status = clGetProgramInfo(program(), CL_PROGRAM_BINARIES, sizeof address, &address, nullptr);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1,
              "clGetProgramInfo with CL_PROGRAM_BINARIES returned : Error Code : %d, Kernel Binary Pointer : %p",
              status, address);
    if (status != CL_SUCCESS)
        return;

    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Storing the kernel binary in the repository");
    m_KernelRepository->Store(key, std::move(binary), size);
}

// The kernel repository plays no part here: the caller already has a binary, and only the cache by
// name is used.
cl::Program GPUContext::BuildProgramFromBinary(const std::string& name, const unsigned char* binary, size_t size)
{
    return CachedProgram(name, [&] { return LoadBinary(binary, size); });
}

cl::Program GPUContext::BuildProgramFromSource(const std::string& name, const char* text, size_t size)
{
    return CachedProgram(name, [&] {
        // Reached only if the name is not cached yet. The key is made once, so that the lookup and
        // the later store agree.
        const std::string key = RepositoryKey(name, {text, size});
        if (m_KernelRepository) {
            DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Repository exists. looking for kernel %s", key.c_str());
            if (const std::vector<uint8_t> binary = m_KernelRepository->Fetch(key); !binary.empty()) {
                DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Kernel was found in Repository. PTR is : %p, size is : %zu",
                          static_cast<const void*>(binary.data()), binary.size());
                cl::Program program = LoadBinary(binary.data(), binary.size());
                DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Build of the Binary succeded");
                return program;
            }
            DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Kernel was not found in Repository.");
        }

        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Building Kernel from source %s", name.c_str());
        std::string options = std::string("-D MELOR_IS_GPU_") + GpuTierEnumToString(m_DeviceTier);
        // The work-size rules give such a device local sizes that do not divide. A driver compiles OpenCL C 1.2 unless
        // told otherwise, and then refuses them.
        if (IsOpenCL2OrNewer())
            options += " -cl-std=CL2.0";
        // The length is passed along, so the text needs no terminating null.
        cl::Program program = Compile(clCreateProgramWithSource(m_Ctx(), 1, &text, &size, nullptr), options.c_str());
        if (m_KernelRepository)
            StoreBinary(key, program);
        return program;
    });
}

// Asks the registry of the whole process, not what this context has built.
bool GPUContext::UsingBinaryKernels() const
{
    return !GPUKernelSourceRegistry::GetInstance().DebugGetBinaries().empty();
}

bool GPUContext::UsingSourceKernels() const
{
    return !GPUKernelSourceRegistry::GetInstance().DebugGetSources().empty();
}

} // namespace DnnRuntime
