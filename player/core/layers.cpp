#include "player/core/layers.h"

#include "player/core/text_file.h"

int32_t TDemoLayer::BlockAt(int32_t position) const {
    for (int32_t i = 0; i <= blocks_.Count(); ++i) {
        if (blocks_[i].StartPos <= position && position <= blocks_[i].EndPos) {
            return i;
        }
    }
    return -1;
}

TDemoLayerCollection::TDemoLayerCollection() : items_(std::make_unique<TDemoLayer>()) {}

void TDemoLayerCollection::AddLayer(const std::string& name) {
    auto layer = std::make_unique<TDemoLayer>();
    layer->LayerName = name;
    items_.Add(std::move(layer));
}

int32_t TDemoLayerCollection::IndexOf(const std::string& name) const {
    for (int32_t i = 0; i <= items_.Count(); ++i) {
        if (items_[i]->LayerName == name) {
            return i;
        }
    }
    return -1;
}

void TDemoLayerCollection::LoadFromText(TTextFile& file) {
    const int32_t last = ReadInteger(file);
    for (int64_t i = 0; i <= last && MoreEntries(file, i); ++i) {
        const std::string name = ReadTextLine(file);
        // The program names layer 0 before the project loads; the file's first layer takes
        // that slot over, every further one is appended.
        if (i == 0) {
            items_[0]->LayerName = name;
        } else {
            AddLayer(name);
        }
        TDemoLayer& layer = *items_[Count()];
        const int32_t contentLast = ReadInteger(file);
        const int32_t blockLast = ReadInteger(file);
        const int32_t blockContentLast = ReadInteger(file);
        for (int64_t c = 0; c <= contentLast && MoreEntries(file, c); ++c) {
            layer.AddContent(ReadTextLine(file));
        }
        for (int64_t b = 0; b <= blockLast && MoreEntries(file, b); ++b) {
            TDemoBlock block;
            block.StartPos = ReadInteger(file);
            block.EndPos = ReadInteger(file);
            layer.AddBlock(block);
        }
        for (int64_t k = 0; k <= blockContentLast && MoreEntries(file, k); ++k) {
            layer.AddBlockContent(ReadTextLine(file));
        }
    }
}
