// Large scenes stay fast because the objects of modes 1 to 3 go to OpenGL as one vertex array each
// (made again only when the points or the object size change) and every sphere is one call of the
// renderer's unit-sphere list; what is drawn is the same as object by object.
#include "foundation/ui/tsx_3d_scatterplot.h"

#include <QOpenGLFunctions_2_1>
#include <QOpenGLShaderProgram>
#include <algorithm>
#include <cmath>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace tsx_3d_scatterplot_detail {

// 1/29 in single precision: the half-thickness of the extents' boxes and cylinders.
constexpr double kExtentThickness = static_cast<double>(0.03448276f);


// Spheres, diamonds and smooth points go to OpenGL as point sprites whose fragments trace the object
// exactly (the sphere, or the octahedron |x| + |y| + |z| <= s) and light it as the renderer's light and
// material do: the same picture as object by object, for a fraction of the vertices.
// Each kind of sprite passes on only what its fragments need: every varying costs on every fragment.
const char* const kSmoothPointVertex = R"(#version 120
uniform float fixedSize;
void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    gl_Position = gl_ProjectionMatrix * eye;
    gl_FrontColor = gl_Color;
    gl_FogFragCoord = abs(eye.z);
    gl_PointSize = fixedSize;
}
)";

// The sprite must cover the sphere's outline on the screen, because fragments outside the sprite
// are not traced at all. Perspective stretches the outline away from the middle of the view, hence
// the factor 1.15 and the 3 extra pixels. With radius 1/32, pixelScale 1100 and a centre 5 units
// ahead, the diameter is 13.75 pixels and the sprite 18.8. DrawSprites repeats this formula to
// find sprites that are too large, so the two must change together.
const char* const kSphereVertex = R"(#version 120
uniform float radius;
uniform float pixelScale;
varying vec3 centre;
void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    centre = eye.xyz;
    gl_Position = gl_ProjectionMatrix * eye;
    gl_FrontColor = gl_Color;
    gl_PointSize = 2.0 * radius * pixelScale / max(-eye.z, 1e-4) * 1.15 + 3.0;
}
)";

// Passes the centre in model coordinates, not eye coordinates, because the octahedron's faces are
// aligned to the model's axes and turn with the camera. The size formula is the one of the sphere,
// whose radius equals the distance from the octahedron's centre to its corners.
const char* const kOctahedronVertex = R"(#version 120
uniform float radius;
uniform float pixelScale;
varying vec3 modelCentre;
void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    modelCentre = gl_Vertex.xyz;
    gl_Position = gl_ProjectionMatrix * eye;
    gl_FrontColor = gl_Color;
    gl_PointSize = 2.0 * radius * pixelScale / max(-eye.z, 1e-4) * 1.15 + 3.0;
}
)";

// The alpha is the distance to the rim in pixels, clamped to 1, which gives an edge one pixel
// soft. With fixedSize 7 and d = 0.8 it is 0.2 * 3.5 = 0.7; from the rim outwards the fragment is
// dropped. It needs blending to be on.
const char* const kSmoothPointFragment = R"(#version 120
uniform bool fog;
uniform float fogDensity;
uniform float fixedSize;
void main() {
    float d = length(gl_PointCoord * 2.0 - 1.0);
    float a = clamp((1.0 - d) * fixedSize * 0.5, 0.0, 1.0);
    if (a <= 0.0) discard;
    vec3 c = gl_Color.rgb;
    if (fog) c *= clamp(exp(-pow(fogDensity * gl_FogFragCoord, 2.0)), 0.0, 1.0);
    gl_FragColor = vec4(c, gl_Color.a * a);
}
)";

// The light of the renderer: at (6, 6, 6) before the eye, ambient 0.3 (and the scene's 0.2), diffuse 0.8,
// specular 0.9975 with shininess 15, the viewer at infinity.
#define TSX3D_LIGHTING \
    "vec3 Lit(vec3 colour, vec3 n, vec3 p) {\n" \
    "    vec3 l = normalize(vec3(6.0) - p);\n" \
    "    float nl = max(dot(n, l), 0.0);\n" \
    "    vec3 c = colour * 0.5 + colour * (0.8 * nl);\n" \
    "    if (nl > 0.0) c += vec3(0.9975 * pow(max(dot(n, normalize(l + vec3(0.0, 0.0, 1.0))), 0.0), 15.0));\n" \
    "    return clamp(c, 0.0, 1.0);\n" \
    "}\n" \
    "vec3 RayThroughFragment() {\n" \
    "    vec2 ndc = (gl_FragCoord.xy - viewport.xy) / viewport.zw * 2.0 - 1.0;\n" \
    "    vec4 far = inverseProjection * vec4(ndc, 1.0, 1.0);\n" \
    "    return normalize(far.xyz / far.w);\n" \
    "}\n" \
    "vec4 Fogged(vec3 c, vec3 p) {\n" \
    "    if (fog) c *= clamp(exp(-pow(fogDensity * abs(p.z), 2.0)), 0.0, 1.0);\n" \
    "    return vec4(c, 1.0);\n" \
    "}\n"

