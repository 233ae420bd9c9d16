/*
 * Draws geometry through OpenGL, or hands it to the 2D painter when another back end is set. Draw
 * is the entry: it applies an object's own pass, walks groups recursively, and sends the object's
 * wireframe and its triangles to DrawWireframe and DrawTrirep. Those two build GL buffers on first
 * use and keep them in an attachment on the geometry, so later draws just bind and draw until a
 * flag asks for a new upload. DRAW_DESC carries the state through the recursion (pass, flags,
 * program, renderer, pen and brush), and what is changed for one object has to be put back. The GL
 * paths need a current context.
 */
#include "view/render/Draw.h"

#include "drawing/paint/Paint2D.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/entity/Attachments.h"
#include "foundation/settings/IsoColorSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/Wireframe.h"
#include "geometry/curves/Edge.h"
#include "geometry/mesh/GroupTessellation.h"
#include "geometry/mesh/Trirep.h"
#include "view/render/DrawAttachments.h"
#include "view/render/DrawDesc.h"
#include "view/render/IsoStore.h"
#include "view/render/Renderer.h"

#include <epoxy/gl.h>

#include <bit>
#include <unordered_map>
#include <vector>

namespace {

// The surface vertex arrays are wired to these fixed locations without asking a program, so the
// surface shaders must declare their inputs at the same numbers.
constexpr GLuint kPositionLocation = 1;
constexpr GLuint kNormalLocation = 2;
constexpr GLuint kPatchLocation = 3;
constexpr GLuint kColorLocation = 4;
constexpr GLuint kEdgeTypeLocation = 5;
constexpr GLuint kIsoLocation = 6;
constexpr std::int32_t kHatchRole = 25;

std::uint64_t g_isoExhausted = 0;

// Pass 8 belongs here although DrawTrirep issues no draw call in it: the object still gets its
// triangles, buffers and uniforms.
bool DrawsSurfaces(std::int32_t pass)
{
    return pass == 1 || pass == 3 || pass == 4 || pass == 5 || pass == 8;
}

// Loads a buffer, counting what goes to GL.
template <class T>
void Load(CGLBuffer& buffer, const std::vector<T>& data, GLenum usage)
{
    const auto bytes = static_cast<GLsizeiptr>(data.size() * sizeof(T));
    // Index data goes through GL_ARRAY_BUFFER as well, because binding GL_ELEMENT_ARRAY_BUFFER
    // here would change whichever vertex array is bound. glBufferData replaces the storage under
    // the same buffer name, so a vertex array that refers to the buffer stays valid after a
    // reload.
    glBindBuffer(GL_ARRAY_BUFFER, buffer.GetName());
    glBufferData(GL_ARRAY_BUFFER, bytes, data.empty() ? nullptr : data.data(), usage);
    SGLUploadCounters& counters = GLUploadCounters();
    ++counters.calls;
    counters.bytes += static_cast<std::uint64_t>(bytes);
}

void Ensure(std::unique_ptr<CGLBuffer>& buffer)
{
    if (!buffer)
        buffer = CGLBuffer::Create();
}

void FloatAttribute(const CGLBuffer& buffer, GLuint location, GLint size)
{
    // The attribute pointer records the buffer bound at this moment, in the vertex array bound at
    // this moment; the caller must have bound its vertex array first.
    glBindBuffer(GL_ARRAY_BUFFER, buffer.GetName());
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, 0, nullptr);
}

void IntAttribute(const CGLBuffer& buffer, GLuint location)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer.GetName());
    glEnableVertexAttribArray(location);
    glVertexAttribIPointer(location, 1, GL_INT, 0, nullptr);
}

// Makes the program current through the renderer, which skips what is current already.
void UseProgram(CGLProgram& program, const DRAW_DESC& desc)
{
    if (desc.renderer)
        desc.renderer->UseProgram(program);
    else
        program.Use();
}

