// libFuzzer's entry (`make fuzz`). An input is the seed of a random graph, in two bytes, and the damage done to it.
// With TAVRIN_DESCRIBE set it prints each graph first, which tells what a saved input stands for.
#include "system/Damage.h"
#include "system/Verdict.h"
#include "system/graphs/RandomGraph.h"

#include <cstring>
#include <map>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace graphs;
    constexpr unsigned kGraphs = 256;
    static std::map<unsigned, GraphPlan> soundPlans;

    uint16_t seed = 0;
    if (size < sizeof seed)
        return 0;
    std::memcpy(&seed, data, sizeof seed);
    const auto [sound, isNew] = soundPlans.try_emplace(seed % kGraphs);
    if (isNew)
        sound->second = RandomGraph(sound->first, {IsSupported});

    GraphPlan plan = sound->second;
    for (size_t at = sizeof seed; at + sizeof(Damage) <= size; at += sizeof(Damage)) {
        Damage damage;
        std::memcpy(&damage, data + at, sizeof damage);
        damage.ApplyTo(plan);
    }
    if (std::getenv("TAVRIN_DESCRIBE"))
        std::cout << plan.Describe() << std::endl;
    if (Endure(plan) == Survival::BrokenPromise) {
        std::cout << "supported, but failed:\n" << plan.Describe() << std::endl;
        std::abort();
    }
    return 0;
}
