// The tie between a network buffer and its peer outside the network, and the objects that move the data across.
#pragma once

#include "core/Precision.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace DnnRuntime {

class UserBuffer;

enum class TransitionDomain : uint8_t {
    HostITensor = 0,
    HostUserAllocated = 1,
    Cpu = 2,
    Gpu = 3,
    Dsp = 4,
    FxpCpu = 5,
};

class ITransition {
public:
    virtual ~ITransition() = default;

    // Moves the data once.
    virtual void transition() = 0;
};

struct BufferTransition {
    std::string name;
    std::shared_ptr<ITransition> transition;
    DlSystem::Precision dataSize{};
    TransitionDomain producerDomain = TransitionDomain::HostITensor;
    TransitionDomain consumerDomain = TransitionDomain::HostITensor;
};

// Moves the data through a buffer in between: the input function fills it, the output function drains it.
template <typename Buffer>
class DoubleBufferTransition final : public ITransition {
public:
    using Function = std::function<void(std::shared_ptr<Buffer>)>;

    void setBuffer(std::shared_ptr<Buffer> buffer) { m_Buffer = std::move(buffer); }
    void setInputFunction(Function function) { m_InputFunction = std::move(function); }
    void setOutputFunction(Function function) { m_OutputFunction = std::move(function); }

    void transition() override
    {
        if (m_InputFunction)
            m_InputFunction(m_Buffer);
        if (m_OutputFunction)
            m_OutputFunction(m_Buffer);
    }

private:
    std::shared_ptr<Buffer> m_Buffer;
    Function m_InputFunction;
    Function m_OutputFunction;
};

// Moves the data straight between the network and the user buffer of the current execution.
class UserBufferTransition final : public ITransition {
public:
    using Function = std::function<void(UserBuffer&)>;

    void setTransitionFunction(Function function) { m_TransitionFunction = std::move(function); }
    void onSetBuffer(Function function) { m_OnSetFunction = std::move(function); }

    // The buffer is not owned.
    void setBuffer(UserBuffer* buffer);
    void transition() override;

private:
    void Apply(const Function& function) const;

    Function m_TransitionFunction;
    Function m_OnSetFunction;
    UserBuffer* m_Buffer = nullptr;
};

} // namespace DnnRuntime