// A wire point by the bits of its coordinates (exactly the same point; -0 and NaN included).
struct SPointKey {
    std::uint32_t x, y, z;
    explicit SPointKey(const SFloat3& v)
        : x(std::bit_cast<std::uint32_t>(v.x)), y(std::bit_cast<std::uint32_t>(v.y)), z(std::bit_cast<std::uint32_t>(v.z))
    {
    }
    // Compares bit patterns, so a NaN point finds itself again in the map, which float comparison
    // would prevent, and 0 and -0 remain two points.
    bool operator==(const SPointKey&) const = default;
};
struct SPointKeyHash {
    std::size_t operator()(const SPointKey& k) const noexcept
    {
        // Different multipliers per coordinate make swapped coordinates, such as (1, 2, 0) and (2,
        // 1, 0), hash differently; a remaining collision is settled by operator==.
        return (std::size_t(k.x) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(k.y) * 0xC2B2AE3D27D4EB4Full) ^
               (std::size_t(k.z) * 0x165667B19E3779F9ull);
    }
};

// Hatch lines of a spline curve in draw mode 1, each drawn as an edge of its own in role 25.
void DrawHatch(const CGeo& geo, const CDrawAttachment& attachment, DRAW_DESC& desc)
{
    const auto polyline = geo.GetPolyline(0, 0.1, kPolylineNoLengthLimit);
    if (!polyline)
        return;
    const CDrawAttachment::SHatch& h = attachment.GetHatch();
    const auto lines = CVertexArray::HatchLines(*polyline, CVertex(h.x, h.y, 0), h.angle, h.spacing);
    if (!lines)
        return;
    // Points 2k and 2k + 1 are the ends of one hatch line. A last point without a partner is left
    // out: 5 points give the lines (0, 1) and (2, 3).
    for (std::int64_t i = 0; i + 1 < lines->GetSize(); i += 2) {
        CEdge edge((*lines)[i], (*lines)[i + 1]);
        edge.SetColor(GEO_COLOR_DEFAULT | kHatchRole);
        edge.GetDrawAttachment()->SetLineType(0);
        Draw(edge, desc);
    }
}

} // namespace

// One set of counters for the whole program, handed out by reference, so that a caller can also
// reset what Load adds up.
SGLUploadCounters& GLUploadCounters()
{
    static SGLUploadCounters counters;
    return counters;
}

// Counts failed tile assignments, not surfaces: a surface that fails again at a later upload is
// counted again.
std::uint64_t IsoStoreExhaustedCount()
{
    return g_isoExhausted;
}

// Resolves the object's colour for the current pass and leaves it where the back end looks for it:
// in the renderer's material for OpenGL, otherwise in desc.pen for lines or desc.brush for areas.
void GetDrawColor(const CGeo& geo, DRAW_DESC& desc, bool lines)
{
    const std::uint32_t color = ResolveDrawColor(geo, desc.colorSetup, desc.passKind, desc.flags, lines);
    if (desc.backEnd == DRAW_BACKEND_OPENGL) {
        if (desc.renderer)
            desc.renderer->SetMaterialColor(color, desc);
        return;
    }
    // Swaps the red and blue bytes and forces full opacity, dropping the top byte: 0x00332211
    // becomes 0xFF112233.
    const std::uint32_t argb = 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
    const CDrawAttachment* attachment = geo.FindAttachment<CDrawAttachment>();
    if (lines)
        desc.pen = &gfx2d::GetCachedPen(argb, attachment ? attachment->GetLineType() : 0, 0);
    else
        desc.brush = &gfx2d::GetCachedBrush(argb);
}

