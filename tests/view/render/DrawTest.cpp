// Drawing geometry on a real (software) GL context: what lands in the pixels and in the picking
// target, what the draw buffers hold, and how often they are sent to GL.
#include "EglFixture.h"

#include "foundation/Exceptions.h"
#include "foundation/MemoryIsoTextureMap.h"
#include "foundation/entity/Attachments.h"
#include "foundation/settings/IsoColorSettings.h"
#include "geometry/core/GroupArray.h"
#include "geometry/core/Wireframe.h"
#include "geometry/curves/Edge.h"
#include "geometry/mesh/Trirep.h"
#include "geometry/surfaces/BezSurf.h"
#include "gfx2d/Graphics.h"
#include "view/render/Draw.h"
#include "view/render/DrawAttachments.h"
#include "view/render/DrawDesc.h"
#include "view/render/Renderer.h"

#include "testsupport/geometry/FlatPatch.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using testsupport::FlatPatch;

// The tests place geometry at one unit per pixel around the window centre, so x from -20 to 20 and
// y from -15 to 15 is visible, and (0, 0) falls at column 20, row 15.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// Descriptors hold a pointer to this object, so it has to outlive each of them; at namespace scope
// it does.
const CTridesign kDesign(0.1, 1000, 1.5, 4, TRIDESIGN_SUBMIN | TRIDESIGN_EDGE_FLAGS);

// One triangle without owner surface, edge flags 1, 2, 4 on edges 0, 1, 2.
std::unique_ptr<CTrirep> OneTriangle()
{
    auto mesh = std::make_unique<CTrirep>();
    for (const CVertex& p : {CVertex(-10, -10, 0), CVertex(10, -10, 0), CVertex(0, 10, 0)}) {
        // Parameter points and space points are added in pairs, so that one index serves both
        // arrays in the triangle below.
        mesh->AddParamPoint(p);
        mesh->AddPoint(p);
    }
    CTripel t;
    t.active = 1;
    t.patch = 7;
    for (int k = 0; k < 3; ++k)
        t.param[k] = t.point[k] = k;
    // Three different values, so a test can tell from a corner's value which edge it came from.
    t.edgeFlags[0] = 1;
    t.edgeFlags[1] = 2;
    t.edgeFlags[2] = 4;
    mesh->AddTriangle(t);
    return mesh;
}

// Reads count elements of type T, not bytes, back from GL, so T must match what was uploaded.
// Index buffers can be read this way too: GL_ARRAY_BUFFER is not part of the vertex array state,
// so the bound vertex array keeps its own index buffer. The buffer stays bound afterwards.
template <class T>
std::vector<T> ReadBuffer(const CGLBuffer& buffer, std::size_t count)
{
    std::vector<T> out(count);
    glBindBuffer(GL_ARRAY_BUFFER, buffer.GetName());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count * sizeof(T)), out.data());
    return out;
}

// Adds a small viewport, a black frame and default settings to the shared renderer. The renderer
// lives for the whole suite, so whatever a test changes in it is set again in SetUp.
class DrawTest : public RendererSuite {
protected:
    void SetUp() override
    {
        // Runs first because it begins the frame on the target, which the renderer calls below
        // build on.
        RendererSuite::SetUp();
        s_renderer->SetViewport(kWidth, kHeight, false);
        s_renderer->ResetLightsAndMaterial();
        s_renderer->ClearFrame(0x000000, 0x000000);
        // The iso settings are global and would otherwise carry over from an earlier test.
        SetIsoColorSettings(SIsoColorSettings::StartValues());
    }
    // Builds a descriptor and puts the renderer in the matching state. Both belong together: after
    // drawing with another pass, a test calls this again before it returns to the first one, since
    // the renderer holds the state of the latest call only.
    DRAW_DESC Pass(std::int32_t kind)
    {
        DRAW_DESC desc;
        desc.passKind = kind;
        desc.renderer = s_renderer;
        desc.tridesign = &kDesign;
        s_renderer->SetPassState(desc);
        return desc;
    }
    // Pixels (of the whole target) that are not the black background.
    static int LitPixels()
    {
        std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s_renderer->GetFramebufferName());
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        // Rows are stored without padding, which the index arithmetic on three bytes a pixel
        // relies on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        int lit = 0;
        // The channels are combined bitwise before the comparison, so the limit applies to the
        // combined bits and not to the brightest channel: (4, 8, 0) gives 12 and counts as lit.
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) > 8 ? 1 : 0;
        return lit;
    }
};

} // namespace

