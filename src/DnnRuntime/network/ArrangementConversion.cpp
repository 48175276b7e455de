/*
 * Converts tensor records between buffers, NHWC images, feature vectors and BTF images by
 * appending kernels to the catalog's sequence. The free functions check the request and hand the
 * record to a short-lived Converter, which picks a kernel by source arrangement and runs it
 * through Gather or Scatter. Those create the target tensors and call Step, which appends the
 * kernel and reports it to the caller's list. Where only the label has to change, the returned
 * record reuses the source's tensor ids and no kernel is added. Shapes and types without a direct
 * kernel go through a buffer first.
 */
#include "DnnRuntime/network/ArrangementConversion.h"

#include "DnnRuntime/kernels/compute/CastKernel.h"
#include "DnnRuntime/kernels/compute/ConcatenationKernel.h"
#include "DnnRuntime/kernels/layout/BtfConversionKernels.h"
#include "DnnRuntime/kernels/layout/FlattenImageKernel.h"
#include "DnnRuntime/kernels/layout/ImageToBufferKernel.h"
#include "DnnRuntime/kernels/layout/ZeroPadImageKernel.h"
#include "Infrastructure/Logging/Log.h"

#include <algorithm>

namespace DnnRuntime {
namespace {

using Arrangement = DataArrangement;
using DlSystem::DimString;

const char* NameOf(Arrangement arrangement)
{
    switch (arrangement) {
    case Arrangement::NHWC_IMAGE:
    case Arrangement::NHWC_IMAGE_MULTIROW: return "NHWC_IMAGE";
    case Arrangement::NHWC_IMAGE_DEGENERATE: return "NHWC_IMAGE_DEGENERATE";
    case Arrangement::BUFFER: return "BUFFER";
    case Arrangement::FEATURE: return "FEATURE";
    case Arrangement::BTF_IMAGE: return "BTF_IMAGE";
    }
    return "?";
}

// Relies on BTF_IMAGE having the greatest value of the enumeration: an arrangement added behind it
// would be refused as unknown.
bool IsKnown(Arrangement arrangement)
{
    return arrangement <= Arrangement::BTF_IMAGE;
}

bool IsNhwc(Arrangement arrangement)
{
    return arrangement == Arrangement::NHWC_IMAGE || arrangement == Arrangement::NHWC_IMAGE_MULTIROW;
}

// Whether the caller's list gets the kernels that read or write a BTF image. They are in the sequence either way.
enum class BtfKernels { Listed, Unlisted };

// The conversions of one source record. Each is a choice of kernel and one of two patterns: all of the source's
// tensors into one new tensor, or into one new tensor each.
class Converter {
public:
    // For an output, a refused step names `output`.
    Converter(const GpuBufferRecord& source, GpuBufferCatalog& catalog, KernelList& kernels,
              BtfKernels btfKernels = BtfKernels::Listed, const std::string* output = nullptr)
        : m_Source(source), m_Dims(source.FullDim()), m_Type(source.ScalarType()), m_Catalog(catalog),
          m_Context(catalog.Context()), m_Kernels(kernels), m_BtfKernels(btfKernels), m_Output(output)
    {}

    GpuBufferRecord ToBuffer(cl_channel_type type)
    {
        // The image kernels need the element index to find their place in the common buffer. The
        // cast and BTF kernels get no index and convert the whole tensor with one call.
        return Gather({m_Dims, Arrangement::BUFFER, type}, [&](size_t element) -> KernelPtr {
            switch (m_Source.Arrangement()) {
            case Arrangement::BUFFER: return std::make_shared<CastBufferKernel>(m_Context, m_Dims, m_Type, type);
            case Arrangement::BTF_IMAGE: return BtfToBufferKernel::Create(m_Context, m_Dims, m_Type, type);
            default: return CreateImageToBufferKernel(m_Context, m_Source.PaddedDim(), m_Dims, element, m_Type, type);
            }
        });
    }

    GpuBufferRecord ToNhwc(Arrangement target)
    {
        const TensorLayout layout(m_Dims, target, m_Type);
        // A packed channel height other than 1 means that the channels are folded over several
        // image rows. NHWC_IMAGE promises a single row, so just the MULTIROW target lets such a
        // shape through.
        if (CalculateImageLayout(m_Context, layout.paddedDims).packedChannelsHeight != 1 &&
            target == Arrangement::NHWC_IMAGE)
            RaiseUnrepresentable(target);

        switch (m_Source.Arrangement()) {
        case Arrangement::NHWC_IMAGE_DEGENERATE: return DegenerateToNhwc(layout);
        case Arrangement::BUFFER: return BufferToNhwc();
        case Arrangement::FEATURE: return FeatureToNhwc(layout);
        case Arrangement::BTF_IMAGE:
            // Unless the rank is 2, the BTF image's tensors serve as NHWC images as they are, and
            // only the record's layout changes. Rank 2 needs a kernel to rearrange the data.
            if (m_Dims.size() != 2)
                return {m_Dims, layout, m_Source.TensorIds()};
            return Gather(layout,
                          [&](size_t) { return std::make_shared<Btf2DToNhwcImageKernel>(m_Context, m_Dims, m_Type); });
        default: return m_Source;
        }
    }