// Brings the trirep's GL buffers up to date and returns at once if they already are. A trirep
// without the attachment is uploaded whatever its flag says, since there is nothing to draw from
// yet.
bool UploadTrirepBuffers(CTrirep& trirep)
{
    auto* buffers = trirep.FindAttachment<CTriDrawBufferAttachment>();
    if (!buffers)
        buffers = static_cast<CTriDrawBufferAttachment*>(
            trirep.AddAttachment(std::make_unique<CTriDrawBufferAttachment>()));
    else if (trirep.Has(TRIREP_DRAW_BUFFERS))
        return true;

    trirep.EvaluatePoints();
    trirep.CalcNormals();

    bool iso = false;
    // Has to come before the texture coordinates are read below. The flag decides, not the mere
    // absence of an exception, so iso can stay false after a normal return too.
    if (GetIsoLineMode() != 0) {
        try {
            trirep.AssignIsoTextureTiles();
            iso = trirep.Has(TRIREP_ISO_ASSIGNED);
        } catch (const CMemoryAllocateException&) {
            // Drawn without iso colours rather than not at all; the log hears of it once.
            if (g_isoExhausted++ == 0)
                LogMessage(1, "Iso-colour tile store exhausted: surfaces are drawn without iso colours.");
            iso = false;
        }
    }

    // One vertex per distinct corner (point, normal, patch, edge type, iso coordinates), drawn
    // through an index list: a corner shared by six triangles is shaded once, not six times, and
    // every corner keeps exactly the attributes it had, so the picture is the same.
    const auto points = trirep.GetPoints();
    const auto normals = trirep.GetNormals();
    std::vector<float> positions, normalData, isoData;
    std::vector<std::int32_t> patches, edges, pointOf, normalOf;
    std::vector<std::uint32_t> indices;
    // Vertices of one point chained: the head per point (the last bucket takes points out of
    // range), then the next vertex of the same bucket.
    std::vector<std::int32_t> head(points.size() + 1, -1), next;
    const auto triangles = trirep.GetTriangles();
    const auto texCoords = trirep.GetIsoTexCoords();
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const CTripel& t = triangles[i];
        if (!t.IsActive())
            continue;
        // Triangles beyond the end of the texture coordinates, or all of them when there are none,
        // get default coordinates.
        const STriangleTexCoords texOfCorners = i < texCoords.size() ? texCoords[i] : STriangleTexCoords {};
        static constexpr int kEdgeOfCorner[3] = {2, 0, 1}; // the edge that starts at the corner
        for (int k = 0; k < 3; ++k) {
            const std::int32_t p = t.point[k];
            const std::int32_t n = t.normal[k];
            const std::int32_t edge = t.edgeFlags[kEdgeOfCorner[k]];
            const CVertex& c = texOfCorners.corner[k];
            const float tex[3] = {float(c.x), float(c.y), float(c.z)};
            // With 100 points, the indices -1 and 100 both land in bucket 100. They still become
            // separate vertices because the comparison below includes p itself.
            const std::size_t bucket = p >= 0 && std::size_t(p) < points.size() ? std::size_t(p) : points.size();
            std::int32_t v = head[bucket];
            for (; v >= 0; v = next[std::size_t(v)]) {
                const auto at = std::size_t(v);
                // Coordinates are compared as the floats that were stored, and just when iso is
                // set, because isoData is empty otherwise. Two triangles sharing an edge with
                // equal attributes give 4 vertices and 6 indices; a differing normal, patch or
                // edge flag at a shared corner adds a vertex.
                if (pointOf[at] == p && normalOf[at] == n && patches[at] == t.patch && edges[at] == edge &&
                    (!iso || (isoData[3 * at] == tex[0] && isoData[3 * at + 1] == tex[1] && isoData[3 * at + 2] == tex[2])))
                    break;
            }
            if (v < 0) {
                // The new vertex's index is the count before the pushes. The parallel arrays must
                // grow together here, or later indices would pair attributes of different
                // vertices.
                v = static_cast<std::int32_t>(patches.size());
                const CVertex pv = bucket < points.size() ? points[bucket] : CVertex();
                const CVektor nv = n >= 0 && std::size_t(n) < normals.size() ? normals[std::size_t(n)] : CVektor(0, 0, 1);
                positions.insert(positions.end(), {float(pv.x), float(pv.y), float(pv.z)});
                normalData.insert(normalData.end(), {float(nv.x), float(nv.y), float(nv.z)});
                patches.push_back(t.patch);
                edges.push_back(edge);
                pointOf.push_back(p);
                normalOf.push_back(n);
                if (iso)
                    isoData.insert(isoData.end(), tex, tex + 3);
                // Inserts at the front of the chain: if vertex 3 and then vertex 7 belong to point
                // 5, head[5] is 7, next[7] is 3 and next[3] is -1.
                next.push_back(head[bucket]);
                head[bucket] = v;
            }
            indices.push_back(std::uint32_t(v));
        }
    }
    buffers->vertexCount = static_cast<std::int32_t>(patches.size());
    buffers->indexCount = static_cast<std::int32_t>(indices.size());
    // Four zero floats per vertex as a starting value; the dynamic usage hint tells GL that this
    // buffer may be rewritten, unlike the static ones.
    const std::vector<float> colors(patches.size() * 4, 0.0f);

    Ensure(buffers->positions);
    Ensure(buffers->normals);
    Ensure(buffers->patchNumbers);
    Ensure(buffers->colors);
    Ensure(buffers->edgeTypes);
    Ensure(buffers->indices);
    Load(*buffers->positions, positions, GL_STATIC_DRAW);
    Load(*buffers->normals, normalData, GL_STATIC_DRAW);
    Load(*buffers->patchNumbers, patches, GL_STATIC_DRAW);
    Load(*buffers->colors, colors, GL_DYNAMIC_DRAW);
    Load(*buffers->edgeTypes, edges, GL_STATIC_DRAW);
    Load(*buffers->indices, indices, GL_STATIC_DRAW);
    buffers->hasIsoCoords = iso;
    if (iso) {
        Ensure(buffers->isoCoords);
        Load(*buffers->isoCoords, isoData, GL_STATIC_DRAW);
    }

    // A new vertex array per upload, so an iso attribute enabled by an earlier upload does not
    // linger and read an isoCoords buffer that was not reloaded this time.
    buffers->vertexArray = CGLVertexArray::Create();
    glBindVertexArray(buffers->vertexArray->GetName());
    FloatAttribute(*buffers->positions, kPositionLocation, 3);
    FloatAttribute(*buffers->normals, kNormalLocation, 3);
    IntAttribute(*buffers->patchNumbers, kPatchLocation);
    FloatAttribute(*buffers->colors, kColorLocation, 4);
    IntAttribute(*buffers->edgeTypes, kEdgeTypeLocation);
    // Read only where the program colours by iso value: enabled once, never switched per draw.
    if (iso)
        FloatAttribute(*buffers->isoCoords, kIsoLocation, 3);
    // The index buffer binding is stored in the vertex array itself, so it is set while the array
    // is bound, and the array is released before other code can change that binding.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers->indices->GetName());
    glBindVertexArray(0);

    trirep.Note(ETrirepEvent::DrawBuffersUploaded);
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}

