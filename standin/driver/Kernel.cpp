// Kernels, their arguments and their launches.
#include "Objects.h"

#include <algorithm>
#include <array>
#include <cstdio>

using namespace standin::driver;
using Parameter = _cl_kernel::Parameter;

namespace {

constexpr cl_uint kMaxDimensions = 3;

// The argument that stands for an image in InlineImages.cl, field for field.
struct InlineImage {
    std::byte* address;
    Watch::FaultCell* fault;
    // Points at the text that the context's Watch keeps, so the struct can be copied into an
    // argument without carrying the name along.
    const char* kernelName;
    cl_uint width;
    cl_uint height;
    cl_uint pitch;
    cl_uint type;
    // Equal to the width for CL_FLOAT images and 0 for all others; halfWidth does the same for
    // CL_HALF_FLOAT. A CL_HALF_FLOAT image 64 pixels wide has floatWidth 0 and halfWidth 64.
    cl_uint floatWidth;
    cl_uint halfWidth;
};

InlineImage Describe(const _cl_mem& memory, const _cl_kernel& kernel)
{
    // The memory must be an image. SetMemory makes sure of that before it calls this.
    const _cl_mem::Image& image = *memory.image;
    const auto width = static_cast<cl_uint>(image.width);
    return {memory.address, memory.context->watch->ImageFault(), kernel.name,
            width,          static_cast<cl_uint>(image.height),  static_cast<cl_uint>(image.pitch),
            image.type,     image.type == CL_FLOAT ? width : 0,  image.type == CL_HALF_FLOAT ? width : 0};
}

// `query` takes the three last arguments of an OpenCL query.
template <typename Query>
std::string QueryText(Query query)
{
    size_t size = 0;
    // The first call asks only for the size and the second fetches the text. The buffer has one
    // zeroed char more than PoCL asks for, so the text is terminated even when the size is 0.
    Check(query(0, nullptr, &size));
    std::vector<char> text(size + 1);
    Check(query(size, text.data(), nullptr));
    return text.data();
}

Parameter ReadParameter(cl_kernel pocl, cl_uint index)
{
    cl_kernel_arg_address_qualifier space = 0;
    Check(Pocl().clGetKernelArgInfo(pocl, index, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof space, &space, nullptr));
    const std::string type = QueryText(
        [&](auto... reply) { return Pocl().clGetKernelArgInfo(pocl, index, CL_KERNEL_ARG_TYPE_NAME, reply...); });

    Parameter parameter;
    // The type name is tested before the address space, because the space alone would not tell an
    // image from a buffer or a plain value. An argument in private space that is no image keeps
    // the default kind, and clSetKernelArg hands it to PoCL unchanged.
    if (type == "StandinImage" || type == "image2d_t" || type == "image1d_t")
        parameter.kind = Parameter::Image;
    else if (space == CL_KERNEL_ARG_ADDRESS_LOCAL)
        parameter.kind = Parameter::Local;
    else if (space != CL_KERNEL_ARG_ADDRESS_PRIVATE)
        parameter.kind = Parameter::Buffer;
    parameter.isConstant = space == CL_KERNEL_ARG_ADDRESS_CONSTANT;
    return parameter;
}

cl_kernel AdoptKernel(std::shared_ptr<_cl_program> program, cl_kernel pocl)
{
    auto kernel = std::make_shared<_cl_kernel>();
    // The handle gets its owner before anything that can throw, so a failing query further down
    // does not leave it behind.
    kernel->pocl.reset(pocl);
    kernel->program = std::move(program);
    // The limit is copied when the kernel is made. Changing it later affects only kernels created
    // after that.
    kernel->maxWorkGroupSize = KernelWorkGroupLimit();
    kernel->name = kernel->program->context->watch->KeepName(
        QueryText([&](auto... reply) { return Pocl().clGetKernelInfo(pocl, CL_KERNEL_FUNCTION_NAME, reply...); }));
    cl_uint count = 0;
    Check(Pocl().clGetKernelInfo(pocl, CL_KERNEL_NUM_ARGS, sizeof count, &count, nullptr));
    // Parameters are stored in argument order, so an argument's index is also its index in this
    // vector.
    for (cl_uint i = 0; i < count; ++i)
        kernel->parameters.push_back(ReadParameter(pocl, i));
    return Publish(std::move(kernel));
}

void SetMemory(_cl_kernel& kernel, cl_uint index, size_t size, const void* value)
{
    Parameter& parameter = kernel.parameters[index];
    // The caller passes a handle even for an inline image, so this size is checked here and the
    // struct's own size is given to PoCL below.
    Require(size == sizeof(cl_mem), CL_INVALID_ARG_SIZE);
    cl_mem handle = value ? *static_cast<const cl_mem*>(value) : nullptr;
    // A null pointer and a pointer to a null handle both set a null buffer. The remembered memory
    // is cleared with it, so CheckArguments skips the argument. An image has no such case and goes
    // on to Find.
    if (!handle && parameter.kind == Parameter::Buffer) {
        Check(Pocl().clSetKernelArg(kernel.pocl.get(), index, size, nullptr));
        parameter.memory.reset();
        return;
    }

    const auto memory = Find(handle);
    Require(memory->context == kernel.program->context, CL_INVALID_MEM_OBJECT);
    Require(memory->image.has_value() == (parameter.kind == Parameter::Image), CL_INVALID_MEM_OBJECT);
    if (cl_mem pocl = memory->pocl.get()) {
        Check(Pocl().clSetKernelArg(kernel.pocl.get(), index, size, &pocl));
    } else {
        const InlineImage image = Describe(*memory, kernel);
        Check(Pocl().clSetKernelArg(kernel.pocl.get(), index, sizeof image, &image));
    }
    // Remembered only after PoCL has accepted the argument. The reference is weak: a kernel does
    // not keep its memory alive, and CheckArguments notices when it is gone.
    parameter.memory = memory;
}

void CheckArguments(const _cl_kernel& kernel)
{
    size_t localMemory = 0;
    for (const Parameter& parameter : kernel.parameters) {
        localMemory += parameter.localSize;
        // Empty means that no memory was set or that it was set to null. That differs from a
        // reference whose memory has since been released, which fails below.
        if (!parameter.memory)
            continue;
        const auto memory = parameter.memory->lock();
        Require(memory != nullptr, CL_INVALID_KERNEL_ARGS);
        // Mappings are coherent here. On a GPU, what the host writes arrives only with the unmapping.
        if (memory->mapCount != 0) {
            std::fprintf(stderr, "OpenCL stand-in: %s was launched on memory that is still mapped\n", kernel.name);
            throw Failure{CL_INVALID_KERNEL_ARGS};
        }
    }
    // The sum is what counts: two local arguments may each fit and still be too large together.
    Require(localMemory <= kLocalMemorySize, CL_OUT_OF_RESOURCES);
}

// OpenCL 2.0 allows a local size that does not divide the global size and PoCL does not, so it is cut down until it
// does: every work item runs once and no other does. Left to choose, PoCL would make groups that outgrow the kernel's
// local memory and are too few to keep its threads busy.
std::array<size_t, kMaxDimensions> DividingLocalSize(cl_uint dimensions, const size_t* global, const size_t* local,
                                                     size_t limit)
{
    std::array<size_t, kMaxDimensions> dividing{};
    size_t groupSize = 1;
    for (cl_uint i = 0; i < dimensions; ++i) {
        // A zero would otherwise reach the division below. The global sizes must be above zero for
        // the same reason, which the caller checks first.
        Require(local[i] > 0, CL_INVALID_WORK_GROUP_SIZE);
        Require(local[i] <= kMaxWorkGroupSize, CL_INVALID_WORK_ITEM_SIZE);
        // Multiplies the sizes as requested, not as cut down, so the limit judges what the
        // application asked for.
        groupSize *= local[i];
        // With global 10 and local 4, the size falls to 3 and then to 2, which divides 10. With
        // global 6 and local 16 it starts at 6 and stays there. The loop ends at 1 at the latest.
        dividing[i] = std::min(local[i], global[i]);
        while (global[i] % dividing[i] != 0)
            --dividing[i];
    }
    Require(groupSize <= limit, CL_INVALID_WORK_GROUP_SIZE);
    return dividing;
}

} // namespace