// Solves |t * dir - centre| = radius for the ray from the eye at the origin. The smaller root is
// the side facing the viewer, and a negative discriminant means the ray misses. For centre (0, 0,
// -5), radius 1 and dir (0, 0, -1), b is 5 and disc 1, so the hit is at t = 4, at (0, 0, -4), with
// normal (0, 0, 1).
const char* const kSphereFragment = "#version 120\n"
    "uniform float radius;\n"
    "uniform vec4 viewport;\n"
    "uniform mat4 inverseProjection;\n"
    "uniform bool fog;\n"
    "uniform float fogDensity;\n"
    "varying vec3 centre;\n"
    TSX3D_LIGHTING
    "void main() {\n"
    "    vec3 dir = RayThroughFragment();\n"
    "    float b = dot(dir, centre);\n"
    "    float disc = b * b - dot(centre, centre) + radius * radius;\n"
    "    if (disc < 0.0) discard;\n"
    "    vec3 p = (b - sqrt(disc)) * dir;\n"
    "    gl_FragColor = Fogged(Lit(gl_Color.rgb, (p - centre) / radius, p), p);\n"
    "}\n";

// Clips the ray against the eight face planes in model space: planes it runs into raise enter,
// planes it leaves through lower leave, and it hits when enter <= leave. From o = (0, 0, 5) along
// d = (0, 0, -1) with radius 1, the upper planes give t = 4 and the lower ones t = 6. The
// direction is not normalised again after the transformation, so t means the same in both spaces
// and enter * dir is the hit in eye coordinates.
const char* const kOctahedronFragment = "#version 120\n"
    "uniform float radius;\n"
    "uniform vec4 viewport;\n"
    "uniform mat4 inverseProjection;\n"
    "uniform mat4 inverseModelView;\n"
    "uniform bool fog;\n"
    "uniform float fogDensity;\n"
    "varying vec3 modelCentre;\n"
    TSX3D_LIGHTING
    "const vec3 planes[8] = vec3[8](vec3(1.0, 1.0, 1.0), vec3(-1.0, 1.0, 1.0), vec3(1.0, -1.0, 1.0),\n"
    "    vec3(-1.0, -1.0, 1.0), vec3(1.0, 1.0, -1.0), vec3(-1.0, 1.0, -1.0), vec3(1.0, -1.0, -1.0),\n"
    "    vec3(-1.0, -1.0, -1.0));\n"
    "void main() {\n"
    "    vec3 dir = RayThroughFragment();\n"
    "    vec3 o = (inverseModelView * vec4(0.0, 0.0, 0.0, 1.0)).xyz - modelCentre;\n"
    "    vec3 d = (inverseModelView * vec4(dir, 0.0)).xyz;\n"
    "    float enter = -1e30, leave = 1e30;\n"
    "    vec3 face = vec3(0.0, 0.0, 1.0);\n"
    "    for (int i = 0; i < 8; ++i) {\n"
    "        float denominator = dot(planes[i], d);\n"
    "        float numerator = radius - dot(planes[i], o);\n"
    "        if (abs(denominator) < 1e-12) { if (numerator < 0.0) discard; continue; }\n"
    "        float t = numerator / denominator;\n"
    "        if (denominator < 0.0) { if (t > enter) { enter = t; face = planes[i]; } }\n"
    "        else leave = min(leave, t);\n"
    "    }\n"
    "    if (enter > leave || leave < 0.0) discard;\n"
    "    vec3 p = enter * dir;\n"
    "    gl_FragColor = Fogged(Lit(gl_Color.rgb, normalize(gl_NormalMatrix * face), p), p);\n"
    "}\n";

#ifndef GL_VERTEX_PROGRAM_POINT_SIZE
// Defined here only when the OpenGL headers lack the name; the same goes for the point sprite
// constant below.
#define GL_VERTEX_PROGRAM_POINT_SIZE 0x8642
#endif
#ifndef GL_POINT_SPRITE
#define GL_POINT_SPRITE 0x8861
#endif

// Clamping comes first so that a component outside 0..1 cannot wrap round in the byte: 1.2 gives
// 255, -0.1 gives 0, and 0.5 gives 128.
unsigned char ColourByte(double v) {
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

} // namespace tsx_3d_scatterplot_detail
using namespace tsx_3d_scatterplot_detail;

TSX3DScatterplot::TSX3DScatterplot() = default;
TSX3DScatterplot::~TSX3DScatterplot() = default;

// Indices handed out by AddPoint are no longer valid afterwards. Mode, sizes, opacity and the box
// of the last Prepare stay.
void TSX3DScatterplot::Clear() {
    points_.clear();
    batch_.valid = false;
}

// Returns the index by which the setters address the point. The position is in data units; Prepare
// has to run after the last point is added, since it is what computes the drawing position.
int TSX3DScatterplot::AddPoint(double x, double y, double z) {
    PointRecord p;
    p.position = {x, y, z};
    points_.push_back(p);
    batch_.valid = false;
    return Size() - 1;
}

// The colour is copied into the vertex arrays, so they must be made again. An index out of range
// is ignored, as in the other setters.
void TSX3DScatterplot::SetColour(int index, double r, double g, double b) {
    if (!Valid(index)) return;
    points_[static_cast<std::size_t>(index)].colour = {r, g, b};
    batch_.valid = false;
}

