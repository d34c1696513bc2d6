#include "plugins/meshvault/unit3ds_keyframer.h"

#include "plugins/meshvault/unit3ds_chunk.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr uint16_t kAmbientNode = 0xB001;
constexpr uint16_t kObjectNode = 0xB002;
constexpr uint16_t kSpotlightNode = 0xB007;
constexpr uint16_t kSegment = 0xB008;
constexpr uint16_t kNodeHeader = 0xB010;
constexpr uint16_t kPivot = 0xB013;
constexpr uint16_t kPositionTrack = 0xB020;
constexpr uint16_t kRotationTrack = 0xB021;
constexpr uint16_t kScaleTrack = 0xB022;
constexpr uint16_t kNodeId = 0xB030;

constexpr float kFramesPerSecond = 30.0f;
// Keys per track: far beyond any real file, and a bound on what a damaged count allocates.
constexpr uint32_t kMaxKeys = 100000;

uint16_t ReadU16(TChunk& chunk) {
    uint8_t bytes[2] = {0, 0};
    chunk.ReadData(bytes);
    return TByteReader(bytes, sizeof bytes).U16();
}
uint32_t ReadU32(TChunk& chunk) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    chunk.ReadData(bytes);
    return TByteReader(bytes, sizeof bytes).U32();
}
float ReadF32(TChunk& chunk) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    chunk.ReadData(bytes);
    const float value = TByteReader(bytes, sizeof bytes).F32();
    return std::isfinite(value) ? value : 0.0f;
}

using TQuat = std::array<float, 4>; // x y z w

TQuat Multiply(const TQuat& a, const TQuat& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

TQuat AxisAngle(float x, float y, float z, float angle) {
    const float length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0)) {
        return {0, 0, 0, 1};
    }
    const float s = std::sin(angle / 2) / length;
    return {x * s, y * s, z * s, std::cos(angle / 2)};
}

// Reads a track: flags, 8 bytes, the key count, then per key its frame, spline flags, the
// spline values the flags name, and `values` floats.
void ReadTrack(TChunk& chunk, TTrack& track, int values) {
    track.flags = ReadU16(chunk);
    ReadU32(chunk);
    ReadU32(chunk);
    const uint32_t count = std::min(ReadU32(chunk), kMaxKeys);
    track.keys.clear();
    for (uint32_t k = 0; k < count && chunk.HasMore() && !chunk.FileHandle->RanShort(); ++k) {
        TKey key;
        key.frame = static_cast<float>(ReadU32(chunk));
        const uint16_t spline = ReadU16(chunk);
        float* fields[5] = {&key.tension, &key.continuity, &key.bias, nullptr, nullptr};
        for (int bit = 0; bit < 5; ++bit) {
            if ((spline & (1u << bit)) != 0) {
                const float value = ReadF32(chunk);
                if (fields[bit] != nullptr) {
                    *fields[bit] = value; // ease to and from are read, not applied
                }
            }
        }
        for (int v = 0; v < values; ++v) {
            key.value[static_cast<size_t>(v)] = ReadF32(chunk);
        }
        if (!track.keys.empty() && key.frame < track.keys.back().frame) {
            continue; // out of order: damaged
        }
        track.keys.push_back(key);
    }
    chunk.Skip();
}

// Rotation keys hold angle, axis; each turns on from the key before. Becomes, per key, the
// orientation reached (value) and the turn itself (turn: axis, angle).
void AccumulateRotations(TTrack& track) {
    TQuat q{0, 0, 0, 1};
    for (TKey& key : track.keys) {
        // The files turn by the angle clockwise about the axis: the other way round from the
        // right-hand rule the matrices here follow.
        key.turn = {key.value[1], key.value[2], key.value[3], -key.value[0]};
        q = Multiply(q, AxisAngle(key.turn[0], key.turn[1], key.turn[2], key.turn[3]));
        key.value = q;
    }
}

