// Drawing a loaded model into the host's current GL context. Per object: its transforms, its
// material, and its faces: a normal, a texture coordinate or a colour, and a position for each
// face corner. The faces are put into vertex buffers once and drawn with one glDrawElements per
// object (see render.h); no matrix, light or camera of our own is set.
//
// State left behind, as set for the last object drawn: the front-face material, S and T
// texture-coordinate generation switched off (unless that object sphere-maps), GL_TEXTURE_2D
// enabled with its texture bound or disabled, the current colour, normal and texture
// coordinate. Matrix and name stacks come back to the depth they had. Drawn from buffers, the
// client's arrays and buffer bindings are as they were (one level of the client attribute stack
// is used), and the current colour, normal and texture coordinate are set afterwards to what the
// last corner sent in immediate mode would leave.
#define GL_GLEXT_PROTOTYPES
#include "plugins/meshvault/render.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Applies or clears sphere-map generation for one texture coordinate.
void ApplySphereMap(bool enabled, GLenum coordinate, GLenum generation) {
    if (enabled) {
        glTexGenf(coordinate, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(generation);
    } else {
        glDisable(generation);
    }
}

TModelDrawing drawing = TModelDrawing::Buffered;
double modelTime = 0;

void Vertex(const TVector3& v) {
    glVertex3f(v.x, v.y, v.z);
}

// Indices come from the file unchecked: these bound what a face may name.
size_t VertexLimit(const T3DObject& object) {
    return std::min({static_cast<size_t>(std::max(object.VertexCount, 0)), object.Vertices.size(),
                     object.Normals.size()});
}
size_t TexCoordLimit(const T3DObject& object) {
    return std::min(static_cast<size_t>(std::max(object.TexCoordCount, 0)),
                    object.TexCoords.size());
}

bool FaceInRange(const TFace& face, size_t vertexLimit) {
    const int32_t corners[3] = {face.a, face.b, face.c};
    return std::all_of(std::begin(corners), std::end(corners),
                       [&](int32_t k) { return k >= 0 && static_cast<size_t>(k) < vertexLimit; });
}

// The object's glBegin/glEnd block. A face naming a vertex outside the arrays is left out whole;
// a corner without a texture coordinate keeps the current one.
void SendFaces(const T3DObject& object) {
    glBegin(object.Primitive);
    const size_t vertexLimit = VertexLimit(object);
    const size_t texCoordLimit = TexCoordLimit(object);
    const TMaterial& material = object.Material;
    const TColor4f& diffuse = material.Diffuse.Color;
    for (const TFace& face : object.Faces) {
        if (!FaceInRange(face, vertexLimit)) {
            continue;
        }
        for (const int32_t corner : {face.a, face.b, face.c}) {
            const size_t k = static_cast<size_t>(corner);
            const TVector3& n = object.Normals[k];
            glNormal3f(n.x, n.y, n.z);
            if (material.Textured) {
                if (k < texCoordLimit) {
                    glTexCoord2f(object.TexCoords[k].u, object.TexCoords[k].v);
                }
            } else {
                glColor3f(diffuse.red, diffuse.green, diffuse.blue);
            }
            Vertex(object.Vertices[k]);
        }
    }
    glEnd();
}

// The object's faces in a vertex buffer (the texture coordinate when the material is textured,
// the normal and the position of every vertex) and an index buffer (three corners per face
// drawn), with what went into them besides the object's arrays, which never change after the
// load: when that changes, the buffers are made again.
class TBufferedFaces : public TDrawCache {
public:
    explicit TBufferedFaces(const T3DObject& object) : textured_(object.Material.Textured) {
        const size_t vertexLimit = VertexLimit(object);
        const size_t texCoordLimit = TexCoordLimit(object);
        std::vector<GLuint> indices;
        indices.reserve(object.Faces.size() * 3);
        for (const TFace& face : object.Faces) {
            if (FaceInRange(face, vertexLimit)) {
                indices.insert(indices.end(),
                               {static_cast<GLuint>(face.a), static_cast<GLuint>(face.b),
                                static_cast<GLuint>(face.c)});
            }
        }
        // A corner without a texture coordinate takes the current one when it is drawn, which
        // no buffer can hold: such an object is drawn immediately.
        if (textured_ && std::any_of(indices.begin(), indices.end(),
                                     [&](GLuint k) { return k >= texCoordLimit; })) {
            return;
        }
        std::vector<GLfloat> vertices;
        vertices.reserve(vertexLimit * (textured_ ? 8 : 6));
        for (size_t i = 0; i < vertexLimit; ++i) {
            if (textured_) {
                const TTexCoord uv = i < texCoordLimit ? object.TexCoords[i] : TTexCoord{};
                vertices.insert(vertices.end(), {uv.u, uv.v});
            }
            const TVector3& n = object.Normals[i];
            const TVector3& v = object.Vertices[i];
            vertices.insert(vertices.end(), {n.x, n.y, n.z, v.x, v.y, v.z});
        }
        indexCount_ = static_cast<GLsizei>(indices.size());
        if (!indices.empty()) {
            lastCorner_ = indices.back();
        }
        glGenBuffers(2, buffers_);
        if (buffers_[0] == 0 || buffers_[1] == 0) {
            return;
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GLfloat)),
                     vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        // Vertex indices of a 3DS object fit 16 bits; half the index data to fetch.
        if (vertexLimit <= 65536) {
            const std::vector<GLushort> shorts(indices.begin(), indices.end());
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(shorts.size() * sizeof(GLushort)), shorts.data(),
                         GL_STATIC_DRAW);
            indexType_ = GL_UNSIGNED_SHORT;
        } else {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                         GL_STATIC_DRAW);
            indexType_ = GL_UNSIGNED_INT;
        }
        usable_ = true;
    }
    ~TBufferedFaces() override {
        if (buffers_[0] != 0 || buffers_[1] != 0) {
            glDeleteBuffers(2, buffers_);
        }
    }
    TBufferedFaces(const TBufferedFaces&) = delete;
    TBufferedFaces& operator=(const TBufferedFaces&) = delete;

    bool Fits(const T3DObject& object) const { return object.Material.Textured == textured_; }
    // False when the object is to be drawn immediately.
    bool Usable() const { return usable_; }

    // Draws the faces with the client's array state already saved by the caller, then leaves
    // current what the last corner would have left.
    void Draw(const T3DObject& object) const {
        if (indexCount_ == 0) {
            return; // immediate mode sends nothing either
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glInterleavedArrays(textured_ ? GL_T2F_N3F_V3F : GL_N3F_V3F, 0, nullptr);
        if (!textured_) {
            // Every corner sends the same colour: it is the current one for the whole draw.
            const TColor4f& diffuse = object.Material.Diffuse.Color;
            glColor3f(diffuse.red, diffuse.green, diffuse.blue);
        }
        glDrawElements(object.Primitive, indexCount_, indexType_, nullptr);
        // After a draw from arrays their current values are undefined: set them as the last
        // corner does.
        const TVector3& n = object.Normals[lastCorner_];
        glNormal3f(n.x, n.y, n.z);
        if (textured_) {
            glTexCoord2f(object.TexCoords[lastCorner_].u, object.TexCoords[lastCorner_].v);
        }
    }

private:
    bool textured_;
    bool usable_ = false;
    GLuint buffers_[2] = {0, 0}; // vertices, indices
    GLsizei indexCount_ = 0;
    GLenum indexType_ = GL_UNSIGNED_SHORT;
    GLuint lastCorner_ = 0;
};

