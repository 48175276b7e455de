// What all layer records share. Every record can be built from the base arguments alone and then filled in:
//
//     Dropout layer("drop", {1, 7, 7, 8}, id, "in", "out");
//     layer.keep = 0.5F;
#pragma once

#include "core/Dims.h"
#include "core/FixedPointParms.h"
#include "core/network/ILayerAggregate.h"
#include "core/network/LayerCodes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace DlSystem::Serialization::Writer {
class ILayer;
class ILayerParams;
} // namespace DlSystem::Serialization::Writer

namespace DlSystem::LayerDescriptor {

// A constructor argument: one buffer name or a list of them.
struct Names {
    Names() = default;
    Names(const char* name) : list{name} {}
    Names(std::string name) : list{std::move(name)} {}
    Names(std::initializer_list<std::string> names) : list(names) {}
    Names(std::vector<std::string> names) : list(std::move(names)) {}

    std::vector<std::string> list;
};

// A constructor argument: one shape or a list of them. Write Dims{n} for a shape of rank 1 inside a list.
struct Shapes {
    Shapes() = default;
    Shapes(std::initializer_list<size_t> dims) : list{Dims(dims)} {}
    Shapes(Dims dims) : list{std::move(dims)} {}
    Shapes(std::initializer_list<Dims> shapes) : list(shapes) {}
    Shapes(std::vector<Dims> shapes) : list(std::move(shapes)) {}

    std::vector<Dims> list;
};

class Descriptor {
public:
    using AxisOrder = std::vector<size_t>;
    static constexpr uint32_t kNoAffinity = 0xFFFFFFFF;

    // Unless there is a shape for each output, all outputs get the first.
    Descriptor(std::string name, Shapes outputDims, int32_t id, Names inputs, Names outputs);
    virtual ~Descriptor() = default;

    // The name of the record's class.
    virtual const char* GetType() const = 0;
    virtual void AddToNetwork(ILayerAggregate* visitor) = 0;
    virtual BufferType GetBufferType(const std::string& bufferName) const;

    const std::string& GetName() const { return m_Name; }
    int32_t GetId() const { return m_Id; }

    const std::vector<std::string>& GetInputs() const { return m_Inputs; }
    const std::string& GetInputName(size_t index) const { return m_Inputs.at(index); }
    size_t GetInputCount() const { return m_Inputs.size(); }

    const std::vector<std::string>& GetOutputs() const { return m_Outputs; }
    const std::string& GetOutputName(size_t index) const { return m_Outputs.at(index); }
    size_t GetOutputCount() const { return m_Outputs.size(); }

    const std::vector<Dims>& GetOutputDims() const { return m_OutputDims; }
    const Dims& GetOutputDim(size_t index) const { return m_OutputDims.at(index); }
    void SetOutputDims(std::vector<Dims> dims) { m_OutputDims = std::move(dims); }
    void SetOutputDim(size_t index, Dims dims) { m_OutputDims.at(index) = std::move(dims); }

    // Empty, or one for each input or output.
    const std::vector<AxisOrder>& GetInputOrders() const { return input_orders; }
    const std::vector<AxisOrder>& GetOutputOrders() const { return output_orders; }

    void Dump() const;

    // Both are defined in serialization/, which only their callers need to link. Resize takes the new shape of each
    // input and recomputes the output shapes; if it raises, the record is as it was.
    void Write(Serialization::Writer::ILayer& layer, Serialization::Writer::ILayerParams& params);
    void Resize(const std::vector<Dims>& inputDims);

    // A translated graph sets none of these.
    std::vector<FixedPointParms> fixed_point_parms; // one for each output
    bool is_fixed_point = false;
    // A further fixed-point record, built as qmn 0 of no precision; nothing reads or changes it.
    FixedPointParms spare_fixed_point_parms{0, Precision::Unset};
    std::vector<AxisOrder> input_orders;
    std::vector<AxisOrder> output_orders;
    uint32_t layer_affinity = kNoAffinity;

protected:
    // The rank of the first output less one.
    size_t LastOutputAxis() const { return (m_OutputDims.empty() ? 0 : m_OutputDims.front().size()) - 1; }

private:
    std::string m_Name;
    int32_t m_Id;
    std::vector<std::string> m_Inputs;
    std::vector<std::string> m_Outputs;
    std::vector<Dims> m_OutputDims;
};

// The base of the record class Self: gives it its type name and its place in the visitor.
template <typename Self, typename Base = Descriptor>
class Record : public Base {
public:
    using Base::Base;

    const char* GetType() const override { return LayerTraits<Self>::kType; }
    void AddToNetwork(ILayerAggregate* visitor) override
    {
        (visitor->*LayerTraits<Self>::kAdd)(static_cast<Self&>(*this));
    }
};

// The base of a record that embeds one parameter structure.
template <typename Self, typename Parms>
class ParmsRecord : public Record<Self> {
public:
    ParmsRecord(std::string name, Shapes outputDims, int32_t id, Names inputs, Names outputs, Parms parms = {})
        : Record<Self>(std::move(name), std::move(outputDims), id, std::move(inputs), std::move(outputs)),
          parms(std::move(parms))
    {}

    Parms parms;
};

// Makes every output of a record an opaque buffer.
template <typename Base>
class OpaqueOutputs : public Base {
public:
    using Base::Base;

    BufferType GetBufferType(const std::string& /*bufferName*/) const override { return BufferType::Opaque; }
};

} // namespace DlSystem::LayerDescriptor
