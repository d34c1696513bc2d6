// Writes the models and textures of examples/showcase/data: three textured models (a crate with
// a BMP texture, a tiled floor with a TGA texture, an orb with a JPEG texture) and an untextured
// gem on a plinth, all authored where the player's camera sees them (the view looks down -z
// from the origin, y up, and the plug-in adds no transform of its own).
//
//   make-showcase OUTPUT_FOLDER
//
// Lighting is off in the player unless a demo turns it on, so shading is baked into the
// untextured facets' colours; every face is still wound counter-clockwise seen from outside, so
// that its normal points outwards when a demo lights the models (the showcase does). Unlit, an
// untextured object leaves its colour current, and textured faces are modulated by the current
// colour: every model here therefore draws a white untextured object where the colour matters
// (the floor's rim first, the plinth's top last), so textures show their own colours and the
// cube field drawn next frame stays white.
#include "tests/model3ds/writer3ds.h"
#include "tests/textures/picture_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace w = writer3ds;
namespace pf = picture_fixtures;

// A point in the player's view space: x right, y up, the camera looking down -z.
struct P {
    float x, y, z;
};
P operator+(P a, P b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P operator*(float s, P a) {
    return {s * a.x, s * a.y, s * a.z};
}

// 3DS files are z-up; the reader stores a file vertex (x, y, z) as (x, z, -y).
w::Vertex ToFile(P p) {
    return {p.x, -p.z, p.y};
}

// Rotates about y (yaw) and then about x (pitch), degrees.
P Turn(P p, float yawDegrees, float pitchDegrees) {
    const float yaw = yawDegrees * std::numbers::pi_v<float> / 180.0f;
    const float pitch = pitchDegrees * std::numbers::pi_v<float> / 180.0f;
    const P a{p.x * std::cos(yaw) + p.z * std::sin(yaw), p.y,
              -p.x * std::sin(yaw) + p.z * std::cos(yaw)};
    return {a.x, a.y * std::cos(pitch) - a.z * std::sin(pitch),
            a.y * std::sin(pitch) + a.z * std::cos(pitch)};
}

// One mesh being built: vertices with texture coordinates, counter-clockwise faces.
struct Mesh {
    std::vector<w::Vertex> vertices;
    std::vector<w::Uv> uvs;
    std::vector<w::Triangle> faces;

    uint16_t Add(P p, float u = 0, float v = 0) {
        vertices.push_back(ToFile(p));
        uvs.push_back({u, v});
        return static_cast<uint16_t>(vertices.size() - 1);
    }
    // A quad a, b, c, d counter-clockwise as seen from its front, with the texture's corners
    // (0,0) (r,0) (r,r) (0,r).
    void Quad(P a, P b, P c, P d, float repeat = 1.0f) {
        const uint16_t i = Add(a, 0, 0);
        Add(b, repeat, 0);
        Add(c, repeat, repeat);
        Add(d, 0, repeat);
        faces.push_back({i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
        faces.push_back({i, static_cast<uint16_t>(i + 2), static_cast<uint16_t>(i + 3)});
    }
    w::Chunk Object(const std::string& name, const std::string& material, bool textured) const {
        std::vector<uint16_t> all(faces.size());
        for (size_t i = 0; i < all.size(); ++i) {
            all[i] = static_cast<uint16_t>(i);
        }
        return w::MeshObject(name, vertices, faces, {w::FaceMaterial(material, all)},
                             textured ? uvs : std::vector<w::Uv>{});
    }
};

uint8_t Byte(float f) {
    return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f);
}

w::Chunk Flat(const std::string& name, float r, float g, float b) {
    return w::Material(name, {w::Color24(w::kAmbient, Byte(r), Byte(g), Byte(b)),
                              w::Color24(w::kDiffuse, Byte(r), Byte(g), Byte(b))});
}
w::Chunk Mapped(const std::string& name, const std::string& file) {
    return w::Material(name,
                       {w::Color24(w::kDiffuse, 255, 255, 255), w::Map(w::kTextureMap1, file)});
}

// How bright a facet with normal n looks under a fixed light from the upper left front.
float Shade(P n) {
    const P light{-0.45f, 0.75f, 0.5f};
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const float dot = (n.x * light.x + n.y * light.y + n.z * light.z) / len;
    return 0.3f + 0.7f * std::max(dot, 0.0f);
}

// A cube of edge `edge`, turned, centred on `centre`, textured with crate.bmp on every face.
w::Chunk Crate() {
    const P centre{-1.9f, -0.45f, -7.0f};
    const float h = 0.75f;
    const auto at = [&](float x, float y, float z) { return centre + Turn({x, y, z}, 35, 18); };
    Mesh m;
    m.Quad(at(-h, -h, h), at(h, -h, h), at(h, h, h), at(-h, h, h));     // front
    m.Quad(at(h, -h, -h), at(-h, -h, -h), at(-h, h, -h), at(h, h, -h)); // back
    m.Quad(at(h, -h, h), at(h, -h, -h), at(h, h, -h), at(h, h, h));     // right
    m.Quad(at(-h, -h, -h), at(-h, -h, h), at(-h, h, h), at(-h, h, -h)); // left
    m.Quad(at(-h, h, h), at(h, h, h), at(h, h, -h), at(-h, h, -h));     // top
    m.Quad(at(-h, -h, -h), at(h, -h, -h), at(h, -h, h), at(-h, -h, h)); // bottom
    return w::File({Mapped("crate", "crate.bmp"), m.Object("crate", "crate", true)});
}

// A tiled floor with a white rim around it, drawn first so the tiles are not tinted.
w::Chunk Floor() {
    const float y = -1.4f;
    Mesh rim;
    rim.Quad({-3.3f, y - 0.02f, -3.7f}, {3.3f, y - 0.02f, -3.7f}, {3.3f, y - 0.02f, -12.3f},
             {-3.3f, y - 0.02f, -12.3f});
    Mesh tiles;
    tiles.Quad({-3, y, -4}, {3, y, -4}, {3, y, -12}, {-3, y, -12}, 4.0f);
    return w::File({Flat("rim", 1, 1, 1), Mapped("tiles", "floor.tga"),
                    rim.Object("rim", "rim", false), tiles.Object("tiles", "tiles", true)});
}

// A UV sphere textured with orb.jpg.
w::Chunk Orb() {
    const P centre{0.0f, 0.55f, -9.5f};
    const float radius = 1.0f;
    const int slices = 24;
    const int stacks = 12;
    Mesh m;
    for (int j = 0; j <= stacks; ++j) {
        const float v = static_cast<float>(j) / stacks;
        const float phi = std::numbers::pi_v<float> * (v - 0.5f);
        for (int i = 0; i <= slices; ++i) {
            const float u = static_cast<float>(i) / slices;
            const float theta = 2.0f * std::numbers::pi_v<float> * u;
            const P p{std::cos(phi) * std::sin(theta), std::sin(phi),
                      std::cos(phi) * std::cos(theta)};
            m.Add(centre + radius * Turn(p, 0, 15), u * 2.0f, v);
        }
    }
    const auto index = [&](int i, int j) { return static_cast<uint16_t>(j * (slices + 1) + i); };
    for (int j = 0; j < stacks; ++j) {
        for (int i = 0; i < slices; ++i) {
            m.faces.push_back({index(i, j), index(i + 1, j), index(i + 1, j + 1)});
            m.faces.push_back({index(i, j), index(i + 1, j + 1), index(i, j + 1)});
        }
    }
    return w::File({Mapped("orb", "orb.jpg"), m.Object("orb", "orb", true)});
}

// An untextured gem (a stretched octahedron, one object a facet, shading baked in) on a
// plinth whose white top is the model's last object.
w::Chunk Gem() {
    const P centre{1.9f, -0.1f, -7.0f};
    const auto at = [&](P p) { return centre + Turn(p, 20, 0); };
    const P top{0, 1.0f, 0};
    const P bottom{0, -0.9f, 0};
    const P ring[4] = {{0.75f, 0, 0}, {0, 0, -0.75f}, {-0.75f, 0, 0}, {0, 0, 0.75f}};
    std::vector<w::Chunk> chunks;
    std::vector<w::Chunk> objects;
    const auto facet = [&](const std::string& name, P a, P b, P c, float r, float g, float bl) {
        const P u{b.x - a.x, b.y - a.y, b.z - a.z};
        const P v{c.x - a.x, c.y - a.y, c.z - a.z};
        P n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        // Shade the outward side, and wind the facet counter-clockwise seen from outside so
        // that its normal points away from the gem's centre when a demo lights it.
        const P middle{(a.x + b.x + c.x) / 3 - centre.x, (a.y + b.y + c.y) / 3 - centre.y,
                       (a.z + b.z + c.z) / 3 - centre.z};
        const bool inward = n.x * middle.x + n.y * middle.y + n.z * middle.z < 0;
        if (inward) {
            n = -1.0f * n;
        }
        const float s = Shade(n);
        chunks.push_back(Flat(name, r * s, g * s, bl * s));
        Mesh m;
        const uint16_t i = m.Add(a);
        m.Add(inward ? c : b);
        m.Add(inward ? b : c);
        m.faces.push_back({i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
        objects.push_back(m.Object(name, name, false));
    };
    for (int k = 0; k < 4; ++k) {
        const P a = at(ring[k]);
        const P b = at(ring[(k + 1) % 4]);
        facet("upper" + std::to_string(k), b, a, at(top), 1.0f, 0.72f, 0.15f);
        facet("lower" + std::to_string(k), a, b, at(bottom), 0.95f, 0.45f, 0.1f);
    }
    // The plinth: grey sides, then the white top last.
    const float y0 = -1.4f;
    const float y1 = -1.05f;
    const float h = 0.6f;
    const P c0 = centre;
    const auto q = [&](float x, float y, float z) { return P{c0.x + x, y, c0.z + z}; };
    Mesh front;
    front.Quad(q(-h, y0, h), q(h, y0, h), q(h, y1, h), q(-h, y1, h));
    Mesh side;
    side.Quad(q(-h, y0, -h), q(-h, y0, h), q(-h, y1, h), q(-h, y1, -h));
    Mesh topFace;
    topFace.Quad(q(-h, y1, h), q(h, y1, h), q(h, y1, -h), q(-h, y1, -h));
    chunks.push_back(Flat("plinthfront", 0.55f, 0.55f, 0.6f));
    chunks.push_back(Flat("plinthside", 0.4f, 0.4f, 0.45f));
    chunks.push_back(Flat("plinthtop", 1, 1, 1));
    objects.push_back(front.Object("front", "plinthfront", false));
    objects.push_back(side.Object("side", "plinthside", false));
    objects.push_back(topFace.Object("top", "plinthtop", false));
    chunks.insert(chunks.end(), objects.begin(), objects.end());
    return w::File(chunks);
}

// Crate boards: warm wood with darker grain, a dark frame and a diagonal brace.
pf::Rgba CratePixel(int x, int y) {
    const bool frame = x < 6 || x > 57 || y < 6 || y > 57;
    const bool brace = std::abs(x - y) < 4;
    const bool seam = (y % 16) == 0;
    const float grain = 0.85f + 0.15f * std::sin(static_cast<float>(x) * 0.7f + (y / 16) * 1.3f);
    float r = 0.72f * grain;
    float g = 0.5f * grain;
    float b = 0.26f * grain;
    if (frame || brace) {
        r *= 0.6f;
        g *= 0.6f;
        b *= 0.6f;
    } else if (seam) {
        r *= 0.4f;
        g *= 0.4f;
        b *= 0.4f;
    }
    return {Byte(r), Byte(g), Byte(b)};
}

// Floor tiles: teal and deep blue in a checker, with light grout lines.
pf::Rgba FloorPixel(int x, int y) {
    if (x % 32 < 2 || y % 32 < 2) {
        return {200, 220, 225};
    }
    const bool odd = ((x / 32) + (y / 32)) % 2 == 1;
    return odd ? pf::Rgba{20, 120, 130} : pf::Rgba{25, 45, 100};
}

// The orb: bands of magenta and cyan swirled by a sine wave, lighter towards the top.
pf::Rgba OrbPixel(int x, int y) {
    const float fx = static_cast<float>(x) / 128.0f;
    const float fy = static_cast<float>(y) / 64.0f;
    const float wave = std::sin(fy * 18.0f + std::sin(fx * 12.566f) * 2.5f);
    const float t = 0.5f + 0.5f * wave;
    const float light = 1.1f - 0.5f * fy;
    return {Byte((0.95f * t + 0.1f * (1 - t)) * light), Byte((0.2f * t + 0.8f * (1 - t)) * light),
            Byte((0.75f * t + 0.9f * (1 - t)) * light)};
}

bool Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make-showcase: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-showcase OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const std::string crate = pf::MakeBmp(
        {.width = 64, .height = 64, .pixels = pf::TrueColourRows(64, 64, 24, false, CratePixel)});
    const std::string floor = pf::MakeTga(
        {.width = 64, .height = 64, .data = pf::TgaPixels(64, 64, 24, false, FloorPixel)});
    bool ok = Write(out / "crate.bmp", crate) && Write(out / "floor.tga", floor) &&
              Write(out / "orb.jpg", pf::MakeJpeg(128, 64, 3, OrbPixel)) &&
              Write(out / "crate.3ds", Crate().Bytes()) &&
              Write(out / "floor.3ds", Floor().Bytes()) && Write(out / "orb.3ds", Orb().Bytes()) &&
              Write(out / "gem.3ds", Gem().Bytes());
    return ok ? 0 : 1;
}