// The object's buffered faces, made now when there are none or they no longer fit.
const TBufferedFaces& Buffered(const T3DObject& object) {
    // Only this module puts anything into DrawCache.
    const auto* cache = static_cast<const TBufferedFaces*>(object.DrawCache.get());
    if (cache == nullptr || !cache->Fits(object)) {
        object.DrawCache.reset(); // the old buffers go before their replacement is made
        object.DrawCache = std::make_unique<TBufferedFaces>(object);
        cache = static_cast<const TBufferedFaces*>(object.DrawCache.get());
    }
    return *cache;
}

// Buffers need OpenGL 1.5; on an older context every object is drawn immediately. Asked once
// a context answers: the plug-in draws into the player's one context.
bool HasVertexBuffers() {
    static int known = -1;
    if (known < 0) {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        int major = 0, minor = 0;
        if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2) {
            return false;
        }
        known = major > 1 || (major == 1 && minor >= 5) ? 1 : 0;
    }
    return known == 1;
}

// Buffers are used unless drawing immediately is asked for, the context has none, the caller is
// compiling a display list around the draw (the list is to hold the vertices themselves, and
// our client state would not be recorded), or the client attribute stack has no room to keep
// the caller's arrays.
bool BuffersUsable() {
    if (drawing != TModelDrawing::Buffered || !HasVertexBuffers()) {
        return false;
    }
    GLint compiling = 0, depth = 0, maximum = 0;
    glGetIntegerv(GL_LIST_INDEX, &compiling);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    glGetIntegerv(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, &maximum);
    return compiling == 0 && depth < maximum;
}

// Everything one object draws; with `useBuffers` the caller has saved the client's arrays.
void DrawObject(const T3DObject& object, bool useBuffers) {
    object.Transforms.Push();
    if (object.ShowBounds) {
        object.DrawBounds();
    }
    object.Material.Apply();
    glPushName(static_cast<GLuint>(object.ObjectID));
    const TBufferedFaces* buffered = useBuffers ? &Buffered(object) : nullptr;
    if (buffered != nullptr && buffered->Usable()) {
        buffered->Draw(object);
    } else {
        SendFaces(object);
    }
    glPopName();
    object.Transforms.Pop();
}

// One closed strip of five points: the four corners given and the first again.
void ClosedStrip(const TVector3& p0, const TVector3& p1, const TVector3& p2, const TVector3& p3) {
    glBegin(GL_LINE_STRIP);
    Vertex(p0);
    Vertex(p1);
    Vertex(p2);
    Vertex(p3);
    Vertex(p0);
    glEnd();
}

