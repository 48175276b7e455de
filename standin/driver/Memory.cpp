// Buffers and images. The stand-in allocates the memory and lends it to PoCL, which is what lets an image lie over a
// buffer, and makes mapping a matter of waiting.
#include "Objects.h"

#include <algorithm>
#include <iterator>

using namespace standin::driver;

namespace {

// PoCL may read and write all memory lent to it, whatever flags the application gave. The host
// access flags are enforced in Map instead.
constexpr cl_mem_flags kLent = CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR;
// These flags say where memory comes from, so View refuses them: a view lies over memory that
// already exists.
constexpr cl_mem_flags kHostMemoryFlags = CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR | CL_MEM_COPY_HOST_PTR;
constexpr cl_mem_flags kHostAccessFlags = CL_MEM_HOST_WRITE_ONLY | CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS;

// Every image is CL_RGBA. InlineImages.cl handles the same types.
constexpr struct {
    cl_channel_type type;
    // Bytes of all four channels together: CL_HALF_FLOAT has 4 channels of 2 bytes, which makes 8.
    size_t pixelSize;
} kFormats[] = {
    {CL_FLOAT, 16},          {CL_HALF_FLOAT, 8},   {CL_SIGNED_INT32, 16},
    {CL_UNSIGNED_INT32, 16}, {CL_SIGNED_INT16, 8}, {CL_UNSIGNED_INT8, 4},
};

size_t PixelSize(const cl_image_format* format)
{
    Require(format != nullptr, CL_INVALID_IMAGE_FORMAT_DESCRIPTOR);
    for (const auto& known : kFormats) {
        if (format->image_channel_order == CL_RGBA && format->image_channel_data_type == known.type)
            return known.pixelSize;
    }
    throw Failure{CL_IMAGE_FORMAT_NOT_SUPPORTED};
}

// The bytes of one row, rounded up to the pitch alignment. If that were 64, a CL_HALF_FLOAT image
// 100 pixels wide would need 800 bytes and get (800 + 63) / 64 * 64 = 832. The size is checked
// first, so later code can divide by the height.
size_t SmallestPitch(size_t width, size_t height, const cl_image_format* format)
{
    const Profile& profile = *Pocl().profile;
    Require(width > 0 && width <= profile.maxImageWidth && height > 0 && height <= profile.maxImageHeight,
            CL_INVALID_IMAGE_SIZE);
    return (width * PixelSize(format) + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment;
}

bool Fits(size_t offset, size_t size, size_t whole)
{
    // Comparing against whole - size avoids a sum that could overflow, and the test before it
    // keeps the subtraction from wrapping. An empty range does not fit anywhere.
    return size > 0 && size <= whole && offset <= whole - size;
}

std::shared_ptr<_cl_mem> FindBuffer(cl_mem handle)
{
    auto buffer = Find(handle);
    Require(!buffer->image, CL_INVALID_MEM_OBJECT);
    return buffer;
}

std::shared_ptr<_cl_mem> Allocate(cl_context context, cl_mem_flags flags, size_t size, void* host)
{
    auto memory = std::make_shared<_cl_mem>();
    memory->context = Find(context);
    // The pointer and the flags must agree both ways: a pointer without a flag that uses it is
    // refused, and so is such a flag without a pointer.
    Require((host != nullptr) == ((flags & (CL_MEM_USE_HOST_PTR | CL_MEM_COPY_HOST_PTR)) != 0), CL_INVALID_HOST_PTR);
    const auto& watch = memory->context->watch;
    memory->storage = flags & CL_MEM_USE_HOST_PTR ? std::make_shared<Storage>(watch, size, host)
                                                  : std::make_shared<Storage>(watch, size);
    memory->address = memory->storage->Data();
    memory->size = size;
    memory->flags = flags;
    // The content is copied once, at creation, so later changes to the caller's memory do not show
    // in the buffer.
    if (flags & CL_MEM_COPY_HOST_PTR)
        std::memcpy(memory->address, host, size);
    return memory;
}

std::shared_ptr<_cl_mem> View(const _cl_mem& buffer, cl_mem_flags flags, size_t offset, size_t size)
{
    Require(!(flags & kHostMemoryFlags), CL_INVALID_VALUE);
    auto view = std::make_shared<_cl_mem>();
    view->context = buffer.context;
    // Sharing the storage keeps the bytes alive when the application releases the parent before
    // the view.
    view->storage = buffer.storage;
    view->address = buffer.address + offset;
    view->size = size;
    // The parent's host access limits are added to the view's own, so a view of a
    // CL_MEM_HOST_NO_ACCESS buffer cannot be mapped either.
    view->flags = flags | (buffer.flags & kHostAccessFlags);
    return view;
}

cl_mem PublishBuffer(std::shared_ptr<_cl_mem> buffer)
{
    cl_int status = CL_SUCCESS;
    // PoCL works directly on this address, so the address and the size must be final by now, and
    // the storage has to outlive the PoCL object.
    buffer->pocl.reset(Pocl().clCreateBuffer(Pocl().context, kLent, buffer->size, buffer->address, &status));
    Check(status);
    return Publish(std::move(buffer));
}

cl_mem CreateImage(cl_context context, cl_mem_flags flags, const cl_image_format* format, cl_image_desc shape,
                   const void* host)
{
    Find(context);
    Require(shape.image_type == CL_MEM_OBJECT_IMAGE2D, CL_INVALID_IMAGE_DESCRIPTOR);
    Require(!host, CL_INVALID_HOST_PTR); // images get their content by mapping
    const size_t smallest = SmallestPitch(shape.image_width, shape.image_height, format);
    // An explicit pitch is taken as given. An image over a buffer without one has tightly packed
    // rows, and any other image gets the padded pitch. With an alignment of 64, tight rows of 800
    // bytes are below the smallest pitch of 832, so the next check refuses that image over a
    // buffer.
    const size_t pitch = shape.image_row_pitch ? shape.image_row_pitch
                         : shape.buffer        ? shape.image_width * PixelSize(format)
                                               : smallest;
    Require(pitch >= smallest && pitch % kPitchAlignment == 0, CL_INVALID_IMAGE_DESCRIPTOR);
    // Written as a division so that the product on the next line cannot overflow.
    Require(pitch <= kMaxAllocationSize / shape.image_height, CL_MEM_OBJECT_ALLOCATION_FAILURE);
    const size_t size = pitch * shape.image_height;

    std::shared_ptr<_cl_mem> image;
    if (shape.buffer) {
        const auto buffer = FindBuffer(shape.buffer);
        Require(buffer->context.get() == context, CL_INVALID_CONTEXT);
        Require(size <= buffer->size, CL_INVALID_IMAGE_SIZE);
        // The image starts at the first byte of the buffer. For a sub-buffer that is the start of
        // its region, since its address already includes the offset.
        image = View(*buffer, flags, 0, size);
    } else {
        image = Allocate(context, flags, size, nullptr);
    }
    image->image = {format->image_channel_data_type, shape.image_width, shape.image_height, pitch};

    // In the other modes the image has no PoCL object, and SetMemory passes its description to the
    // kernel instead.
    if (Pocl().profile->images == ImageMode::Native) {
        shape.buffer = nullptr;
        shape.image_row_pitch = pitch;
        cl_int status = CL_SUCCESS;
        image->pocl.reset(Pocl().clCreateImage(Pocl().context, kLent, format, &shape, image->address, &status));
        Check(status);
    }
    return Publish(std::move(image));
}

void* Map(Command& command, _cl_mem& memory, bool blocking, cl_map_flags access, size_t offset)
{
    Require(memory.context == command.Context(), CL_INVALID_CONTEXT);
    const bool reads = access & CL_MAP_READ;
    const bool writes = access & (CL_MAP_WRITE | CL_MAP_WRITE_INVALIDATE_REGION);
    // Each kind of access rules out one flag, and CL_MEM_HOST_NO_ACCESS rules out both. Mapping a
    // CL_MEM_HOST_READ_ONLY buffer for reading and writing therefore fails because of the writing.
    const cl_mem_flags forbidden =
        CL_MEM_HOST_NO_ACCESS | (reads ? CL_MEM_HOST_WRITE_ONLY : 0) | (writes ? CL_MEM_HOST_READ_ONLY : 0);
    Require(!(memory.flags & forbidden), CL_INVALID_OPERATION);
    // The mapping is counted only after the empty command was submitted. From then on
    // CheckArguments refuses launches on this memory until each mapping has been undone. The
    // address points into the storage itself, so no data is moved.
    command.SubmitEmpty(blocking);
    ++memory.mapCount;
    return memory.address + offset;
}

} // namespace

cl_mem clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host, cl_int* status)
{
    return Call(__func__, status, [&] {
        Require(size > 0 && size <= kMaxAllocationSize, CL_INVALID_BUFFER_SIZE);
        return PublishBuffer(Allocate(context, flags, size, host));
    });
}

