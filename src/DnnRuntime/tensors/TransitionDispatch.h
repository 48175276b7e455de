// A party to buffer transitions, which treats each according to the domain of the peer on its other side.
#pragma once

#include "DnnRuntime/tensors/BufferTransition.h"

#include <typeinfo>
#include <vector>

namespace DnnRuntime {

class TransitionDispatch {
public:
    // The consumer of the buffers dispatches on their producer, and the other way round.
    explicit TransitionDispatch(bool dispatchOnProducer) : m_DispatchOnProducer(dispatchOnProducer) {}
    virtual ~TransitionDispatch() = default;

    void handleAll(const std::vector<std::shared_ptr<BufferTransition>>& records);
    void handle(BufferTransition& record);

    // The record's transition object. Raises unless it is a `Transition`.
    template <typename Transition>
    static std::shared_ptr<Transition> expectTransition(const BufferTransition& record)
    {
        auto transition = std::dynamic_pointer_cast<Transition>(record.transition);
        if (!transition)
            RaiseUnexpectedTransition(record, typeid(Transition));
        return transition;
    }

protected:
    virtual void handlePeerHostITensor(BufferTransition& record) { handleDefault(record); }
    virtual void handlePeerHostUserAllocated(BufferTransition& record) { handleDefault(record); }
    virtual void handlePeerCpu(BufferTransition& record) { handleDefault(record); }
    virtual void handlePeerGpu(BufferTransition& record) { handleDefault(record); }
    virtual void handlePeerDsp(BufferTransition& record) { handleDefault(record); }
    virtual void handlePeerFxpCpu(BufferTransition& record) { handleDefault(record); }
    virtual void handleDefault(BufferTransition& record) = 0;

private:
    [[noreturn]] static void RaiseUnexpectedTransition(const BufferTransition& record, const std::type_info& expected);

    bool m_DispatchOnProducer;
};

} // namespace DnnRuntime
