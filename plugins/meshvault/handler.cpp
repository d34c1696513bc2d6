#include "plugins/meshvault/handler.h"

TModelHandler::TModelHandler() : Models(1) {}

TModelHandler::~TModelHandler() {
    // Models go in load order, each with its objects and textures.
    for (TModel& entry : Models) {
        entry.Model.reset();
    }
}

void TModelHandler::Load(const std::string& name) {
    TModel& spare = Models[static_cast<size_t>(Count)];
    spare.Model = std::make_unique<T3DModel>();
    spare.Name = name;
    // The entry stays whatever the outcome: a model that failed to load simply draws nothing.
    spare.Model->LoadFromFile(name);
    ++Count;
    Models.resize(static_cast<size_t>(Count) + 1);
}

void TModelHandler::Draw(const std::string& name) const {
    for (int32_t i = 0; i < Count; ++i) {
        const TModel& entry = Models[static_cast<size_t>(i)];
        if (entry.Name == name) {
            if (entry.Model != nullptr) {
                entry.Model->Draw();
            }
            return;
        }
    }
}