    GpuBufferRecord ToBtf()
    {
        const Arrangement source = m_Source.Arrangement();
        if (source == Arrangement::BTF_IMAGE)
            return m_Source;
        // The temporary buffer record lives until the end of this full expression, which is as
        // long as the inner Converter refers to it. The inner call takes the BUFFER branch, so the
        // recursion ends there. m_BtfKernels is passed on so that the final step is listed or left
        // out as the caller asked.
        if (source == Arrangement::NHWC_IMAGE_DEGENERATE)
            return Converter(ToBuffer(m_Type), m_Catalog, m_Kernels, m_BtfKernels).ToBtf();
        if (source == Arrangement::BUFFER)
            return Gather({m_Dims, Arrangement::BTF_IMAGE, ImageTypeFor(*m_Context, m_Type)},
                          [&](size_t) { return BufferToBtfKernel::Create(m_Context, m_Dims, m_Type); });

        if (source == Arrangement::FEATURE && m_Dims.size() > 2)
            Raise(ErrorCode::GpuInvalidArrangement,
                  "Cannot convert from feature tensor with rank greater than 2 to BTF tensor");
        // More than three dimensions would mean several images, while the result is a single
        // tensor.
        if (m_Dims.size() > 3)
            RaiseUnrepresentable(Arrangement::BTF_IMAGE);

        const TensorLayout layout(m_Dims, Arrangement::BTF_IMAGE, m_Type);
        // Of the known arrangements, NHWC images and features of low rank are left here. Outside
        // rank 2 one tensor holds all the data, so it is relabelled without a kernel.
        if (m_Dims.size() != 2)
            return {m_Dims, layout, {m_Source.TensorId(0)}};
        // A feature source has a tensor per row, so its kernels need the element as the row to
        // write. An NHWC source of rank 2 is one image and is converted by one kernel.
        return Gather(layout, [&](size_t element) -> KernelPtr {
            if (source == Arrangement::FEATURE)
                return std::make_shared<ConcatFeatureToBtf2DKernel>(m_Context, m_Source.PaddedDim(), layout.paddedDims,
                                                                    element, m_Type);
            return std::make_shared<NhwcImageToBtf2DKernel>(m_Context, m_Dims, m_Type);
        });
    }

