/*
 * Checks the OpenCL driver that the tests run on, by launching small kernels and comparing the
 * downloaded memory or the returned status with what is expected. The fixture is itself a device,
 * and it compiles one program text for every test. Images are mostly laid over buffers, so that
 * what a kernel paints can be read back as plain memory. Besides correct results, the tests pin
 * down which misuse is refused, the hooks for failing and counting calls, and the use of several
 * contexts at once.
 */
#include "support/Driver.h"
#include "support/Device.h"

#include <gmock/gmock.h>

#include <cmath>
#include <thread>

namespace {

// Value must stay in step with Painted below, its twin on the host. The count kernel adds to one
// slot per work item, row by row, so a skipped or repeated item shows in the sums. The put kernels
// write pixel (1, 1), and the get kernels read from there to the right, past the edge of a small
// image.
constexpr const char* kText = R"(
float4 Value(int x, int y) { return (float4)(0, 1, 2, 3) + 4 * x + 100 * y; }
void Put(write_only image2d_t image, int2 at) { write_imagef(image, at, Value(at.x, at.y)); }
kernel void paint(write_only image2d_t image) { Put(image, (int2)(get_global_id(0), get_global_id(1))); }

kernel void copy_float(global const float* from, global float* to) { to[get_global_id(0)] = from[get_global_id(0)]; }
kernel void copy_half(global const half* from, global float* to) { to[get_global_id(0)] = vload_half(get_global_id(0), from); }

kernel void count(global int* visits, constant int* step)
{
    atomic_add(visits + get_global_id(1) * get_global_size(0) + get_global_id(0), *step);
}

kernel void put_signed(write_only image2d_t image) { write_imagei(image, (int2)(1, 1), (int4)(-70000, -3, 200, 70000)); }
kernel void put_unsigned(write_only image2d_t image) { write_imageui(image, (int2)(1, 1), (uint4)(0, 3, 200, 70000)); }
constant sampler_t kBorder = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_NEAREST;
kernel void get_signed(read_only image2d_t image, global int4* to)
{
    to[get_global_id(0)] = read_imagei(image, kBorder, (int2)(1 + get_global_id(0), 1));
}
kernel void get_unsigned(read_only image2d_t image, global uint4* to)
{
    to[get_global_id(0)] = read_imageui(image, kBorder, (int2)(1 + get_global_id(0), 1));
}
)";

// The device is a base class and so exists before m_Program, whose initializer builds with it.
// GoogleTest makes a new fixture for each test, so no test sees another's objects.
class DriverTest : public testing::Test, public test::Device {
protected:
    struct ImageOverBuffer {
        cl::Image2D image;
        cl::Buffer buffer;
        size_t pitch = 0;
    };

    // Asks the device for the row pitch, allocates that many bytes per row and creates the image
    // on top. The rows can be longer than the pixels need. The check is an EXPECT because ASSERT
    // can't be used in a function that returns a value.
    ImageOverBuffer MakeImage(cl_channel_type type, size_t width, size_t height) const
    {
        ImageOverBuffer made;
        const cl_image_format format{CL_RGBA, type};
        EXPECT_EQ(clGetDeviceImageInfoVNDX(device(), width, height, &format, CL_BUFFER_FROM_IMAGE_ROW_PITCH_VNDX,
                                           sizeof made.pitch, &made.pitch, nullptr),
                  CL_SUCCESS);
        made.buffer = cl::Buffer(context, CL_MEM_ALLOC_HOST_PTR, made.pitch * height);
        const cl_image_desc shape{CL_MEM_OBJECT_IMAGE2D, width, height, 0, 0, made.pitch, 0, 0, 0, {made.buffer()}};
        made.image = cl::Image2D(clCreateImage(context(), 0, &format, &shape, nullptr, nullptr));
        return made;
    }

    // Makes a new kernel object on each call, so no arguments are left over from an earlier
    // launch.
    cl::Kernel Kernel(const char* name) const { return {m_Program, name}; }

    cl::Program m_Program = Build(kText);
};

// The expected channel of a painted pixel: channel 1 at x = 1, y = 0 is 1 + 4 + 0 = 5.
float Painted(int x, int y, int channel)
{
    return static_cast<float>(channel + 4 * x + 100 * y);
}

