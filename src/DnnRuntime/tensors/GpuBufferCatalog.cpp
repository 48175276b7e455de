/*
 * Keeps the tensors of a kernel graph, the names they are known by and the ordered steps that read
 * and write them, and gives them memory. Buffers and steps are registered first, with tensors
 * referred to by integer ids. Allocate() then works out from the step order how long each tensor
 * is needed, lets tensors whose uses do not overlap share a concrete buffer, and binds the
 * resulting memory to the kernels. The plan covers just the steps present at that moment, so all
 * of them have to be appended before it.
 */
#include "DnnRuntime/tensors/GpuBufferCatalog.h"

#include "DnnRuntime/platform/IGPUKernel.h"
#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"

#include <algorithm>
#include <queue>

namespace DnnRuntime {

using DlSystem::Dims;
using DlSystem::DimString;
using DlSystem::ErrorCode;

namespace {

size_t CountTensors(const std::string& name, const Dims& dims, DataArrangement arrangement)
{
    switch (arrangement) {
    case DataArrangement::NHWC_IMAGE:
    case DataArrangement::NHWC_IMAGE_MULTIROW: return DlSystem::BatchSize(dims, 3);
    // The first dimension is the number of tensors here, and empty dimensions give none.
    case DataArrangement::NHWC_IMAGE_DEGENERATE: return dims.empty() ? 0 : dims.front();
    case DataArrangement::FEATURE: return DlSystem::BatchSize(dims, 1);
    case DataArrangement::BUFFER:
    case DataArrangement::BTF_IMAGE: return 1;
    }
    DlSystem::Raise(ErrorCode::GpuInvalidArrangement, "Invalid data arrangement specified for buffer ", name);
}

// Calls visit(tensor index, slot) for each slot of a step that carries a tensor.
template <typename Visit>
void ForEachTensor(const std::vector<int>& ids, Visit visit)
{
    // Empty slots are skipped but still counted, so a kernel's argument positions hold: with the
    // middle of three slots unset, slots 0 and 2 are visited.
    for (size_t slot = 0; slot < ids.size(); ++slot) {
        if (ids[slot] != GpuBufferCatalog::UNSET_ID)
            visit(static_cast<size_t>(ids[slot]), slot);
    }
}

bool IsPlanned(const GpuTensorRecord& record)
{
    // Tensors with another kind of access take no part in sharing and are not allocated by the
    // catalog.
    return record.MemoryAccess() == TensorMemoryAccess::CatalogAllocated;
}

} // namespace

GpuBufferRecord& GpuBufferCatalog::CreateBuffer(const std::string& name, const Dims& dims, DataArrangement arrangement,
                                                cl_channel_type scalarType)
{
    // Checked before any record is made, so a reused name leaves no tensors behind.
    if (m_Buffers.count(name) != 0)
        DlSystem::Raise(ErrorCode::GpuBufferNameReused, "Attempt to create buffer with name ", name,
                        " which is already in use");
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "GpuBufferCatalog created buffer with name %s and shape %s", name.c_str(),
              DimString(dims).c_str());

    // One layout object is shared by all tensors of the buffer.
    const auto layout = std::make_shared<TensorLayout>(dims, arrangement, scalarType);
    std::vector<int> ids(CountTensors(name, dims, arrangement));
    for (int& id : ids)
        id = CreateTensorRecord(layout);
    return Register(name, {dims, layout, std::move(ids)});
}

GpuBufferRecord& GpuBufferCatalog::Register(const std::string& name, GpuBufferRecord&& record)
{
    for (const int id : record.TensorIds())
        GetTensorRecord(id).AddName(name);
    // try_emplace would keep an existing entry, so callers make sure that the name is free before
    // they come here.
    return m_Buffers.try_emplace(name, std::move(record)).first->second;
}

int GpuBufferCatalog::CreateTensor(const TensorLayout& layout)
{
    return CreateTensorRecord(std::make_shared<TensorLayout>(layout));
}

int GpuBufferCatalog::CreateTensor(const Dims& dims, DataArrangement arrangement, cl_channel_type scalarType)
{
    return CreateTensorRecord(std::make_shared<TensorLayout>(dims, arrangement, scalarType));
}

int GpuBufferCatalog::CreateTensorRecord(std::shared_ptr<TensorLayout> layout)
{
    // The id is the record's index, taken before the insertion, so the first tensor gets 0.
    // Lookups index m_Tensors by id, so records must not be removed or reordered.
    return m_Tensors.emplace_back(std::move(layout), static_cast<int>(m_Tensors.size())).Id();
}

