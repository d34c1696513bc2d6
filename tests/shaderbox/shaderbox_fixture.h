// What the shaderbox GL tests share: a freshly loaded shaderbox as the instance "box" in the
// shared offscreen context, a scratch demo folder as the working directory, a scratch cache
// folder as XDG_CACHE_HOME (where edit mode keeps its shader versions), the host services'
// frame set by the test, and pictures read back or written for a person to look at.
#pragma once

#include "player/core/host_services.h"
#include "tests/stagehand/stage_fixture.h"
#include "tests/support/test_support.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shaderbox_test {

class ShaderboxTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // As the command "box METHOD TEXT" would.
    void Call(const std::string& method, const std::string& text) const;
    // Starts frame `index` at `ms`, as the player does before any layer: the host's time and
    // index, setTimeDLL, and the picture cleared to black.
    void Frame(int64_t index, double ms) const;
    // Writes a file into the scratch demo folder.
    void Write(const std::string& name, const std::string& text) const { dir_->Write(name, text); }
    std::filesystem::path Path(const std::string& name) const { return *dir_ / name; }
    // The picture as RGBA rows from the bottom up; and saved as PNG under the build folder's
    // shaderbox-test-pictures/ for a person to look at.
    std::vector<unsigned char> Pixels() const;
    void Save(const std::string& name) const;
    // What the plug-in reported during `action`.
    std::vector<std::string> Reports(const std::function<void()>& action) const;

    std::unique_ptr<stage_test::TLibrary> box_;
    std::unique_ptr<testing_support::TempDir> dir_;
    std::unique_ptr<testing_support::TempDir> cache_;

private:
    std::optional<std::string> savedCacheHome_;
};

} // namespace shaderbox_test
