// A network that is built by visiting layer records, finished once, and then run any number of times.
#pragma once

#include "core/UserBufferEncoding.h"
#include "core/network/ILayerAggregate.h"

#include <memory>
#include <string>

namespace DnnRuntime {

class DiagLogWrapper;
class InitBlobSet;

class INeuralNetwork : public DlSystem::ILayerAggregate {
public:
    virtual void ForwardPropagate(DiagLogWrapper& diag) = 0;
    virtual void FinishInit(InitBlobSet* blobs) = 0;

    // Every buffer reports itself as 32-bit floats.
    virtual std::unique_ptr<vtu::DlSystem::UserBufferEncoding> GetEncoding(const std::string& /*buffer*/)
    {
        return std::make_unique<vtu::DlSystem::UserBufferEncodingFloat>();
    }
};

} // namespace DnnRuntime