    GpuBufferRecord ToFeature(size_t batchDims)
    {
        const Arrangement source = m_Source.Arrangement();
        if (!IsKnown(source))
            Raise(ErrorCode::GpuInvalidArrangement, "Cannot convert from unknown data arrangement to feature");
        if (source == Arrangement::FEATURE) {
            // A feature record has one dimension behind its batch dimensions, so another rank
            // would mean regrouping vectors, which is not supported.
            if (m_Dims.size() != batchDims + 1)
                Raise(ErrorCode::GpuInvalidArrangement,
                      "Cannot convert between feature arrangements with different ranks");
            return m_Source;
        }
        // Leaves at least one dimension to flatten, so `featureRank` below cannot be zero or wrap
        // around.
        if (batchDims >= m_Dims.size())
            Raise(ErrorCode::GpuTensorDimsInvalid, "Cannot flatten ", DimString(m_Dims), " behind ", batchDims,
                  " batch dimensions");

        // For (2, 4, 5, 6) with one batch dimension, the feature rank is 3 and the count 2.
        // Flattened from images, each vector has 4 * 5 * 8 = 160 values, since the padding
        // channels stay in it; from a buffer, which has none, it has 120.
        const size_t featureRank = m_Dims.size() - batchDims;
        const size_t count = DlSystem::BatchSize(m_Dims, featureRank);
        Dims flat(m_Dims.begin(), m_Dims.begin() + static_cast<ptrdiff_t>(batchDims));
        flat.push_back(
            DlSystem::NativeSize(source == Arrangement::BUFFER ? m_Dims : RoundUp4Back(m_Dims), featureRank));
        const TensorLayout layout(flat, Arrangement::FEATURE, ImageTypeFor(*m_Context, m_Type));

        // The buffer is presented to the kernel as a (count, length) matrix, because that kernel
        // takes the first dimension as the batch and flattens the rest.
        if (source == Arrangement::BUFFER)
            return Scatter(flat, layout, count, [&](size_t element) {
                return ZeroPadFlatImageKernel::Create(m_Context, element, {count, flat.back()}, m_Type);
            });
        // A BTF image of rank 1 is already laid out as a feature vector, so its tensor is reused.
        if (source == Arrangement::BTF_IMAGE && m_Dims.size() == 1)
            return {flat, layout, m_Source.TensorIds()};
        // All rows of a rank 2 BTF image share one tensor, so each kernel picks out the row given
        // by its element.
        if (source == Arrangement::BTF_IMAGE && featureRank == 1 && m_Dims.size() == 2)
            return Scatter(flat, layout, count, [&](size_t element) {
                return std::make_shared<SplitBtf2DToFeatureKernel>(m_Context, m_Source.PaddedDim(), layout.paddedDims,
                                                                   element, m_Type);
            });
        // With as many images as vectors, each image is flattened as a whole and element i is read
        // from tensor i.
        if (m_Source.BatchSize() == count)
            return Scatter(flat, layout, count, [&](size_t) {
                return std::make_shared<FlattenImageKernel>(m_Context, m_Source.PaddedDim());
            });
        // What is left is one image that holds several vectors. Several images that would each
        // have to be split have no kernel and are refused.
        if (m_Source.BatchSize() != 1)
            Raise(ErrorCode::GpuTensorDimsInvalid, "Cannot flatten image input with dimensions ", DimString(m_Dims),
                  " to dimensions ", DimString(flat));
        return Scatter(flat, layout, count, [&](size_t element) {
            const Dims& image = m_Source.NaturalDim();
            // The last argument is the number of leading image dimensions that select a vector.
            // For a (4, 5, 6) image and feature rank 2 it is 3 - 2 = 1, so there is one vector per
            // row.
            return std::make_shared<FlattenImageBatchKernel>(m_Context, image, element, image.size() - featureRank);
        });
    }

    GpuBufferRecord ToImagesOf(cl_channel_type type)
    {
        // Dimensions and arrangement stay as they are and each tensor is cast by itself, so the
        // padded dimensions are used and padding channels are cast along.
        return Scatter(m_Dims, {m_Dims, m_Source.Arrangement(), type}, m_Source.BatchSize(),
                       [&](size_t) { return CastKernel::Create(m_Context, m_Source.PaddedDim(), m_Type, type); });
    }

    // Only the elements whose producer may have left something there take the way through a buffer.
    GpuBufferRecord WithZeroPadding()
    {
        const Dims& padded = m_Source.PaddedDim();
        // Without padding channels there is nothing to clear, for example with 8 channels.
        if (padded.empty() || padded.back() == m_Source.NaturalDim().back())
            return m_Source;

        Dims real = padded;
        real.back() = m_Source.NaturalDim().back();
        std::vector<int> ids = m_Source.TensorIds();
        // The ids are replaced in place, so the result can mix original tensors with rewritten
        // ones in the original order. A tensor without a known GPU kernel as producer counts as
        // having unclear padding and is rewritten.
        for (int& id : ids) {
            const KernelPtr producer = m_Catalog.GetTensorRecord(id).Producer<GPUNeuralNetworkKernel>();
            if (producer && producer->LeavesPaddingZero())
                continue;
            // The first kernel drops the padding channels and the second puts them back as zeros:
            // 6 channels padded to 8 pass through a buffer with 6 values per pixel. The buffer
            // holds just this one tensor, hence element 0 in both steps, and the steps must be
            // appended in this order.
            const int packed = m_Catalog.CreateTensor(real, Arrangement::BUFFER, m_Type);
            Step(CreateImageToBufferKernel(m_Context, padded, real, 0, m_Type), id, packed);
            id = m_Catalog.CreateTensor(m_Source.Layout());
            Step(CreateZeroPadImageKernel(m_Context, 0, m_Type, m_Type, real, padded), packed, id);
        }
        return {m_Dims, m_Source.Layout(), ids};
    }

private:
    GpuBufferRecord BufferToNhwc()
    {
        // Up to three trailing dimensions form one image, so (2, 4, 5, 6) becomes two images read
        // from the same buffer. The image's type is chosen by ImageTypeFor and can differ from the
        // buffer's.
        const TensorLayout layout(m_Dims, Arrangement::NHWC_IMAGE, ImageTypeFor(*m_Context, m_Type));
        return Scatter(m_Dims, layout, DlSystem::BatchSize(m_Dims, 3), [&](size_t element) {
            return CreateZeroPadImageKernel(m_Context, element, m_Type, layout.scalarType, m_Dims, layout.paddedDims);
        });
    }

