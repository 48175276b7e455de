// The records of layers that move, select, repeat or resample data. Axes count from the batch axis.
#pragma once

#include "core/Span.h"
#include "core/network/Descriptor.h"
#include "core/network/LayerParms.h"

namespace DlSystem::LayerDescriptor {

class Concat : public Record<Concat> {
public:
    using Record::Record;
    Concat(const std::string& name, const Dims& outputDims, int32_t id, Names inputs, const std::string& output,
           size_t axis)
        : Record(name, outputDims, id, std::move(inputs), output), axis(axis)
    {}

    size_t Axis() const { return axis; }

    size_t axis = 0;
};

class Crop : public Record<Crop> {
public:
    using Record::Record;
    Crop(const std::string& name, const Dims& outputDims, int32_t id, const std::string& input,
         const std::string& output, std::vector<size_t> offsets)
        : Record(name, outputDims, id, input, output), offsets(std::move(offsets))
    {}

    std::vector<size_t> offsets; // where the kept region starts on each axis
};

class Reshape : public Record<Reshape> {
public:
    using Record::Record;
};

class Permute : public ParmsRecord<Permute, PermuteParms> {
public:
    using ParmsRecord::ParmsRecord;
};

class Slice : public Record<Slice> {
public:
    using Record::Record;

    uint32_t axis = 0;
    std::vector<int32_t> slice_points; // where each output but the first starts
};

class StridedSlice : public ParmsRecord<StridedSlice, StridedSliceParms> {
public:
    using ParmsRecord::ParmsRecord;
};

class Pad : public ParmsRecord<Pad, PadParms> {
public:
    using ParmsRecord::ParmsRecord;
};

class Tile : public ParmsRecord<Tile, TileParms> {
public:
    using ParmsRecord::ParmsRecord;
};

// The inputs are the data and the indices.
class Gather : public ParmsRecord<Gather, GatherParms> {
public:
    using ParmsRecord::ParmsRecord;
};

class ChannelShuffle : public ParmsRecord<ChannelShuffle, ChannelShuffleParms> {
public:
    using ParmsRecord::ParmsRecord;
};

class PixelShuffle : public Record<PixelShuffle> {
public:
    using Record::Record;

    static Dims CalcOutputDim(const Dims& input, int factor);

    uint32_t upscale_factor = 0;
};

// Window and stride are the same in both directions; the pooling type has no meaning.
class Upsample : public ParmsRecord<Upsample, PoolingParms> {
public:
    using ParmsRecord::ParmsRecord;

    bool GetSparseMode() const { return sparse_mode; }

    bool sparse_mode = false;
};

class Scaling : public ParmsRecord<Scaling, ScalingParms> {
public:
    using ParmsRecord::ParmsRecord;
};

class SubtractMean : public Record<SubtractMean> {
public:
    using Record::Record;

    SpanPtr mean_data;
};

class Scale : public Record<Scale> {
public:
    using Record::Record;

    SpanPtr weights;
    SpanPtr bias;
    uint32_t axis = static_cast<uint32_t>(LastOutputAxis());
    uint32_t num_axes = 0;
};

} // namespace DlSystem::LayerDescriptor