TEST_F(DrawTest, ShadedSurfaceIsPickedAndTakesItsPaletteCodeColour)
{
    // 24 by 18 units around the origin cover columns 8 to 32 and rows 6 to 24, so (20, 15) is
    // inside and (1, 1) is background.
    auto patch = FlatPatch(-12, -9, 12, 9);
    patch->SetColor(0x1000010); // role 16 has no row: red
    DRAW_DESC desc = Pass(PASS_SHADED);
    Draw(*patch, desc);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_EQ(s_renderer->PickSurface(kWidth / 2, kHeight / 2), patch.get());
    EXPECT_EQ(s_renderer->PickSurface(1, 1), nullptr); // outside the patch
    const auto centre = ColorAt(kWidth / 2, kHeight / 2);
    // Lighting scales the colour, so the test asks for a clearly dominant red and not for an exact
    // value.
    EXPECT_GT(centre[0], 100);
    EXPECT_GT(centre[0], 2 * centre[1]);
    EXPECT_GT(centre[0], 2 * centre[2]);
    const auto corner = ColorAt(1, 1);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
}

TEST_F(DrawTest, MeshIsUploadedOnceUntilItsPointsChange)
{
    auto patch = FlatPatch(-12, -9, 12, 9);
    DRAW_DESC desc = Pass(PASS_SHADED);
    // The counters run on through the whole process, so each check uses the difference between two
    // readings.
    const SGLUploadCounters before = GLUploadCounters();
    Draw(*patch, desc);
    const SGLUploadCounters first = GLUploadCounters();
    CTrirep* mesh = patch->GetTrirep<CTrirep>();
    ASSERT_NE(mesh, nullptr);
    // The draw buffers hang on the mesh as an attachment, which is how later draws find them
    // again.
    const auto* buffers = mesh->FindAttachment<CTriDrawBufferAttachment>();
    ASSERT_NE(buffers, nullptr);
    const auto triangles = std::uint64_t(mesh->GetTriangleCount());
    const auto vertices = std::uint64_t(buffers->vertexCount);
    EXPECT_LE(vertices, 3 * triangles); // corners differing in an edge type are not shared
    EXPECT_EQ(std::uint64_t(buffers->indexCount), 3 * triangles);
    // Positions, normals, patch numbers, colours, edge types: 12 + 12 + 4 + 16 + 4 bytes a vertex;
    // three 4-byte indices a triangle.
    EXPECT_EQ(first.bytes - before.bytes, vertices * 48 + triangles * 12);
    EXPECT_EQ(first.calls - before.calls, 6u);

    // This repeat must send nothing; otherwise its bytes would be counted as wireframe bytes below
    // and the final sum would still match only by including them.
    Draw(*patch, desc);
    DRAW_DESC wires = Pass(PASS_WIREFRAME);
    Draw(*patch, wires);
    const std::uint64_t wireBytes = GLUploadCounters().bytes - first.bytes; // the wireframe, once
    EXPECT_GT(wireBytes, 0u);
    Draw(*patch, wires);
    // The wireframe pass changed the renderer's state, so the shaded pass is set up again before
    // drawing.
    desc = Pass(PASS_SHADED);
    Draw(*patch, desc);
    EXPECT_EQ(GLUploadCounters().bytes, first.bytes + wireBytes);

    // Smoothing, point insertion and trimming move triangles: the drawn ones must follow.
    for (ETrirepEvent change : {ETrirepEvent::Smoothed, ETrirepEvent::PointInserted, ETrirepEvent::TrimmedByLoop}) {
        const std::uint64_t calls = GLUploadCounters().calls;
        // No point is really moved here. The noted event alone has to make the buffers stale, and
        // the next draw then sends all six arrays again.
        mesh->Note(change);
        Draw(*patch, desc);
        EXPECT_EQ(GLUploadCounters().calls, calls + 6);
    }
}

