// The records of normalisations, pooling and the layers that reduce or select along axes.
#pragma once

#include "core/network/Descriptor.h"
#include "core/network/LayerParms.h"

namespace DlSystem::LayerDescriptor {

// What the two response normalisations share; `size` is that of the window.
class ResponseNorm : public Descriptor {
public:
    using Descriptor::Descriptor;

    uint32_t size = 0;
    float alpha = 0.0F;
    float beta = 0.0F;
    float k = 0.0F;
};

class CMRN : public Record<CMRN, ResponseNorm> {
public:
    using Record::Record;
};

class LRN : public Record<LRN, ResponseNorm> {
public:
    using Record::Record;
};

class L2Norm : public Record<L2Norm> {
public:
    using Record::Record;
};

class Pooling : public ParmsRecord<Pooling, PoolingParms> {
public:
    using ParmsRecord::ParmsRecord;
};

class SoftMax : public Record<SoftMax> {
public:
    using Record::Record;

    size_t Axis() const { return axis; }
    void SetAxis(size_t value) { axis = value; }

    size_t axis = LastOutputAxis();
};

class ArgMax : public OpaqueOutputs<ParmsRecord<ArgMax, ArgMaxParms>> {
public:
    using OpaqueOutputs::OpaqueOutputs;
};

// The outputs are the values and their indices.
class Topk : public ParmsRecord<Topk, TopkParms> {
public:
    using ParmsRecord::ParmsRecord;
};

class Reduction : public ParmsRecord<Reduction, ReductionParms> {
public:
    using ParmsRecord::ParmsRecord;

    ReductionOpType op = ReductionOpType::Mean;
};

class Moments : public ParmsRecord<Moments, MomentsParms> {
public:
    using ParmsRecord::ParmsRecord;
};

class MaxY : public Record<MaxY> {
public:
    using Record::Record;
};

class Embedding : public Record<Embedding> {
public:
    using Record::Record;

    static constexpr uint8_t kStrategyCount = 2;

    uint8_t strategy = 0;
};

} // namespace DlSystem::LayerDescriptor