// The arrays hold no extents, so they stay valid. The new value shows only after the next Prepare
// with extents on, which scales it into drawing units.
void TSX3DScatterplot::SetExtent(int index, double ex, double ey, double ez) {
    if (!Valid(index)) return;
    points_[static_cast<std::size_t>(index)].extent = {ex, ey, ez};
}

// Highlighted points are left out of the arrays and drawn as cubes, so a change of the flag
// changes the arrays' contents.
void TSX3DScatterplot::SetHighlighted(int index, bool on) {
    if (!Valid(index)) return;
    points_[static_cast<std::size_t>(index)].highlighted = on;
    batch_.valid = false;
}

// Marks are drawn from the records on each Draw, so the arrays need not be made again.
void TSX3DScatterplot::SetMarked(int index, bool on) {
    if (Valid(index)) points_[static_cast<std::size_t>(index)].marked = on;
}

bool TSX3DScatterplot::IsMarked(int index) const {
    return Valid(index) && points_[static_cast<std::size_t>(index)].marked;
}

// Maps data coordinates into the drawing box, filling drawing and, with extents, drawingExtent for
// each point. It must run again after points or extents change. With no points it leaves the box
// and data limits as they were.
void TSX3DScatterplot::Prepare(bool proportional, bool extents) {
    extents_ = extents;
    batch_.valid = false;
    if (points_.empty()) return;
    TSX3DPoint low{1e99, 1e99, 1e99}, high{-1e99, -1e99, -1e99};
    for (const PointRecord& p : points_) {
        if (extents) {
            // Taking the minimum and maximum of both ends keeps the limits right even for a
            // negative extent.
            const TSX3DPoint a = p.position - p.extent, b = p.position + p.extent;
            low = TSX3DPoint::Min(low, TSX3DPoint::Min(a, b));
            high = TSX3DPoint::Max(high, TSX3DPoint::Max(a, b));
        } else {
            low = TSX3DPoint::Min(low, p.position);
            high = TSX3DPoint::Max(high, p.position);
        }
    }
    TSX3DPoint range;
    // Widens an axis by 5% at each end so that objects do not sit on the box's faces, and keeps
    // its range above zero for the division below. Limits 0 and 10 become -0.5 and 10.5, range 11;
    // an axis where all values are 5 becomes 4.995 to 5.005, range 0.01. The negated comparison
    // also catches a NaN range.
    const auto pad = [](double& lo, double& hi, double& r) {
        r = hi - lo;
        if (!(r >= 0.1)) r = 0.1;
        lo -= 0.05 * r;
        hi += 0.05 * r;
        r = hi - lo;
    };
    pad(low.x, high.x, range.x);
    pad(low.y, high.y, range.y);
    pad(low.z, high.z, range.z);
    dataMin_ = low;
    dataMax_ = high;
    // Proportional keeps one scale for all three axes and puts the box's corners at distance 1
    // from the origin. Ranges 3, 4 and 12 have length 13, so boxMax is (3/13, 4/13, 12/13) and
    // each axis is scaled by 2/13. Otherwise each axis is stretched by itself to -1..1.
    if (proportional) {
        const double d = range.Length();
        boxMax_ = range.Divided(d);
        boxMin_ = boxMax_ * -1;
    } else {
        boxMin_ = {-1, -1, -1};
        boxMax_ = {1, 1, 1};
    }
    const TSX3DPoint scale = (boxMax_ - boxMin_) / range;
    for (PointRecord& p : points_) {
        const TSX3DPoint offset = p.position - dataMin_;
        // With data limits -0.5 and 10.5 and a box of -1..1 the scale is 2/11, so the value 10
        // lands at -1 + 10.5 * 2/11 = 0.909. Extents are lengths and take the scale without the
        // offset.
        p.drawing = {boxMin_.x + offset.x * scale.x, boxMin_.y + offset.y * scale.y, boxMin_.z + offset.z * scale.z};
        if (extents) p.drawingExtent = {p.extent.x * scale.x, p.extent.y * scale.y, p.extent.z * scale.z};
    }
}

// Half the edge of a highlighted point's cube, in drawing units. For diamonds and spheres 1/29 is
// a little more than their radius of 1/32, so the cube stands out among them.
double TSX3DScatterplot::HighlightHalfSize() const {
    switch (mode_) {
    case kPixel:
        return objectSize_ * 0.02;
    case kSmoothPixel:
        return objectSize_ * 0.025;
    default:
        return objectSize_ / 29.0;
    }
}

