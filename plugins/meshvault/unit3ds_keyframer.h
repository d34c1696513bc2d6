// The 3DS keyframer's object animation as plain data: the object nodes of chunk 0xB000 with
// their hierarchy, pivots and position, rotation and scale tracks, and the matrices they give at
// a frame. No GL here; the render code applies the matrices.
//
// Read: object node tags (0xB002) with their node id (0xB030), header (0xB010: name, parent),
// instance name (0xB011), pivot (0xB013) and the three tracks (0xB020, 0xB021, 0xB022); the
// segment (0xB008); each mesh object's local axes (0x4160). Not read: camera, light and ambient
// nodes (they count for the node numbering only), morph, hide and the other tracks, and the
// ease values of the keys (read, not applied).
//
// Positions and scales follow Kochanek-Bartels (TCB) splines through their keys, with each
// key's tension, continuity and bias. Rotations turn by the shortest way between the
// orientations of successive keys (spherical linear interpolation of quaternions); each
// rotation key turns further from the one before it, as 3DS files store them.
#pragma once

#include "plugins/meshvault/vectors.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TChunk;

// Column-major, as glMultMatrixf takes it.
using TMatrix4 = std::array<float, 16>;

struct TKey {
    float frame = 0;
    float tension = 0;
    float continuity = 0;
    float bias = 0;
    std::array<float, 4> value{}; // x y z (position, scale); x y z w quaternion (rotation)
    std::array<float, 4> turn{};  // rotation keys: the key's own turn, axis x y z and radians
};

struct TTrack {
    uint16_t flags = 0;     // the low two bits: 0 or 2 holds after the last key, 3 loops
    std::vector<TKey> keys; // in frame order
};

struct TKeyNode {
    int32_t id = -1;
    int32_t parent = -1; // a node id; -1: none
    std::string name;    // the mesh object it moves, "$$$DUMMY" for a bare node
    TVector3 pivot;      // file coordinates (z-up)
    TTrack position;
    TTrack rotation;
    TTrack scale;
    int32_t object = -1; // index into the model's objects; -1: none
};

struct TKeyframer {
    std::vector<TKeyNode> nodes;
    float firstFrame = 0; // the segment: the animation plays from here
    float lastFrame = 0;

    // Set by Resolve: some track has keys at more than one frame, or some object has more than
    // one node (instances). A keyframer that does neither leaves every object where its mesh
    // is, and the model is drawn as stored.
    bool moving = false;

    // Reads the children of the keyframer chunk.
    void ReadChunks(TChunk& parent);
    // Finds each node's object among `objectNames` (the first of its name) and sets `moving`.
    void Resolve(const std::vector<std::string>& objectNames);
    // The matrix each node gives its object at `frame`, in the model's y-up coordinates: from
    // the object's stored vertices to where the node puts them. `localAxes` holds each object's
    // 0x4160 matrix (12 floats, file coordinates), empty for none.
    std::vector<TMatrix4> Matrices(float frame,
                                   const std::vector<std::array<float, 12>>& localAxes) const;
};

// The keyframer's frame at `ms` of demo time: 30 frames a second from the segment's first.
float KeyframeAt(const TKeyframer& keyframer, double ms);

TVector3 Transformed(const TMatrix4& m, const TVector3& v);
