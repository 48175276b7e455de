// The host's side of buffer transitions. The producer of a buffer creates its transition object, so the input handlers
// create theirs and the output handlers collect the network's. Both list them by buffer name.
#pragma once

#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/TransitionDispatch.h"

#include <type_traits>
#include <utility>

namespace DnnRuntime {

// A vector rather than a map keeps the order in which buffers were handled and does not merge
// equal names.
template <typename Transition>
using NamedTransitions = std::vector<std::pair<std::string, std::shared_ptr<Transition>>>;

using HostTensorTransition = DoubleBufferTransition<CpuFloatTensor>;

// Makes a new transition for a buffer that reaches the default handling and shares it between the
// buffer's record and the caller's list. The list is not owned, so it must outlive the
// dispatching.
template <typename Transition>
class HostInputTransitionHandler final : public TransitionDispatch {
public:
    explicit HostInputTransitionHandler(NamedTransitions<Transition>* list) : TransitionDispatch(false), m_List(list) {}

private:
    void handleDefault(BufferTransition& record) override
    {
        auto transition = std::make_shared<Transition>();
        // A host tensor transition starts out with an empty tensor, while a user buffer transition
        // gets no buffer here.
        if constexpr (std::is_same_v<Transition, HostTensorTransition>)
            transition->setBuffer(std::make_shared<CpuFloatTensor>());
        // Copied into the record before the move below, which leaves the local pointer null.
        record.transition = transition;
        m_List->emplace_back(record.name, std::move(transition));
    }

    NamedTransitions<Transition>* m_List;
};

template <typename Transition>
class HostOutputTransitionHandler final : public TransitionDispatch {
public:
    explicit HostOutputTransitionHandler(NamedTransitions<Transition>* list) : TransitionDispatch(true), m_List(list) {}

private:
    // Creates nothing: the transition is taken from the record as the requested type, so the
    // buffer's producer has to be dispatched first.
    void handleDefault(BufferTransition& record) override
    {
        m_List->emplace_back(record.name, expectTransition<Transition>(record));
    }

    NamedTransitions<Transition>* m_List;
};

using UserBufferInputTransitionHandler = HostInputTransitionHandler<UserBufferTransition>;
using UserBufferOutputTransitionHandler = HostOutputTransitionHandler<UserBufferTransition>;
using ITensorInputTransitionHandler = HostInputTransitionHandler<HostTensorTransition>;
using ITensorOutputTransitionHandler = HostOutputTransitionHandler<HostTensorTransition>;

} // namespace DnnRuntime
