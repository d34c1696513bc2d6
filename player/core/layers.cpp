/*
 * Finds layers by name, finds the block that covers a position, and builds the timeline from the
 * project file. The layer list and firstByName_ must agree: AddLayer and Rename update both, and
 * LoadFromText goes through them. Reading follows the file strictly in order, since a record has
 * no markers, only its three last indexes ahead of the lists.
 */
#include "player/core/layers.h"

#include "player/core/text_file.h"

#include <cassert>

int32_t TDemoLayer::BlockAt(int32_t position) const {
    for (int32_t i = 0; i <= blocks_.Count(); ++i) {
        // With blocks 0..10 and 10..20, position 10 answers 0: both cover it and the lower index
        // wins.
        if (blocks_[i].StartPos <= position && position <= blocks_[i].EndPos) {
            return i;
        }
    }
    return -1;
}

TDemoLayerCollection::TDemoLayerCollection() : items_(std::make_unique<TDemoLayer>()) {
    Reindex();
}

void TDemoLayerCollection::AddLayer(const std::string& name) {
    auto layer = std::make_unique<TDemoLayer>();
    layer->LayerName = name;
    // Asked before Add, which changes the answer. The first layer takes over slot 0, so the
    // placeholder's empty name must leave the index.
    const bool replacesPlaceholder = !items_.Used();
    items_.Add(std::move(layer));
    if (replacesPlaceholder) {
        Reindex();
    } else {
        firstByName_.emplace(name, Count()); // an earlier layer of that name stays first
    }
}

void TDemoLayerCollection::Rename(int32_t index, const std::string& name) {
    items_[index]->LayerName = name;
    // A full rebuild, because a duplicate may move up: with layers a, b, a, renaming index 0 to c
    // makes a mean index 2.
    Reindex();
}

void TDemoLayerCollection::Reindex() {
    firstByName_.clear();
    for (int32_t i = 0; i <= items_.Count(); ++i) {
        firstByName_.emplace(items_[i]->LayerName, i);
    }
}

int32_t TDemoLayerCollection::IndexOf(const std::string& name) const {
    const auto found = firstByName_.find(name);
    if (found == firstByName_.end()) {
        return -1;
    }
    assert(items_[found->second]->LayerName == name &&
           "a layer was renamed behind the collection's back: use Rename");
    return found->second;
}

void TDemoLayerCollection::LoadFromText(TTextFile& file) {
    const int32_t last = ReadInteger(file, "the last layer index");
    for (int64_t i = 0; i <= last && MoreEntries(file, i); ++i) {
        const std::string name = ReadTextLine(file);
        const int32_t nameLine = file.ValueLine();
        // The program names layer 0 before the project loads; the file's first layer takes
        // that slot over, every further one is appended.
        if (i == 0) {
            // Slot 0 must already have been filled through AddLayer; a bare placeholder would be
            // replaced by the file's second layer.
            Rename(0, name);
        } else {
            AddLayer(name);
        }
        TDemoLayer& layer = *items_[Count()];
        const std::string whose =
            " of layer '" + name + "', whose record begins on line " + std::to_string(nameLine);
        // Each of the three is a last index: 1, 0, -1 announce two content lines, one block and no
        // block-content names.
        const int32_t contentLast = ReadInteger(file, "the last index of the content lines", whose);
        const int32_t blockLast = ReadInteger(file, "the last index of the blocks", whose);
        const int32_t blockContentLast =
            ReadInteger(file, "the last index of the block-content names", whose);
        for (int64_t c = 0; c <= contentLast && MoreEntries(file, c); ++c) {
            std::string line = ReadTextLine(file);
            layer.AddContent(std::move(line), file.ValueLine());
        }
        for (int64_t b = 0; b <= blockLast && MoreEntries(file, b); ++b) {
            TDemoBlock block;
            block.StartPos = ReadInteger(file, "the start of a block", whose);
            // Kept now, because reading the end moves ValueLine on.
            const int32_t startLine = file.ValueLine();
            block.EndPos = ReadInteger(file, "the end of a block", whose);
            layer.AddBlock(block, startLine);
        }
        for (int64_t k = 0; k <= blockContentLast && MoreEntries(file, k); ++k) {
            std::string entry = ReadTextLine(file);
            layer.AddBlockContent(std::move(entry), file.ValueLine());
        }
    }
}