// Draws axes, marks and frame first, then the objects, and the extents last so that blended ones
// mix with what is already there. The context must be current and Prepare must have run.
void TSX3DScatterplot::Draw(TSX3DDrawContext& dc) {
    if (points_.empty()) return;
    QOpenGLFunctions_2_1& gl = dc.Gl();
    // Set on each Draw because the material is state of the context and TSX3DSurface::Draw changes
    // it to 50. The sprite shaders have the 15 built in.
    gl.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 15.0f);
    if (grid_)
        dc.DrawAxes(boxMin_, boxMax_, dataMin_.x, dataMax_.x, dataMin_.y, dataMax_.y, dataMin_.z, dataMax_.z, xTitle,
                    yTitle, zTitle);

    dc.SetLineSmoothing(true);
    // Lines carry no normals of their own, so marks and frame are drawn in plain colour and the
    // light comes back on for the objects.
    gl.glDisable(GL_LIGHTING);
    gl.glLineWidth(1);
    dc.SetColour({0.35, 0.35, 1});
    // At 1/28 of the object size the wire cube lies just outside both the object (1/32) and the
    // highlight cube (1/29), so it stays visible round either.
    const double mark = objectSize_ / 28.0;
    for (const PointRecord& p : points_)
        if (p.marked)
            dc.DrawWireBox({p.drawing.x - mark, p.drawing.y - mark, p.drawing.z - mark},
                           {p.drawing.x + mark, p.drawing.y + mark, p.drawing.z + mark});

    gl.glLineWidth(2);
    dc.SetColour({0.5, 0.5, 0.5});
    dc.DrawWireBox(boxMin_, boxMax_);
    dc.SetLineSmoothing(false);
    gl.glLineWidth(1);
    gl.glEnable(GL_LIGHTING);

    DrawObjects(dc);
    if (extents_) DrawExtents(dc);
    // DrawExtents may return with blending still on; it must not carry over to what is drawn next.
    gl.glDisable(GL_BLEND);
}

void TSX3DScatterplot::DrawObjects(TSX3DDrawContext& dc) {
    QOpenGLFunctions_2_1& gl = dc.Gl();
    switch (mode_) {
    case kPixel:
    case kSmoothPixel:
        DrawPointBatch(dc);
        break;
    case kDiamond:
        DrawOctahedra(dc);
        break;
    case kSphere:
        // With extents shown at an opacity of 0.8 or more the spheres are left out. DrawExtents
        // stops blending at the same limit, and its cylinders are thicker (1/29) than the spheres'
        // radius (1/32). The two limits belong together.
        if (!extents_ || opacity_ < 0.8f) DrawSpheres(dc);
        break;
    // An unknown mode draws nothing, not even the highlighted points.
    default:
        return;
    }
    // Highlighted points are solid cubes in their colour instead of their objects.
    const double half = HighlightHalfSize();
    gl.glEnable(GL_LIGHTING);
    for (const PointRecord& p : points_) {
        if (!p.highlighted) continue;
        // The colour has to be set for each cube: after drawing with a colour array OpenGL leaves
        // the current colour undefined.
        dc.SetColour(p.colour);
        dc.DrawSolidBox({p.drawing.x - half, p.drawing.y - half, p.drawing.z - half},
                        {p.drawing.x + half, p.drawing.y + half, p.drawing.z + half});
    }
}

// Fills the arrays with one vertex and one colour for each point that is not highlighted. They do
// not depend on the object size, so a change of size alone does not remake them. The sprites of
// diamonds and spheres use them too.
void TSX3DScatterplot::MakePointArrays() {
    if (!batch_.valid || batch_.mode != kPixel) {
        batch_.vertices.clear();
        batch_.normals.clear();
        batch_.colours.clear();
        batch_.points.clear();
        for (const PointRecord& p : points_) {
            if (p.highlighted) continue;
            // Skipped points shift the positions in the arrays, so this keeps the way back to the
            // record: with points 0, 1 and 2 and 1 highlighted, it holds 0 and 2.
            batch_.points.push_back(static_cast<int>(&p - points_.data()));
            batch_.vertices.insert(batch_.vertices.end(), {static_cast<float>(p.drawing.x),
                                                           static_cast<float>(p.drawing.y),
                                                           static_cast<float>(p.drawing.z)});
            batch_.colours.insert(batch_.colours.end(),
                                  {ColourByte(p.colour.x), ColourByte(p.colour.y), ColourByte(p.colour.z)});
        }
        batch_.valid = true;
        batch_.mode = kPixel; // both point modes share the arrays
    }
}

// Draws both point modes. Smooth points go through the shader if there is one; otherwise they fall
// back on OpenGL's own point smoothing at the same 7 pixels.
void TSX3DScatterplot::DrawPointBatch(TSX3DDrawContext& dc) {
    QOpenGLFunctions_2_1& gl = dc.Gl();
    MakePointArrays();
    if (mode_ == kSmoothPixel && DrawSprites(dc)) return;
    gl.glDisable(GL_LIGHTING);
    if (mode_ == kPixel) {
        // The size follows the font, so points grow with the text: a font size of 20 gives 1.33
        // pixels.
        gl.glPointSize(static_cast<GLfloat>(dc.Renderer().FontSize() / 15.0));
    } else {
        gl.glPointSize(7);
        dc.SetPointSmoothing(true);
    }
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glEnableClientState(GL_COLOR_ARRAY);
    // OpenGL reads straight from the vectors during the draw call, so they must not be changed
    // between here and glDrawArrays.
    gl.glVertexPointer(3, GL_FLOAT, 0, batch_.vertices.data());
    gl.glColorPointer(3, GL_UNSIGNED_BYTE, 0, batch_.colours.data());
    gl.glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(batch_.vertices.size() / 3));
    gl.glDisableClientState(GL_COLOR_ARRAY);
    gl.glDisableClientState(GL_VERTEX_ARRAY);
    if (mode_ == kSmoothPixel) dc.SetPointSmoothing(false);
    gl.glPointSize(1);
    gl.glEnable(GL_LIGHTING);
}