cl_mem clCreateSubBuffer(cl_mem buffer, cl_mem_flags flags, cl_buffer_create_type type, const void* info,
                         cl_int* status)
{
    return Call(__func__, status, [&] {
        const auto parent = FindBuffer(buffer);
        // Sub-buffers do not nest, so the origin of a region always refers to a buffer that was
        // allocated as a whole.
        Require(!parent->isSubBuffer, CL_INVALID_MEM_OBJECT);
        Require(type == CL_BUFFER_CREATE_TYPE_REGION && info, CL_INVALID_VALUE);
        const auto& region = *static_cast<const cl_buffer_region*>(info);
        // Tested separately because Fits also rejects an empty region, but would report it with
        // the other status.
        Require(region.size > 0, CL_INVALID_BUFFER_SIZE);
        Require(Fits(region.origin, region.size, parent->size), CL_INVALID_VALUE);
        Require(region.origin % kMemoryAlignment == 0, CL_MISALIGNED_SUB_BUFFER_OFFSET);
        auto view = View(*parent, flags, region.origin, region.size);
        view->isSubBuffer = true;
        return PublishBuffer(std::move(view));
    });
}

cl_mem clCreateImage(cl_context context, cl_mem_flags flags, const cl_image_format* format, const cl_image_desc* shape,
                     void* host, cl_int* status)
{
    return Call(__func__, status, [&] {
        Require(shape != nullptr, CL_INVALID_IMAGE_DESCRIPTOR);
        return CreateImage(context, flags, format, *shape, host);
    });
}

