// Loading a shader under a name, building it, and building it again when its file changes.
#include "shader_load.h"

#include "gl_program.h"
#include "post_library.h"
#include "version_memory.h"

#include "common/file_read.h"

#include <map>
#include <memory>
#include <utility>

namespace shaderbox {

namespace {

// A candidate is a single float, neither a vector nor an array, to which the source gives no
// value. `uniform float speed;` qualifies, while `uniform float speed = 2.0;` keeps its own value
// and is left out.
bool IsTrackCandidate(const TActiveUniform& u, const std::vector<std::string>& initialised) {
    if (u.type != GL_FLOAT || u.size != 1) {
        return false;
    }
    for (const std::string& name : initialised) {
        if (name == u.name) {
            return false;
        }
    }
    return true;
}

// Decides once per build what feeds each active uniform: fixed names first, then channels, then
// sync tracks, with Value for the rest. The stored locations belong to this one program, so the
// feeds must be made again after every link.
std::vector<TUniformFeed> FeedsOf(GLuint program, const std::string& source) {
    static const std::map<std::string, TFeed> kNamed = {
        {"iResolution", TFeed::Resolution},
        {"iTime", TFeed::Time},
        {"iGlobalTime", TFeed::Time},
        {"iTimeDelta", TFeed::TimeDelta},
        {"iFrameRate", TFeed::FrameRate},
        {"iFrame", TFeed::Frame},
        {"iMouse", TFeed::Mouse},
        {"iDate", TFeed::Date},
        {"iSampleRate", TFeed::SampleRate},
        {"iChannelResolution", TFeed::ChannelResolution},
        {"iChannelTime", TFeed::ChannelTime},
        {"fGlobalTime", TFeed::GlobalTime},
        {"v2Resolution", TFeed::Resolution2},
        {"fFrameTime", TFeed::FrameTime},
        {"texFFT", TFeed::Fft},
        {"texFFTSmoothed", TFeed::FftSmoothed},
        {"texFFTIntegrated", TFeed::FftIntegrated},
        {"texPreviousFrame", TFeed::PreviousFrame},
        {"texNoise", TFeed::Noise},
        {"texChecker", TFeed::Checker},
    };
    const std::vector<std::string> initialised = InitialisedFloatUniforms(source);
    std::vector<TUniformFeed> feeds;
    for (const TActiveUniform& u : ActiveUniforms(program)) {
        const auto named = kNamed.find(u.name);
        if (named != kNamed.end()) {
            feeds.push_back({named->second, u.location, u.type, 0, u.name});
            continue;
        }
        int channel = -1;
        // `iChannel2` gives 2. A last character outside 0 to 3, as in `iChannel7`, fails the range
        // check below, and the uniform is then handled like any unknown name.
        if (u.name.size() == 9 && u.name.compare(0, 8, "iChannel") == 0) {
            channel = u.name[8] - '0';
        } else if (u.name.size() == 6 && u.name.compare(0, 5, "texTex") == 0) {
            channel = u.name[5] - '1'; // Bonzomatic's texTex1..4
        }
        if (channel >= 0 && channel < kChannels) {
            feeds.push_back({TFeed::Channel, u.location, u.type, channel, u.name});
            continue;
        }
        // Every other uniform may get a value from a `uniform` line; a float without a value of
        // its own in the source reads the sync track of its name.
        int track = -1;
        // A handle of 0 or more means the player has a track of that name. Without a player, or
        // for a uniform that is no candidate, `track` stays -1 and the feed becomes Value.
        if (IsTrackCandidate(u, initialised) && Playing() && Host()->track_find != nullptr) {
            track = Host()->track_find(u.name.c_str());
        }
        feeds.push_back(
            {track >= 0 ? TFeed::Track : TFeed::Value, u.location, u.type, track, u.name});
    }
    return feeds;
}

} // namespace

// The new program is built before the old one is touched, so a failure leaves program, source,
// version and feeds as they were and still matching each other. Errors are placed by
// `shader.file`, which therefore has to be set before the call.
bool Build(TShader& shader, const std::string& source) {
    std::vector<std::string> errors;
    const TShaderForm form = RecogniseForm(source);
    const GLuint program = BuildProgram(source, form, shader.file, errors);
    if (program == 0) {
        for (const std::string& error : errors) {
            Report(error);
        }
        if (shader.program != 0) {
            Report(shader.file + ": the shader's last good version goes on drawing");
        }
        return false;
    }
    if (shader.program != 0) {
        glDeleteProgram(shader.program);
    }
    shader.program = program;
    shader.form = form;
    shader.source = source;
    shader.version = VersionOf(source);
    shader.feeds = FeedsOf(program, source);
    // FeedsOf sees only the program and its source, not the shader's `values`, so a track feed can
    // be overruled only after it returns.
    for (TUniformFeed& feed : shader.feeds) {
        if (feed.feed == TFeed::Track && shader.values.count(feed.name) != 0) {
            feed.feed = TFeed::Value; // a `uniform` line gives it
        }
    }
    // One shader that reads the last picture is enough to make BeginFrame copy it every frame that
    // has a history.
    for (const TUniformFeed& feed : shader.feeds) {
        if (feed.feed == TFeed::PreviousFrame) {
            state.usesPrevious = true;
            NeedHistory();
        }
    }
    return true;
}

bool ReadShaderFile(const std::string& file, std::string& source, std::string& hostPath) {
    const TFileRead read = ReadProjectFile(file, kMaxShaderBytes, source, &hostPath);
    if (read.status != TFileStatus::Ok) {
        Report(file + ": " + FileReadProblem(read, kMaxShaderBytes));
        return false;
    }
    return true;
}

void Load(const std::vector<std::string>& f) {
    const std::string& name = f[0];
    const std::string& file = f[1];
    std::string source, hostPath, libraryName;
    if (IsLibraryShader(file, libraryName)) {
        const TLibraryShader* found = nullptr;
        std::string known;
        // The loop goes on after a match because `known` gathers the names for the error message,
        // as in "post:a, post:b".
        for (int i = 0; i < kLibraryShaderCount; ++i) {
            known += std::string(known.empty() ? "" : ", ") + "post:" + kLibraryShaders[i].name;
            if (libraryName == kLibraryShaders[i].name) {
                found = &kLibraryShaders[i];
            }
        }
        if (found == nullptr) {
            Report("load " + name + "," + file + ": no such shader comes with shaderbox (" + known +
                   ")");
            return;
        }
        source = found->source;
    } else if (!ReadShaderFile(file, source, hostPath)) {
        return;
    }
    auto shader = std::make_unique<TShader>();
    shader->name = name;
    shader->file = file;
    shader->hostPath = hostPath;
    // A library shader has an empty hostPath, for which StampOf gives the default stamp;
    // ReloadChanged passes such shaders over.
    shader->stamp = StampOf(hostPath);
    if (!libraryName.empty()) {
        shader->channels[0] = {TSourceKind::Frame, ""};
    }
    // In edit mode a version that did not finish a frame in the last run is not built again
    // until it is saved again.
    const bool build = RunKind() != QUORIN_RUN_EDIT || hostPath.empty() || Recall(*shader, source);
    // A failed build moves the stamp to failedStamp, so ReloadChanged leaves this version alone
    // until the file's time or size changes.
    if (build && !Build(*shader, source)) {
        shader->failedStamp = shader->stamp;
        shader->stamp = {};
    }
    // A name loaded again is replaced, with the settings it had.
    const auto old = state.shaders.find(name);
    if (old != state.shaders.end()) {
        shader->channels = old->second->channels;
        shader->values = old->second->values;
        shader->target = old->second->target;
        shader->blend = old->second->blend;
        // TShader has no destructor that frees its GL program, so the program must be deleted
        // here, before the map entry holding its number is replaced.
        if (old->second->program != 0) {
            glDeleteProgram(old->second->program);
        }
    }
    state.shaders[name] = std::move(shader);
}

void ReloadChanged() {
    for (auto& [name, shader] : state.shaders) {
        if (shader->hostPath.empty()) {
            continue;
        }
        // Taken before the read: if a save lands in between, the file's stamp differs from the one
        // kept, and the next call builds again.
        const TFileStamp stamp = StampOf(shader->hostPath);
        // Nothing is built for the version already taken on, for the one that failed last, or
        // while the file cannot be examined (size -1), as when an editor is replacing it. Without
        // the failedStamp test a broken shader would be compiled and reported every frame.
        if (stamp == shader->stamp || stamp == shader->failedStamp || stamp.size < 0) {
            continue;
        }
        std::string source, hostPath;
        if (!ReadShaderFile(shader->file, source, hostPath)) {
            shader->failedStamp = stamp;
            continue;
        }
        if (Build(*shader, source)) {
            shader->stamp = stamp;
            shader->failedStamp = {};
            Report(shader->file + ": reloaded");
        } else {
            shader->failedStamp = stamp;
        }
    }
}

} // namespace shaderbox
