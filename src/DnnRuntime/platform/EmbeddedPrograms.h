// What the file that tavrin_add_programs generates is made of. Nothing else includes this.
#pragma once

#include "DnnRuntime/platform/GPUKernelSourceRegistry.h"

// Puts a file into read-only data, from `symbol` up to `symbol`_end.
#define EMBED_FILE(symbol, path)                                                                                       \
    asm(".pushsection .rodata\n"                                                                                       \
        ".balign 8\n" #symbol ": .incbin \"" path "\"\n" #symbol "_end:\n"                                             \
        ".popsection");                                                                                                \
    extern "C" __attribute__((visibility("hidden"))) const unsigned char symbol[], symbol##_end[];

// Defines a type whose constructor runs `call`, and one static object of it, so the call happens
// during static initialization. The name must be unique among the registrations in a source file.
#define REGISTRATION_OBJECT(Class, call)                                                                               \
    namespace DnnRuntimeGPUKernels {                                                                                   \
    struct Class {                                                                                                     \
        Class() { call; }                                                                                              \
    };                                                                                                                 \
    static const Class g_##Class;                                                                                      \
    }

// `symbol` must already be declared by EMBED_FILE, which also provides the matching end symbol.
// The kernel's name is used both as text and as part of the type name.
#define REGISTER_TEXT(kernel, symbol)                                                                                  \
    REGISTRATION_OBJECT(GPU_Kernel_Source_RegHelper_##kernel,                                                          \
                        DnnRuntime::RegisterEmbeddedText(#kernel, symbol, symbol##_end))

// The tier is part of the type name, so one kernel can be registered once for each tier.
#define REGISTER_BINARY(kernel, tier, symbol)                                                                          \
    REGISTRATION_OBJECT(GPU_Kernel_Binary_RegHelper_##kernel##_##tier,                                                 \
                        DnnRuntime::RegisterEmbeddedBinary(#kernel, DnnRuntime::GpuTier::tier, symbol, symbol##_end))

namespace DnnRuntime {

// Kept out of line so that each registration object's constructor contains just a call, not its
// own copy of this body.
[[gnu::noinline]] inline void RegisterEmbeddedText(const char* kernel, const unsigned char* begin,
                                                   const unsigned char* end)
{
    // Both pointers must come from the same embedded file, since their distance is the size in
    // bytes.
    const GPUKernelSource source(kernel, begin, end - begin, GPUKernelSource::SourceType::Text);
    // Text is filed under the kernel's name alone, without a tier.
    GPUKernelSourceRegistry::GetInstance().Add(source.GetKernelName(), source);
}

[[gnu::noinline]] inline void RegisterEmbeddedBinary(const char* kernel, GpuTier tier, const unsigned char* begin,
                                                     const unsigned char* end)
{
    const GPUKernelSource source(kernel, begin, end - begin, GPUKernelSource::SourceType::Binary);
    // A binary is filed under kernel and tier together, so binaries for different tiers stay
    // separate entries.
    GPUKernelSourceRegistry::GetInstance().Add(GPUKernelSourceRegistryKey{kernel, tier}, source);
}

} // namespace DnnRuntime