void DrawTrirep(CTrirep& trirep, DRAW_DESC& desc)
{
    if (!UploadTrirepBuffers(trirep))
        return;
    const auto* buffers = trirep.FindAttachment<CTriDrawBufferAttachment>();
    if (CGLProgram* program = desc.currentProgram) {
        // glUniform calls act on the current program, so it is made current before its uniforms
        // are set.
        UseProgram(*program, desc);
        const std::int32_t isoColors = program->FindUniform("u_isoColors").location;
        if (isoColors >= 0) {
            // The value is written when off as well, because a uniform keeps its last value in the
            // program and would otherwise colour the next surface.
            const bool on = buffers->hasIsoCoords && desc.passKind == PASS_ISO_COLORS;
            if (desc.renderer)
                desc.renderer->SetIsoColoring(isoColors, on);
            else
                glUniform1i(isoColors, on ? 1 : 0);
            if (on) {
                const std::int32_t limits = program->FindUniform("u_isoColorLimits").location;
                const SIsoShaderLimits l = GetCurrentIsoLimits();
                if (limits >= 0)
                    glUniform2f(limits, l.lower, l.upper);
            }
        }
    }
    if (desc.backEnd == DRAW_BACKEND_OPENGL && desc.passKind != 8 && buffers->indexCount > 0) {
        glBindVertexArray(buffers->vertexArray->GetName());
        glDrawElements(GL_TRIANGLES, buffers->indexCount, GL_UNSIGNED_INT, nullptr);
    }
}

