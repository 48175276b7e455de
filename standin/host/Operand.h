// One operand of the host's graph, and the memory that the plug-in sees behind it.
#pragma once

#include "host/GuardedMemory.h"
#include "velto/Interfaces.h"

#include <optional>
#include <vector>

namespace VeltoHost {

using mvx::velto::OperandType;
using Shape = std::vector<uint32_t>;
using Values = std::vector<double>;

// Failures are HostErrors.
class Operand final : public mvx::velto::IQuantizedOperand {
public:
    Operand(OperandType type, Shape shape);

    const Shape& GetShape() const { return m_Shape; }
    size_t ByteSize() const;

    void SetQuantization(float scale, int32_t zeroPoint);
    // One value per element, in row-major order.
    void SetValues(const Values& values);
    // Answers ByteSize() bytes of fresh memory for the caller to fill.
    uint8_t* AllocateData();
    // What the last execution left in this graph output.
    Values OutputValues() const;

    OperandType getType() override { return m_Type; }
    uint64_t getRank() override { return m_Shape.size(); }
    uint32_t getDimension(uint32_t index) override { return m_Shape.at(index); }
    mvx::velto::Memory getMemory() override;
    mvx::velto::Result<IQuantizedOperand*> getQuantizedOperand() override;
    float getScale() override { return m_Scale; }
    int32_t getZeroPoint() override { return m_ZeroPoint; }

private:
    friend class Graph;

    void BeginExecution();
    // False when something was written outside the operand's memory.
    bool EndExecution();

    OperandType m_Type;
    Shape m_Shape;
    float m_Scale = 0;
    int32_t m_ZeroPoint = 0;
    bool m_IsInput = false;
    bool m_IsOutput = false;
    bool m_Executing = false;
    std::optional<GuardedMemory> m_Data;   // of a constant or an input
    std::optional<GuardedMemory> m_Result; // of an output that is not also an input
};

} // namespace VeltoHost
