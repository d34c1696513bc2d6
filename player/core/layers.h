// The timeline: layers with their content lines, blocks and block content.
#pragma once

#include "player/core/counted_list.h"
#include "player/core/project.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A stretch of the timeline, in ticks of 6.25 ms; both ends are covered.
struct TDemoBlock {
    int32_t StartPos = 0;
    int32_t EndPos = 0;
};

class TDemoLayer {
public:
    // Changed only through TDemoLayerCollection::Rename once the layer is in a collection: the
    // collection finds layers by name through an index.
    std::string LayerName;

    // Command lines run while one of the blocks covers the position.
    const TCountedList<std::string>& Content() const { return content_; }
    int32_t ContentCount() const { return content_.Count(); }
    // A layer that never received a block still has the block 0..0.
    const TCountedList<TDemoBlock>& Blocks() const { return blocks_; }
    int32_t BlockCount() const { return blocks_.Count(); }
    // Instance names told about the active block; empty entries stand for nothing.
    const TCountedList<std::string>& BlockContent() const { return blockContent_; }
    int32_t BlockContentCount() const { return blockContent_.Count(); }

    // `sourceLine`: where the entry stands in the project file (its first line for a block);
    // 0 when it was not read from a file.
    void AddContent(std::string line, int32_t sourceLine = 0) {
        content_.Add(std::move(line));
        contentLines_.Add(sourceLine);
    }
    void AddBlock(const TDemoBlock& block, int32_t sourceLine = 0) {
        blocks_.Add(block);
        blockLines_.Add(sourceLine);
    }
    void AddBlockContent(std::string name, int32_t sourceLine = 0) {
        blockContent_.Add(std::move(name));
        blockContentLines_.Add(sourceLine);
    }
    // The project-file lines of the entries above, by the same index; 0 for a placeholder.
    int32_t ContentLine(int32_t index) const { return contentLines_[index]; }
    int32_t BlockLine(int32_t index) const { return blockLines_[index]; }
    int32_t BlockContentLine(int32_t index) const { return blockContentLines_[index]; }

    // Index of the first block, lowest index first, with StartPos <= position <= EndPos; or -1.
    int32_t BlockAt(int32_t position) const;

private:
    TCountedList<std::string> content_;
    TCountedList<TDemoBlock> blocks_;
    TCountedList<std::string> blockContent_;
    TCountedList<int32_t> contentLines_;
    TCountedList<int32_t> blockLines_;
    TCountedList<int32_t> blockContentLines_;
};

class TDemoLayerCollection {
public:
    TDemoLayerCollection();

    int32_t Count() const { return items_.Count(); }
    TDemoLayer& Items(int32_t index) { return *items_[index]; }
    const TDemoLayer& Items(int32_t index) const { return *items_[index]; }

    // A new layer with that name; the first one replaces the unnamed placeholder.
    void AddLayer(const std::string& name);
    // Gives layer `index` a new name.
    void Rename(int32_t index, const std::string& name);
    // The first layer whose name equals `name` exactly, or -1. Constant time: an index of the
    // names, first match kept, is kept up to date by AddLayer and Rename.
    int32_t IndexOf(const std::string& name) const;
    // The layers of a project: the first renames layer 0 when one was added before (the demo
    // names it "Untitled" before a project loads), every further one is appended.
    void AddLayers(const std::vector<TProjectLayer>& layers);

private:
    void Reindex();

    TCountedList<std::unique_ptr<TDemoLayer>> items_;
    std::unordered_map<std::string, int32_t> firstByName_;
};