// Where `frame` falls in the track's keys: the key before (index) and how far towards the next
// (0 to 1). A looping track wraps, any other holds its ends.
size_t Locate(const TTrack& track, float frame, float& u) {
    const std::vector<TKey>& keys = track.keys;
    u = 0;
    const float first = keys.front().frame;
    const float last = keys.back().frame;
    if ((track.flags & 3) == 3 && last > first) {
        frame = first +
                std::fmod(std::fmod(frame - first, last - first) + (last - first), last - first);
    }
    if (frame <= first) {
        return 0;
    }
    if (frame >= last) {
        return keys.size() - 1;
    }
    const auto next = std::upper_bound(keys.begin(), keys.end(), frame,
                                       [](float f, const TKey& key) { return f < key.frame; });
    const size_t i = static_cast<size_t>(next - keys.begin()) - 1;
    const float span = keys[i + 1].frame - keys[i].frame;
    u = span > 0 ? (frame - keys[i].frame) / span : 0;
    return i;
}

// The TCB tangents of key i: arriving (incoming) and leaving (outgoing), per component.
void Tangents(const std::vector<TKey>& keys, size_t i, int c, float& incoming, float& outgoing) {
    const TKey& key = keys[i];
    const float here = key.value[static_cast<size_t>(c)];
    const bool hasBefore = i > 0;
    const bool hasAfter = i + 1 < keys.size();
    const float before = hasBefore ? here - keys[i - 1].value[static_cast<size_t>(c)] : 0;
    const float after = hasAfter ? keys[i + 1].value[static_cast<size_t>(c)] - here : 0;
    const float t = key.tension, k = key.continuity, b = key.bias;
    const float b1 = hasBefore ? before : after; // an end key takes its one neighbour's slope
    const float a1 = hasAfter ? after : before;
    incoming = (1 - t) * ((1 - k) * (1 + b) * b1 + (1 + k) * (1 - b) * a1) / 2;
    outgoing = (1 - t) * ((1 + k) * (1 + b) * b1 + (1 - k) * (1 - b) * a1) / 2;
    // Keys unevenly spaced in time: each side's tangent scaled to its own interval.
    if (hasBefore && hasAfter) {
        const float dtBefore = key.frame - keys[i - 1].frame;
        const float dtAfter = keys[i + 1].frame - key.frame;
        if (dtBefore + dtAfter > 0) {
            incoming *= 2 * dtBefore / (dtBefore + dtAfter);
            outgoing *= 2 * dtAfter / (dtBefore + dtAfter);
        }
    }
}

std::array<float, 3> Spline(const TTrack& track, float frame, const std::array<float, 3>& rest) {
    if (track.keys.empty()) {
        return rest;
    }
    float u = 0;
    const size_t i = Locate(track, frame, u);
    const TKey& a = track.keys[i];
    if (u == 0 || i + 1 >= track.keys.size()) {
        return {a.value[0], a.value[1], a.value[2]};
    }
    const TKey& b = track.keys[i + 1];
    const float h1 = 2 * u * u * u - 3 * u * u + 1;
    const float h2 = -2 * u * u * u + 3 * u * u;
    const float h3 = u * u * u - 2 * u * u + u;
    const float h4 = u * u * u - u * u;
    std::array<float, 3> out{};
    for (int c = 0; c < 3; ++c) {
        float inA = 0, outA = 0, inB = 0, outB = 0;
        Tangents(track.keys, i, c, inA, outA);
        Tangents(track.keys, i + 1, c, inB, outB);
        out[static_cast<size_t>(c)] = h1 * a.value[static_cast<size_t>(c)] +
                                      h2 * b.value[static_cast<size_t>(c)] + h3 * outA + h4 * inB;
    }
    return out;
}

TQuat Orientation(const TTrack& track, float frame) {
    if (track.keys.empty()) {
        return {0, 0, 0, 1};
    }
    float u = 0;
    const size_t i = Locate(track, frame, u);
    const TKey& a = track.keys[i];
    if (u == 0 || i + 1 >= track.keys.size()) {
        return a.value;
    }
    const TKey& b = track.keys[i + 1];
    // The next key's own turn, taken part of the way: exact for turns of any size.
    return Multiply(a.value, AxisAngle(b.turn[0], b.turn[1], b.turn[2], b.turn[3] * u));
}

// Column-major 4 x 4 products and builders.
TMatrix4 Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

