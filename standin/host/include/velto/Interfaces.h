// The interfaces between the host and an accelerator plug-in.
//
// The order of the virtual functions is the binary interface. The reserved ones hold the places of host functions that
// an accelerator never calls.
#pragma once

#include "velto/Types.h"

namespace mvx::velto {

class IQuantizedOperand;

class IOperand {
public:
    virtual ~IOperand() = default;
    virtual OperandType getType() = 0;
    virtual uint64_t getRank() = 0;
    virtual uint32_t getDimension(uint32_t index) = 0;
    virtual void reserved5() {}
    virtual void reserved6() {}
    virtual Memory getMemory() = 0;
    virtual void reserved8() {}
    virtual Result<IQuantizedOperand*> getQuantizedOperand() = 0;
};

class IQuantizedOperand : public IOperand {
public:
    virtual float getScale() = 0;
    virtual int32_t getZeroPoint() = 0;
};

// Inputs and outputs are operand ids.
class IOperation {
public:
    virtual ~IOperation() = default;
    virtual OperationType getType() = 0;
    virtual uint64_t getInputCount() = 0;
    virtual uint64_t getInput(uint64_t index) = 0;
    virtual uint64_t getOutputCount() = 0;
    virtual uint64_t getOutput(uint64_t index) = 0;
};

// Operand ids run from 0 to getOperandCount() - 1.
class IGraph {
public:
    virtual ~IGraph() = default;
    virtual uint64_t getOperandCount() = 0;
    virtual IOperand* getOperand(uint64_t id) = 0;
    virtual uint64_t getOperationCount() = 0;
    virtual IOperation* getOperation(uint64_t index) = 0;
    virtual uint64_t getInputCount() = 0;
    virtual uint64_t getInput(uint64_t index) = 0;
    virtual uint64_t getOutputCount() = 0;
    virtual uint64_t getOutput(uint64_t index) = 0;
    virtual void reserved10() {}
    virtual void reserved11() {}
    virtual bool isRelaxedFloat32toFloat16(uint32_t reserved) = 0;
};

class IAcceleratorContext {
public:
    virtual ~IAcceleratorContext() = default;
    virtual void reserved2() {}
    virtual bool isDebugEnabled() = 0;
};

class IExecutorContext {
public:
    virtual ~IExecutorContext() = default;
    virtual int32_t getPreference(uint32_t reserved) = 0;
};

class IGraphOperationSupportLevelQuery {
public:
    virtual ~IGraphOperationSupportLevelQuery() = default;
    virtual void reserved2() {}
    virtual void setSupportLevel(uint64_t operationIndex, OperationSupportLevel level, float performance) = 0;
};

class IExecuteResult {
public:
    virtual ~IExecuteResult() = default;
};

// Implemented by the plug-in and owned by the host, which calls release() and then deletes it.
class IGraphExecutor {
public:
    virtual ~IGraphExecutor() = default;
    // Runs one inference on the memory that the graph's inputs and outputs have now. Answers kSuccess or kFailure.
    virtual uint32_t execute(IExecuteResult* result) = 0;
    virtual void release() = 0;
};

// Implemented by the plug-in. release() destroys it.
class IAccelerator {
public:
    virtual ~IAccelerator() = default;
    virtual const char* getUniqueIdentifier() = 0;
    virtual uint32_t getVersion() = 0;
    virtual bool getCapability(AcceleratorCapability capability) = 0;
    // Calls the query once for each operation.
    virtual void isGraphSupported(IGraph* graph, ExecutionPerformance performance,
                                  IGraphOperationSupportLevelQuery* query) = 0;
    // The graph and the context must outlive the executor.
    virtual Result<IGraphExecutor*> createGraphExecutor(IGraph* graph, IExecutorContext* context) = 0;
    virtual void release() = 0;
};

// A plug-in's entry function, exported with C linkage.
using CreateAcceleratorFunction = IAccelerator* (*)(IAcceleratorContext* context);

} // namespace mvx::velto