cl_kernel clCreateKernel(cl_program program, const char* name, cl_int* status)
{
    return Call(__func__, status, [&] {
        auto found = Find(program);
        cl_int created = CL_SUCCESS;
        cl_kernel pocl = Pocl().clCreateKernel(found->pocl.get(), name, &created);
        Check(created);
        return AdoptKernel(std::move(found), pocl);
    });
}

cl_int clCreateKernelsInProgram(cl_program program, cl_uint capacity, cl_kernel* kernels, cl_uint* countOut)
{
    return Call(__func__, [&] {
        const auto found = Find(program);
        cl_uint count = 0;
        Check(Pocl().clCreateKernelsInProgram(found->pocl.get(), capacity, kernels, &count));
        for (cl_uint i = 0; kernels && i < count; ++i)
            kernels[i] = AdoptKernel(found, kernels[i]);
        if (countOut)
            *countOut = count;
    });
}

cl_int clSetKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void* value)
{
    return Call(__func__, [&] {
        const auto found = Find(kernel);
        Require(index < found->parameters.size(), CL_INVALID_ARG_INDEX);
        Parameter& parameter = found->parameters[index];
        if (parameter.kind == Parameter::Buffer || parameter.kind == Parameter::Image)
            return SetMemory(*found, index, size, value);
        Check(Pocl().clSetKernelArg(found->pocl.get(), index, size, value));
        // Noted after PoCL has accepted the size, for CheckArguments to add up at launch. Setting
        // the argument again replaces the old size.
        if (parameter.kind == Parameter::Local)
            parameter.localSize = size;
    });
}