TEST_F(DriverTest, AnImageAndTheBufferUnderItAreTheSameBytes)
{
    constexpr int kWidth = 5, kHeight = 3;
    // The largest painted value is 3 + 4 * 4 + 100 * 2 = 219. Halves hold such whole numbers
    // exactly, so both types share the same expectations.
    for (const auto& [type, elementSize, reader] :
         {std::tuple{CL_FLOAT, 4, "copy_float"}, {CL_HALF_FLOAT, 2, "copy_half"}}) {
        auto [image, buffer, pitch] = MakeImage(type, kWidth, kHeight);
        // The pitch is in bytes; this is the row's length in channels, including the unused end.
        const int row = static_cast<int>(pitch) / elementSize;
        // A row has 20 painted channels. Without some space after them the test couldn't tell
        // whether the pitch is respected.
        ASSERT_GT(row, 4 * kWidth);
        const cl_buffer_region whole{0, pitch * kHeight};
        const cl::Buffer view = buffer.createSubBuffer(0, CL_BUFFER_CREATE_TYPE_REGION, &whole);
        buffer = cl::Buffer(); // the views keep the memory alive

        const cl::Buffer output = Upload(std::vector<float>(row * kHeight));
        ASSERT_EQ(Launch(Kernel("paint"), {kWidth, kHeight}, cl::NullRange, image), CL_SUCCESS);
        ASSERT_EQ(Launch(Kernel(reader), row * kHeight, cl::NullRange, view, output), CL_SUCCESS);

        std::vector<float> expected; // the ends of the rows are still fresh
        for (int y = 0; y < kHeight; ++y) {
            // Channel i belongs to pixel i / 4, so i = 5 is channel 1 of pixel 1. From 20 on
            // nothing was painted, and fresh memory is expected to read as NaN.
            for (int i = 0; i < row; ++i)
                expected.push_back(i < 4 * kWidth ? Painted(i / 4, y, i % 4) : NAN);
        }
        EXPECT_THAT(Download<float>(output, expected.size()),
                    testing::Pointwise(testing::NanSensitiveFloatEq(), expected));
    }
}

// Generates one kernel that takes a sample for every case and writes the results one after
// another.
TEST_F(DriverTest, SamplersPickTheRightPixels)
{
    constexpr float kBorder = 0;
    // Channel 1 is used because it is never 0 in a painted pixel, not even at the origin, so a
    // pixel can't be taken for the border.
    const auto at = [](int x, int y) { return Painted(x, y, 1); };
    const std::string pixels = "CLK_NORMALIZED_COORDS_FALSE | ";
    const std::string unit = "CLK_NORMALIZED_COORDS_TRUE | ";
    const std::string nearest = "CLK_FILTER_NEAREST | CLK_ADDRESS_";
    const std::string linear = "CLK_FILTER_LINEAR | CLK_ADDRESS_";
    // Linear filtering puts pixel centres at one half. At (1.75, 1) the sample lies a quarter of
    // the way from x = 1 to 2 and halfway between the rows: 5 + 4 / 4 + 100 / 2 = 56.
    const struct {
        std::string sampler;
        const char* coordinates;
        // With CLAMP, a linear sample at x = 4 is half pixel 3 and half border, so 113 becomes
        // 56.5. With REPEAT, x = 0 mixes pixels 3 and 0: (13 + 1) / 2 = 7.
        float expected;
    } cases[] = {
        // The image is 4 wide and 2 high.
        {pixels + nearest + "NONE", "(int2)(3, 1)", at(3, 1)},
        {pixels + nearest + "CLAMP", "(int2)(2, 1)", at(2, 1)},
        {pixels + nearest + "CLAMP", "(int2)(-1, 1)", kBorder},
        {pixels + nearest + "CLAMP", "(int2)(4, 0)", kBorder},
        {pixels + nearest + "CLAMP", "(int2)(0, -1)", kBorder},
        {pixels + nearest + "CLAMP", "(int2)(0, 2)", kBorder},
        {pixels + nearest + "CLAMP", "(float2)(-0.25f, 1)", kBorder},
        {pixels + nearest + "CLAMP", "(float2)(2.75f, 0.5f)", at(2, 0)},
        {pixels + nearest + "CLAMP_TO_EDGE", "(int2)(-5, 9)", at(0, 1)},
        {pixels + linear + "CLAMP_TO_EDGE", "(float2)(1.75f, 1)", at(1, 0) + 1 + 50},
        {pixels + linear + "CLAMP_TO_EDGE", "(float2)(9, 0)", at(3, 0)},
        {pixels + linear + "CLAMP", "(float2)(4, 1.5f)", at(3, 1) / 2},
        {unit + nearest + "CLAMP", "(float2)(0.6f, 0.6f)", at(2, 1)},
        {unit + nearest + "REPEAT", "(float2)(-0.1f, 1.2f)", at(3, 0)},
        {unit + linear + "REPEAT", "(float2)(0, 0.25f)", (at(3, 0) + at(0, 0)) / 2},
        {unit + nearest + "MIRRORED_REPEAT", "(float2)(1.3f, -0.2f)", at(2, 0)},
    };
    std::string text = "kernel void probe(read_only image2d_t image, global float* to) {\n";
    for (const auto& c : cases)
        text += "{ const sampler_t s = " + c.sampler + "; *to++ = read_imagef(image, s, " + c.coordinates + ").y; }\n";
    // One more value after the cases reports the size, 4 * 10 + 2 = 42, which is why the output
    // has an extra element.
    text += "*to = get_image_width(image) * 10 + get_image_height(image); }";
    const cl::Kernel probe(Build(text), "probe");

    for (const cl_channel_type type : {CL_FLOAT, CL_HALF_FLOAT}) {
        const cl::Image2D image(context, CL_MEM_READ_WRITE, {CL_RGBA, type}, 4, 2);
        const cl::Buffer output = Upload(std::vector<float>(std::size(cases) + 1));
        ASSERT_EQ(Launch(Kernel("paint"), {4, 2}, cl::NullRange, image), CL_SUCCESS);
        ASSERT_EQ(Launch(probe, 1, cl::NullRange, image, output), CL_SUCCESS);
        const auto read = Download<float>(output, std::size(cases) + 1);
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_FLOAT_EQ(read.at(i), cases[i].expected) << cases[i].sampler << " at " << cases[i].coordinates;
        EXPECT_EQ(read.back(), 42);
    }
}