void DrawWireframe(CWireframe& wire, DRAW_DESC& desc)
{
    if (desc.backEnd != DRAW_BACKEND_OPENGL || !desc.renderer)
        return;
    auto* buffers = wire.FindAttachment<CWireDrawBufferAttachment>();
    if (!buffers)
        buffers = static_cast<CWireDrawBufferAttachment*>(
            wire.AddAttachment(std::make_unique<CWireDrawBufferAttachment>()));
    CGLProgram& wires = desc.renderer->Program(PROGRAM_WIRES);
    // Rebuilt when the uploaded flag has been cleared or no vertex array exists yet, as with a
    // newly added attachment.
    if (!(wire.GetFlags() & kWireframeUploaded) || !buffers->vertexArray) {
        // Each distinct point once, the segments as index pairs in their own order and
        // direction (the same lines as drawn one by one): a mesh's outlines meet six times in a
        // point, and each point is transformed once.
        std::vector<float> data;
        std::vector<std::uint32_t> indices;
        std::unordered_map<SPointKey, std::uint32_t, SPointKeyHash> known;
        const auto vertices = wire.GetVertices();
        const auto indexOf = [&](const SFloat3& v) {
            // The candidate index is worked out before the point is appended: with 6 floats
            // stored, a new point becomes number 2. For a known point try_emplace leaves the entry
            // alone and returns its old index.
            const auto [it, added] = known.try_emplace(SPointKey(v), std::uint32_t(data.size() / 3));
            if (added)
                data.insert(data.end(), {v.x, v.y, v.z});
            return it->second;
        };
        std::size_t at = 0;
        // The counts cut the vertex list into consecutive polylines: 4 points give 3 segments and
        // 6 indices, a single point gives none, and a negative count is taken as 0. A count
        // reaching past the vertices ends the walk, keeping the segments gathered so far.
        for (const std::int32_t count : wire.GetCounts()) {
            const std::size_t n = count > 0 ? std::size_t(count) : 0;
            if (at + n > vertices.size())
                break;
            for (std::size_t i = at; i + 1 < at + n; ++i) {
                indices.push_back(indexOf(vertices[i]));
                indices.push_back(indexOf(vertices[i + 1]));
            }
            at += n;
        }
        Ensure(buffers->positions);
        Ensure(buffers->indices);
        Load(*buffers->positions, data, GL_STATIC_DRAW);
        Load(*buffers->indices, indices, GL_STATIC_DRAW);
        buffers->indexCount = static_cast<std::int32_t>(indices.size());
        // On a reload the vertex array is kept: Load changed the buffers' contents, not their
        // names, so the recorded bindings still hold.
        if (!buffers->vertexArray) {
            buffers->vertexArray = CGLVertexArray::Create();
            glBindVertexArray(buffers->vertexArray->GetName());
            const std::int32_t position = wires.FindAttribute("i_position").location;
            FloatAttribute(*buffers->positions, GLuint(position >= 0 ? position : kPositionLocation), 3);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers->indices->GetName());
            glBindVertexArray(0);
        }
        while (glGetError() != GL_NO_ERROR) {
        }
        wire.SetFlags(wire.GetFlags() | kWireframeUploaded);
    }
    // P5's vertex colour is the clear constant the pass state set: the material colour shows.
    desc.renderer->UseProgram(wires);
    glBindVertexArray(buffers->vertexArray->GetName());
    glDrawElements(GL_LINES, buffers->indexCount, GL_UNSIGNED_INT, nullptr);
}