// Gives existing tensors a further name without creating any. Unlike CreateBuffer(), it reports a
// name in use by returning false, as it does for an empty list or an unknown id, and then changes
// nothing.
bool GpuBufferCatalog::AliasTensorIds(const std::string& name, const std::vector<int>& ids, const Dims& fullDims)
{
    const bool allValid = std::all_of(ids.begin(), ids.end(), [this](int id) { return IsValid(id); });
    if (ids.empty() || !allValid || m_Buffers.count(name) != 0)
        return false;

    const GpuTensorRecord& first = GetTensorRecord(ids.front());
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Aliasing %zu tensor id(s) to name %s with full dim %s", ids.size(), name.c_str(),
              DimString(fullDims).c_str());
    // The arrangement and scalar type are taken from the first tensor; the dimensions are the
    // caller's.
    Register(name, {fullDims, TensorLayout(fullDims, first.Arrangement(), first.ScalarType()), ids});
    return true;
}

GpuTensorRecord& GpuBufferCatalog::GetTensorRecord(int id)
{
    if (!IsValid(id))
        DlSystem::Raise(ErrorCode::GpuBufferNotFound, "No tensor registered for id ", id);
    return m_Tensors[static_cast<size_t>(id)];
}

const GpuBufferRecord& GpuBufferCatalog::GetBufferRecord(const std::string& name) const
{
    const auto found = m_Buffers.find(name);
    if (found == m_Buffers.end())
        DlSystem::Raise(ErrorCode::GpuBufferNotFound, "No buffer named ", name, " in catalog");
    return found->second;
}

int GpuBufferCatalog::GetId(const std::string& name, size_t batchIndex) const
{
    const auto found = m_Buffers.find(name);
    // An unknown name gives INVALID_ID here, where GetBufferRecord() raises.
    return found == m_Buffers.end() ? INVALID_ID : found->second.TensorId(batchIndex);
}

bool GpuBufferCatalog::AreStepIds(const std::vector<int>& ids, const char* role, const IGPUKernel& kernel) const
{
    // UNSET_ID marks a slot without a tensor and is accepted.
    const auto invalid =
        std::find_if(ids.begin(), ids.end(), [this](int id) { return id != UNSET_ID && !IsValid(id); });
    if (invalid == ids.end())
        return true;
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "%s id %d to kernel %s is invalid", role, *invalid, kernel.GetName().c_str());
    return false;
}

bool GpuBufferCatalog::AppendKernelStep(std::shared_ptr<IGPUKernel> kernel, std::vector<int> inputs,
                                        std::vector<int> outputs, bool atFront)
{
    // Both lists are checked before anything changes, so a refused step leaves no producer set.
    if (!AreStepIds(inputs, "Input", *kernel) || !AreStepIds(outputs, "Output", *kernel))
        return false;

    // This has to precede the insertion, which moves the kernel and both lists away.
    ForEachTensor(outputs, [&](size_t tensor, size_t) { m_Tensors[tensor].SetProducer(kernel); });
    m_Steps.insert(atFront ? m_Steps.begin() : m_Steps.end(),
                   KernelStep{std::move(kernel), std::move(inputs), std::move(outputs)});
    return true;
}

void GpuBufferCatalog::GetKernelSequence(std::vector<std::shared_ptr<IGPUKernel>>& kernels) const
{
    // The kernels are added after those that the caller's vector already holds.
    kernels.reserve(kernels.size() + m_Steps.size());
    for (const KernelStep& step : m_Steps)
        kernels.push_back(step.kernel);
}

void GpuBufferCatalog::Allocate()
{
    // The order matters: the plan decides which tensors share a buffer, the allocation gives them
    // memory, and the binding hands that memory to the kernels.
    AssignConcreteBuffers();
    AllocateShared();
    BindTensors();
}

// Per tensor, the step that reads it last. One that is written last gets the following step, which does not read it,
// so its memory is never given away.
std::vector<size_t> GpuBufferCatalog::FindLastUses() const
{
    std::vector<size_t> lastUse(m_Tensors.size(), 0);
    for (size_t step = 0; step < m_Steps.size(); ++step) {
        ForEachTensor(m_Steps[step].inputs, [&](size_t tensor, size_t) { lastUse[tensor] = step; });
        // Outputs come after inputs, so a tensor that a step both reads and writes counts as
        // written. If step 2 of three writes the final result, its entry is 3, a step that does
        // not exist, and the result keeps its buffer.
        ForEachTensor(m_Steps[step].outputs, [&](size_t tensor, size_t) { lastUse[tensor] = step + 1; });
    }
    return lastUse;
}

