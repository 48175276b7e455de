/*
 * Sets up the network's input: a buffer that the host fills, and one kernel for each batch element
 * that turns it into an image. Setup only looks up the name, color spaces, dims and type and
 * passes them to SetupInput, which makes the kernels, the host buffer and the catalog images, then
 * links them. The finished host buffer is registered with the network under the output's name.
 */
#include "DnnRuntime/kernels/layout/ColorSpaceConversionKernels.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

using ColorSpace = GpuInputLayer::ColorSpace;

// The shape of the host's buffer for an input that is converted from `colorSpace`.
Dims HostDims(Dims dims, ColorSpace colorSpace)
{
    if (colorSpace != ColorSpace::Argb32 && colorSpace != ColorSpace::Rgba && colorSpace != ColorSpace::Nv21)
        Raise(ErrorCode::GpuLayerParamInvalid,
              "Only ARGB32, RGBA, NV21 and RGB/BGR colorspaces are supported as input colorspace.");
    // Only the last axis changes. Dims of {1, 224, 224, 3} become {1, 224, 224, 4} for RGBA, and
    // {1, 224, 224, 1} for NV21.
    dims.back() = colorSpace == ColorSpace::Nv21 ? 1 : 4;
    return dims;
}

} // namespace

void GpuInputLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Input& record)
{
    const std::string& name = OutputName(0);
    network.InsertInputTensor(name, SetupInput(network, name, record.input_color_space, record.output_color_space,
                                               OutputDims(0), network.ScalarTypeOf(name), GetKernels()));
}

std::shared_ptr<GPUBufferTensor> GpuInputLayer::SetupInput(NeuralNetworkGpu& network, const std::string& name,
                                                           ColorSpace inputColorSpace, ColorSpace outputColorSpace,
                                                           const Dims& dims, cl_channel_type scalarType,
                                                           KernelList& kernels)
{
    if (DlSystem::DimSize(dims) == 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "Input ", name, " of shape ", DlSystem::DimString(dims), " is empty");

    const ContextPtr& context = network.GetContext();
    const Dims hostDims = inputColorSpace == outputColorSpace ? dims : HostDims(dims, inputColorSpace);
    kernels = ColorSpaceConversionKernelFactory(context, scalarType)
                  .CreateVec(hostDims, DlSystem::NativeDims(dims, 3), inputColorSpace, outputColorSpace,
                             DlSystem::BatchSize(dims, 3));

    GPUNeuralNetworkKernel& first = *kernels.front();
    // For NV21 the first kernel makes its own input tensor. Any other color space gets a plain
    // buffer of hostDims that the host can write.
    auto host = inputColorSpace == ColorSpace::Nv21
                    ? std::static_pointer_cast<GPUBufferTensor>(first.CreateInputTensor(0))
                    : CreateBufferTensor(context, hostDims, scalarType, HostAccessType::Write);

    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord images =
        catalog.CreateBuffer(name, dims, DataArrangement::NHWC_IMAGE, first.GetOutputScalarType(0));
    // All kernels read the same host buffer, and kernel number `element` writes the image of that
    // batch element. The host buffer has no catalog id, so it is bound directly and UNSET_ID takes
    // its place in the step.
    for (size_t element = 0; element < kernels.size(); ++element) {
        kernels[element]->SetInputTensor(host, 0);
        if (!catalog.AppendKernelStep(kernels[element], {GpuBufferCatalog::UNSET_ID}, {images.TensorId(element)}, true))
            Raise(ErrorCode::GpuKernelNotSet, "Input ", name, ": failed to prepend kernel ",
                  kernels[element]->GetName(), " to the kernel sequence");
    }
    return host;
}

} // namespace DnnRuntime