TEST_F(DrawTest, CornersCarryTheEdgeThatStartsAtThemAsIntegerAttributes)
{
    auto mesh = OneTriangle();
    // Uploads directly, without a draw, so the buffers can be examined on their own.
    ASSERT_TRUE(UploadTrirepBuffers(*mesh));
    const auto* buffers = mesh->FindAttachment<CTriDrawBufferAttachment>();
    ASSERT_NE(buffers, nullptr);
    ASSERT_EQ(buffers->vertexCount, 3);
    // Corner k carries the flag of edge (k + 2) % 3: corner 0 has edge 2 (4), corner 1 has edge 0
    // (1) and corner 2 has edge 1 (2).
    EXPECT_EQ(ReadBuffer<std::int32_t>(*buffers->edgeTypes, 3), (std::vector<std::int32_t>{4, 1, 2}));
    EXPECT_EQ(ReadBuffer<std::int32_t>(*buffers->patchNumbers, 3), (std::vector<std::int32_t>{7, 7, 7}));
    // Four floats for each of three vertices. They are all zero because this mesh has no owner
    // surface to take a colour from.
    EXPECT_EQ(ReadBuffer<float>(*buffers->colors, 12), std::vector<float>(12, 0.0f));
    EXPECT_EQ(ReadBuffer<float>(*buffers->positions, 3), (std::vector<float>{-10, -10, 0}));
    EXPECT_EQ(buffers->isoCoords, nullptr);

    // Attribute settings belong to the vertex array object, so it must be bound before they are
    // queried.
    glBindVertexArray(buffers->vertexArray->GetName());
    // Pairs of attribute location and whether it is an integer attribute. Locations 3 and 5 are
    // the patch number and the edge type, which the shader has to receive as whole numbers,
    // without conversion to float.
    for (auto [location, integer] : {std::pair{1, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 1}}) {
        SCOPED_TRACE(location);
        GLint enabled = 0, isInteger = -1;
        glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(GLuint(location), GL_VERTEX_ATTRIB_ARRAY_INTEGER, &isInteger);
        EXPECT_EQ(enabled, 1);
        EXPECT_EQ(isInteger, integer);
    }
    GLint isoEnabled = -1;
    glGetVertexAttribiv(6, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &isoEnabled);
    EXPECT_EQ(isoEnabled, 0); // attribute 6 only with tiles
    glBindVertexArray(0);

    // Triangle outlines: the edges pass draws them in the wire colour (pixels on the border only).
    s_renderer->ClearFrame(0x000000, 0x000000);
    DRAW_DESC edges = Pass(PASS_TRIANGLE_EDGES);
    Draw(*mesh, edges);
    const int outline = LitPixels();
    EXPECT_GT(outline, 20);
    EXPECT_LT(outline, 200); // the filled triangle covers about 200 pixels
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Two triangles over the square 0-1-2-3 sharing the diagonal 0-2; each case changes what the
// corners at the diagonal carry. A corner is sent once per distinct (point, normal, patch, edge
// type) and every triangle still reads exactly its own corners' values through the indices.
TEST_F(DrawTest, CornersAreSharedOnlyWhereEverythingTheyCarryIsEqual)
{
    // With everything equal, the two corners on the diagonal are shared: 6 - 2 = 4 vertices.
    // Another patch separates both of them, giving 6. A different edge flag separates just one,
    // giving 5.
    const struct {
        const char* name;
        std::int32_t patch2;      // the second triangle's patch
        std::int32_t edgeAt0;     // the second triangle's edge 0 (starts at corner 0, point 0)
        std::int32_t vertices;    // distinct corners expected
    } cases[] = {
        {"all equal", 7, 0, 4},
        {"another patch", 8, 0, 6},
        {"another edge type at point 0", 7, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTrirep mesh;
        for (const CVertex& p : {CVertex(-10, -10, 0), CVertex(10, -10, 0), CVertex(10, 10, 0), CVertex(-10, 10, 0)}) {
            mesh.AddParamPoint(p);
            mesh.AddPoint(p);
        }
        const std::int32_t corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int i = 0; i < 2; ++i) {
            CTripel t;
            t.active = 1;
            t.patch = i == 0 ? 7 : c.patch2;
            for (int k = 0; k < 3; ++k)
                t.param[k] = t.point[k] = corners[i][k];
            // Only the second triangle gets the flag, so the corner carrying it no longer equals
            // the first triangle's corner at the same point.
            if (i == 1)
                t.edgeFlags[0] = c.edgeAt0;
            mesh.AddTriangle(t);
        }
        ASSERT_TRUE(UploadTrirepBuffers(mesh));
        const auto* buffers = mesh.FindAttachment<CTriDrawBufferAttachment>();
        ASSERT_NE(buffers, nullptr);
        EXPECT_EQ(buffers->vertexCount, c.vertices);
        // Must hold before the read below, which asks for exactly six indices.
        ASSERT_EQ(buffers->indexCount, 6);
        const auto n = std::size_t(buffers->vertexCount);
        const auto indices = ReadBuffer<std::uint32_t>(*buffers->indices, 6);
        const auto positions = ReadBuffer<float>(*buffers->positions, 3 * n);
        const auto patches = ReadBuffer<std::int32_t>(*buffers->patchNumbers, n);
        const auto edges = ReadBuffer<std::int32_t>(*buffers->edgeTypes, n);
        const auto points = mesh.GetPoints();
        // Runs on across both triangles, because the index buffer lists three corners per triangle
        // in the order of the mesh.
        int corner = 0;
        for (const CTripel& t : mesh.GetTriangles()) {
            // Maps a corner to the edge whose flag it carries. Edge 0 belongs to corner 1, which
            // is point 2 in the second triangle.
            static constexpr int kEdgeOfCorner[3] = {2, 0, 1};
            for (int k = 0; k < 3; ++k, ++corner) {
                const std::size_t v = indices[std::size_t(corner)];
                // Stops the test before a wrong index is used as a subscript into the arrays read
                // back.
                ASSERT_LT(v, n);
                const CVertex& p = points[std::size_t(t.point[k])];
                // The buffer holds floats, so the double coordinate is narrowed in the same way
                // before the exact comparison.
                EXPECT_EQ(positions[3 * v], float(p.x));
                EXPECT_EQ(positions[3 * v + 1], float(p.y));
                EXPECT_EQ(patches[v], t.patch);
                EXPECT_EQ(edges[v], t.edgeFlags[kEdgeOfCorner[k]]);
            }
        }
    }
}

// Wires are drawn aliased: a segment lights one pixel per column (x-major) or row (y-major), all
// in the one wire colour, and nothing else.
TEST_F(DrawTest, WiresAreOnePixelWideInTheirOneColour)
{
    // xMajor selects the direction in which pixels are counted: one per column for flat segments,
    // one per row for steep ones. The half-unit coordinates put the straight lines on pixel
    // centres: y = 0.5 becomes 15.5, in the middle of row 15.
    const struct {
        const char* name;
        CVertex from, to;
        bool xMajor;
    } cases[] = {
        {"horizontal", CVertex(-15, 0.5, 0), CVertex(15, 0.5, 0), true},
        {"vertical", CVertex(-3.5, -12, 0), CVertex(-3.5, 12, 0), false},
        {"shallow", CVertex(-16, -7, 0), CVertex(16, 5, 0), true},
        {"steep", CVertex(-5, -13, 0), CVertex(4, 13, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_renderer->ClearFrame(0x000000, 0x000000);
        CEdge edge(c.from, c.to);
        DRAW_DESC desc = Pass(PASS_WIREFRAME);
        Draw(edge, desc);
        std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s_renderer->GetFramebufferName());
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        // The expected colour is the material's diffuse colour, rounded to the 8 bits of the
        // target.
        const float* diffuse = s_renderer->MaterialInfo().material.diffuse;
        const std::array<int, 3> wire = {int(std::lround(diffuse[0] * 255)), int(std::lround(diffuse[1] * 255)),
                                         int(std::lround(diffuse[2] * 255))};
        ASSERT_GT(wire[0] + wire[1] + wire[2], 0) << "a wire colour that shows on black";
        std::vector<int> perLine(std::size_t(c.xMajor ? kWidth : kHeight), 0);
        int lit = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t at = 3 * (std::size_t(y) * kWidth + std::size_t(x));
                // Compared with exactly 0, unlike LitPixels: an aliased line has no faint border
                // pixels, so even a weak one must show up as a wrong colour.
                if ((rgb[at] | rgb[at + 1] | rgb[at + 2]) == 0)
                    continue;
                ++lit;
                EXPECT_EQ((std::array<int, 3>{rgb[at], rgb[at + 1], rgb[at + 2]}), wire) << x << ", " << y;
                ++perLine[std::size_t(c.xMajor ? x : y)];
            }
        // The segment's pixel centres in window coordinates (1 unit a pixel, origin centred).
        const double a = c.xMajor ? c.from.x + kWidth / 2.0 : c.from.y + kHeight / 2.0;
        const double b = c.xMajor ? c.to.x + kWidth / 2.0 : c.to.y + kHeight / 2.0;
        const int first = int(std::lround(std::min(a, b))), last = int(std::lround(std::max(a, b)));
        for (int i = 0; i < int(perLine.size()); ++i) {
            // The rule for end pixels may leave out the first or last one, so lines near the ends
            // may have none or one. With 5 and 35, columns 6 to 33 must have exactly one pixel.
            const bool inside = i > first && i < last - 1;
            if (inside)
                EXPECT_EQ(perLine[std::size_t(i)], 1) << "line " << i;
            else
                EXPECT_LE(perLine[std::size_t(i)], 1) << "line " << i;
        }
        // For 5 and 35 this allows 28 to 31 lit pixels in total.
        EXPECT_GE(lit, last - first - 2);
        EXPECT_LE(lit, last - first + 1);
    }
}

// The overlay blends premultiplied over the whole frame; the frames after it blend translucent
// surfaces by their alpha again, on the colour target only.
TEST_F(DrawTest, TranslucentSurfaceIsBlendedAlikeBeforeAndAfterTheOverlay)
{
    auto patch = FlatPatch(-12, -9, 12, 9);
    // Each call starts from a cleared frame and a fresh pass, so the returned centre pixel depends
    // on the colour and on blend state left behind, not on earlier pixels.
    const auto drawn = [&](std::uint32_t color) {
        patch->SetColor(color);
        s_renderer->ClearFrame(0x000000, 0x000000);
        DRAW_DESC desc = Pass(PASS_SHADED);
        Draw(*patch, desc);
        return ColorAt(kWidth / 2, kHeight / 2);
    };
    // The lowest byte is red and the highest is alpha. A highest byte of 0 is drawn opaque here,
    // not invisible.
    const auto opaque = drawn(0x0000FFu);
    const auto before = drawn(0x800000FFu); // red, alpha 0x80
    EXPECT_GT(before[0], 0);
    // Alpha 0x80 is about one half. Three quarters of the opaque red leaves room for rounding and
    // still tells blended from unblended.
    EXPECT_LT(before[0], opaque[0] * 3 / 4) << "half of the black below shows";

    // A fully transparent image adds nothing to the pixels, so a difference afterwards can come
    // only from the blend state the overlay leaves.
    std::vector<std::uint8_t> clear(std::size_t(kWidth) * kHeight * 4, 0);
    const SImageBGRA image{clear.data(), kWidth, kHeight, kWidth * 4};
    s_renderer->DrawOverlay(image, true);
    EXPECT_EQ(drawn(0x800000FFu), before);
    // Blending a surface id with what lies below would produce another id, so the picking target
    // must receive it unblended even for a translucent surface.
    EXPECT_EQ(s_renderer->PickSurface(kWidth / 2, kHeight / 2), patch.get()) << "ids are written whole";
}

TEST_F(DrawTest, HiddenSelectedSurfaceIsOnlyEverAWireframe)
{
    auto patch = FlatPatch(-12, -9, 12, 9);
    patch->SetVisible(0);
    for (std::int32_t pass : {PASS_SHADED, PASS_WIREFRAME, PASS_ISO_COLORS}) {
        SCOPED_TRACE(pass);
        s_renderer->ClearFrame(0x000000, 0x000000);
        // The unselected draw must leave the frame black, so the selected draw can follow without
        // another clear and its pixels are counted alone.
        patch->SetSelected(false);
        DRAW_DESC desc = Pass(pass);
        Draw(*patch, desc);
        EXPECT_EQ(LitPixels(), 0) << "hidden and not selected";
        patch->SetSelected(true);
        Draw(*patch, desc);
        const int lit = LitPixels();
        EXPECT_GT(lit, 0);
        // The filled patch would cover 24 * 18 = 432 pixels, so fewer than 216 cannot be a fill.
        EXPECT_LT(lit, 24 * 18 / 2) << "a wireframe, not a filled patch";
        const auto centre = ColorAt(kWidth / 2, kHeight / 2 + 1);
        EXPECT_EQ(centre[0] + centre[1] + centre[2], 0);
        EXPECT_EQ(s_renderer->PickSurface(kWidth / 2, kHeight / 2), nullptr);
        // A missing mesh shows that the wireframe is drawn without triangulating the surface, in
        // each of the three passes.
        EXPECT_EQ(patch->GetTrirep<CTrirep>(), nullptr) << "never meshed";
    }
}

TEST_F(DrawTest, CurveIsDrawnOnlyInTheWireframePassAndGroupsDrawTheirMembers)
{
    CGroupArray group;
    // The group takes over the edge, and drawing the group is the only way the edge is reached in
    // this test.
    group.Add(std::make_unique<CEdge>(CVertex(-15, 0, 0), CVertex(15, 0, 0)));
    const struct {
        std::int32_t pass;
        bool drawn;
    } cases[] = {{PASS_SHADED, false}, {PASS_WIREFRAME, true}, {PASS_TRIANGLE_EDGES, false}, {PASS_ISO_COLORS, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pass);
        s_renderer->ClearFrame(0x000000, 0x000000);
        DRAW_DESC desc = Pass(c.pass);
        Draw(group, desc);
        // Compares both directions at once: pixels where the pass draws curves, and none where it
        // does not.
        EXPECT_EQ(LitPixels() > 0, c.drawn);
    }
}

TEST_F(DrawTest, PassOverrideHoldsForTheObjectAndIsPutBack)
{
    auto patch = FlatPatch(-12, -9, 12, 9);
    // The override belongs to the object, while the descriptor asks for the shaded pass. Inside
    // Draw the object's choice wins.
    patch->GetDrawAttachment()->SetPassOverride(PASS_WIREFRAME);
    DRAW_DESC desc = Pass(PASS_SHADED);
    // Remembered because the override switches the pass for one object. The descriptor must have
    // its old pass and program back, or the objects drawn after it would use the wrong ones.
    CGLProgram* lit = desc.currentProgram;
    Draw(*patch, desc);
    EXPECT_EQ(desc.passKind, PASS_SHADED);
    EXPECT_EQ(desc.currentProgram, lit);
    EXPECT_EQ(patch->GetTrirep<CTrirep>(), nullptr) << "drawn as the wireframe pass draws a visible surface";
    EXPECT_GT(LitPixels(), 0);
}

TEST_F(DrawTest, ExhaustedTileStoreDrawsTheSurfaceWithoutIsoCoordinates)
{
    CMemoryIsoTextureMap full(32, 1); // one tile, the store's own: nothing to hand out
    // The global pointer refers to a local object, so it is cleared at the end of the test, before
    // that object goes out of scope.
    SetIsoTextureMap(&full);
    auto patch = FlatPatch(-12, -9, 12, 9);
    // The count is global and grows, so the check is for one more than now.
    const std::uint64_t exhausted = IsoStoreExhaustedCount();
    DRAW_DESC desc = Pass(PASS_ISO_COLORS);
    EXPECT_NO_THROW(Draw(*patch, desc));
    EXPECT_EQ(IsoStoreExhaustedCount(), exhausted + 1);
    // Running out of tiles costs only the iso coordinates: the surface is still drawn and can
    // still be picked.
    EXPECT_EQ(s_renderer->PickSurface(kWidth / 2, kHeight / 2), patch.get());
    const auto* buffers = patch->GetTrirep<CTrirep>()->FindAttachment<CTriDrawBufferAttachment>();
    ASSERT_NE(buffers, nullptr);
    EXPECT_FALSE(buffers->hasIsoCoords);
    // The surface goes first, while the store that its mesh asked for a tile is still installed.
    patch.reset();
    SetIsoTextureMap(nullptr);
}

TEST_F(DrawTest, TheTwoDBackEndReachesThePainter)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    {
        // The inner scope ends the graphics object before the surface is flushed and its pixels
        // are read.
        gfx2d::CGraphics g(surface);
        CEdge edge(CVertex(5, -20.5, 0), CVertex(35, -20.5, 0)); // y up: page row 20
        edge.SetColor(0x0000FF);                            // red
        // This descriptor is filled by hand, since the 2D path needs a graphics object and no
        // renderer.
        DRAW_DESC desc;
        desc.backEnd = DRAW_BACKEND_2D;
        desc.passKind = PASS_WIREFRAME;
        desc.graphics = &g;
        Draw(edge, desc);
        // Drawing leaves the pen it used in the descriptor.
        EXPECT_NE(desc.pen, nullptr);
    }
    // Cairo requires a flush before the pixel memory of a surface is read directly.
    cairo_surface_flush(surface);
    // The stride is in bytes, so the row offset is added to the byte pointer before the cast to
    // 32-bit pixels.
    const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                             20 * cairo_image_surface_get_stride(surface));
    // The red byte must exceed 0x20, which leaves room for antialiasing; the next line requires
    // green and blue to be 0.
    EXPECT_GT(row[20] & 0x00FF0000u, 0x00200000u); // premultiplied ARGB: red only
    EXPECT_EQ(row[20] & 0x0000FFFFu, 0u);
    // Row 5 is far from the line and must still be fully transparent.
    const auto* far = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                             5 * cairo_image_surface_get_stride(surface));
    EXPECT_EQ(far[20], 0u);
    cairo_surface_destroy(surface);
}