// Draws the points that are not highlighted as sprites for the smooth, diamond and sphere modes.
// False means that nothing was drawn and the caller must draw them another way; true means that
// they are complete, including those too large for a sprite.
bool TSX3DScatterplot::DrawSprites(TSX3DDrawContext& dc) {
    TSX3DRender& renderer = dc.Renderer();
    QOpenGLFunctions_2_1& gl = dc.Gl();
    const char* name = mode_ == kSmoothPixel ? "smooth points" : mode_ == kDiamond ? "octahedra" : "spheres";
    const char* fragment = mode_ == kSmoothPixel ? kSmoothPointFragment
                           : mode_ == kDiamond   ? kOctahedronFragment
                                                 : kSphereFragment;
    const char* vertex = mode_ == kSmoothPixel ? kSmoothPointVertex : mode_ == kDiamond ? kOctahedronVertex : kSphereVertex;
    QOpenGLShaderProgram* program = renderer.Program(name, vertex, fragment);
    // Returning before MakePointArrays matters: the fallback of DrawOctahedra keeps its own
    // triangles in the same batch, and they would otherwise be replaced and made again on each
    // frame.
    if (!program) return false;
    MakePointArrays();
    // Zero for smooth points, which have a fixed size; below it also switches off the size test
    // and the sorting.
    const double radius = mode_ == kSmoothPixel ? 0.0 : objectSize_ / 32.0;
    const TSX3DRender::Matrix& mv = renderer.ModelView();
    // Pixels per drawing unit at distance 1 from the eye: half the height times the vertical scale
    // of the projection. A height of 800 and a scale of 2.75 give 1100.
    const double pixelScale = renderer.Height() * 0.5 * renderer.ProjectionMatrix()[5];
    // Nearest first, so that hidden fragments fail the depth test before they are shaded; sprites that
    // would outgrow the largest point size are drawn as objects.
    std::vector<GLuint>& order = batch_.order;
    std::vector<int> large;
    order.clear();
    std::vector<float> depth(batch_.points.size());
    for (std::size_t j = 0; j < batch_.points.size(); ++j) {
        const float* v = &batch_.vertices[3 * j];
        // The third row of the column-major model-view matrix gives the depth in eye coordinates,
        // negative in front of the eye. It changes with the camera, so the order is worked out on
        // each call while the arrays stay.
        const double z = mv[2] * v[0] + mv[6] * v[1] + mv[10] * v[2] + mv[14];
        depth[j] = static_cast<float>(z);
        if (radius > 0 && 2 * radius * pixelScale / std::max(-z, 1e-4) * 1.15 + 3 > renderer.MaximumPointSize())
            large.push_back(static_cast<int>(j));
        else
            order.push_back(static_cast<GLuint>(j));
    }
    // Descending z is nearest first, since -4 lies before -6. Only the indices are sorted;
    // vertices and colours keep their places.
    if (radius > 0)
        std::sort(order.begin(), order.end(), [&](GLuint a, GLuint b) { return depth[a] > depth[b]; });
    program->bind();
    program->setUniformValue("radius", static_cast<GLfloat>(radius));
    program->setUniformValue("pixelScale", static_cast<GLfloat>(pixelScale));
    program->setUniformValue("fixedSize", 7.0f);
    program->setUniformValue("viewport", 0.0f, 0.0f, static_cast<GLfloat>(renderer.Width()),
                             static_cast<GLfloat>(renderer.Height()));
    // A shader replaces OpenGL's fixed fog, so the current state has to be handed to it. With
    // density 0.225 a fragment 4 units away keeps exp(-0.81), about 0.44 of its colour.
    const bool fog = gl.glIsEnabled(GL_FOG);
    program->setUniformValue("fog", fog);
    program->setUniformValue("fogDensity", 0.225f);
    // Narrows the matrix to single precision, as GLSL 1.20 has no doubles. The data is already
    // column-major, so it is not transposed. A uniform that the program does not use has location
    // -1 and is skipped.
    const auto matrix = [&](const char* uniform, const TSX3DRender::Matrix& m) {
        const int location = program->uniformLocation(uniform);
        if (location < 0) return;
        GLfloat f[16];
        for (int i = 0; i < 16; ++i) f[i] = static_cast<GLfloat>(m[static_cast<std::size_t>(i)]);
        gl.glUniformMatrix4fv(location, 1, GL_FALSE, f);
    };
    matrix("inverseProjection", renderer.InverseProjection());
    matrix("inverseModelView", renderer.InverseModelView());
    // Without the first switch OpenGL ignores gl_PointSize, and without the second gl_PointCoord
    // is not filled in. Both are turned off again below so that ordinary points are not affected.
    gl.glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    gl.glEnable(GL_POINT_SPRITE);
    if (mode_ == kSmoothPixel) {
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glEnableClientState(GL_COLOR_ARRAY);
    gl.glVertexPointer(3, GL_FLOAT, 0, batch_.vertices.data());
    gl.glColorPointer(3, GL_UNSIGNED_BYTE, 0, batch_.colours.data());
    if (mode_ == kSmoothPixel)
        gl.glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(batch_.points.size()));
    else if (!order.empty())
        gl.glDrawElements(GL_POINTS, static_cast<GLsizei>(order.size()), GL_UNSIGNED_INT, order.data());
    gl.glDisableClientState(GL_COLOR_ARRAY);
    gl.glDisableClientState(GL_VERTEX_ARRAY);
    gl.glDisable(GL_POINT_SPRITE);
    gl.glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    if (mode_ == kSmoothPixel) gl.glDisable(GL_BLEND);
    program->release();
    // The program is released by now, so the large objects are drawn by the fixed pipeline and
    // need its light.
    gl.glEnable(GL_LIGHTING);
    for (int j : large) {
        // Two steps lead back to the record: j is a position in the arrays, and batch_.points
        // gives the index in points_.
        const PointRecord& p = points_[static_cast<std::size_t>(batch_.points[static_cast<std::size_t>(j)])];
        dc.SetColour(p.colour);
        if (mode_ == kDiamond)
            dc.DrawOctahedron(p.drawing, objectSize_ / 32.0);
        else
            dc.DrawSphere(7, p.drawing, objectSize_ / 32.0);
    }
    return true;
}