cl_mem clCreateImage2D(cl_context context, cl_mem_flags flags, const cl_image_format* format, size_t width,
                       size_t height, size_t pitch, void* host, cl_int* status)
{
    // Starts zeroed, so the buffer is null and this older function always makes an image with
    // memory of its own.
    cl_image_desc shape{};
    shape.image_type = CL_MEM_OBJECT_IMAGE2D;
    shape.image_width = width;
    shape.image_height = height;
    shape.image_row_pitch = pitch;
    return Call(__func__, status, [&] { return CreateImage(context, flags, format, shape, host); });
}

cl_int clGetSupportedImageFormats(cl_context context, cl_mem_flags, cl_mem_object_type type, cl_uint capacity,
                                  cl_image_format* formats, cl_uint* count)
{
    return Call(__func__, [&] {
        Find(context);
        const cl_uint known = type == CL_MEM_OBJECT_IMAGE2D ? std::size(kFormats) : 0;
        // Writes as many formats as there is room for, while the count always tells how many
        // exist: a capacity of 2 yields two formats and a count of 6.
        for (cl_uint i = 0; formats && i < std::min(capacity, known); ++i)
            formats[i] = {CL_RGBA, kFormats[i].type};
        if (count)
            *count = known;
    });
}

cl_int clGetDeviceImageInfoVNDX(cl_device_id device, size_t width, size_t height, const cl_image_format* format,
                                cl_uint query, size_t size, void* value, size_t* sizeOut)
{
    return Call(__func__, [&] {
        RequireDevice(device);
        Require(query == CL_BUFFER_FROM_IMAGE_ROW_PITCH_VNDX, CL_INVALID_VALUE);
        // The same function sets the smallest pitch that CreateImage accepts, so a buffer laid out
        // with this answer can carry the image.
        Reply{size, value, sizeOut}.Value(SmallestPitch(width, height, format));
    });
}

