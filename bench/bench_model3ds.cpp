// 3DS load: our reader against assimp's ReadFile with no post-processing, on every 3DS file of
// the corpus and on a generated model of 259,200 faces.
//
// Series:
//   ours       T3DModel::LoadFromFile with the textures decoded by the decoder-only stand-in
//              (LoadPicture, no GL): what the plug-in does at load, less the upload.
//   ours-bare  the same with no texture hooks: the 3DS reading alone, as assimp reads it
//              (assimp reads the texture names but decodes no picture).
//   peer       Assimp::Importer::ReadFile(path, 0); one importer for all iterations.
//   floor      open, fstat, one read of the reported size into a buffer kept between iterations,
//              close: what reading the file costs before any parsing, the limit for tiny files.
//
// With --crosscheck=FILE the program also writes a Markdown table comparing, per file, the face
// totals and the material names both readers see. Differences are reported, never fatal.
#include "bench/bench_common.h"
#include "bench/large_model.h"
#include "common/message.h"
#include "player/platform/heap_pages.h"
#include "plugins/meshvault/texture_decode.h"
#include "plugins/meshvault/unit3ds.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ModelCase {
    std::string name;    // shown in the tables
    fs::path file;       // the 3DS file
    fs::path textureDir; // where its textures lie: the working folder gets data/ pointing here
};

// Texture stand-in: decodes the picture as the plug-in's loader would and makes no GL name.
uint32_t lastTexture = 0;
bool DecodeOnly(const std::string& path, const std::string& /*material*/, uint32_t& texture) {
    TPicture picture;
    if (!LoadPicture(path, false, picture)) {
        return false;
    }
    benchmark::DoNotOptimize(picture.pixels.data());
    texture = ++lastTexture;
    return true;
}
void ReleaseNothing(uint32_t /*texture*/) {}

// Our reader looks textures up as "data\NAME" from the working folder; one folder per texture
// folder, whose data/ is a link to it.
class TextureFolders {
public:
    explicit TextureFolders(const fs::path& root) : root_(root) {}
    void EnterFor(const fs::path& textureDir) {
        const fs::path work =
            root_ / ("w" + std::to_string(std::hash<std::string>{}(textureDir.string())));
        if (!fs::exists(work / "data")) {
            fs::create_directories(work);
            fs::create_directory_symlink(fs::absolute(textureDir), work / "data");
        }
        fs::current_path(work);
    }

private:
    fs::path root_;
};

std::vector<ModelCase> CorpusModels() {
    std::vector<ModelCase> cases;
    const fs::path root = bench::CorpusDir() / "3ds";
    if (!fs::is_directory(root)) {
        return cases;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The one 3DS file without an extension, and the two deliberately broken ones, count
        // too: both readers must refuse the broken ones, and that is timed like the rest.
        const bool extensionless = entry.path().filename() == "testFormatDetection";
        if (extension != ".3ds" && !extensionless) {
            continue;
        }
        cases.push_back(
            {fs::relative(entry.path(), root).string(), entry.path(), entry.path().parent_path()});
    }
    std::sort(cases.begin(), cases.end(),
              [](const ModelCase& a, const ModelCase& b) { return a.name < b.name; });
    return cases;
}

struct Seen {
    bool loaded = false;
    long faces = 0;
    std::set<std::string> materials;
};

Seen SeenByUs(const ModelCase& c) {
    T3DModel model;
    Seen seen;
    seen.loaded = model.LoadFromFile(c.file.string());
    for (const auto& object : model.Objects) {
        seen.faces += object->FaceCount;
        if (!object->Material.Name.empty()) {
            seen.materials.insert(object->Material.Name);
        }
    }
    return seen;
}

// The default material assimp adds for faces with none: "%%%DEFAULT" from its 3DS reader,
// AI_DEFAULT_MATERIAL_NAME from elsewhere.
bool IsAssimpDefault(const aiString& name) {
    const std::string text = name.C_Str();
    return text == "%%%DEFAULT" || text == AI_DEFAULT_MATERIAL_NAME;
}

// Materials the meshes use, without assimp's default material.
Seen SeenByAssimp(const ModelCase& c, std::set<std::string>& declared) {
    Assimp::Importer importer;
    Seen seen;
    const aiScene* scene = importer.ReadFile(c.file.string(), 0);
    if (scene == nullptr) {
        return seen;
    }
    seen.loaded = true;
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        aiString name;
        scene->mMaterials[i]->Get(AI_MATKEY_NAME, name);
        if (!IsAssimpDefault(name)) {
            declared.insert(name.C_Str());
        }
    }
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[i];
        seen.faces += mesh->mNumFaces;
        aiString name;
        scene->mMaterials[mesh->mMaterialIndex]->Get(AI_MATKEY_NAME, name);
        if (!IsAssimpDefault(name)) {
            seen.materials.insert(name.C_Str());
        }
    }
    return seen;
}

