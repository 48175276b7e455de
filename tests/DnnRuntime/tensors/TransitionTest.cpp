/*
 * Checks how buffer transitions are dispatched and how the input and output sides come to share
 * them. An input handler creates a transition, stores it in the record and lists it under the
 * record's name; the output handler then collects it from the same record. Input handling
 * therefore has to come first. The tests then run the shared transition with and without its
 * functions and buffer.
 */
#include "DnnRuntime/tensors/HostTransitionHandlers.h"
#include "DnnRuntime/tensors/UserBuffer.h"
#include "support/Raises.h"

namespace DnnRuntime {
namespace {

using DlSystem::ErrorCode;

// Overrides each handler to leave its own name in the record, which shows which one was chosen.
struct NamingDispatch : TransitionDispatch {
    using TransitionDispatch::TransitionDispatch;

    void handlePeerHostUserAllocated(BufferTransition& record) override { record.name = "user"; }
    void handlePeerCpu(BufferTransition& record) override { record.name = "cpu"; }
    void handlePeerGpu(BufferTransition& record) override { record.name = "gpu"; }
    void handlePeerDsp(BufferTransition& record) override { record.name = "dsp"; }
    void handlePeerFxpCpu(BufferTransition& record) override { record.name = "fxp"; }
    void handleDefault(BufferTransition& record) override { record.name = "default"; }
};

std::shared_ptr<BufferTransition> Record(const char* name)
{
    return std::make_shared<BufferTransition>(BufferTransition{name});
}

TEST(TransitionDispatch, SelectsByTheDomainOfThePeer)
{
    // Indexed by the numeric value of the domain, so the order must follow the enumeration.
    const char* const names[] = {"default", "user", "cpu", "gpu", "dsp", "fxp"};
    for (uint8_t domain = 0; domain < 6; ++domain) {
        BufferTransition record;
        record.producerDomain = TransitionDomain{domain};
        // The consumer gets the mirrored domain, 5 for 0 and 3 for 2. As 5 is odd the two sides
        // never agree, so looking at the wrong side gives a wrong name. True selects by the
        // producer and false by the consumer.
        record.consumerDomain = static_cast<TransitionDomain>(5 - domain);
        NamingDispatch(true).handle(record);
        EXPECT_EQ(record.name, names[domain]);
        NamingDispatch(false).handle(record);
        EXPECT_EQ(record.name, names[5 - domain]);
    }

    BufferTransition record;
    record.producerDomain = TransitionDomain{6};
    EXPECT_RAISES(NamingDispatch(true).handle(record), ErrorCode::BadBufferTransition, "unknown domain");
}

TEST(TransitionHandlers, ShareOneUserBufferTransitionPerRecord)
{
    const std::vector records{Record("a"), Record("b")};
    NamedTransitions<UserBufferTransition> created;
    NamedTransitions<UserBufferTransition> collected;
    UserBufferInputTransitionHandler(&created).handleAll(records);
    UserBufferOutputTransitionHandler(&collected).handleAll(records);
    ASSERT_EQ(created.size(), 2U);
    EXPECT_EQ(created[1].first, "b");
    // Shared pointers compare by address, so this holds only if both lists refer to the same
    // transition objects.
    EXPECT_EQ(created, collected);

    UserBufferTransition& transition = *created[0].second;
    // With no function set, a transition does nothing and needs no buffer.
    transition.transition();

    std::string calls;
    transition.onSetBuffer([&](UserBuffer& buffer) { calls += "set " + buffer.TypeDesc(); });
    transition.setTransitionFunction([&](UserBuffer& buffer) { calls += ", move " + buffer.TypeDesc(); });
    // Once a function is set, a missing buffer is an error, and the function must not have run:
    // the text checked below has a single move.
    EXPECT_RAISES(transition.transition(), ErrorCode::BadBufferTransition, "No user buffer");
    UniformUserBuffer buffer(nullptr, {1}, DlSystem::Precision::Float32);
    transition.setBuffer(&buffer);
    // Runs through the record instead of the list, and still reaches the buffer set above.
    records[0]->transition->transition();
    EXPECT_EQ(calls, "set uniform, move uniform");
}

TEST(TransitionHandlers, PassAHostTensorFromTheInputToTheOutputFunction)
{
    NamedTransitions<HostTensorTransition> list;
    // The records are temporary, so from here on the list alone keeps the transition alive.
    ITensorInputTransitionHandler(&list).handleAll({Record("a")});
    HostTensorTransition& transition = *list.at(0).second;
    transition.transition();

    size_t received = 0;
    // The output function is set first but still runs second: it receives the 3 elements that the
    // input function gives the tensor.
    transition.setOutputFunction([&](const auto& tensor) { received = tensor->getSize(); });
    transition.setInputFunction([](const auto& tensor) { tensor->SetDims({3}); });
    transition.transition();
    EXPECT_EQ(received, 3U);
}

TEST(TransitionHandlers, RefuseAnOutputWithoutTheExpectedTransition)
{
    NamedTransitions<UserBufferTransition> list;
    UserBufferOutputTransitionHandler handler(&list);
    const auto record = Record("out");
    EXPECT_RAISES(handler.handle(*record), ErrorCode::BadBufferTransition, "No transition supplied for buffer out");
    record->transition = std::make_shared<HostTensorTransition>();
    // The text holds the type's mangled name as typeid gives it under the Itanium C++ ABI, where
    // 10 and 20 are the lengths of the two names. Renaming the class or its namespace changes this
    // line.
    EXPECT_RAISES(handler.handle(*record), ErrorCode::BadBufferTransition,
                  "Expected transition of type N10DnnRuntime20UserBufferTransitionE for buffer out");
}

} // namespace
} // namespace DnnRuntime
