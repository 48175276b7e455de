/*
 * Checks how kernel programs are registered and found, and that the programs built into the
 * library run. A registry keeps binaries by name and tier and texts by name alone; Get tries the
 * binary first and falls back to the text. The last test takes programs from the global registry
 * and runs them on the device, since only their results show that the right variant was embedded.
 */
#include "DnnRuntime/platform/GPUKernelSourceRegistry.h"

#include "support/Device.h"
#include "support/Driver.h"
#include "support/Raises.h"

namespace DnnRuntime {
namespace {

using DlSystem::ErrorCode;
using Key = GPUKernelSourceRegistryKey;
using Type = GPUKernelSource::SourceType;

TEST(KernelSourceRegistry, ABinaryServesItsTierAndTheTextAllOthers)
{
    GPUKernelSourceRegistry registry;
    const Key key{"k", GpuTier::G18_64};
    const GPUKernelSource binary("k", "bits", 4, Type::Binary);
    const GPUKernelSource text("k", "text", 4, Type::Text);

    // With only a binary present, another tier finds nothing, because a binary is of no use
    // outside its own tier.
    registry.Add(key, binary);
    EXPECT_FALSE(registry.Has({"k", GpuTier::G09_64}));
    EXPECT_RAISES(registry.Get({"k", GpuTier::G09_64}), ErrorCode::GpuKernelNotSet, "No kernel source for k found.");
    EXPECT_RAISES(registry.GetSource("k"), ErrorCode::GpuKernelNotSet, "No string kernel source");

    registry.Add("k", text);
    // The comparison is between pointers: the entry refers to the caller's bytes and does not copy
    // them, so they have to outlive the registry.
    EXPECT_EQ(registry.Get(key).GetData(), binary.GetData());
    EXPECT_EQ(registry.Get({"k", GpuTier::G09_64}).GetData(), text.GetData());
    EXPECT_RAISES(registry.GetBinary({"k", GpuTier::G09_64}), ErrorCode::GpuKernelNotSet, "No binary kernel source");

    // A second entry under the same key raises instead of replacing the first, and so does a
    // source of the wrong type for its key. The size of 2 shows that none of these left an entry
    // behind.
    EXPECT_RAISES(registry.Add(key, binary), ErrorCode::InsertFailed, "binary registry failed.");
    EXPECT_RAISES(registry.Add("k", text), ErrorCode::InsertFailed, "source registry failed.");
    EXPECT_RAISES(registry.Add(Key{"j", GpuTier::G18_64}, text), ErrorCode::InsertFailed, "Binary-type");
    EXPECT_RAISES(registry.Add("j", binary), ErrorCode::InsertFailed, "String-type");
    EXPECT_EQ(registry.getSize(), 2U);
}

TEST(KernelSourceRegistry, ComplementedTextIsDecodedAndOwned)
{
    GPUKernelSourceRegistry registry;
    {
        // These bytes are gone before the source is read, so the registry must own its decoded
        // copy. Decoding flips every bit: 0x0F becomes 0xF0.
        const std::vector<uint8_t> stored{0x00, 0xFF, 0x0F};
        registry.Add("k", GPUKernelSource("k", stored.data(), stored.size(), Type::ComplementedText));
    }
    const GPUKernelSource& source = registry.GetSource("k");
    EXPECT_EQ(std::vector(source.GetData(), source.GetData() + source.GetDataSize()),
              (std::vector<uint8_t>{0xFF, 0x00, 0xF0}));
}

TEST(EmbeddedPrograms, EachNameRunsTheVariantOfItsManifestLine)
{
    const test::Device device;
    const GpuTier tier = test::DriverProfile() == "default" ? GpuTier::G18_64 : GpuTier::G09_64;
    // Two names differ only in the number and two only in the word, so mixing up either part would
    // give a wrong factor.
    for (const auto& [name, factor] : {std::pair{"test_tens_2", 20}, {"test_tens_3", 30}, {"test_hundreds_3", 300}}) {
        const GPUKernelSource& source = GPUKernelSourceRegistry::GetInstance().Get({name, tier});
        const std::vector bytes(source.GetData(), source.GetData() + source.GetDataSize());
        // Binaries are embedded only in a precompiled build and only for this one tier.
        ASSERT_EQ(source.GetType(), PRECOMPILED && tier == GpuTier::G18_64 ? Type::Binary : Type::Text);
        cl::Program program = source.GetType() == Type::Binary
                                  ? cl::Program(device.context, {device.device}, cl::Program::Binaries{bytes})
                                  : cl::Program(device.context, std::string(bytes.begin(), bytes.end()));
        // A program made from a binary also has to be built before a kernel can be taken from it.
        ASSERT_EQ(program.build(), CL_SUCCESS);

        // The kernel multiplies in place, so 1 and -2 come back as the factor and minus twice the
        // factor.
        const cl::Buffer values = device.Upload<int>({1, -2});
        ASSERT_EQ(device.Launch({program, name}, 2, cl::NullRange, values), CL_SUCCESS);
        EXPECT_EQ(device.Download<int>(values, 2), (std::vector{factor, -2 * factor})) << name;
    }
}

} // namespace
} // namespace DnnRuntime