    // The way for shapes and types that no single kernel converts.
    GpuBufferRecord ThroughBufferToNhwc() { return Converter(ToBuffer(m_Type), m_Catalog, m_Kernels).BufferToNhwc(); }

    // The elements are the positions of a row, or the rows of an image.
    GpuBufferRecord DegenerateToNhwc(const TensorLayout& layout)
    {
        if (m_Dims.size() > 3 || m_Type == CL_SIGNED_INT32)
            return ThroughBufferToNhwc();
        // The element becomes an offset in the joined image: along the height for rank 3, along
        // the width for rank 2. Row 2 of a (4, 5, 6) tensor is thus written at height offset 2.
        const bool rows = m_Dims.size() == 3;
        return Gather(layout, [&](size_t element) {
            return std::make_shared<ConcatenationBufferKernel>(
                m_Context, ConcatenationBufferKernel::GetKernelName(m_Type), m_Source.PaddedDim(), layout.paddedDims,
                rows ? Int(element) : 0, rows ? 0 : Int(element), 0);
        });
    }

    GpuBufferRecord FeatureToNhwc(const TensorLayout& layout)
    {
        // A single vector is returned unchanged and keeps its FEATURE arrangement.
        if (m_Dims.size() == 1)
            return m_Source;
        // Features can be joined into one image only if they form a single row of positions: (3,
        // 8) and (1, 3, 8) qualify, while (2, 3, 8) would need two rows and goes through a buffer,
        // as do integers.
        if (DlSystem::BatchSize(m_Dims, 2) != 1 || m_Type == CL_SIGNED_INT32)
            return ThroughBufferToNhwc();
        return Gather(layout, [&](size_t element) {
            return std::make_shared<ConcatenationImageKernel>(m_Context, m_Source.NaturalDim(), layout.naturalDims, 0,
                                                              Int(element), 0);
        });
    }

    template <typename MakeKernel>
    GpuBufferRecord Gather(const TensorLayout& layout, MakeKernel makeKernel)
    {
        // The one target tensor is created before the loop, and each source tensor then adds a
        // kernel that writes to it. The order of the steps is that of the elements.
        const int id = m_Catalog.CreateTensor(layout);
        for (size_t element = 0; element < m_Source.BatchSize(); ++element)
            Step(makeKernel(element), m_Source.TensorId(element), id);
        return {m_Dims, layout, {id}};
    }

    // A source of a single tensor is read by every kernel.
    template <typename MakeKernel>
    GpuBufferRecord Scatter(const Dims& dims, const TensorLayout& layout, size_t count, MakeKernel makeKernel)
    {
        std::vector<int> ids;
        for (size_t element = 0; element < count; ++element) {
            ids.push_back(m_Catalog.CreateTensor(layout));
            // If the source has several tensors, `count` must not exceed their number, as element
            // i then reads tensor i. The callers ensure this by comparing the counts or by having
            // a single source tensor.
            Step(makeKernel(element), m_Source.TensorId(m_Source.BatchSize() == 1 ? 0 : element), ids.back());
        }
        return {dims, layout, ids};
    }

    void Step(const KernelPtr& kernel, int input, int output)
    {
        const Arrangement source = m_Source.Arrangement();
        const Arrangement target = m_Catalog.GetTensorRecord(output).Arrangement();
        const char* from = NameOf(source);
        const char* to = NameOf(target);
        // The catalog may refuse a step, and a missing conversion would leave the target tensor
        // unwritten, so this raises an error. For a network output the message gives the output's
        // name instead of the arrangements.
        if (!m_Catalog.AppendKernelStep(kernel, {input}, {output})) {
            if (m_Output)
                Raise(ErrorCode::GpuKernelParamInvalid, "Failed to append kernel step for output ", *m_Output);
            Raise(ErrorCode::GpuKernelNotSet, "Failed to append kernel ton convert data order from ", from, " to ", to);
        }
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Appended kernel %s to convert from format %s to %s", kernel->GetName().c_str(),
                  from, to);
        // By now the kernel is part of the catalog's sequence. This condition decides only whether
        // the caller learns of it through its list.
        if (m_BtfKernels == BtfKernels::Listed ||
            (source != Arrangement::BTF_IMAGE && target != Arrangement::BTF_IMAGE))
            m_Kernels.push_back(kernel);
    }

