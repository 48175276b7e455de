// One tensor of a network's memory plan: its layout, the kernel that writes it and, in the end, its memory.
#pragma once

#include "DnnRuntime/tensors/TensorLayout.h"

#include <memory>
#include <string>
#include <vector>

namespace DnnRuntime {

class ConcreteBuffer;
class GPUContext;
class IGPUKernel;
class IGPUTensor;

enum class TensorMemoryAccess : uint32_t {
    External = 0,         // attached with SetMemory and never shared
    CatalogAllocated = 1, // placed by the plan, and out of the host's reach
};

class GpuTensorRecord {
public:
    GpuTensorRecord(std::shared_ptr<TensorLayout> layout, int id);

    int Id() const { return m_Id; }
    const TensorLayout& Layout() const { return *m_Layout; }
    DataArrangement Arrangement() const { return m_Layout->arrangement; }
    cl_channel_type ScalarType() const { return m_Layout->scalarType; }
    const DlSystem::Dims& NaturalDim() const { return m_Layout->naturalDims; }
    const DlSystem::Dims& PaddedDim() const { return m_Layout->paddedDims; }
    GpuTensorType MemoryType() const { return m_Layout->MemoryType(); }
    size_t ScalarSizeBytes() const;

    // An image's size is 0 until it has a producer.
    size_t SizeInBytes() const;

    void SetLayout(std::shared_ptr<TensorLayout> layout) { m_Layout = std::move(layout); }

    // Stops sharing the layout with other records.
    void CloneLayout();

    // The buffers that the tensor belongs to, in the order they were named: once for each place it has in one.
    const std::vector<std::string>& Names() const { return m_Names; }
    void AddName(const std::string& name) { m_Names.push_back(name); }

    // The kernel that was last recorded as writing the tensor, as a `Kernel`. Empty when there is none.
    template <typename Kernel = IGPUKernel>
    std::shared_ptr<Kernel> Producer() const
    {
        return std::dynamic_pointer_cast<Kernel>(m_Producer);
    }

    // Also fixes an image's size, from the layout as it is now.
    void SetProducer(std::shared_ptr<IGPUKernel> kernel);
    void CalcImageSize(const std::shared_ptr<GPUContext>& context);

    TensorMemoryAccess MemoryAccess() const { return m_MemoryAccess; }
    const std::shared_ptr<IGPUTensor>& Memory() const { return m_Memory; }

    // Makes the record external. Its padded dimensions, but not those of its siblings, become the tensor's.
    void SetMemory(std::shared_ptr<IGPUTensor> tensor);

    // Gives the record memory of its own, which the host can read.
    void AllocateTensor(const std::shared_ptr<GPUContext>& context);

    // Places the record at the start of `buffer`.
    void AllocateTensor(const std::shared_ptr<GPUContext>& context, const ConcreteBuffer& buffer);

    // Raises when no kernel writes the tensor.
    void RequireProducer() const;

private:
    std::shared_ptr<TensorLayout> m_Layout;
    std::shared_ptr<IGPUKernel> m_Producer;
    std::shared_ptr<IGPUTensor> m_Memory;
    std::vector<std::string> m_Names;
    int m_Id;
    TensorMemoryAccess m_MemoryAccess = TensorMemoryAccess::CatalogAllocated;
    size_t m_ImageWidth = 0;
    size_t m_ImageHeight = 0;
    size_t m_RowPitch = 0; // in bytes
};

// One OpenCL buffer of the plan, which tensors with disjoint lifetimes hold in turn.
class ConcreteBuffer {
public:
    bool CanAssign() const { return !m_Assigned; }

    // The buffer grows to the largest tensor that it is ever assigned.
    void Assign(const GpuTensorRecord& record);
    void Unassign() { m_Assigned = false; }

    void Allocate(const std::shared_ptr<GPUContext>& context);

    size_t Size() const { return m_Size; }
    const cl::Buffer& Memory() const { return m_Memory; }

private:
    cl::Buffer m_Memory;
    size_t m_Size = 0;
    bool m_Assigned = false;
};

} // namespace DnnRuntime
