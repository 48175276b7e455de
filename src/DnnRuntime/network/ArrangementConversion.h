// Brings a buffer into the form that a kernel reads. Each function leaves the source as it is, appends whatever
// kernels it takes to the catalog's sequence and to `kernels`, and returns a record that is registered under no name.
// A buffer that already has the form comes back at no cost.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "DnnRuntime/tensors/GpuBufferCatalog.h"

namespace DnnRuntime {

// To NHWC_IMAGE, which refuses a folded image, NHWC_IMAGE_MULTIROW, BUFFER or BTF_IMAGE. A float buffer becomes
// images of the network's storage type. The kernels that read or write a BTF image are not added to `kernels`.
GpuBufferRecord convert_arrangement(const GpuBufferRecord& record, GpuBufferCatalog& catalog, DataArrangement target,
                                    KernelList& kernels);

inline GpuBufferRecord RequireArrangement(GpuBufferCatalog& catalog, const std::string& name, DataArrangement target,
                                          KernelList& kernels)
{
    return convert_arrangement(catalog.GetBufferRecord(name), catalog, target, kernels);
}

// The whole batch in one BUFFER of the given type.
GpuBufferRecord RequireBuffer(const GpuBufferRecord& record, GpuBufferCatalog& catalog, cl_channel_type type,
                              KernelList& kernels);

// The id of such a buffer of floats.
inline int require_float_buffer(const std::string& name, GpuBufferCatalog& catalog, KernelList& kernels)
{
    return RequireBuffer(catalog.GetBufferRecord(name), catalog, CL_FLOAT, kernels).TensorId(0);
}

// The same images with elements of the given type.
GpuBufferRecord RequireImageType(const GpuBufferRecord& record, GpuBufferCatalog& catalog, cl_channel_type type,
                                 KernelList& kernels);

// The BUFFER of the given type that the host reads output `name` from, in a tensor whose memory is not yet set: a
// buffer that has its memory already (a constant, or another output) is copied. A step that the catalog refuses is
// reported for the output.
GpuBufferRecord RequireOutputBuffer(const GpuBufferRecord& record, GpuBufferCatalog& catalog, cl_channel_type type,
                                    const std::string& name, KernelList& kernels);

// One FEATURE vector for each entry of the first `batchDims` dimensions. From an image the vector keeps every
// position's padding channels, and from a BUFFER it has none.
GpuBufferRecord flatten_buffer(const GpuBufferRecord& record, GpuBufferCatalog& catalog, KernelList& kernels,
                               size_t batchDims);

// The same arrangement, with zeros in the padding channels. Kernels leave anything there, infinities included, so a
// kernel that sums across whole pixels must get its input from here.
GpuBufferRecord RequireZeroPadding(const GpuBufferRecord& record, GpuBufferCatalog& catalog, KernelList& kernels);

} // namespace DnnRuntime
