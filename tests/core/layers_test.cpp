/*
 * Exercises the counted lists of a demo project: a plain list of strings, a layer with its blocks,
 * and the collection of layers, filled by hand or from text that ReadLayerSection parses and
 * AddLayers takes over. Count() gives the highest index, not the number of entries, so a new list
 * reports 0 and already answers at index 0 with a placeholder, which the first addition
 * overwrites. The last tests hold the parser to that convention when counts are missing or far too
 * large.
 */
#include "player/core/layers.h"
#include "player/core/project.h"
#include "player/core/text_file.h"

#include <gtest/gtest.h>

namespace {

// Count() is 0 both before and after the first Add, so it cannot tell an unfilled list from a list
// of one. Used() is false while the placeholder stands.
TEST(CountedList, FirstAddReplacesThePlaceholder) {
    TCountedList<std::string> list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Used());
    EXPECT_EQ(list[0], "");
    list.Add("a");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list[0], "a");
    list.Add("b");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list[1], "b");
}

TEST(TDemoLayer, NewLayerHasTheZeroBlock) {
    TDemoLayer layer;
    EXPECT_EQ(layer.BlockCount(), 0);
    EXPECT_EQ(layer.BlockAt(0), 0);
    EXPECT_EQ(layer.BlockAt(1), -1);
    EXPECT_EQ(layer.BlockAt(-1), -1);
    EXPECT_EQ(layer.ContentCount(), 0);
    EXPECT_EQ(layer.Content()[0], "");
    EXPECT_EQ(layer.BlockContent()[0], "");
}

TEST(TDemoLayer, BlockAtFindsTheLowestCoveringBlock) {
    // Both ends of a block belong to it: 160 and 1600 hit, 159 and 1601 miss. Positions 75 and 100
    // lie in both {0, 100} and {50, 200}, and the lower index wins; 150 lies in the second alone
    // and gives 1.
    TDemoLayer single;
    single.AddBlock({160, 1600});
    TDemoLayer overlapping;
    overlapping.AddBlock({0, 100});
    overlapping.AddBlock({50, 200});
    overlapping.AddBlock({300, 250}); // start above end: never found
    const struct {
        const TDemoLayer* layer;
        int32_t position;
        int32_t expected;
    } cases[] = {
        {&single, 159, -1},     {&single, 160, 0},       {&single, 1000, 0},
        {&single, 1600, 0},     {&single, 1601, -1},     {&single, 0, -1},
        {&overlapping, 75, 0},  {&overlapping, 100, 0},  {&overlapping, 150, 1},
        {&overlapping, 200, 1}, {&overlapping, 275, -1}, {&overlapping, 201, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.layer->BlockAt(c.position), c.expected) << "position " << c.position;
    }
}

TEST(TDemoLayerCollection, AddLayerAndIndexOf) {
    TDemoLayerCollection layers;
    EXPECT_EQ(layers.IndexOf(""), 0); // the unnamed placeholder
    // The first layer takes the placeholder's slot, so Count() stays 0 and "" is no longer found.
    // Duplicate names are both kept, and IndexOf returns the lower index.
    layers.AddLayer("Untitled");
    EXPECT_EQ(layers.Count(), 0);
    layers.AddLayer("Intro");
    layers.AddLayer("Intro");
    EXPECT_EQ(layers.Count(), 2);
    EXPECT_EQ(layers.IndexOf("Untitled"), 0);
    EXPECT_EQ(layers.IndexOf("Intro"), 1);
    EXPECT_EQ(layers.IndexOf("intro"), -1);
    EXPECT_EQ(layers.IndexOf(""), -1);
}

TEST(TDemoLayerCollection, LayerSectionRenamesLayerZeroAndAppends) {
    TDemoLayerCollection layers;
    // The leading 2 is the highest layer index, so three layers follow. After its name a layer
    // gives the last index of its content, blocks and block content, where -1 means no lines:
    // "main" has -1, 1, 0, hence no content, two blocks (160 to 1600, 1700 to 1800) and one line,
    // "cubes".
    auto file = TTextFile::FromBytes("2\n"
                                     "background\n0\n0\n-1\ncubes draw 16\n0\n3200\n"
                                     "main\n-1\n1\n0\n160\n1600\n1700\n1800\ncubes\n"
                                     "\n-1\n-1\n-1\n");
    layers.AddLayers(ReadLayerSection(*file));
    ASSERT_EQ(layers.Count(), 2);
    const TDemoLayer& background = layers.Items(0);
    EXPECT_EQ(background.LayerName, "background");
    EXPECT_EQ(background.ContentCount(), 0);
    EXPECT_EQ(background.Content()[0], "cubes draw 16");
    EXPECT_EQ(background.Blocks()[0].EndPos, 3200);
    EXPECT_EQ(background.BlockContent()[0], "");
    const TDemoLayer& main = layers.Items(1);
    EXPECT_EQ(main.Content()[0], "");
    EXPECT_EQ(main.BlockCount(), 1);
    EXPECT_EQ(main.Blocks()[1].StartPos, 1700);
    EXPECT_EQ(main.BlockContent()[0], "cubes");
    const TDemoLayer& unnamed = layers.Items(2); // empty name, no lists: still a layer
    EXPECT_EQ(unnamed.LayerName, "");
    EXPECT_EQ(unnamed.BlockAt(0), 0);
}

TEST(TDemoLayerCollection, FileEndingEarlyGivesOneEmptyLayer) {
    TDemoLayerCollection layers;
    auto file = TTextFile::FromBytes("");
    layers.AddLayers(ReadLayerSection(*file));
    ASSERT_EQ(layers.Count(), 0);
    EXPECT_EQ(layers.Items(0).LayerName, "");
    EXPECT_EQ(layers.Items(0).BlockAt(0), 0);
}

TEST(TDemoLayerCollection, HugeCountsPastTheEndStop) {
    // A damaged count must not make billions of empty layers or lines.
    TDemoLayerCollection layers;
    // Layer "only" claims 2147483647 as its last content index, but the text ends after "line", so
    // one layer with that line remains.
    auto file = TTextFile::FromBytes("2147483647\nonly\n2147483647\n0\n0\nline\n");
    layers.AddLayers(ReadLayerSection(*file));
    EXPECT_EQ(layers.Count(), 0);
    EXPECT_EQ(layers.Items(0).Content()[0], "line");
}

} // namespace
