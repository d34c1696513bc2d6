// Writes the showpiece example's models: a (2,3) torus knot, a tube wound twice round a torus
// and three times through it, and a six-sided crystal. Both are centred on the origin, about two
// units across, smooth-shaded by the normals meshvault computes, untextured: the demo lights
// them with coloured lights.
//
//   build/make-showpiece-models examples/showpiece/data
#include "tests/model3ds/writer3ds.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace w = writer3ds;

struct P {
    double x, y, z;
};
P operator+(P a, P b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P operator-(P a, P b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P operator*(double s, P a) {
    return {s * a.x, s * a.y, s * a.z};
}
P Cross(P a, P b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
P Unit(P a) {
    const double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return (1.0 / length) * a;
}

// 3DS files are z-up; the reader stores a file vertex (x, y, z) as (x, z, -y).
w::Vertex ToFile(P p) {
    return {static_cast<float>(p.x), static_cast<float>(-p.z), static_cast<float>(p.y)};
}

w::Chunk Metal(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
    return w::Material(name, {w::Color24(w::kAmbient, r / 3, g / 3, b / 3),
                              w::Color24(w::kDiffuse, r, g, b),
                              w::Color24(w::kSpecular, 255, 255, 255),
                              w::PercentInt(w::kShininess, 70)});
}

w::Chunk Object(const std::string& name, const std::string& material,
                const std::vector<P>& points, const std::vector<w::Triangle>& faces) {
    std::vector<w::Vertex> vertices;
    for (const P& p : points) {
        vertices.push_back(ToFile(p));
    }
    std::vector<uint16_t> all(faces.size());
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<uint16_t>(i);
    }
    return w::MeshObject(name, vertices, faces, {w::FaceMaterial(material, all)});
}

// The knot's centre line at parameter t (0 to 2 pi): twice round, three times through.
P KnotAt(double t) {
    const double r = 0.62 + 0.25 * std::cos(3 * t);
    return {r * std::cos(2 * t), 0.25 * std::sin(3 * t) * 1.4, r * std::sin(2 * t)};
}

std::string Knot() {
    constexpr int kAlong = 240;
    constexpr int kAround = 14;
    constexpr double kTube = 0.13;
    std::vector<P> points;
    std::vector<w::Triangle> faces;
    const double step = 2 * std::numbers::pi / kAlong;
    for (int i = 0; i < kAlong; ++i) {
        const double t = i * step;
        const P centre = KnotAt(t);
        const P tangent = Unit(KnotAt(t + step * 0.5) - KnotAt(t - step * 0.5));
        // A frame around the tangent from a fixed up vector: the knot never runs straight up.
        const P side = Unit(Cross(tangent, {0, 1, 0}));
        const P up = Cross(side, tangent);
        for (int j = 0; j < kAround; ++j) {
            const double a = 2 * std::numbers::pi * j / kAround;
            points.push_back(centre + kTube * (std::cos(a) * side + std::sin(a) * up));
        }
    }
    for (int i = 0; i < kAlong; ++i) {
        for (int j = 0; j < kAround; ++j) {
            const auto at = [&](int a, int b) {
                return static_cast<uint16_t>(((a + kAlong) % kAlong) * kAround + (b + kAround) % kAround);
            };
            // Counter-clockwise seen from outside the tube.
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return w::File({Metal("knot", 240, 140, 70), Object("knot", "knot", points, faces)}).Bytes();
}

std::string Crystal() {
    constexpr int kSides = 6;
    std::vector<P> points = {{0, 1.0, 0}, {0, -1.0, 0}};
    for (int i = 0; i < kSides; ++i) {
        const double a = 2 * std::numbers::pi * i / kSides;
        points.push_back({0.42 * std::cos(a), 0.25, 0.42 * std::sin(a)});
        points.push_back({0.42 * std::cos(a), -0.25, 0.42 * std::sin(a)});
    }
    std::vector<w::Triangle> faces;
    for (int i = 0; i < kSides; ++i) {
        const auto top = static_cast<uint16_t>(2 + 2 * i);
        const auto bottom = static_cast<uint16_t>(3 + 2 * i);
        const auto nextTop = static_cast<uint16_t>(2 + 2 * ((i + 1) % kSides));
        const auto nextBottom = static_cast<uint16_t>(3 + 2 * ((i + 1) % kSides));
        faces.push_back({0, nextTop, top});
        faces.push_back({top, nextTop, nextBottom});
        faces.push_back({top, nextBottom, bottom});
        faces.push_back({1, bottom, nextBottom});
    }
    return w::File({Metal("crystal", 110, 220, 255), Object("crystal", "crystal", points, faces)})
        .Bytes();
}

bool Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-showpiece-models OUTPUT_FOLDER\n");
        return 64;
    }
    const std::filesystem::path out(argv[1]);
    std::filesystem::create_directories(out);
    if (!Write(out / "knot.3ds", Knot()) || !Write(out / "crystal.3ds", Crystal())) {
        std::fprintf(stderr, "make-showpiece-models: cannot write into %s\n", argv[1]);
        return 73;
    }
    return 0;
}
