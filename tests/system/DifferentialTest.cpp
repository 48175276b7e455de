// Random graphs against the references. TAVRIN_SEEDS=first,count runs other seeds than the first few.
#include "support/Driver.h"
#include "system/Verdict.h"
#include "system/graphs/RandomGraph.h"

#include <gmock/gmock.h>

#include <set>

namespace graphs {
namespace {

// The support check answers for images of 16384 x 16384. A device with less may fail to create a graph, but must not
// get it wrong.
bool HasSmallImages()
{
    return test::DriverProfile() == "SmallImages";
}

void RunSeeds(unsigned count, size_t imageWidth)
{
    unsigned first = 0;
    if (const char* seeds = std::getenv("TAVRIN_SEEDS")) {
        char comma = 0;
        ASSERT_TRUE(std::istringstream(seeds) >> first >> comma >> count) << "TAVRIN_SEEDS is not first,count";
    }

    unsigned right = 0;
    for (unsigned seed = first; seed < first + count; ++seed) {
        const GraphPlan plan = RandomGraph(seed, {IsSupported, imageWidth});
        const auto [outcome, details] = Judge(plan);
        if (outcome == Outcome::Right)
            ++right;
        else if (outcome != Outcome::NotCreated || !HasSmallImages())
            ADD_FAILURE() << "seed " << seed << ": " << outcome << '\n' << details << plan.Describe();
    }
    std::cout << right << " of " << count << " graphs ran and were right\n";
    EXPECT_GE(right, count / 3);
}

TEST(DifferentialTest, SmallGraphsAreRight)
{
    RunSeeds(test::DriverProfile() == "default" ? 150 : 20, 0); // the other profiles are slow
}

TEST(DifferentialTest, GraphsNearTheImageLimitsAreRight)
{
    RunSeeds(HasSmallImages() ? 20 : 50, HasSmallImages() ? 256 : 16384);
}

// The graphs hold only what is supported, so the tests above would not notice an operation that no longer is.
TEST(DifferentialTest, GraphsHoldEveryOperation)
{
    constexpr unsigned kSeeds = 200;
    std::set<Op> types;
    size_t operations = 0;
    for (unsigned seed = 0; seed < kSeeds; ++seed) {
        for (const GraphPlan::Operation& operation : RandomGraph(seed, {IsSupported}).operations) {
            types.insert(operation.type);
            ++operations;
        }
    }
    EXPECT_THAT(types, testing::ElementsAreArray(RandomOperationTypes()));
    EXPECT_GE(operations, 4 * kSeeds);
}

} // namespace
} // namespace graphs