// Without the shader each diamond becomes 8 triangles, 24 vertices, in one array.
void TSX3DScatterplot::DrawOctahedra(TSX3DDrawContext& dc) {
    if (DrawSprites(dc)) return;
    QOpenGLFunctions_2_1& gl = dc.Gl();
    const double s = objectSize_ / 32.0;
    // The size is part of the vertices here, so a changed object size also makes them again. That
    // is why GrowObjects and ShrinkObjects need not mark the batch.
    if (!batch_.valid || batch_.mode != kDiamond || batch_.size != objectSize_) {
        batch_.vertices.clear();
        batch_.normals.clear();
        batch_.colours.clear();
        // The faces of the octahedron as DrawOctahedron makes them: round the equator counter-clockwise,
        // the apex above, then below, each face with the normal of its winding.
        static const int ring[5][3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
        for (const PointRecord& p : points_) {
            if (p.highlighted) continue;
            const unsigned char rgb[3] = {ColourByte(p.colour.x), ColourByte(p.colour.y), ColourByte(p.colour.z)};
            for (int apex : {1, -1})
                for (int i = 0; i < 4; ++i) {
                    const TSX3DPoint a{ring[i][0] * s, ring[i][1] * s, 0};
                    const TSX3DPoint b{ring[i + 1][0] * s, ring[i + 1][1] * s, 0};
                    const TSX3DPoint top{0, 0, apex * s};
                    // For the upper faces this points outwards: the first gives (s², s², s²). For
                    // the lower ones the same order round the equator makes it point inwards, as
                    // in (-s², -s², s²).
                    TSX3DPoint n = TSX3DPoint::Cross(b - a, top - a);
                    n.Normalize();
                    for (const TSX3DPoint* v : {&a, &b, &top}) {
                        batch_.vertices.insert(batch_.vertices.end(),
                                               {static_cast<float>(p.drawing.x + v->x),
                                                static_cast<float>(p.drawing.y + v->y),
                                                static_cast<float>(p.drawing.z + v->z)});
                        batch_.normals.insert(batch_.normals.end(), {static_cast<float>(n.x),
                                                                     static_cast<float>(n.y),
                                                                     static_cast<float>(n.z)});
                        batch_.colours.insert(batch_.colours.end(), rgb, rgb + 3);
                    }
                }
        }
        batch_.valid = true;
        batch_.mode = kDiamond;
        batch_.size = objectSize_;
    }
    gl.glEnable(GL_LIGHTING);
    // The lower faces are wound the other way, so from outside they show their back. Two-sided
    // lighting turns their normals round; without it they would be lit as if from inside.
    // TSX3DSurface::Draw switches it off, so it is set here each time.
    gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    gl.glEnableClientState(GL_VERTEX_ARRAY);
    gl.glEnableClientState(GL_NORMAL_ARRAY);
    gl.glEnableClientState(GL_COLOR_ARRAY);
    gl.glVertexPointer(3, GL_FLOAT, 0, batch_.vertices.data());
    gl.glNormalPointer(GL_FLOAT, 0, batch_.normals.data());
    gl.glColorPointer(3, GL_UNSIGNED_BYTE, 0, batch_.colours.data());
    gl.glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch_.vertices.size() / 3));
    gl.glDisableClientState(GL_COLOR_ARRAY);
    gl.glDisableClientState(GL_NORMAL_ARRAY);
    gl.glDisableClientState(GL_VERTEX_ARRAY);
}

// The fallback draws each sphere by its own call, with the same radius of 1/32 of the object size
// as the sprites.
void TSX3DScatterplot::DrawSpheres(TSX3DDrawContext& dc) {
    if (DrawSprites(dc)) return;
    dc.Gl().glEnable(GL_LIGHTING);
    const double r = objectSize_ / 32.0;
    for (const PointRecord& p : points_) {
        if (p.highlighted) continue;
        dc.SetColour(p.colour);
        dc.DrawSphere(7, p.drawing, r);
    }
}

