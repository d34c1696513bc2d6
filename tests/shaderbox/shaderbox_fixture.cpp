/*
 * Surrounds each shaderbox test with a newly loaded library and temporary folders, and resets the
 * shared state it touches afterwards. The GL context, the host state and the environment outlive a
 * single test, so they are reset here rather than left to the next one. A test sets time through
 * the host state and the library together, lets the library draw, then reads the picture back from
 * the shared context.
 */
#include "tests/shaderbox/shaderbox_fixture.h"

#include <GL/gl.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>

namespace shaderbox_test {

void ShaderboxTest::SetUp() {
    QUORIN_REQUIRE_GL(stage_test::SharedGL());
    while (glGetError() != GL_NO_ERROR) {
    }
    // A library still in memory would be handed back with its old globals, so the test would not
    // start fresh.
    ASSERT_FALSE(stage_test::IsLoaded("shaderbox")) << "shaderbox.so is still loaded";
    dir_ = std::make_unique<testing_support::TempDir>();
    dir_->Chdir();
    std::filesystem::create_directories(*dir_ / "data");
    // When the variable was not set, `savedCacheHome_` stays empty, which tells TearDown to unset
    // it instead of restoring a value.
    if (const char* home = std::getenv("XDG_CACHE_HOME")) {
        savedCacheHome_ = home;
    }
    cache_ = std::make_unique<testing_support::TempDir>();
    ::setenv("XDG_CACHE_HOME", cache_->Path().c_str(), 1);
    HostState() = THostState{};
    HostState().Width = 800;
    HostState().Height = 600;
    HostState().Place.Plugin = "shaderbox";
    ForgetHostReports();
    box_ = std::make_unique<stage_test::TLibrary>("shaderbox", "box");
    ASSERT_TRUE(box_->Ok()) << "cannot load " << stage_test::LibraryFile("shaderbox");
    box_->Init();
    stage_test::PlayerState();
}

// This also runs when SetUp stopped early, so any member may still be null. The library goes
// first, while its folders still exist. A null `cache_` means the environment was not yet changed
// and must be left alone.
void ShaderboxTest::TearDown() {
    box_.reset();
    dir_.reset();
    if (cache_ != nullptr) {
        cache_.reset();
        if (savedCacheHome_) {
            ::setenv("XDG_CACHE_HOME", savedCacheHome_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }
    HostState() = THostState{};
    if (stage_test::SharedGL().Ok()) {
        while (glGetError() != GL_NO_ERROR) {
        }
        stage_test::PlayerState();
    }
}

void ShaderboxTest::Call(const std::string& method, const std::string& text) const {
    box_->Call(method, text.c_str());
}

void ShaderboxTest::Frame(int64_t index, double ms) const {
    HostState().FrameIndex = index;
    HostState().TimeMs = ms;
    // The library gets whole milliseconds, the host state keeps the fraction: 16.7 arrives here as
    // 16.
    box_->SetTime(static_cast<int>(ms));
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<unsigned char> ShaderboxTest::Pixels() const {
    glFinish();
    return stage_test::SharedGL().ReadPixels();
}

void ShaderboxTest::Save(const std::string& name) const {
    const std::filesystem::path folder = testing_support::BuildDir() / "shaderbox-test-pictures";
    std::filesystem::create_directories(folder);
    const std::vector<unsigned char> rgba = Pixels();
    const int w = stage_test::SharedGL().Width();
    const int h = stage_test::SharedGL().Height();
    FILE* file = std::fopen((folder / (name + ".png")).c_str(), "wb");
    // On failure this returns from Save only; the calling test goes on.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
    // GL's first row is the bottom one and PNG's is the top one, so a picture 600 high starts with
    // row 599.
    for (int y = h - 1; y >= 0; --y) {
        for (size_t i = 0; i < row.size(); ++i) {
            row[i] = rgba[static_cast<size_t>(y) * row.size() + i];
        }
        for (int x = 0; x < w; ++x) {
            // The alpha a shader left behind would make the saved picture partly transparent in a
            // viewer, so it is replaced by full opacity.
            row[static_cast<size_t>(x) * 4 + 3] = 255;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

std::vector<std::string> ShaderboxTest::Reports(const std::function<void()>& action) const {
    return stage_test::QuorinLines(stage_test::StderrOf(action));
}

} // namespace shaderbox_test
