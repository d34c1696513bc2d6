// Immediate-mode drawing of a loaded model into the host's current GL context. Every call sends
// the whole model again: per object its transforms, its material and one glBegin/glEnd block
// with a normal, a texture coordinate or a colour, and a position for each face corner. Nothing
// is cached between calls and no matrix, light or camera of our own is set.
//
// State left behind, as set for the last object drawn: the front-face material, S and T
// texture-coordinate generation switched off (unless that object sphere-maps), GL_TEXTURE_2D
// enabled with its texture bound or disabled, the current colour, normal and texture
// coordinate. Matrix and name stacks come back to the depth they had.
#include "plugins/meshvault/unit3ds.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>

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

void Vertex(const TVector3& v) {
    glVertex3f(v.x, v.y, v.z);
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
    Transforms.Push();
    if (ShowBounds) {
        DrawBounds();
    }
    Material.Apply();
    glPushName(static_cast<GLuint>(ObjectID));
    glBegin(Primitive);

    // Indices come from the file unchecked. A face naming a vertex outside the arrays is left
    // out whole; a corner without a texture coordinate keeps the current one.
    const size_t vertexLimit =
        std::min({static_cast<size_t>(std::max(VertexCount, 0)), Vertices.size(), Normals.size()});
    const size_t texCoordLimit =
        std::min(static_cast<size_t>(std::max(TexCoordCount, 0)), TexCoords.size());
    const TColor4f& diffuse = Material.Diffuse.Color;
    for (const TFace& face : Faces) {
        const int32_t corners[3] = {face.a, face.b, face.c};
        const bool inRange = std::all_of(std::begin(corners), std::end(corners), [&](int32_t k) {
            return k >= 0 && static_cast<size_t>(k) < vertexLimit;
        });
        if (!inRange) {
            continue;
        }
        for (const int32_t corner : corners) {
            const size_t k = static_cast<size_t>(corner);
            const TVector3& n = Normals[k];
            glNormal3f(n.x, n.y, n.z);
            if (Material.Textured) {
                if (k < texCoordLimit) {
                    glTexCoord2f(TexCoords[k].u, TexCoords[k].v);
                }
            } else {
                glColor3f(diffuse.red, diffuse.green, diffuse.blue);
            }
            Vertex(Vertices[k]);
        }
    }

    glEnd();
    glPopName();
    Transforms.Pop();
}

void T3DModel::Draw() const {
    for (const auto& object : Objects) {
        if (object->Visible) {
            object->Draw();
        }
    }
}