// Draws three crossing bars through each point, one along each axis, reaching drawingExtent to
// either side: lines for pixels, cylinders for spheres, boxes for the other modes.
void TSX3DScatterplot::DrawExtents(TSX3DDrawContext& dc) {
    QOpenGLFunctions_2_1& gl = dc.Gl();
    const bool dark = dc.Renderer().DarkBackground();
    // On a dark background the bars add light. On a light one they only darken what is behind
    // them: at opacity 0.2 a white background goes to 0.8, and to 0.64 where two overlap.
    const auto blend = [&](bool on) {
        if (!on) {
            gl.glDisable(GL_BLEND);
            return;
        }
        gl.glEnable(GL_BLEND);
        if (dark)
            gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else
            gl.glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    };
    const double t = objectSize_ * kExtentThickness;
    const auto colour = [&](const PointRecord& p) {
        // The opacity travels as the colour's alpha, which has an effect only while blending is
        // on.
        gl.glColor4d(p.colour.x, p.colour.y, p.colour.z, static_cast<double>(opacity_));
    };
    if (mode_ == kPixel) {
        blend(true);
        gl.glDisable(GL_LIGHTING);
        gl.glBegin(GL_LINES);
        for (const PointRecord& p : points_) {
            const TSX3DPoint& c = p.drawing;
            const TSX3DPoint& e = p.drawingExtent;
            colour(p);
            gl.glVertex3d(c.x - e.x, c.y, c.z);
            gl.glVertex3d(c.x + e.x, c.y, c.z);
            gl.glVertex3d(c.x, c.y - e.y, c.z);
            gl.glVertex3d(c.x, c.y + e.y, c.z);
            gl.glVertex3d(c.x, c.y, c.z - e.z);
            gl.glVertex3d(c.x, c.y, c.z + e.z);
        }
        gl.glEnd();
        gl.glEnable(GL_LIGHTING);
        return;
    }
    if (mode_ < kPixel || mode_ > kSphere) return;
    blend(opacity_ < 0.8f);
    gl.glEnable(GL_LIGHTING);
    for (const PointRecord& p : points_) {
        const TSX3DPoint& c = p.drawing;
        const TSX3DPoint& e = p.drawingExtent;
        colour(p);
        if (mode_ == kSphere) {
            dc.DrawCylinder(7, {c.x - e.x, c.y, c.z}, {c.x + e.x, c.y, c.z}, t);
            dc.DrawCylinder(7, {c.x, c.y - e.y, c.z}, {c.x, c.y + e.y, c.z}, t);
            dc.DrawCylinder(7, {c.x, c.y, c.z - e.z}, {c.x, c.y, c.z + e.z}, t);
        } else {
            dc.DrawSolidBox({c.x - e.x, c.y - t, c.z - t}, {c.x + e.x, c.y + t, c.z + t});
            dc.DrawSolidBox({c.x - t, c.y - e.y, c.z - t}, {c.x + t, c.y + e.y, c.z + t});
            dc.DrawSolidBox({c.x - t, c.y - t, c.z - e.z}, {c.x + t, c.y + t, c.z + e.z});
        }
    }
}

// Finds the point under the mouse at window position x, y, with y downwards, or returns -1. The
// distance is the sum of the horizontal and vertical offsets and must be below 7 pixels. It works
// on drawing positions, so it needs a finished Prepare.
int TSX3DScatterplot::Pick(const TSX3DRender& renderer, int x, int y) const {
    double best = 7, bestDepth = 1e30;
    int result = -1;
    for (int i = 0; i < Size(); ++i) {
        const TSX3DPoint& d = points_[static_cast<std::size_t>(i)].drawing;
        double wx = 0, wy = 0, wz = 0;
        // A point behind the eye has no place on the screen.
        if (!renderer.Project(d.x, d.y, d.z, wx, wy, wz) || wz < 0 || wz > 1) continue;
        // Project counts y from the bottom of the window, the mouse from the top.
        wy = renderer.Height() - wy;
        double distance = std::fabs(x - wx) + std::fabs(y - wy);
        // Offsets under 3 pixels count as equal, so that among points practically under the mouse
        // the one in front wins. Two points 1 and 2 pixels away both get 3, and the smaller depth
        // decides.
        if (distance < 3) distance = 3;
        if (distance < best) {
            result = i;
            best = distance;
            bestDepth = wz;
        } else if (result >= 0 && distance == best && wz < bestDepth) {
            result = i;
            bestDepth = wz;
        }
    }
    return result;
}

// The position in whole pixels from the top left. Unlike Pick it does not check the depth or the
// window's edges, so a position outside the window can come back; (-1, -1) stands for a bad index
// or a point without an image.
std::pair<int, int> TSX3DScatterplot::ScreenPosition(const TSX3DRender& renderer, int index) const {
    if (!Valid(index)) return {-1, -1};
    const TSX3DPoint& d = points_[static_cast<std::size_t>(index)].drawing;
    double wx = 0, wy = 0, wz = 0;
    if (!renderer.Project(d.x, d.y, d.z, wx, wy, wz)) return {-1, -1};
    return {static_cast<int>(std::floor(wx + 0.5)), static_cast<int>(std::floor(renderer.Height() - wy + 0.5))};
}

void TSX3DScatterplot::GrowObjects() {
    objectSize_ *= 1.1f;
}

void TSX3DScatterplot::ShrinkObjects() {
    objectSize_ *= static_cast<float>(1 / 1.1);
}

// Works in steps of a tenth, so an opacity of 0 stays 0. From 0.2 it takes 15 steps to pass 0.8,
// where blending ends and the spheres disappear behind their extents.
void TSX3DScatterplot::IncreaseOpacity() {
    opacity_ = std::min(opacity_ * 1.1f, 1.0f);
}