// Decides for one draw call whether buffers are used and, when they are, keeps the client's
// arrays and buffer bindings from the call's start to its end.
class TClientArraysKept {
public:
    TClientArraysKept() : useBuffers_(BuffersUsable()) {
        if (useBuffers_) {
            glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
            glClientActiveTexture(GL_TEXTURE0);
        }
    }
    ~TClientArraysKept() {
        if (useBuffers_) {
            glPopClientAttrib();
        }
    }
    TClientArraysKept(const TClientArraysKept&) = delete;
    TClientArraysKept& operator=(const TClientArraysKept&) = delete;
    bool UseBuffers() const { return useBuffers_; }

private:
    bool useBuffers_;
};

} // namespace

void TMaterialProperties::Apply() const {
    const GLfloat values[4] = {Color.red, Color.green, Color.blue, Color.alpha};
    glMaterialfv(Face, Parameter, values);
}

void TMaterial::Apply() const {
    Ambient.Apply();
    Diffuse.Apply();
    Specular.Apply();
    Emission.Apply();
    glMaterialfv(GL_FRONT, GL_SHININESS, &Shininess);
    ApplySphereMap(SphereMapT, GL_T, GL_TEXTURE_GEN_T);
    ApplySphereMap(SphereMapS, GL_S, GL_TEXTURE_GEN_S);
    if (Textured && !TextureOff) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, TextureID);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

void TTransformList::Push() const {
    if (!Enabled || Items.empty()) {
        return;
    }
    glPushMatrix();
    for (const auto& item : Items) {
        if (!item->Enabled) {
            continue;
        }
        switch (item->Kind) {
        case static_cast<uint8_t>(TTransformKind::Rotate):
            glRotatef(item->Angle, item->X, item->Y, item->Z);
            break;
        case static_cast<uint8_t>(TTransformKind::Translate):
            glTranslatef(item->X, item->Y, item->Z);
            break;
        case static_cast<uint8_t>(TTransformKind::Scale):
            glScalef(item->X, item->Y, item->Z);
            break;
        default:
            break;
        }
    }
}

void TTransformList::Pop() const {
    if (!Enabled || Items.empty()) {
        return;
    }
    glPopMatrix();
}

void T3DObject::DrawBounds() const {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glColor3ub(0, 255, 0);
    const TVector3& M = MaxCorner;
    const TVector3& E = Extent;
    const TVector3& m = MinCorner;
    const float left = M.x - E.x;
    const float back = M.z - E.z;
    const float low = M.y - E.y;
    ClosedStrip({M.x, M.y, M.z}, {left, M.y, M.z}, {left, M.y, back}, {M.x, M.y, back});
    ClosedStrip({M.x, M.y, M.z}, {M.x, low, M.z}, {M.x, low, back}, {M.x, M.y, back});
    ClosedStrip({M.x, m.y, M.z}, {left, m.y, M.z}, {left, m.y, back}, {M.x, m.y, back});
    ClosedStrip({left, M.y, M.z}, {left, low, M.z}, {left, low, back}, {left, M.y, back});
    glEnable(GL_LIGHTING);
}

void T3DObject::Draw() const {
    const TClientArraysKept kept;
    DrawObject(*this, kept.UseBuffers());
}

void T3DModel::Draw() const {
    const TClientArraysKept kept;
    if (!Keyframer.moving) {
        for (const auto& object : Objects) {
            if (object->Visible) {
                DrawObject(*object, kept.UseBuffers());
            }
        }
        return;
    }
    const std::vector<TMatrix4> matrices = NodeMatrices(KeyframeAt(Keyframer, modelTime));
    for (size_t o = 0; o < Objects.size(); ++o) {
        const T3DObject& object = *Objects[o];
        if (!object.Visible) {
            continue;
        }
        bool placed = false;
        for (size_t n = 0; n < matrices.size(); ++n) {
            if (Keyframer.nodes[n].object != static_cast<int32_t>(o)) {
                continue;
            }
            glPushMatrix();
            glMultMatrixf(matrices[n].data());
            DrawObject(object, kept.UseBuffers());
            glPopMatrix();
            placed = true;
        }
        if (!placed) {
            DrawObject(object, kept.UseBuffers());
        }
    }
}

void SetModelTime(double ms) {
    modelTime = ms;
}

double ModelTime() {
    return modelTime;
}

void SetModelDrawing(TModelDrawing mode) {
    drawing = mode;
}

TModelDrawing ModelDrawing() {
    return drawing;
}

TModelDrawing ModelDrawingSetting(const char* value, std::string& problem) {
    problem.clear();
    const std::string_view name = value != nullptr ? value : "";
    if (name == "immediate") {
        return TModelDrawing::Immediate;
    }
    if (!name.empty() && name != "buffered") {
        problem = "QUORIN_MESHVAULT_DRAW is '" + std::string(name) +
                  "', neither immediate nor buffered: models are drawn from vertex buffers, as "
                  "without the setting";
    }
    return TModelDrawing::Buffered;
}

void PrepareModel(const T3DModel& model) {
    // Making buffers binds them: the caller's bindings are kept.
    const TClientArraysKept kept;
    if (kept.UseBuffers()) {
        for (const auto& object : model.Objects) {
            Buffered(*object);
        }
    }
}
