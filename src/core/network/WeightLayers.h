// The records of layers that carry trained weights, and of the two correlations.
#pragma once

#include "core/Span.h"
#include "core/network/Descriptor.h"
#include "core/network/WindowParms.h"

namespace DlSystem::LayerDescriptor {

// Weights are shared between records, never copied.
class WeightBias : public Descriptor {
public:
    WeightBias(std::string name, Shapes outputDims, int32_t id, Names inputs, Names outputs,
               std::vector<SpanPtr> weights = {}, SpanPtr bias = {})
        : Descriptor(std::move(name), std::move(outputDims), id, std::move(inputs), std::move(outputs)),
          weights(std::move(weights)), bias(std::move(bias))
    {}

    const char* GetType() const override { return "WeightBias"; }

    std::vector<SpanPtr> weights;
    SpanPtr bias; // may be null
};

// One weight span: {height, width, input channels of a group, output channels}.
class Convolutional : public Record<Convolutional, WeightBias> {
public:
    using Record::Record;
    Convolutional(const std::string& name, const Dims& outputDims, int32_t id, const std::string& input,
                  const std::string& output, const ConvParms& parms, SpanPtr weights, SpanPtr bias)
        : Record(name, outputDims, id, input, output, {std::move(weights)}, std::move(bias)), parms(parms)
    {}

    ConvParms parms;
};

class Deconvolution : public Record<Deconvolution, Convolutional> {
public:
    using Record::Record;
};

// One weight span for each input: {units, input size}.
class FullyConnected : public Record<FullyConnected, WeightBias> {
public:
    using Record::Record;

    size_t Axis() const { return axis; }
    void SetAxis(size_t value) { axis = value; }

    size_t axis = 0;
};

// The first weight span holds the scale of each channel, the bias its shift.
class BatchNorm : public Record<BatchNorm, WeightBias> {
public:
    using Record::Record;

    bool compute_stats = false;
    bool mu_sigma = true;
    bool across_spatial = true;
};

class CrossCorrelation : public Record<CrossCorrelation> {
public:
    using Record::Record;
    CrossCorrelation(const std::string& name, const Dims& outputDims, int32_t id, const std::string& data,
                     const std::string& kernel, const std::string& output)
        : Record(name, outputDims, id, {data, kernel}, output)
    {}

    static Dims CalcOutputDim(const Dims& input, const Dims& kernel);
};

class Correlation : public Record<Correlation> {
public:
    using Record::Record;

    uint32_t displacement = 0;
    uint32_t shift = 0;
    uint32_t stride = 0;
};

} // namespace DlSystem::LayerDescriptor