void TSX3DScatterplot::DecreaseOpacity() {
    opacity_ *= static_cast<float>(1 / 1.1);
}

// Stores the display settings only, not the points. ReadXml looks for the same node and attribute
// names.
void TSX3DScatterplot::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "ScatterPlot");
    node.WriteAttribute("Mode", mode_);
    node.WriteAttribute("ObjectSize", objectSize_);
    node.WriteAttribute("Opacity", opacity_);
    node.WriteAttribute("Grid", grid_);
}

// Reads into local copies that start from the present settings and takes them over after checking.
// Without the node nothing changes.
void TSX3DScatterplot::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "ScatterPlot");
    if (!node.Found()) return;
    int mode = mode_;
    float size = objectSize_, opacity = opacity_;
    bool grid = grid_;
    node.ReadAttribute("Mode", mode);
    node.ReadAttribute("ObjectSize", size);
    node.ReadAttribute("Opacity", opacity);
    node.ReadAttribute("Grid", grid);
    // Values from a file are outside input: what cannot be drawn keeps the default.
    mode_ = mode >= kPixel && mode <= kSphere ? mode : kSmoothPixel;
    // The finite test comes first because a file may hold NaN or infinity. A bad size becomes 1
    // and a bad opacity 0.2, while an opacity above 1 is only cut to 1.
    objectSize_ = std::isfinite(size) && size > 0 && size < 1e6f ? size : 1.0f;
    opacity_ = std::isfinite(opacity) && opacity >= 0 ? std::min(opacity, 1.0f) : 0.2f;
    grid_ = grid;
    batch_.valid = false;
}

// ---------------------------------------------------------------- TSX3DSurface

TSX3DSurface::TSX3DSurface(int rows, int columns)
    : rows_(std::max(rows, 0)), columns_(std::max(columns, 0)),
      vertices_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_)),
      normals_(vertices_.size(), TSX3DPoint(0, 1, 0)), colours_(vertices_.size() * 3, 192) {}

// Positions outside the grid are ignored. The normals do not follow by themselves; ComputeNormals
// has to run once the vertices are set.
void TSX3DSurface::SetVertex(int row, int column, double x, double y, double z) {
    if (Valid(row, column)) vertices_[Index(row, column)] = {x, y, z};
}

// Each component is cut to 0..255 before it is narrowed, so 300 becomes 255 and not 44.
void TSX3DSurface::SetVertexColour(int row, int column, int red, int green, int blue) {
    if (!Valid(row, column)) return;
    std::uint8_t* c = &colours_[Index(row, column) * 3];
    c[0] = static_cast<std::uint8_t>(std::clamp(red, 0, 255));
    c[1] = static_cast<std::uint8_t>(std::clamp(green, 0, 255));
    c[2] = static_cast<std::uint8_t>(std::clamp(blue, 0, 255));
}

// Takes the slope along the row and column directions from the neighbours on either side, or from
// the vertex itself and one neighbour at the border, and uses their cross product as the normal.
void TSX3DSurface::ComputeNormals() {
    for (int i = 0; i < rows_; ++i)
        for (int j = 0; j < columns_; ++j) {
            const int r0 = std::max(i - 1, 0), r1 = std::min(i + 1, rows_ - 1);
            const int c0 = std::max(j - 1, 0), c1 = std::min(j + 1, columns_ - 1);
            // A single row or column has no tangent across it; its vertices keep the normal they have.
            if (r1 == r0 || c1 == c0) continue;
            const TSX3DPoint rowTangent = (Vertex(r1, j) - Vertex(r0, j)).Divided(r1 - r0);
            const TSX3DPoint columnTangent = (Vertex(i, c1) - Vertex(i, c0)).Divided(c1 - c0);
            TSX3DPoint n = TSX3DPoint::Cross(rowTangent, columnTangent);
            // Coinciding or collinear neighbours span no plane, so the vertex keeps its earlier
            // normal.
            if (n.Length() == 0) continue;
            n.Normalize();
            // The sign decides which side is lit. With rows advancing along x and columns along z
            // the cross product is (0, -1, 0), and turned round it points up, like the normals the
            // constructor sets.
            normals_[Index(i, j)] = n * -1;
        }
}

// Draws one strip of quads between each pair of adjacent rows, so a grid with fewer than two rows
// or columns shows nothing.
void TSX3DSurface::Draw(TSX3DDrawContext& dc) const {
    QOpenGLFunctions_2_1& gl = dc.Gl();
    gl.glEnable(GL_LIGHTING);
    // Both sides are lit by the normal as stored, so the direction chosen in ComputeNormals
    // matters here.
    gl.glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    gl.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50.0f);
    for (int i = 0; i + 1 < rows_; ++i) {
        gl.glBegin(GL_QUAD_STRIP);
        for (int j = 0; j < columns_; ++j)
            for (int row : {i, i + 1}) {
                const std::size_t k = Index(row, j);
                const std::uint8_t* c = &colours_[k * 3];
                gl.glColor3d(c[0] / 256.0, c[1] / 256.0, c[2] / 256.0);
                gl.glNormal3d(normals_[k].x, normals_[k].y, normals_[k].z);
                gl.glVertex3d(vertices_[k].x, vertices_[k].y, vertices_[k].z);
            }
        gl.glEnd();
    }
}
