// Runs layer records through GpuRuntime:
//
//     for (const Mode mode : kFloatAndHalf) {
//         Network net(mode);
//         net.Input("x", x);
//         net.Add<Neuron>("y", x.dims, "x").activation = relu;
//         EXPECT_TRUE(net.Gives("y", reference::Activate(x, relu)));
//     }
#pragma once

#include "core/network/Layers.h"
#include "core/network/NetworkDescriptor.h"
#include "support/Mode.h"
#include "support/Raises.h"
#include "support/Tensor.h"

#include <map>

namespace DiagLog {
class DiagMessage;
}

namespace DnnRuntime {
class GpuLayer;
class GpuRuntime;
class NeuralNetworkGpu;
enum class DataArrangement : uint8_t;
} // namespace DnnRuntime

namespace test {

using namespace DlSystem::LayerDescriptor;
using DlSystem::Precision;

// How a test's input is stored when the layer under test finds it.
enum class Stored {
    Image,      // as the input layer leaves it
    DirtyImage, // with infinities in the padding channels
    Buffer,     // as after a reshape
    Feature,    // as after a fully connected layer
    Btf,        // as after an LSTM; up to rank 3
    Degenerate, // ranks 2 to 4
};

class Network {
public:
    using Strings = std::vector<std::string>;

    explicit Network(Mode mode = Mode::Float);
    ~Network();

    void Input(const std::string& name, const Tensor& values, Stored stored = Stored::Image);
    void IntInput(const std::string& name, const Tensor& values);

    // Appends a record named after its first output; `parms` go to the record's constructor.
    template <typename Record, typename... Parms>
    Record& Add(const Names& outputs, const Shapes& dims, const Names& inputs, Parms&&... parms)
    {
        return Append(Record(outputs.list.at(0), dims, NextId(), inputs, outputs, std::forward<Parms>(parms)...));
    }

    // For a record that was built in another way, with NextId() as its id.
    template <typename Record>
    Record& Append(Record record)
    {
        return m_Records.Append(std::move(record));
    }
    int NextId() const { return static_cast<int>(m_Records.GetLayers().size()); }

    // A layer whose Setup is `setup`.
    using Setup = std::function<void(DnnRuntime::GpuLayer&, DnnRuntime::NeuralNetworkGpu&)>;
    void AddCustom(const Names& outputs, const Shapes& dims, const Names& inputs, Setup setup);

    // A buffer is of the mode's float type unless this says otherwise.
    void SetPrecision(const std::string& buffer, Precision precision) { m_Precisions[buffer] = precision; }

    // No layer is fused into another.
    void SetDebugMode() { m_DebugMode = true; }

    // Builds the runtime; raises what it raises.
    void Build(const Names& outputs);

    // Runs the built runtime on the inputs' current values, and returns the outputs in order.
    std::vector<Tensor> Execute();
    void SetValues(const std::string& input, const Tensor& values) { m_Inputs[input] = values; }

    std::vector<Tensor> Run(const Names& outputs);

    // Runs, and compares within the mode's tolerance, or exactly.
    testing::AssertionResult Gives(const std::string& output, const Tensor& expected);
    testing::AssertionResult GivesExactly(const std::string& output, const Tensor& expected);

    // The kernels of the built runtime, in the order in which they run.
    Strings KernelNames() const;
    size_t CountKernels(const std::string& name) const;

    DlSystem::NetworkDescriptor& Records() { return m_Records; }

    // The diagnostic message of the creation and of the executions since.
    DiagLog::DiagMessage& Message() { return *m_Message; }

private:
    Precision PrecisionOf(const std::string& buffer) const;

    Mode m_Mode;
    bool m_DebugMode = false;
    DlSystem::NetworkDescriptor m_Records;
    std::map<std::string, Tensor> m_Inputs;
    std::map<std::string, Precision> m_Precisions;
    Strings m_Outputs;
    std::shared_ptr<DiagLog::DiagMessage> m_Message;
    std::unique_ptr<DnnRuntime::GpuRuntime> m_Runtime;
    DnnRuntime::NeuralNetworkGpu* m_Gpu = nullptr;
};

} // namespace test
