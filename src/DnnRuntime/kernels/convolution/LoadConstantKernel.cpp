/*
 * Decides whether a convolution can and should read its weights through constant memory, and sets
 * the work sizes of the kernel that does. ShouldUse tests cheap conditions, then Supported, then
 * estimates of the work. Supported builds a kernel without weights as a probe and asks the driver
 * about it through IsPromoted. The answers are shared by the whole process, one for each entry of
 * kWindows, under a mutex.
 */
#include "DnnRuntime/kernels/convolution/LoadConstantKernel.h"

#include "Infrastructure/Logging/Log.h"

#include <array>
#include <mutex>
#include <optional>

namespace DnnRuntime {
namespace {

// (width, height)
using Window = std::pair<int32_t, int32_t>;
constexpr std::array<Window, 7> kWindows{{{1, 1}, {3, 3}, {5, 5}, {3, 1}, {1, 3}, {7, 1}, {1, 7}}};

// The index of the argument that IsPromoted asks about; it must follow any change in the order of
// the program's arguments.
constexpr cl_uint kConstantWeightsArgument = 7;
constexpr size_t kPositionsPerGroup = 128;

// What the driver has answered for each window.
std::mutex s_PromotionMutex;
// Indexed like kWindows. An empty entry means that the driver has not been asked yet.
std::array<std::optional<bool>, kWindows.size()> s_ConstParamPromoted;

} // namespace

bool ConvolutionLoadConstantKernel::ShouldUse(const ContextPtr& context, const DlSystem::ConvParms& parms,
                                              const Dims& inputDims, const Dims& outputDims)
{
    if (context->MathType() != CL_HALF_FLOAT || !context->IsDeviceTierVELM() || parms.stride != 1 ||
        !Supported(context, parms, inputDims, outputDims))
        return false;

    // The four-column kernels win once they have enough work items of their own.
    const size_t width = outputDims[1];
    const size_t channels = outputDims[2];
    // Rows times groups of four columns times output slices: 16 rows, 10 columns and 64 channels
    // give 16 * 3 * 64 / 4 = 768.
    const size_t fourColumnItems = outputDims[0] * (RoundUp<4>(width) / 4) * channels / 4;
    const bool manyPositions = outputDims[0] * width > 64;
    if (!IsWindow1x1(parms))
        return manyPositions || fourColumnItems < 3072;
    if (context->GetDeviceTier() == GpuTier::G17_64)
        return (manyPositions && inputDims[2] * channels > 18432) || fourColumnItems < 3072;
    // The last test holds for widths one past a multiple of four: 9 rounds up to 12, which wastes
    // three columns.
    return (manyPositions && channels < 32) || fourColumnItems < 1536 || RoundUp<4>(width) - width > 2;
}

bool ConvolutionLoadConstantKernel::Supported(const ContextPtr& context, const DlSystem::ConvParms& parms,
                                              const Dims& inputDims, const Dims& outputDims)
{
    if (IsDilated(parms) || parms.padding_mode == DlSystem::PaddingType::Reflect)
        return false;
    const auto window = std::find(kWindows.begin(), kWindows.end(), Window{parms.kernel_size, parms.GetSizeY()});
    if (window == kWindows.end() || (IsWindow1x1(parms) && inputDims[2] % 16 != 0))
        return false;
    // A negative padding has to be ruled out before the cast to unsigned. The sum is the width of
    // an image with the slices side by side: width 224, padding 1 and 64 channels need 225 * 16 =
    // 3600 pixels.
    if (parms.padding < 0 ||
        (inputDims[1] + UInt(parms.padding)) * PackedChannels(inputDims[2]) > context->GetImage2dMaxWidth())
        return false;

    // Held while the probe is built, so that threads do not ask about the same window twice. The
    // first caller's answer, even a failed query, then stands for every later one.
    const std::lock_guard lock(s_PromotionMutex);
    std::optional<bool>& promoted = s_ConstParamPromoted[UInt(window - kWindows.begin())];
    if (!promoted)
        promoted = ConvolutionLoadConstantKernel({context, parms, 0, inputDims, outputDims, nullptr, nullptr, false})
                       .IsPromoted();
    return *promoted;
}

bool ConvolutionLoadConstantKernel::IsPromoted()
{
    // The query needs a built kernel.
    InitKernel();
    cl_uint promoted = 0;
    if (clGetKernelArgInfo(GetCLKernel()(), kConstantWeightsArgument, CL_KERNEL_ARG_CONSTANT_PROMOTED_VNDX,
                           sizeof promoted, &promoted, nullptr) != CL_SUCCESS) {
        DEBUG_LOG(DNN_RUNTIME, INFO, "Error checking const parameter for: %s", GetName().c_str());
        return false;
    }
    DEBUG_LOG(DNN_RUNTIME, INFO, "Constant promotion is %s for:  %s", promoted ? "working" : "failing",
              GetName().c_str());

    // That compiler's answer holds only for programs that it did not compile itself.
    return promoted != 0 && (!m_Context->CompilerVersionIs(31, 36, 3, -1) || m_Context->UsingBinaryKernels());
}

std::string ConvolutionLoadConstantKernel::GetKernelName(const DlSystem::ConvParms& parms)
{
    return "convolution_load_constant_" + std::to_string(parms.kernel_size) + 'x' + std::to_string(parms.GetSizeY());
}

ConvolutionKernelPtr ConvolutionLoadConstantKernel::Create(const Arguments& arguments)
{
    return std::make_shared<ConvolutionLoadConstantKernel>(arguments);
}

ConvolutionLoadConstantKernel::ConvolutionLoadConstantKernel(const Arguments& arguments)
    : ConvolutionKernelBase(arguments, {GetKernelName(arguments.parms), 1,
                                        kGroups | kOnlyStride1 | (IsWindow1x1(arguments.parms) ? kFusing : kActivation),
                                        WeightLayout::LoadConstant})
{}

void ConvolutionLoadConstantKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    // The base class has to run first, as its first dimension becomes the second here. Positions
    // go up to the next multiple of 128 above their count: 100 give 128, 300 give 384, and 128
    // give 256.
    const size_t positions = m_OutputDim[0] * m_OutputDim[1];
    ConvolutionKernelBase::SetupKernelArguments(kernel);
    m_GlobalKernelDim = {(positions / kPositionsPerGroup + 1) * kPositionsPerGroup, m_GlobalKernelDim[0], 1};
}

cl::NDRange ConvolutionLoadConstantKernel::CalcDefaultLocalWorkDim() const
{
    const size_t limit = GetMaxWorkGroupSize();
    // A limit of 1024 gives {128, 4, 1}, half the limit; 256 gives {128, 1, 1}. Below 128 the
    // first size is the limit itself and the second stays at 1.
    return {std::min(kPositionsPerGroup, limit), std::max<size_t>(limit / kPositionsPerGroup / 2, 1), 1};
}

} // namespace DnnRuntime
