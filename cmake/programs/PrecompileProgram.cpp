// precompile-program TEXT BINARY OPTIONS KERNEL...
// Compiles a program with the driver it is linked to, checks that it has the kernels, and writes its binary.
#include "DnnRuntime/platform/OpenCL.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace {

// Turns a failed check into an exception, which main prints after the path of the text.
void Require(bool condition, const std::string& problem)
{
    if (!condition)
        throw std::runtime_error(problem);
}

cl::Program Build(const cl::Context& context, const char* textPath, const char* options)
{
    std::ifstream file(textPath);
    Require(file.is_open(), "cannot be read");
    cl::Program program(context, std::string(std::istreambuf_iterator<char>(file), {}));
    // The driver's build log goes into the message, since the status alone would not tell which
    // line failed.
    if (program.build(options) != CL_SUCCESS) {
        const cl::Device device = context.getInfo<CL_CONTEXT_DEVICES>().at(0);
        throw std::runtime_error("does not compile\n" + program.getBuildInfo<CL_PROGRAM_BUILD_LOG>(device));
    }
    return program;
}

void WriteBinary(const cl::Program& program, const char* path)
{
    const auto binaries = program.getInfo<CL_PROGRAM_BINARIES>();
    // OpenCL gives one binary per device, so a context with several GPUs is refused as well.
    Require(binaries.size() == 1 && !binaries[0].empty(), "the driver gave no binary");
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(binaries[0].data()), static_cast<std::streamsize>(binaries[0].size()));
    // Closing flushes what is still buffered, so the check below also catches a write that fails
    // only at the end.
    file.close();
    Require(file.good(), std::string("cannot write ") + path);
}

} // namespace

int main(int argc, char** argv)
{
    // The program's own name, three fixed arguments and at least one kernel make five.
    if (argc < 5) {
        std::cerr << "usage: precompile-program TEXT BINARY OPTIONS KERNEL...\n";
        return 2;
    }
    try {
        const cl::Context context(CL_DEVICE_TYPE_GPU);
        Require(context() != nullptr, "the driver has no GPU");
        const cl::Program program = Build(context, argv[1], argv[3]);
        // A missing kernel shows as a null handle. The binary is written only after all names are
        // found, so a failed check writes none.
        for (int i = 4; i < argc; ++i)
            Require(cl::Kernel(program, argv[i])() != nullptr, std::string("defines no kernel ") + argv[i]);
        WriteBinary(program, argv[2]);
    } catch (const std::exception& error) {
        std::cerr << argv[1] << ": " << error.what() << '\n';
        return 1;
    }
}