void* clEnqueueMapBuffer(cl_command_queue queue, cl_mem handle, cl_bool blocking, cl_map_flags access, size_t offset,
                         size_t size, cl_uint waitCount, const cl_event* waitList, cl_event* event, cl_int* status)
{
    return Call(__func__, status, [&] {
        Command command(queue, waitCount, waitList, event);
        const auto buffer = FindBuffer(handle);
        // The range must lie within the buffer, which for a sub-buffer means its own region and
        // not the parent's.
        Require(Fits(offset, size, buffer->size), CL_INVALID_VALUE);
        return Map(command, *buffer, blocking, access, offset);
    });
}

void* clEnqueueMapImage(cl_command_queue queue, cl_mem handle, cl_bool blocking, cl_map_flags access,
                        const size_t* origin, const size_t* region, size_t* rowPitch, size_t* slicePitch,
                        cl_uint waitCount, const cl_event* waitList, cl_event* event, cl_int* status)
{
    return Call(__func__, status, [&] {
        Command command(queue, waitCount, waitList, event);
        const auto memory = Find(handle);
        Require(memory->image.has_value(), CL_INVALID_MEM_OBJECT);
        const _cl_mem::Image& image = *memory->image;
        // For the third dimension Fits with a whole of 1 leaves only origin 0 and region 1, as the
        // images are flat.
        Require(origin && region && rowPitch && Fits(origin[0], region[0], image.width) &&
                    Fits(origin[1], region[1], image.height) && Fits(origin[2], region[2], 1),
                CL_INVALID_VALUE);
        *rowPitch = image.pitch;
        if (slicePitch)
            *slicePitch = 0;
        const cl_image_format format{CL_RGBA, image.type};
        // The byte offset of the first mapped pixel: at origin (10, 2) in a CL_HALF_FLOAT image
        // with a pitch of 832 it is 2 * 832 + 10 * 8 = 1744.
        return Map(command, *memory, blocking, access, origin[1] * image.pitch + origin[0] * PixelSize(&format));
    });
}

cl_int clEnqueueUnmapMemObject(cl_command_queue queue, cl_mem handle, void* mapped, cl_uint waitCount,
                               const cl_event* waitList, cl_event* event)
{
    return Call(__func__, [&] {
        Command command(queue, waitCount, waitList, event);
        const auto memory = Find(handle);
        // Any address within the object is accepted, not just one that a mapping returned; the
        // count is what ties mapping and unmapping together.
        Require(memory->mapCount > 0 && mapped >= memory->address && mapped < memory->address + memory->size,
                CL_INVALID_VALUE);
        command.SubmitEmpty(false);
        // The count falls once the unmapping is enqueued, not when it completes, so a launch
        // enqueued right after it passes CheckArguments.
        --memory->mapCount;
    });
}

cl_int clEnqueueCopyBuffer(cl_command_queue queue, cl_mem source, cl_mem target, size_t sourceOffset,
                           size_t targetOffset, size_t size, cl_uint waitCount, const cl_event* waitList,
                           cl_event* event)
{
    return Call(__func__, [&] {
        // The handles are looked up inside the body that Submit is given, and the temporary
        // references keep both buffers alive until PoCL's call returns. Offsets and overlaps are
        // left for PoCL to check.
        Command(queue, waitCount, waitList, event).Submit([&](cl_command_queue pocl, auto... events) {
            return Pocl().clEnqueueCopyBuffer(pocl, FindBuffer(source)->pocl.get(), FindBuffer(target)->pocl.get(),
                                              sourceOffset, targetOffset, size, events...);
        });
    });
}