TMatrix4 Product(const TMatrix4& a, const TMatrix4& b) {
    TMatrix4 out{};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a[static_cast<size_t>(k * 4 + row)] * b[static_cast<size_t>(col * 4 + k)];
            }
            out[static_cast<size_t>(col * 4 + row)] = sum;
        }
    }
    return out;
}

TMatrix4 Translation(float x, float y, float z) {
    TMatrix4 m = Identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

TMatrix4 Rotation(const TQuat& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float n = x * x + y * y + z * z + w * w;
    const float s = n > 0 ? 2 / n : 0;
    TMatrix4 m = Identity();
    m[0] = 1 - s * (y * y + z * z);
    m[1] = s * (x * y + w * z);
    m[2] = s * (x * z - w * y);
    m[4] = s * (x * y - w * z);
    m[5] = 1 - s * (x * x + z * z);
    m[6] = s * (y * z + w * x);
    m[8] = s * (x * z + w * y);
    m[9] = s * (y * z - w * x);
    m[10] = 1 - s * (x * x + y * y);
    return m;
}

TMatrix4 Scaling(const std::array<float, 3>& s) {
    TMatrix4 m = Identity();
    m[0] = s[0];
    m[5] = s[1];
    m[10] = s[2];
    return m;
}

// The inverse of a mesh's local axes (three axis columns and an origin); the identity when they
// cannot be inverted.
TMatrix4 InverseOfAxes(const std::array<float, 12>& a) {
    // m = [X Y Z] as columns: X = a[0..2], Y = a[3..5], Z = a[6..8], origin a[9..11].
    const float m00 = a[0], m10 = a[1], m20 = a[2];
    const float m01 = a[3], m11 = a[4], m21 = a[5];
    const float m02 = a[6], m12 = a[7], m22 = a[8];
    const float det = m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) +
                      m02 * (m10 * m21 - m11 * m20);
    if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) {
        return Identity();
    }
    const float i = 1 / det;
    const float r00 = (m11 * m22 - m12 * m21) * i, r01 = (m02 * m21 - m01 * m22) * i,
                r02 = (m01 * m12 - m02 * m11) * i;
    const float r10 = (m12 * m20 - m10 * m22) * i, r11 = (m00 * m22 - m02 * m20) * i,
                r12 = (m02 * m10 - m00 * m12) * i;
    const float r20 = (m10 * m21 - m11 * m20) * i, r21 = (m01 * m20 - m00 * m21) * i,
                r22 = (m00 * m11 - m01 * m10) * i;
    const float ox = a[9], oy = a[10], oz = a[11];
    return {r00,
            r10,
            r20,
            0,
            r01,
            r11,
            r21,
            0,
            r02,
            r12,
            r22,
            0,
            -(r00 * ox + r01 * oy + r02 * oz),
            -(r10 * ox + r11 * oy + r12 * oz),
            -(r20 * ox + r21 * oy + r22 * oz),
            1};
}

// File coordinates (z-up) to the model's (y-up): (x, y, z) -> (x, z, -y), and back.
const TMatrix4 kToYUp = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
const TMatrix4 kFromYUp = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};

} // namespace

void TKeyframer::ReadChunks(TChunk& parent) {
    int32_t counted = 0; // node tags of every kind, numbered in file order
    ForEachChild(parent, [this, &counted](TChunk& child) {
        if (child.ID == kSegment) {
            firstFrame = static_cast<float>(ReadU32(child));
            lastFrame = static_cast<float>(ReadU32(child));
            child.Skip();
            return;
        }
        if (child.ID < kAmbientNode || child.ID > kSpotlightNode) {
            child.Skip();
            return;
        }
        const int32_t number = counted++;
        if (child.ID != kObjectNode) {
            child.Skip();
            return;
        }
        TKeyNode node;
        node.id = number;
        ForEachChild(child, [&node](TChunk& part) {
            switch (part.ID) {
            case kNodeId:
                node.id = ReadU16(part);
                part.Skip();
                break;
            case kNodeHeader: {
                node.name = part.ReadName();
                ReadU16(part);
                ReadU16(part);
                const uint16_t parent = ReadU16(part);
                node.parent = parent == 0xFFFF ? -1 : parent;
                part.Skip();
                break;
            }
            case kPivot:
                node.pivot = TVector3{ReadF32(part), ReadF32(part), ReadF32(part)};
                part.Skip();
                break;
            case kPositionTrack:
                ReadTrack(part, node.position, 3);
                break;
            case kRotationTrack:
                ReadTrack(part, node.rotation, 4);
                AccumulateRotations(node.rotation);
                break;
            case kScaleTrack:
                ReadTrack(part, node.scale, 3);
                break;
            default:
                part.Skip();
                break;
            }
        });
        nodes.push_back(std::move(node));
    });
}