cl_int clGetKernelInfo(cl_kernel kernel, cl_kernel_info query, size_t size, void* value, size_t* sizeOut)
{
    return Call(__func__, [&] {
        const auto found = Find(kernel);
        const Reply reply{size, value, sizeOut};
        switch (query) {
        // PoCL would answer this and the next query with its own handles, which mean nothing to
        // the application.
        case CL_KERNEL_CONTEXT: return reply.Value(found->program->context.get());
        case CL_KERNEL_PROGRAM: return reply.Value(found->program.get());
        default: return Check(Pocl().clGetKernelInfo(found->pocl.get(), query, size, value, sizeOut));
        }
    });
}

cl_int clGetKernelArgInfo(cl_kernel kernel, cl_uint index, cl_kernel_arg_info query, size_t size, void* value,
                          size_t* sizeOut)
{
    return Call(__func__, [&] {
        const auto found = Find(kernel);
        Require(index < found->parameters.size(), CL_INVALID_ARG_INDEX);
        // The flag is a bool and the answer a cl_uint, so the template argument widens it to the
        // size that callers expect.
        if (query == CL_KERNEL_ARG_CONSTANT_PROMOTED_VNDX)
            return Reply{size, value, sizeOut}.Value<cl_uint>(found->parameters[index].isConstant);
        Check(Pocl().clGetKernelArgInfo(found->pocl.get(), index, query, size, value, sizeOut));
    });
}

cl_int clGetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device, cl_kernel_work_group_info query, size_t size,
                                void* value, size_t* sizeOut)
{
    return Call(__func__, [&] {
        const auto found = Find(kernel);
        // Gives the limit that the kernel took on when it was created, the same one that a launch
        // is held to.
        if (query == CL_KERNEL_WORK_GROUP_SIZE)
            return Reply{size, value, sizeOut}.Value(found->maxWorkGroupSize);
        Check(Pocl().clGetKernelWorkGroupInfo(found->pocl.get(), device, query, size, value, sizeOut));
    });
}

cl_int clEnqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dimensions, const size_t* offset,
                              const size_t* global, const size_t* local, cl_uint waitCount, const cl_event* waitList,
                              cl_event* event)
{
    return Call(__func__, [&] {
        Command command(queue, waitCount, waitList, event);
        const auto found = Find(kernel);
        Require(found->program->context == command.Context(), CL_INVALID_CONTEXT);
        Require(dimensions >= 1 && dimensions <= kMaxDimensions, CL_INVALID_WORK_DIMENSION);
        for (cl_uint i = 0; i < dimensions; ++i)
            Require(global && global[i] > 0, CL_INVALID_GLOBAL_WORK_SIZE);
        // Runs at each launch rather than when arguments are set, since memory can be mapped or
        // released in between.
        CheckArguments(*found);
        std::array<size_t, kMaxDimensions> dividing{};
        if (local) {
            dividing = DividingLocalSize(dimensions, global, local, found->maxWorkGroupSize);
            // Some programs must not have their local size changed silently, so for them a size
            // that would be cut is an error: local 4 passes with global 12 and fails with global
            // 10.
            Require(!found->program->needsDividingLocalSize || std::equal(local, local + dimensions, dividing.begin()),
                    CL_INVALID_WORK_GROUP_SIZE);
        }
        command.Submit([&](cl_command_queue pocl, auto... events) {
            // Without a local size PoCL receives null and chooses one itself.
            return Pocl().clEnqueueNDRangeKernel(pocl, found->pocl.get(), dimensions, offset, global,
                                                 local ? dividing.data() : nullptr, events...);
        });
        // Stands after the submission, so a launch that one of the checks above refused is not
        // noted.
        found->program->context->watch->NoteLaunch();
    });
}