    [[noreturn]] void RaiseUnrepresentable(Arrangement target) const
    {
        Raise(ErrorCode::GpuInvalidArrangement, "Cannot represent buffer with dimensions ", DimString(m_Dims),
              " in layout ", NameOf(target));
    }

    // The record, its dimensions, the catalog, the context and the list are held by reference, so
    // a Converter must not outlive them. The results are separate records returned by value.
    const GpuBufferRecord& m_Source;
    const Dims& m_Dims;
    cl_channel_type m_Type;
    GpuBufferCatalog& m_Catalog;
    const ContextPtr& m_Context;
    KernelList& m_Kernels;
    BtfKernels m_BtfKernels;
    const std::string* m_Output;
};

} // namespace

GpuBufferRecord convert_arrangement(const GpuBufferRecord& record, GpuBufferCatalog& catalog, Arrangement target,
                                    KernelList& kernels)
{
    // A feature target needs the number of batch dimensions, which this function does not take;
    // flatten_buffer does.
    if (target == Arrangement::NHWC_IMAGE_DEGENERATE || target == Arrangement::FEATURE)
        Raise(ErrorCode::GpuInvalidArrangement, "No default converison available to data arrangement ", NameOf(target));
    if (!IsKnown(record.Arrangement()))
        Raise(ErrorCode::GpuInvalidArrangement, "Could not determine current memory type of buffer");
    if (!IsKnown(target))
        Raise(ErrorCode::GpuInvalidArrangement, "Cannot convert buffer data to unknown arrangement");

    // Steps that read or write a BTF image are appended to the sequence but left out of `kernels`,
    // unlike in the other functions here.
    Converter converter(record, catalog, kernels, BtfKernels::Unlisted);
    if (target == Arrangement::BUFFER)
        return record.Arrangement() == Arrangement::BUFFER ? record : converter.ToBuffer(record.ScalarType());
    // The checks above leave the NHWC forms and BTF_IMAGE as targets, so whatever is not NHWC goes
    // to ToBtf.
    return IsNhwc(target) ? converter.ToNhwc(target) : converter.ToBtf();
}

GpuBufferRecord RequireBuffer(const GpuBufferRecord& record, GpuBufferCatalog& catalog, cl_channel_type type,
                              KernelList& kernels)
{
    if (!IsKnown(record.Arrangement()))
        Raise(ErrorCode::GpuInvalidArrangement, "Could not convert to float buffer from unknown data arrangement");
    // Both arrangement and type have to match. A buffer of another type still gets a cast into a
    // new buffer.
    if (record.Arrangement() == Arrangement::BUFFER && record.ScalarType() == type)
        return record;
    return Converter(record, catalog, kernels).ToBuffer(type);
}

GpuBufferRecord RequireImageType(const GpuBufferRecord& record, GpuBufferCatalog& catalog, cl_channel_type type,
                                 KernelList& kernels)
{
    // Only the type is compared, so the record keeps its arrangement whichever way this goes.
    return record.ScalarType() == type ? record : Converter(record, catalog, kernels).ToImagesOf(type);
}

GpuBufferRecord RequireOutputBuffer(const GpuBufferRecord& record, GpuBufferCatalog& catalog, cl_channel_type type,
                                    const std::string& name, KernelList& kernels)
{
    // An external buffer is copied into a new one even if its type and arrangement already fit:
    // ToBuffer then adds a cast from the type to itself. The memory access is looked up last, and
    // only for a buffer, whose data is in its first tensor.
    if (record.Arrangement() == Arrangement::BUFFER && record.ScalarType() == type &&
        catalog.GetTensorRecord(record.TensorId(0)).MemoryAccess() != TensorMemoryAccess::External)
        return record;
    return Converter(record, catalog, kernels, BtfKernels::Listed, &name).ToBuffer(type);
}

GpuBufferRecord flatten_buffer(const GpuBufferRecord& record, GpuBufferCatalog& catalog, KernelList& kernels,
                               size_t batchDims)
{
    // The first `batchDims` dimensions are kept and the rest become one vector: (2, 3, 4) with one
    // batch dimension gives two vectors. A record that is already a feature is returned as it is
    // if its rank is `batchDims` + 1, else it is refused.
    return Converter(record, catalog, kernels).ToFeature(batchDims);
}

GpuBufferRecord RequireZeroPadding(const GpuBufferRecord& record, GpuBufferCatalog& catalog, KernelList& kernels)
{
    // The result can share tensors with `record`, or be the same record, when the padding is known
    // to be zero or there is none.
    return Converter(record, catalog, kernels).WithZeroPadding();
}

} // namespace DnnRuntime
