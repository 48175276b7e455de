/*
 * Checks the small value types of the interface: strings, lists, shapes, maps by name, the
 * platform configuration and the tensor iterator. The tests copy a value, change one side and read
 * both, which shows who owns the data. Several calls do other than their names suggest, above all
 * swap, and the expected values here pin that down.
 */
#include "core/ITensorItr.h"
#include "core/NameMaps.h"
#include "core/PlatformConfig.h"

#include <gmock/gmock.h>

namespace vtu::DlSystem {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

std::vector<std::string> Texts(const StringList& list)
{
    return {list.begin(), list.end()};
}

std::vector<size_t> Sizes(const TensorShape& shape)
{
    return {shape.getDimensions(), shape.getDimensions() + shape.rank()};
}

TEST(String, ComparesBytesAsUnsigned)
{
    EXPECT_TRUE(String("ab") < String("abc"));
    // As a signed char, 0xE9 would be negative and sort before "z".
    EXPECT_TRUE(String("\xE9") > std::string("z"));
    EXPECT_TRUE(String(std::string("ab")) == std::string("ab"));
    EXPECT_EQ(String(nullptr).c_str(), nullptr);
}

TEST(StringList, KeepsItsEntriesThroughGrowthResizeAndAssignment)
{
    StringList list;
    // Each text dies at the end of its pass, so the list has to hold its own copy of the
    // characters.
    for (const std::string text : {"a", "b", "c", "d"})
        list.append(text.c_str());
    // Resizing below the current size drops nothing: all four entries are expected further down.
    list.resize(1);
    list = *&list;
    const StringList copy = list;
    list.clear();

    EXPECT_THAT(Texts(copy), ElementsAre("a", "b", "c", "d"));
    EXPECT_STREQ(copy.at(4), "");
    EXPECT_EQ(list.size(), 0u);
}

TEST(TensorShape, SwapAppends)
{
    TensorShape shape{2, 3};
    shape.swap({4});
    // Appending a shape to itself must read its three old extents only, giving six.
    shape.swap(shape);
    EXPECT_THAT(Sizes(shape), ElementsAre(2, 3, 4, 2, 3, 4));
    EXPECT_THROW(shape[6], std::out_of_range);
}

TEST(NameMap, HoldsTheLatestValueOfEachName)
{
    TensorShapeMap map;
    map.add("a", {1});
    map.add("a", {2});
    map.add("b", {3});
    map.add("gone", {4});
    map.remove("gone");
    map = *&map;
    TensorShapeMap other;
    other.add("b", {5, 6});
    // The entries of the other map are merged in: "b" takes the new shape {5, 6}, "a" stays, and
    // the other map keeps its entry.
    map.swap(other);

    EXPECT_THAT(Texts(map.getTensorShapeNames()), UnorderedElementsAre("a", "b"));
    EXPECT_THAT(Sizes(map.getTensorShape("a")), ElementsAre(2));
    EXPECT_THAT(Sizes(map.getTensorShape("b")), ElementsAre(5, 6));
    EXPECT_EQ(map.getTensorShape("gone").rank(), 0u);
    EXPECT_EQ(other.size(), 1u);
    EXPECT_EQ(UserBufferMap().getUserBuffer("a"), nullptr);
}

TEST(PlatformConfig, HandsOutOnlyASuppliedGpuConfiguration)
{
    int handle = 0;
    UserGpuConfig config{&handle, nullptr};
    // With no configuration supplied, the argument must stay as it was.
    EXPECT_FALSE(PlatformConfig().getUserGpuConfig(config));
    EXPECT_EQ(config.glContext, &handle);
    EXPECT_TRUE(PlatformConfig({nullptr, &handle}).getUserGpuConfig(config));
    EXPECT_EQ(config.glDisplay, &handle);
}

TEST(ITensorItr, WalksDirectlyOrThroughItsImplementation)
{
    for (const bool direct : {false, true}) {
        float data[] = {1, 2, 3, 4, 5};
        ITensorItr<false> first(std::make_unique<::DlSystem::FlatTensorItrImpl<float>>(data), direct, data);
        ITensorItr<false> last = first;
        last += 5;
        EXPECT_EQ(*first++, 1);
        EXPECT_EQ(*--last, 5);
        EXPECT_EQ(last - first, 3);
        // After the step forward the iterator stands on 2. The direct form counts the index from
        // the start of the data, giving 2, the other from its position, giving 3.
        EXPECT_EQ(first[1], direct ? 2 : 3);
        fill(first, last, 0);
        EXPECT_THAT(data, ElementsAre(1, 0, 0, 0, 5));
    }
}

} // namespace
} // namespace vtu::DlSystem