TEST_F(DriverTest, IntegerImagesSaturateAndHaveZeroBorders)
{
    // The first four numbers are the pixel that was written, limited to the range of its type:
    // 70000 becomes 32767 in 16 signed bits and 255 in 8 unsigned ones. The last four are the
    // border.
    const struct {
        cl_channel_type type;
        std::string sign;
        std::vector<int> expected;
    } cases[] = {
        {CL_SIGNED_INT32, "signed", {-70000, -3, 200, 70000, 0, 0, 0, 0}},
        {CL_SIGNED_INT16, "signed", {-32768, -3, 200, 32767, 0, 0, 0, 0}},
        {CL_UNSIGNED_INT32, "unsigned", {0, 3, 200, 70000, 0, 0, 0, 0}},
        {CL_UNSIGNED_INT8, "unsigned", {0, 3, 200, 255, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const cl::Image2D image = MakeImage(c.type, 2, 2).image;
        // Starts at -1 so that the zeros of the border must really have been written.
        const cl::Buffer output = Upload(std::vector<int>(8, -1));
        ASSERT_EQ(Launch(Kernel(("put_" + c.sign).c_str()), 1, cl::NullRange, image), CL_SUCCESS);
        ASSERT_EQ(Launch(Kernel(("get_" + c.sign).c_str()), 2, cl::NullRange, image, output), CL_SUCCESS);
        EXPECT_EQ(Download<int>(output, 8), c.expected);
    }
}

TEST_F(DriverTest, ALocalSizeNeedNotDivideButMustFit)
{
    const cl::Buffer visits = Upload(std::vector<int>(37 * 10));
    const cl::Buffer step = Upload<int>({1});
    // 37 and 10 are not multiples of 8 and 4, so the groups at the ends are smaller: 5 wide and 2
    // high.
    EXPECT_EQ(Launch(Kernel("count"), {37, 10}, {8, 4}, visits, step), CL_SUCCESS);
    EXPECT_EQ(Launch(Kernel("count"), {37, 10}, {64, 32}, visits, step), CL_INVALID_WORK_GROUP_SIZE);
    EXPECT_EQ(Launch(Kernel("count"), {37, 10}, {8, 0}, visits, step), CL_INVALID_WORK_GROUP_SIZE);
    // Every item ran exactly once, so the two refused launches did nothing. This has to be read
    // before the last launch below adds to the same buffer.
    EXPECT_EQ(Download<int>(visits, 37 * 10), std::vector<int>(37 * 10, 1));

    // Built with empty options in place of the default ones. This program needs groups that divide
    // the range, so 8 by 4 is refused while 37 by 5 is accepted.
    const cl::Kernel ofOpenCL12(Build(kText, ""), "count");
    EXPECT_EQ(Launch(ofOpenCL12, {37, 10}, {8, 4}, visits, step), CL_INVALID_WORK_GROUP_SIZE);
    EXPECT_EQ(Launch(ofOpenCL12, {37, 10}, {37, 5}, visits, step), CL_SUCCESS);
}

// A buffer can't be used by a kernel while the host has it mapped; the same launch succeeds after
// the unmap.
TEST_F(DriverTest, MappedMemoryIsNoArgument)
{
    const cl::Buffer from = Upload<float>({1});
    const cl::Buffer to = Upload<float>({0});
    void* mapped = queue.enqueueMapBuffer(from, CL_TRUE, CL_MAP_WRITE, 0, sizeof(float));
    EXPECT_EQ(Launch(Kernel("copy_float"), 1, cl::NullRange, from, to), CL_INVALID_KERNEL_ARGS);
    queue.enqueueUnmapMemObject(from, mapped);
    EXPECT_EQ(Launch(Kernel("copy_float"), 1, cl::NullRange, from, to), CL_SUCCESS);
}

TEST_F(DriverTest, StrayWritesFailTheRunOnce)
{
    const cl::Buffer large = Upload(std::vector<float>(8));
    const cl::Buffer small = Upload(std::vector<float>(7));
    // The eighth item writes one float past the end of the small buffer.
    EXPECT_EQ(Launch(Kernel("copy_float"), 8, cl::NullRange, large, small), CL_OUT_OF_RESOURCES);
    // The same buffers again, but within bounds: an earlier failure must not stick to the queue or
    // the memory.
    EXPECT_EQ(Launch(Kernel("copy_float"), 7, cl::NullRange, large, small), CL_SUCCESS);

    if (test::DriverProfile() != "default")
        return; // PoCL's own images drop such writes without a word
    const cl::Image2D image = MakeImage(CL_FLOAT, 5, 3).image;
    // One column too many, then one row too many, then an integer write to a float image, which is
    // refused even though its coordinates are inside.
    EXPECT_EQ(Launch(Kernel("paint"), {6, 3}, cl::NullRange, image), CL_OUT_OF_RESOURCES);
    EXPECT_EQ(Launch(Kernel("paint"), {5, 4}, cl::NullRange, image), CL_OUT_OF_RESOURCES);
    EXPECT_EQ(Launch(Kernel("put_signed"), 1, cl::NullRange, image), CL_OUT_OF_RESOURCES);
    EXPECT_EQ(Launch(Kernel("paint"), {5, 3}, cl::NullRange, image), CL_SUCCESS);
}

TEST_F(DriverTest, ArgumentsMustBeOfTheirParametersKind)
{
    const auto [image, buffer, pitch] = MakeImage(CL_FLOAT, 4, 4);
    EXPECT_EQ(Kernel("paint").setArg(0, buffer), CL_INVALID_MEM_OBJECT);
    EXPECT_EQ(Kernel("paint").setArg(0, cl::Image2D()), CL_INVALID_MEM_OBJECT);
    EXPECT_EQ(Kernel("copy_float").setArg(0, image), CL_INVALID_MEM_OBJECT);

    cl::Kernel orphaned = Kernel("paint");
    // Setting an argument doesn't retain the memory object. The temporary image is gone after this
    // statement, so the launch must find the argument invalid.
    ASSERT_EQ(orphaned.setArg(0, MakeImage(CL_FLOAT, 4, 4).image), CL_SUCCESS);
    EXPECT_EQ(Launch(orphaned, {4, 4}, cl::NullRange), CL_INVALID_KERNEL_ARGS);

    for (const cl_uint index : {0, 1}) {
        // Starts at 2, which is neither answer, so a call that leaves it alone is noticed. The
        // global parameter 0 must give 0 and the constant parameter 1 must give 1.
        cl_uint promoted = 2;
        EXPECT_EQ(Kernel("count").getArgInfo(index, CL_KERNEL_ARG_CONSTANT_PROMOTED_VNDX, &promoted), CL_SUCCESS);
        EXPECT_EQ(promoted, index);
    }
}

TEST_F(DriverTest, ABinaryKeepsTheKindsOfItsParameters)
{
    // Goes through the compiled binary without the source, so what is known of the parameters must
    // come from the binary itself.
    cl::Program loaded(context, {device}, m_Program.getInfo<CL_PROGRAM_BINARIES>());
    ASSERT_EQ(loaded.build(), CL_SUCCESS);
    const auto [image, buffer, pitch] = MakeImage(CL_FLOAT, 4, 4);
    EXPECT_EQ(Launch({loaded, "paint"}, {4, 4}, cl::NullRange, buffer), CL_INVALID_MEM_OBJECT);
    EXPECT_EQ(Launch({loaded, "paint"}, {4, 4}, cl::NullRange, image), CL_SUCCESS);
    // Element 5 is channel 1 of the second pixel, painted as 5.
    EXPECT_EQ(Download<float>(buffer, 6).at(5), Painted(1, 0, 1));
}

TEST_F(DriverTest, TheWidestImageCanBeMade)
{
    const size_t width = device.getInfo<CL_DEVICE_IMAGE2D_MAX_WIDTH>();
    const size_t height = device.getInfo<CL_DEVICE_IMAGE2D_MAX_HEIGHT>();
    // Each limit is tried with the other side at 1, which keeps the memory small.
    EXPECT_EQ(Launch(Kernel("paint"), {width, 1}, cl::NullRange, MakeImage(CL_FLOAT, width, 1).image), CL_SUCCESS);
    EXPECT_EQ(Launch(Kernel("paint"), {1, height}, cl::NullRange, MakeImage(CL_FLOAT, 1, height).image), CL_SUCCESS);
    cl_int status = CL_SUCCESS;
    const cl::Image2D tooWide(context, 0, {CL_RGBA, CL_FLOAT}, width + 1, 1, 0, nullptr, &status);
    EXPECT_EQ(status, CL_INVALID_IMAGE_SIZE);
}

TEST_F(DriverTest, TestsCanFailACallAndCountObjects)
{
    auto& driver = test::Driver();
    driver.Reset();
    // Counted after the fixture has made its own objects, so only differences from this number
    // mean anything.
    const size_t before = driver.LiveObjects();
    // Only the second call fails; the third must succeed again.
    driver.FailNthCall("clCreateBuffer", 2, CL_OUT_OF_RESOURCES);
    {
        std::vector<cl_int> statuses(3);
        std::vector<cl::Buffer> buffers;
        for (cl_int& status : statuses)
            buffers.emplace_back(context, CL_MEM_READ_WRITE, 16, nullptr, &status);
        EXPECT_THAT(statuses, testing::ElementsAre(CL_SUCCESS, CL_OUT_OF_RESOURCES, CL_SUCCESS));
        // The failed creation leaves no object behind, so two of the three are alive. The end of
        // the block releases them, and the count must return to where it was.
        EXPECT_EQ(driver.LiveObjects(), before + 2);
    }
    EXPECT_EQ(driver.LiveObjects(), before);
    // The failed call counts as well.
    EXPECT_EQ(driver.CallCount("clCreateBuffer"), 3U);
}

// Each thread has its own device, program and buffers, so only the driver itself is shared. A step
// buffer is created and released for every launch, which mixes object handling with the running
// kernels.
TEST(DriverThreads, ContextsWorkSideBySide)
{
    constexpr int kLaunches = 200;
    std::vector<std::thread> threads(4);
    for (std::thread& thread : threads) {
        thread = std::thread([=] {
            const test::Device own;
            const cl::Kernel count(own.Build(kText), "count");
            const cl::Buffer visits = own.Upload(std::vector<int>(64));
            for (int i = 0; i < kLaunches; ++i)
                EXPECT_EQ(own.Launch(count, {16, 4}, {4, 2}, visits, own.Upload<int>({1})), CL_SUCCESS);
            // 200 launches add 1 each to all 64 slots; a lost or misdirected launch would leave
            // another number.
            EXPECT_EQ(own.Download<int>(visits, 64), std::vector<int>(64, kLaunches));
        });
    }
    // A thread must be joined before it is destroyed, or the program is terminated.
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace
