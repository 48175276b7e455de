// Key points from square heat maps (N, S, S, K): one kernel finds each map's maximum, the next refines and places it.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

// One work item for each key point of each box.
class HeatmapMaxKeypointKernel : public GPUNeuralNetworkKernel {
protected:
    // `namePrefix` is completed with the network's storage type.
    HeatmapMaxKeypointKernel(const ContextPtr& context, const char* namePrefix, SlotList inputs, SlotList outputs,
                             const Dims& heatmaps);

    Dims PatchesDim() const { return {m_Boxes, 9 * m_Keypoints}; }

    size_t m_Boxes;
    size_t m_Size;
    size_t m_Keypoints;
};

// Outputs: the 3 x 3 patch around each maximum; the maximum, or its soft-max probability; its row; its column.
class HeatmapMaxKeypointExtractPatchesKernel final : public HeatmapMaxKeypointKernel {
public:
    static KernelPtr Create(const ContextPtr& context, const Dims& heatmaps, bool outputSoftmax);

    HeatmapMaxKeypointExtractPatchesKernel(const ContextPtr& context, const Dims& heatmaps, bool outputSoftmax);

    Dims GetOutputDim(size_t slot) const override { return slot == 0 ? PatchesDim() : m_OutputDim; }

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    bool m_OutputSoftmax;
};

// Inputs: patches, boxes (x1, y1, x2, y2), rows, columns, maxima. Output (N, K, 4): x, y, refined score, maximum.
class HeatmapMaxKeypointCalculateScoresKernel final : public HeatmapMaxKeypointKernel {
public:
    static KernelPtr Create(const ContextPtr& context, const Dims& heatmaps);

    HeatmapMaxKeypointCalculateScoresKernel(const ContextPtr& context, const Dims& heatmaps);

    Dims GetInputDim(size_t slot) const override;

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

} // namespace DnnRuntime