std::string Quoted(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + ("\"" + name + "\"");
    }
    return text.empty() ? "-" : text;
}

void WriteCrossCheck(const std::vector<ModelCase>& cases, TextureFolders& folders,
                     const fs::path& out) {
    std::ofstream doc(out);
    doc << "| file | faces (ours) | faces (assimp) | materials used (ours) | materials used "
           "(assimp) | materials in the file (assimp) | agree |\n|---|---|---|---|---|---|---|\n";
    for (const ModelCase& c : cases) {
        folders.EnterFor(c.textureDir);
        const Seen ours = SeenByUs(c);
        std::set<std::string> declared;
        const Seen peer = SeenByAssimp(c, declared);
        std::string verdict;
        if (!ours.loaded && !peer.loaded) {
            verdict = "both refuse the file";
        } else {
            if (ours.faces != peer.faces) {
                verdict += "faces differ; ";
            }
            if (ours.materials != peer.materials) {
                verdict += "material names differ; ";
            }
            if (ours.loaded != peer.loaded) {
                verdict += ours.loaded ? "only ours reads it whole; " : "only assimp reads it; ";
            }
            verdict = verdict.empty() ? "yes" : "**no**: " + verdict.substr(0, verdict.size() - 2);
        }
        doc << "| " << c.name << " | " << ours.faces << " | " << peer.faces << " | "
            << Quoted(ours.materials) << " | " << Quoted(peer.materials) << " | " << declared.size()
            << " | " << verdict << " |\n";
    }
}

void RegisterCase(const ModelCase& c, TextureFolders& folders) {
    benchmark::RegisterBenchmark(("load3ds/ours/" + c.name).c_str(), [c, &folders](
                                                                         benchmark::State& state) {
        folders.EnterFor(c.textureDir);
        SetTextureHooks(TTextureHooks{DecodeOnly, ReleaseNothing});
        for (auto _ : state) {
            T3DModel model;
            benchmark::DoNotOptimize(model.LoadFromFile(c.file.string()));
        }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("load3ds/ours-bare/" + c.name).c_str(),
                                 [c, &folders](benchmark::State& state) {
                                     folders.EnterFor(c.textureDir);
                                     SetTextureHooks(TTextureHooks{});
                                     for (auto _ : state) {
                                         T3DModel model;
                                         benchmark::DoNotOptimize(
                                             model.LoadFromFile(c.file.string()));
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("load3ds/peer/" + c.name).c_str(), [c](benchmark::State& state) {
        Assimp::Importer importer;
        for (auto _ : state) {
            benchmark::DoNotOptimize(importer.ReadFile(c.file.string(), 0));
        }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("load3ds/floor/" + c.name).c_str(), [c](benchmark::State& state) {
        std::vector<char> buffer;
        const std::string path = c.file.string();
        for (auto _ : state) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0) {
                state.SkipWithError("cannot open the file");
                break;
            }
            buffer.resize(static_cast<size_t>(st.st_size));
            benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
            ::close(fd);
        }
    })->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv) {
    // The heap the player runs with. With the C library's own limits, whether a large model's
    // blocks come from fresh mappings (a page fault for every page, at every load) depends on
    // the blocks the cases before it freed: loaded after a small file, the generated model took
    // some 3,000 faults per load and 20 times as long as loaded first.
    AdviseHugePagesForHeap();
    benchmark::Initialize(&argc, argv);
    // Missing textures in the corpus would otherwise print a line at every iteration.
    SetMessageSink([](const std::string&, const std::string&) {});

    bench::ScratchDir scratch;
    const fs::path previous = fs::current_path();
    TextureFolders folders(scratch.Path());
    std::vector<ModelCase> cases = CorpusModels();
    const fs::path large = scratch.Path() / "generated-259200-faces.3ds";
    bench::WriteLargeModel(large);
    cases.push_back({"generated 259,200 faces", large, scratch.Path()});

    // --sizes=FILE: each case's file size, "case<TAB>bytes", for the report's tiny files.
    const std::string sizes = bench::OptionValue(argc, argv, "sizes");
    if (!sizes.empty()) {
        std::ofstream out(fs::absolute(previous / sizes));
        for (const ModelCase& c : cases) {
            out << c.name << "\t" << fs::file_size(c.file) << "\n";
        }
    }
    const std::string crossCheck = bench::OptionValue(argc, argv, "crosscheck");
    if (!crossCheck.empty()) {
        WriteCrossCheck(cases, folders, fs::absolute(previous / crossCheck));
        fs::current_path(previous);
    }
    for (const ModelCase& c : cases) {
        RegisterCase(c, folders);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::current_path(previous);
    return 0;
}