// Draws one object or, recursively, a group. Stages follow in a fixed order: pass override, group
// members, visibility test, wireframe, surface, hatching.
void Draw(CGeo& geo, DRAW_DESC& desc)
{
    if (desc.backEnd != DRAW_BACKEND_OPENGL) {
        // The 2D back end is the painter's whole walk.
        S2DPaintDesc paint;
        paint.passKind = desc.passKind;
        paint.colorSetup = desc.colorSetup;
        paint.graphics = desc.graphics;
        paint.pen = desc.pen;
        paint.brush = desc.brush;
        paint.flags = desc.flags;
        if (paint.graphics)
            Draw2D(geo, paint);
        // The painter may have chosen another pen or brush; handing them back lets the next object
        // start from them, as if one description had been used throughout.
        desc.pen = paint.pen;
        desc.brush = paint.brush;
        return;
    }

    const CDrawAttachment* attachment = geo.FindAttachment<CDrawAttachment>();
    // Puts the caller's pass back on every return below, so an override reaches this object, its
    // group members and its hatch lines but not the objects drawn after it.
    struct SPassRestore {
        DRAW_DESC& desc;
        std::int32_t pass;
        bool active = false;
        ~SPassRestore()
        {
            if (!active)
                return;
            desc.passKind = pass;
            if (desc.renderer)
                desc.renderer->SetPassState(desc);
        }
    } restore{desc, desc.passKind};
    if (attachment && attachment->GetPassOverride() != 0 && attachment->GetPassOverride() != desc.passKind) {
        restore.active = true;
        desc.passKind = attachment->GetPassOverride();
        if (desc.renderer)
            desc.renderer->SetPassState(desc);
    }

    // Read after the override, which may have turned a line pass into a surface pass or the
    // reverse.
    const bool surfaces = DrawsSurfaces(desc.passKind);
    const bool visible = (geo.GetVisible() & 1) != 0;

    if (geo.IsGroupArray()) {
        auto& group = static_cast<CGroupArray&>(geo);
        // Tessellates for the group as a whole before the members are drawn one by one. A hidden
        // group skips this step, but its members are still visited and judged by their own
        // visibility.
        if (surfaces && visible && desc.tridesign)
            GenTrirepMT(group, *desc.tridesign);
        for (std::int32_t i = 0, n = group.GetSize(); i < n; ++i)
            if (CGeo* member = group.GetAt(i))
                Draw(*member, desc);
        return;
    }

    if (!geo.IsSelected() && !visible && !(desc.flags & DRAW_HIDDEN_TOO))
        return;

    // A hidden object that got this far, being selected or asked for by DRAW_HIDDEN_TOO, is drawn
    // as wires in whatever pass is running, and its surface is skipped below.
    if (!visible || desc.passKind == PASS_WIREFRAME) {
        CWireframe* wire = geo.GetWireframe<CWireframe>();
        if (!wire) {
            geo.GenWireframe();
            wire = geo.GetWireframe<CWireframe>();
        }
        if (wire) {
            if (attachment && attachment->GetDrawMode() == 2)
                GetDrawColor(geo, desc, false);
            // Shading is switched off just while the line colour of a non-surface is resolved; the
            // flags are put back at once because desc is shared with the objects that follow.
            const std::int32_t flags = desc.flags;
            if (!geo.IsSurface())
                desc.flags &= ~DRAW_SHADING_ON;
            GetDrawColor(geo, desc, true);
            desc.flags = flags;
            DrawWireframe(*wire, desc);
        }
    }

    if (surfaces && visible) {
        CTrirep* trirep = nullptr;
        if (geo.IsTrirep()) {
            trirep = static_cast<CTrirep*>(&geo);
        } else if (geo.IsSurface()) {
            // Without a tridesign nothing new is tessellated, and the triangles the surface
            // already has, if there are any, are drawn.
            if (desc.tridesign)
                geo.GenTrirep(*desc.tridesign);
            trirep = geo.GetTrirep<CTrirep>();
        }
        if (trirep) {
            GetDrawColor(geo, desc, false);
            if (desc.currentProgram) {
                const std::int32_t surfIdx = desc.currentProgram->FindUniform("u_surfIdx").location;
                if (surfIdx >= 0) {
                    UseProgram(*desc.currentProgram, desc);
                    const auto id = static_cast<std::uint64_t>(geo.GetId());
                    // Splits the 64-bit id into low and high words: 0x100000002 gives {2, 1, 0,
                    // 0}. Geometry that is not a surface writes zeros, which also clears the id
                    // left by the previous object.
                    const GLuint value[4] = {geo.IsSurface() ? GLuint(id & 0xFFFFFFFFu) : 0u,
                                             geo.IsSurface() ? GLuint(id >> 32) : 0u, 0u, 0u};
                    glUniform4uiv(surfIdx, 1, value);
                }
            }
            DrawTrirep(*trirep, desc);
        }
    }

    if (geo.IsCseg() && attachment && attachment->GetDrawMode() == 1)
        DrawHatch(geo, *attachment, desc);
}
