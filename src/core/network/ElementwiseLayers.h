// The records of inputs, constants and the layers that work element by element.
#pragma once

#include "core/Span.h"
#include "core/network/ActivationFunction.h"
#include "core/network/Descriptor.h"
#include "core/network/LayerParms.h"

namespace DlSystem::LayerDescriptor {

class Input : public Record<Input> {
public:
    using Record::Record;
    // As the front end builds it: the layer, its input and its output all go by the buffer's name.
    Input(const std::string& name, const Dims& dims, int32_t id) : Record(name, dims, id, name, name) {}

    BufferType GetBufferType(const std::string& /*bufferName*/) const override { return input_type; }

    // The shape of the host buffer that feeds the layer.
    Dims CalcInputDim() const;

    InputParams::ColorSpace input_color_space = InputParams::ColorSpace::Bgr;
    InputParams::ColorSpace output_color_space = InputParams::ColorSpace::Bgr;
    InputParams::InputType input_type = InputParams::InputType::Default;
    Dims input_dims; // as read from a serialized network, else empty; Resize leaves it
};

class Const : public Record<Const> {
public:
    using Record::Record;
    // No input; the output goes by the layer's name.
    Const(int32_t id, const std::string& name, const Dims& dims, SpanPtr value)
        : Record(name, dims, id, {}, name), value(std::move(value))
    {}

    SpanPtr value;
};

class ElementwiseOp : public Record<ElementwiseOp> {
public:
    using Record::Record;
    ElementwiseOp(const std::string& name, const Dims& outputDims, int32_t id, Names inputs, const std::string& output,
                  OpType op, std::vector<float> coeffs)
        : Record(name, outputDims, id, std::move(inputs), output), op(op), coeffs(std::move(coeffs))
    {}

    OpType op = OpType::Add;
    std::vector<float> coeffs; // one for each input
};

class ElementwiseBinaryOp : public Record<ElementwiseBinaryOp> {
public:
    using Record::Record;
    ElementwiseBinaryOp(const std::string& name, const Dims& outputDims, int32_t id, const std::string& first,
                        const std::string& second, const std::string& output, OpType op)
        : Record(name, outputDims, id, {first, second}, output), op(op)
    {}

    OpType op = OpType::Add;
};

class ElementwiseUnaryOp : public Record<ElementwiseUnaryOp> {
public:
    using Record::Record;

    UnaryOpType op = UnaryOpType::None;
};

class Neuron : public Record<Neuron> {
public:
    using Record::Record;

    ActivationFunction activation{ActivationFunction::ActFunc::None, 0.0F, 0.0F, 0.0F, 0.0F};
};

class Prelu : public Record<Prelu> {
public:
    using Record::Record;

    SpanPtr biases; // the slope of each channel
};

class Power : public ParmsRecord<Power, PowerParms> {
public:
    using ParmsRecord::ParmsRecord;
};

class Dropout : public Record<Dropout> {
public:
    using Record::Record;

    float keep = 1.0F;
};

class Cast : public Record<Cast> {
public:
    using Record::Record;

    Precision precision = Precision::Float32; // of the output
};

} // namespace DlSystem::LayerDescriptor