std::vector<TMatrix4>
TKeyframer::Matrices(float frame, const std::vector<std::array<float, 12>>& localAxes) const {
    // Each node's own placement from its tracks (a parent may come later in the file).
    std::map<int32_t, size_t> byId;
    for (size_t n = 0; n < nodes.size(); ++n) {
        byId.emplace(nodes[n].id, n);
    }
    std::vector<TMatrix4> own(nodes.size());
    for (size_t n = 0; n < nodes.size(); ++n) {
        const TKeyNode& node = nodes[n];
        const std::array<float, 3> at = Spline(node.position, frame, {0, 0, 0});
        const std::array<float, 3> size = Spline(node.scale, frame, {1, 1, 1});
        own[n] = Product(
            Product(Translation(at[0], at[1], at[2]), Rotation(Orientation(node.rotation, frame))),
            Scaling(size));
    }
    // Each node's world placement: its parents' placements times its own, each node's made
    // once (a chain of any length costs one product per node). A parent that is not there ends
    // the chain; a loop of parents is cut where it closes.
    enum : uint8_t { kNotYet, kOnChain, kDone };
    std::vector<uint8_t> state(nodes.size(), kNotYet);
    std::vector<TMatrix4> world(nodes.size());
    std::vector<size_t> chain;
    for (size_t n = 0; n < nodes.size(); ++n) {
        chain.clear();
        TMatrix4 base = Identity();
        for (size_t at = n;;) {
            if (state[at] == kDone) {
                base = world[at];
                break;
            }
            if (state[at] == kOnChain) {
                break;
            }
            state[at] = kOnChain;
            chain.push_back(at);
            const auto parent = byId.find(nodes[at].parent);
            if (nodes[at].parent < 0 || parent == byId.end()) {
                break;
            }
            at = parent->second;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            base = Product(base, own[*it]);
            world[*it] = base;
            state[*it] = kDone;
        }
    }
    std::vector<TMatrix4> out(nodes.size());
    for (size_t n = 0; n < nodes.size(); ++n) {
        const TKeyNode& node = nodes[n];
        TMatrix4 axes = Identity();
        if (node.object >= 0 && static_cast<size_t>(node.object) < localAxes.size()) {
            axes = InverseOfAxes(localAxes[static_cast<size_t>(node.object)]);
        }
        const TMatrix4 file = Product(
            Product(world[n], Translation(-node.pivot.x, -node.pivot.y, -node.pivot.z)), axes);
        out[n] = Product(Product(kToYUp, file), kFromYUp);
    }
    return out;
}

void TKeyframer::Resolve(const std::vector<std::string>& objectNames) {
    moving = false;
    std::vector<int> nodesOf(objectNames.size(), 0);
    for (TKeyNode& node : nodes) {
        const auto found = std::find(objectNames.begin(), objectNames.end(), node.name);
        node.object =
            found == objectNames.end() ? -1 : static_cast<int32_t>(found - objectNames.begin());
        if (node.object >= 0 && ++nodesOf[static_cast<size_t>(node.object)] > 1) {
            moving = true;
        }
        for (const TTrack* track : {&node.position, &node.rotation, &node.scale}) {
            if (track->keys.size() > 1 && track->keys.back().frame > track->keys.front().frame) {
                moving = true;
            }
        }
    }
}

float KeyframeAt(const TKeyframer& keyframer, double ms) {
    return keyframer.firstFrame + static_cast<float>(ms / 1000.0 * kFramesPerSecond);
}

TVector3 Transformed(const TMatrix4& m, const TVector3& v) {
    return TVector3{m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12],
                    m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
                    m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14]};
}