// Walks the steps in order and reuses buffers whose tensor has been read for the last time. In a
// chain where step 0 writes A, step 1 turns A into B and step 2 turns B into C, A gets buffer 0
// and B gets buffer 1. A is released after step 1, so C takes buffer 0 and two buffers serve three
// tensors.
void GpuBufferCatalog::AssignConcreteBuffers()
{
    const std::vector<size_t> lastUse = FindLastUses();
    m_TensorToBuffer.assign(m_Tensors.size(), INVALID_ID);
    std::priority_queue<size_t> freeBuffers; // the highest index is taken first

    const auto place = [&](size_t tensor, size_t) {
        // A tensor written by several steps keeps the buffer from its first write.
        if (!IsPlanned(m_Tensors[tensor]) || m_TensorToBuffer[tensor] != INVALID_ID)
            return;
        if (freeBuffers.empty()) {
            // The new index is the only one in the queue, so top() below returns it.
            freeBuffers.push(m_ConcreteBuffers.size());
            m_ConcreteBuffers.emplace_back();
        }
        m_TensorToBuffer[tensor] = static_cast<int>(freeBuffers.top());
        m_ConcreteBuffers[freeBuffers.top()].Assign(m_Tensors[tensor]);
        freeBuffers.pop();
    };

    for (size_t step = 0; step < m_Steps.size(); ++step) {
        // Outputs are placed before inputs are released, so that no kernel overwrites what it reads.
        ForEachTensor(m_Steps[step].outputs, place);
        ForEachTensor(m_Steps[step].inputs, [&](size_t tensor, size_t) {
            // Tensors outside the plan, and those that no earlier step wrote, have no buffer to
            // release.
            if (lastUse[tensor] != step || m_TensorToBuffer[tensor] == INVALID_ID)
                return;
            // A step can read one tensor in several slots.
            const auto index = static_cast<size_t>(m_TensorToBuffer[tensor]);
            // Without this test the second slot would queue the index again, and two live tensors
            // could be given the same buffer.
            if (!m_ConcreteBuffers[index].CanAssign()) {
                m_ConcreteBuffers[index].Unassign();
                freeBuffers.push(index);
            }
        });
    }
}

void GpuBufferCatalog::AllocateShared()
{
    size_t total = 0;
    for (ConcreteBuffer& buffer : m_ConcreteBuffers) {
        // Runs once the plan is complete, when every tensor that shares the buffer has been
        // assigned to it.
        buffer.Allocate(m_Context);
        total += buffer.Size();
    }

    size_t theoretical = 0;
    for (GpuTensorRecord& record : m_Tensors) {
        theoretical += record.SizeInBytes();
        if (!IsPlanned(record)) {
            // No concrete buffer covers this memory, so it is added to the total separately.
            total += record.SizeInBytes();
            continue;
        }
        // Only a tensor that a step writes has been given a buffer.
        record.RequireProducer();
        record.AllocateTensor(m_Context, m_ConcreteBuffers.at(static_cast<size_t>(ConcreteBufferIndex(record.Id()))));
    }

    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Total size of concrete buffers %zu bytes", total);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Total theoretical size of logical buffers %zu bytes", theoretical);
}

void GpuBufferCatalog::AllocatePrivate()
{
    // Gives each planned tensor memory of its own, with no sharing. It needs no plan and no
    // producer, and it does not bind the tensors to kernels.
    for (GpuTensorRecord& record : m_Tensors) {
        if (IsPlanned(record))
            record.AllocateTensor(m_Context);
    }
}

void GpuBufferCatalog::BindTensors()
{
    // Reads the memory of each record, so tensors must have been allocated by now. Slot numbers
    // are passed through unchanged, and unset slots are not touched.
    for (const KernelStep& step : m_Steps) {
        IGPUKernel& kernel = *step.kernel;
        ForEachTensor(step.inputs,
                      [&](size_t tensor, size_t slot) { kernel.SetInputTensor(m_Tensors[tensor].Memory(), slot); });
        ForEachTensor(step.outputs,
                      [&](size_t tensor, size_t slot) { kernel.SetOutputTensor(m_Tensors[tensor].Memory(), slot); });
    }
}

} // namespace DnnRuntime
