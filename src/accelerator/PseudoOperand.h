// One operand of the pseudo graph: a constant of the host's, or a tensor that the network computes.
#pragma once

#include "accelerator/HostOperand.h"

namespace mvx::velto::gpu {

using OperandId = uint32_t;

enum class DataOrder : uint8_t { Unspecified, Nhwc, Nchw };

class PseudoOperand {
public:
    PseudoOperand(OperandId id, IOperand* hostOperand, bool isStatic);
    PseudoOperand(OperandId id, Dims shape, OperandType type, bool isStatic);

    OperandId Id() const { return m_Id; }
    OperandType Type() const { return m_Type; }
    // In the current data order.
    const Dims& Shape() const { return m_Shape; }

    bool Static() const { return m_Static || !m_Data.empty(); }
    // Null for an operand that is computed or omitted. Need not be aligned.
    const uint8_t* Data() const;
    // Null unless the host has quantisation parameters for it.
    IQuantizedOperand* QuantizedOperand() const;

    // An optional operand that was given no value.
    bool Omitted() const;
    // The rank is known and the element count is from 1 to the largest 32-bit integer, which the kernels index with.
    bool HasUsableShape() const;
    // A buffer of the network could hold it.
    bool Representable() const;

    void setData(bool value);
    void setData(int32_t value);
    void setData(const std::vector<int32_t>& values);
    // Hands the old data back.
    void setData(std::vector<uint8_t>& bytes) { m_Data.swap(bytes); }

    // The order that the host knows the tensor in, and the one that it is computed in.
    DataOrder OriginalOrder() const { return m_OriginalOrder; }
    DataOrder CurrentOrder() const { return m_CurrentOrder; }
    bool hasPermute() const { return m_OriginalOrder != m_CurrentOrder; }
    // Where an axis of the original order lies in the current one.
    int permuteAxis(int axis) const;
    // Takes the shape to be in the original order, and puts it in the current one.
    void SetDataOrder(DataOrder original, DataOrder current);

private:
    friend class PseudoGraph;

    Dims m_Shape;
    std::vector<uint8_t> m_Data;
    IOperand* m_HostOperand = nullptr;
    OperandId m_Id;
    OperandType m_Type;
    DataOrder m_OriginalOrder = DataOrder::Unspecified;
    DataOrder m_CurrentOrder = DataOrder::Unspecified;
    bool m_Static;
};

// Whether the shape is empty or all zeros, which is how the host marks an absent tensor.
bool check_tensor_null(const PseudoOperand& operand);

} // namespace mvx::velto::gpu
