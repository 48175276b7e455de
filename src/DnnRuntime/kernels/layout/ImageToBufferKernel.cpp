/*
 * Builds and sets up the kernels that copy one batch element from its image into a buffer that
 * holds the whole batch. The factory picks a 1D or 2D program by the rank of the image and the
 * scalar type of the buffer. The shared base constructor checks that the image matches the element
 * and that the element lies inside the buffer, and the derived classes then add the strides that
 * their program needs. The reordering kernel works out its own strides from a permutation of the
 * axes.
 */
#include "DnnRuntime/kernels/layout/ImageToBufferKernel.h"

#include "Infrastructure/Logging/Log.h"

#include <algorithm>
#include <numeric>

namespace DnnRuntime {

using DlSystem::DimString;
using DlSystem::IndexBackward;

KernelPtr CreateImageToBufferKernel(const ContextPtr& context, const Dims& paddedDims, const Dims& realDims,
                                    size_t batchIndex, cl_channel_type imageType, cl_channel_type bufferType)
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "CreateImageToBufferKernel paddedDim %s realDim %s", DimString(paddedDims).c_str(),
              DimString(realDims).c_str());
    const Dims elementDims = DlSystem::NativeDims(realDims, paddedDims.size());
    const char* typeName = KernelTypeName(bufferType);

    if (paddedDims.size() < 2) {
        // The null check must come before the name is built, because appending a null `const
        // char*` to a std::string is undefined.
        if (!typeName)
            Raise(ErrorCode::GpuKernelParamInvalid,
                  "Cannot convert from 1D image to buffer with non-float scalar type");
        return std::make_shared<Image1DToBufferKernel>(context, std::string("image1d_to_buffer_") + typeName,
                                                       paddedDims, elementDims, batchIndex, realDims, imageType,
                                                       bufferType);
    }
    if (!typeName)
        Raise(ErrorCode::GpuKernelParamInvalid, "Cannot convert from image to buffer with scalar type ", bufferType);
    return std::make_shared<Image2DToBufferKernel>(context, std::string("image2d_to_buffer_") + typeName, paddedDims,
                                                   elementDims, batchIndex, realDims, imageType, bufferType);
}

// For a buffer of {4, 2, 3, 5} and elements of {2, 3, 5}, the image must be {2, 3, 8}. Element 3
// ends at 4 * 30 = 120 and fits, while element 4 would end at 150 and raises.
ImageToBufferKernel::ImageToBufferKernel(const ContextPtr& context, const std::string& name, const Dims& paddedDims,
                                         const Dims& elementDims, size_t batchIndex, const Dims& realDims,
                                         cl_channel_type imageType, cl_channel_type bufferType)
    : GPUNeuralNetworkKernel(context, name, {ImageOf(imageType)}, {BufferOf(bufferType)}), m_ElementDims(elementDims),
      m_BatchIndex(batchIndex)
{
    // The slots compare only element counts, which would let a kernel write past its element or the buffer.
    if (RoundUp4Back(elementDims) != paddedDims ||
        (batchIndex + 1) * DlSystem::DimSize(elementDims) > DlSystem::DimSize(realDims))
        Raise(ErrorCode::GpuTensorDimsInvalid, "Image ", DimString(paddedDims), " is not element ", batchIndex,
              " of buffer ", DimString(realDims));
    m_InputDim = paddedDims;
    // The output is the whole buffer, so only the offset argument tells the kernel which element
    // to write.
    m_OutputDim = realDims;
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(paddedDims);
}

void Image2DToBufferKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    // The last two arguments are the buffer's strides per column and per row, in unpadded
    // channels: 5 and 15 for an element of {2, 3, 5}. The width may come from the padded
    // dimensions because only the channels are rounded up.
    SetArguments(kernel, Offset(), Input(0), Output(0), FoldOf(InputImage(0)), Int(Channels()),
                 Int(Channels() * IndexBackward(m_InputDim, 1, 1)));
}

void Image1DToBufferKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = LinearLocalRange();
    SetArguments(kernel, Offset(), Input(0), Output(0), Int(Channels()));
}

ReorderImage2DToBufferKernel::ReorderImage2DToBufferKernel(const ContextPtr& context, const Dims& paddedDims,
                                                           const Dims& realDims, const std::vector<uint32_t>& order,
                                                           size_t batchIndex, const Dims& outerDims)
    : GPUNeuralNetworkKernel(context, "reorder_image2d_to_buffer", createSlots<ActivationsNDSlot>(),
                             createSlots<BufferSlot<float>>()),
      m_Channels(IndexBackward(realDims, 0, 0)), m_Strides(realDims.size()), m_PermutedDims(realDims.size()),
      m_BatchIndex(batchIndex)
{
    std::vector<uint32_t> axes(realDims.size());
    std::iota(axes.begin(), axes.end(), 0);
    // Two empty ranges count as permutations of each other, so the empty case is tested apart;
    // `back()` and `front()` in the argument setup need at least one axis.
    if (axes.empty() || !std::is_permutation(axes.begin(), axes.end(), order.begin(), order.end()))
        Raise(ErrorCode::GpuLayerParamInvalid, "The order is no permutation of the axes of ", DimString(realDims));

    size_t stride = 1;
    // Runs from the innermost output axis outwards. For {2, 3, 4} and order {2, 0, 1}, the
    // permuted dimensions are {4, 2, 3} and the strides by source axis are {3, 1, 6}, so source
    // (h, w, c) belongs at 3h + w + 6c.
    for (size_t axis = order.size(); axis-- > 0;) {
        m_PermutedDims[axis] = realDims[order[axis]];
        m_Strides[order[axis]] = stride;
        stride *= m_PermutedDims[axis];
    }
    m_InputDim = paddedDims;
    m_OutputDim = DlSystem::CombineDims(outerDims, m_PermutedDims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(paddedDims);
}

void ReorderImage2DToBufferKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    // Fills up to three values for elements of lower rank. Strides of {3, 1} are passed as 3, 3,
    // 1, and the missing axis has size 1.
    const auto lastThree = [](const Dims& dims, size_t fallback) {
        return std::tuple(Int(IndexBackward(dims, 2, fallback)), Int(IndexBackward(dims, 1, fallback)),
                          Int(dims.back()));
    };
    SetArguments(kernel, ElementOffset(m_BatchIndex, DlSystem::DimSize(m_PermutedDims)), Input(0), Output(0),
                 Int(m_Channels), lastThree(m_PermutedDims, 1), lastThree(m_Strides, m_Strides.front()));
}

} // namespace DnnRuntime
