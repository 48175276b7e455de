// Random graphs with one thing wrong. A crash or a hang fails the test by itself.
#include "system/Damage.h"

#include "support/LogCapture.h"
#include "system/Verdict.h"
#include "system/graphs/RandomGraph.h"

#include <map>
#include <random>

namespace graphs {
namespace {

TEST(DamageTest, ADamagedGraphIsRefusedOrRuns)
{
    constexpr unsigned kGraphs = 200;
    constexpr unsigned kDamagesPerGraph = 20;
    std::map<Survival, unsigned> counts;
    for (unsigned seed = 0; seed < kGraphs; ++seed) {
        const GraphPlan sound = RandomGraph(seed, {IsSupported});
        std::mt19937 random(seed);
        const auto byte = [&] { return static_cast<uint8_t>(random()); };
        for (unsigned i = 0; i < kDamagesPerGraph; ++i) {
            GraphPlan plan = sound;
            Damage{byte(), byte(), byte(), byte(), byte()}.ApplyTo(plan);
            test::LogCapture log(".*=ERROR");
            const Survival survival = Endure(plan);
            ++counts[survival];
            EXPECT_NE(survival, Survival::BrokenPromise) << "seed " << seed << '\n' << log.Take() << plan.Describe();
        }
    }
    // Neither so mild nor so severe that one side goes untested.
    EXPECT_GT(counts[Survival::Refused], kGraphs * kDamagesPerGraph / 4);
    EXPECT_GT(counts[Survival::Ran], kGraphs * kDamagesPerGraph / 10);
}

} // namespace
} // namespace graphs
