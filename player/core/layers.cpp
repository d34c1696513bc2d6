/*
 * Keeps the timeline's layers and finds them by name through firstByName_, which maps each name to
 * the lowest index that has it. AddLayer and Rename keep that map in step with the list.
 */
#include "player/core/layers.h"

#include <cassert>

int32_t TDemoLayer::BlockAt(int32_t position) const {
    for (int32_t i = 0; i <= blocks_.Count(); ++i) {
        // Both ends count and the lowest index wins: with blocks 0..10 and 10..20, position 10
        // gives block 0.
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
    // Read before Add, which ends the placeholder state. Reindex then removes the placeholder's
    // empty name from the map.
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
    Reindex();
}

void TDemoLayerCollection::Reindex() {
    firstByName_.clear();
    for (int32_t i = 0; i <= items_.Count(); ++i) {
        // emplace leaves an existing entry alone, so going upwards keeps the first layer of each
        // name.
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

void TDemoLayerCollection::AddLayers(const std::vector<TProjectLayer>& layers) {
    for (size_t i = 0; i < layers.size(); ++i) {
        const TProjectLayer& from = layers[i];
        if (i == 0 && items_.Used()) {
            Rename(0, from.Name);
        } else {
            AddLayer(from.Name);
        }
        // Count() is the index of the layer just appended. After a rename it is layer 0 only if
        // the collection holds a single layer.
        TDemoLayer& layer = *items_[Count()];
        for (const TProjectLine& line : from.Content) {
            layer.AddContent(line.Text, line.Line);
        }
        for (const TProjectBlock& block : from.Blocks) {
            layer.AddBlock({block.StartPos, block.EndPos}, block.Line);
        }
        for (const TProjectLine& name : from.BlockContent) {
            layer.AddBlockContent(name.Text, name.Line);
        }
    }
}
