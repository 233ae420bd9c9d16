// The renderer on a real (software) GL context: programs and what linking found in them, the
// uniform blocks byte for byte, the background, picking, the iso colouring, material uploads and
// the life of the shared context.
#include "EglFixture.h"

#include "foundation/StringTable.h"
#include "foundation/IsoTextureMap.h"
#include "geometry/core/Geo.h"
#include "platform/ParallelFor.h"
#include "view/render/DrawDesc.h"
#include "view/render/IsoStore.h"
#include "view/render/IsoUpload.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Both sizes are even, so pixel centres fall on half units: column c lies at x = c - 19.5 and GL
// row r at y = r - 14.5. The sample positions and quad corners in the tests below are worked out
// from this.
constexpr int kFrameWidth = 40;
constexpr int kFrameHeight = 30;

// A quad of two triangles over model x0..x1, y0..y1 (orthographic: model units are pixels from
// the centre), facing the viewer, with iso coordinates u 0..1 across and v 0.5, layer 0.
class CQuad {
public:
    // The corners run counter-clockwise as long as x0 < x1 and y0 < y1; swapping one pair would
    // turn the back of the quad to the viewer. x0 and x1 must differ, because the iso coordinate
    // divides by their difference.
    CQuad(float x0, float y0, float x1, float y1)
    {
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
        std::vector<float> positions, normals, iso;
        for (const auto& c : corners) {
            positions.insert(positions.end(), {c[0], c[1], 0.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            iso.insert(iso.end(), {(c[0] - x0) / (x1 - x0), 0.5f, 0.0f});
        }
        m_array = CGLVertexArray::Create();
        // The array object has to be bound before the attributes are set up, since it records the
        // enabled locations and the buffer behind each one. Draw then needs no more than this
        // binding.
        glBindVertexArray(m_array->GetName());
        // The locations are fixed numbers that have to agree with the vertex shader inputs;
        // ProgramsReportTheirUniformsAndTheOneSubroutineUniform checks that i_position sits at 1.
        Attribute(m_positions, 1, positions);
        Attribute(m_normals, 2, normals);
        Attribute(m_iso, 6, iso);
    }
    void Draw() const
    {
        glBindVertexArray(m_array->GetName());
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }

private:
    // The buffer must still be bound to GL_ARRAY_BUFFER when glVertexAttribPointer runs, because
    // that call ties the location to whatever buffer is bound there. The caller keeps the handle
    // in a member so the data lives as long as the array object that refers to it.
    static void Attribute(std::unique_ptr<CGLBuffer>& buffer, GLuint location, const std::vector<float>& data)
    {
        buffer = CGLBuffer::Create();
        glBindBuffer(GL_ARRAY_BUFFER, buffer->GetName());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    std::unique_ptr<CGLVertexArray> m_array;
    std::unique_ptr<CGLBuffer> m_positions, m_normals, m_iso;
};

class RendererTest : public RendererSuite {
protected:
    // The renderer is shared by the tests of the suite, and some of them resize it (the iso test
    // goes to 36 pixels wide). Setting the viewport and clearing here gives each test the same 40
    // x 30 black frame to start from.
    void SetUp() override
    {
        RendererSuite::SetUp();
        s_renderer->SetViewport(kFrameWidth, kFrameHeight, false);
        s_renderer->ClearFrame(0x000000, 0x000000);
    }
    // A shaded pass drawing the quad with the surface id.
    void DrawWithId(const CQuad& quad, std::uint32_t low, std::uint32_t high)
    {
        // SetPassState puts the program in use and stores it in desc.currentProgram. It must come
        // before the glUniform calls, which write to the program in use at that moment.
        DRAW_DESC desc;
        desc.passKind = PASS_SHADED;
        s_renderer->SetPassState(desc);
        // The 64-bit surface id travels as two 32-bit words, low word first: 0x1289ABCDEF becomes
        // {0x89ABCDEF, 0x12, 0, 0}.
        const GLuint id[4] = {low, high, 0, 0};
        glUniform4uiv(desc.currentProgram->FindUniform("u_surfIdx").location, 1, id);
        glUniform1i(desc.currentProgram->FindUniform("u_isoColors").location, 0);
        quad.Draw();
    }
};

// A shader source lookup that returns no text for one id and passes the others through to the
// embedded sources. Handing it to CreateGLContext makes program building fail partway, without
// touching the real shaders.
std::string_view WithoutTransformShader(int id)
{
    return id == 361 ? std::string_view() : EmbeddedShaderSource(id);
}

// Global because the message handler is a plain function pointer and cannot carry state.
// GLContextTest::SetUp empties it, so a test sees its own messages alone.
std::vector<std::uint32_t> g_messages;
void RecordMessage(std::uint32_t id)
{
    g_messages.push_back(id);
}

std::vector<std::string> Names(const std::vector<SGLVariable>& table)
{
    std::vector<std::string> names;
    for (const SGLVariable& v : table)
        names.push_back(v.name);
    return names;
}

} // namespace

TEST_F(RendererTest, ProgramsReportTheirUniformsAndTheOneSubroutineUniform)
{
    CGLProgram& lit = s_renderer->Program(PROGRAM_LIT);
    EXPECT_THAT(Names(lit.Uniforms()),
                testing::IsSupersetOf({"u_surfIdx", "u_isoColors", "u_isoColorLimits", "isoMap", "isoColors"}));
    EXPECT_GE(lit.FindUniform("u_surfIdx").location, 0);
    EXPECT_EQ(lit.FindUniform("u_surfIdx").type, static_cast<std::uint32_t>(GL_UNSIGNED_INT_VEC4));
    // A failed lookup returns a reference to one shared "not found" record, so the addresses can
    // be compared. Its location of -1 matters: OpenGL silently ignores a glUniform call on
    // location -1, so a misspelt name raises no GL error.
    EXPECT_EQ(&lit.FindUniform("u_surf"), &GLVariableNotFound()); // whole names only
    EXPECT_EQ(GLVariableNotFound().location, -1);
    EXPECT_EQ(GLVariableNotFound().type, static_cast<std::uint32_t>(GL_INT));
    EXPECT_THAT(Names(lit.Attributes()), testing::IsSupersetOf({"i_position", "i_normal", "i_isoCoords"}));
    EXPECT_EQ(lit.FindAttribute("i_position").location, 1);

    const auto& uniforms = lit.SubroutineUniforms(STAGE_FRAGMENT);
    ASSERT_EQ(uniforms.size(), 1u);
    EXPECT_EQ(uniforms[0].name, "u_getColor");
    std::vector<std::string> compatible;
    // The index listed with the uniform and the index found by name must agree, since either may
    // be used to select the subroutine.
    for (const SGLSubroutine& s : uniforms[0].compatible) {
        compatible.push_back(s.name);
        EXPECT_EQ(s.index, lit.FindSubroutine(s.name).index);
    }
    EXPECT_THAT(compatible, testing::UnorderedElementsAre("s_getMaterialColor", "s_getPatchColor"));

    EXPECT_THAT(Names(s_renderer->Program(PROGRAM_WIRES).Uniforms()), testing::Contains("u_overlaycolor"));
    // Unlike FindUniform, FindSubroutine throws for an unknown name. A subroutine index has no
    // harmless "ignored" value as a uniform location has.
    EXPECT_THROW(s_renderer->Program(PROGRAM_GRADIENT).FindSubroutine("s_getMaterialColor"), std::out_of_range);
}

TEST_F(RendererTest, UniformBlocksHoldTheHandBuiltBytes)
{
    // Orthographic 40 x 30, identity view and model.
    float matrices[64] = {};
    // Four column-major 4 x 4 matrices lie one after the other, 16 floats each. Within a matrix
    // the diagonal is every fifth float, so m = 2 sets 32, 37, 42 and 47.
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 4; ++i)
            matrices[m * 16 + i * 5] = 1.0f;
    // The third matrix scales x by 2/40 = 0.05, y by 2/30 and z by -0.00001. The fourth holds the
    // reciprocals 20, 15 and -100000, so it is the inverse of the third; a change to one has to be
    // matched in the other.
    matrices[32] = 2.0f / kFrameWidth;
    matrices[37] = 2.0f / kFrameHeight;
    matrices[42] = -0.00001f;
    matrices[48] = kFrameWidth / 2.0f;
    matrices[53] = kFrameHeight / 2.0f;
    matrices[58] = -100000.0f;
    float read[64] = {};
    glBindBuffer(GL_UNIFORM_BUFFER, s_renderer->GetMatricesBufferName());
    glGetBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof read, read);
    for (int i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(read[i], matrices[i]);
    }

    // MaterialInfo after an object colour: the five start lights, then the material.
    DRAW_DESC desc;
    s_renderer->ResetLightsAndMaterial();
    // The colour is packed as 0xAABBGGRR. 0x80336699 therefore gives red 0x99, green 0x66, blue
    // 0x33 and alpha 0x80, which is the order of the diffuse values expected below.
    s_renderer->SetMaterialColor(0x80336699, desc); // alpha 128
    const float lights[5][8] = {
        {-1, 1, -1, 0, 0.7f, 0.7f, 0.7f, 0}, {1, 1, -1, 0, 0.7f, 0.7f, 0.7f, 0}, {1, -1, -1, 0, 0.7f, 0.7f, 0.7f, 0},
        {1, 0, 0, 0, 0.7f, 0.7f, 0.7f, 0},   {0, -1, 0, 0, 0.7f, 0.7f, 0.7f, 0},
    };
    // Five lights of eight floats make 40; ambient, diffuse and specular add 12 and the shininess
    // one more, 53 floats or 212 bytes. Rounded up to a multiple of 16 that is the 224 bytes read
    // back, so the last three floats are padding and are left out of the comparison.
    std::vector<float> expected(&lights[0][0], &lights[0][0] + 40);
    expected.insert(expected.end(), {0.1f, 0.1f, 0.1f, 0.0f});
    expected.insert(expected.end(), {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 0x80 / 255.0f});
    expected.insert(expected.end(), {0.5f, 0.5f, 0.5f, 0.0f});
    expected.insert(expected.end(), {60.0f});
    std::vector<float> block(56);
    glBindBuffer(GL_UNIFORM_BUFFER, s_renderer->GetMaterialBufferName());
    glGetBufferSubData(GL_UNIFORM_BUFFER, 0, 224, block.data());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(block[i], expected[i]);
    }
    // A top byte of 0 means opaque.
    s_renderer->SetMaterialColor(0x00336699, desc);
    EXPECT_EQ(s_renderer->MaterialInfo().material.diffuse[3], 1.0f);
}

TEST_F(RendererTest, EveryProgramDeclaringABlockHasItsBindingAfterBeginFrame)
{
    for (int p = 0; p < PROGRAM_COUNT; ++p) {
        SCOPED_TRACE(p);
        const GLuint program = s_renderer->Program(static_cast<EProgram>(p)).GetName();
        for (auto [block, binding] : {std::pair{"Matrices", kMatricesBinding}, {"MaterialInfo", kMaterialBinding}}) {
            const GLuint index = glGetUniformBlockIndex(program, block);
            // glGetUniformBlockIndex gives GL_INVALID_INDEX when the linked program has no active
            // block of that name, so there is no binding to check.
            if (index == GL_INVALID_INDEX)
                continue;
            // Starts at -1 so that a query that writes nothing fails the comparison. Block
            // bindings belong to the program and start at 0 after linking, so a program left out
            // of the set-up could read the wrong buffer.
            GLint bound = -1;
            glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_BINDING, &bound);
            EXPECT_EQ(bound, static_cast<GLint>(binding)) << block;
        }
    }
    // The normals program reads both (its geometry stage the matrices, its colour the material).
    const GLuint normals = s_renderer->Program(PROGRAM_NORMALS).GetName();
    // The loop above passes over missing blocks, so it would also pass if linking dropped one from
    // this program. These two checks rule that out.
    EXPECT_NE(glGetUniformBlockIndex(normals, "Matrices"), GL_INVALID_INDEX);
    EXPECT_NE(glGetUniformBlockIndex(normals, "MaterialInfo"), GL_INVALID_INDEX);
}

TEST_F(RendererTest, PassStateChoosesProgramOffsetAndColourSource)
{
    struct SCase {
        std::int32_t kind;
        std::int32_t flags;
        EProgram program;
        float factor, units;
        const char* subroutine; // selected in the lit program, or null
    };
    // The order of the rows matters, because the renderer keeps its GL state between them. The
    // wireframe rows expect offset 0 right after rows that set 2 and 4, and the iso row expects
    // s_getMaterialColor right after s_getPatchColor, so state left over from the row before would
    // show. Kind 7 has no pass of its own: it gets no offset, and the vertex colour flag still
    // chooses the program.
    const SCase cases[] = {
        {PASS_SHADED, 0, PROGRAM_LIT_MATERIAL, 2, 4, nullptr},
        {PASS_SHADED, DRAW_VERTEX_COLORS, PROGRAM_LIT, 2, 4, "s_getPatchColor"},
        {PASS_ISO_COLORS, 0, PROGRAM_LIT, 2, 4, "s_getMaterialColor"},
        {PASS_WIREFRAME, 0, PROGRAM_LIT_MATERIAL, 0, 0, nullptr},
        {PASS_WIREFRAME, DRAW_VERTEX_COLORS, PROGRAM_LIT, 0, 0, "s_getPatchColor"},
        {PASS_TRIANGLE_EDGES, 0, PROGRAM_EDGES, 0, 0, nullptr},
        {PASS_NORMALS, 0, PROGRAM_NORMALS, 0, 0, nullptr},
        {7, 0, PROGRAM_LIT_MATERIAL, 0, 0, nullptr},
        {7, DRAW_VERTEX_COLORS, PROGRAM_LIT, 0, 0, "s_getPatchColor"},
    };
    // The wireframe pass clears the wire program's overlay colour first.
    CGLProgram& wires = s_renderer->Program(PROGRAM_WIRES);
    wires.Use();
    // Sets the overlay to ones so that the zeros read after the loop must come from a wireframe
    // pass. The program has to be in use for this write; glGetUniformfv later takes the program by
    // name and needs no binding.
    glUniform4f(wires.FindUniform("u_overlaycolor").location, 1, 1, 1, 1);
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flags " << c.flags);
        DRAW_DESC desc;
        desc.passKind = c.kind;
        desc.flags = c.flags;
        s_renderer->SetPassState(desc);
        EXPECT_EQ(desc.currentProgram, &s_renderer->Program(c.program));
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), desc.currentProgram->GetName());
        // The starting values of -1 match no expected offset. Positive offsets push filled faces
        // back in depth, so that lines drawn without an offset over the same geometry stay in
        // front.
        GLfloat factor = -1, units = -1;
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        EXPECT_EQ(factor, c.factor);
        EXPECT_EQ(units, c.units);
        if (c.subroutine) {
            const CGLProgram& lit = s_renderer->Program(PROGRAM_LIT);
            GLuint selected = 0;
            // The query reads the selection of the program in use. OpenGL forgets subroutine
            // selections whenever a program is bound, so SetPassState has to choose again after
            // each glUseProgram.
            glGetUniformSubroutineuiv(GL_FRAGMENT_SHADER, lit.FindSubroutineUniform("u_getColor").location, &selected);
            EXPECT_EQ(selected, lit.FindSubroutine(c.subroutine).index);
        }
    }
    GLfloat overlay[4] = {-1, -1, -1, -1};
    glGetUniformfv(wires.GetName(), wires.FindUniform("u_overlaycolor").location, overlay);
    EXPECT_THAT(overlay, testing::ElementsAre(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererTest, ColourTargetBlendsOnlyWhileALitFragmentCanBeTranslucent)
{
    struct SCase {
        std::int32_t flags;
        std::uint32_t color; // 0xAABBGGRR, alpha 0 drawn opaque
        bool blends;
    };
    // The last row repeats the first after two blending rows, which shows that blending is
    // switched off again and not merely left alone.
    const SCase cases[] = {
        {0, 0x00336699u, false},
        {0, 0xFF336699u, false},
        {0, 0x80336699u, true},
        {DRAW_VERTEX_COLORS, 0x00336699u, true}, // the vertex colour brings its own alpha
        {0, 0x00336699u, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color << " flags " << c.flags);
        DRAW_DESC desc;
        desc.flags = c.flags;
        // The answer depends on both calls: the pass flags say whether vertex colours bring their
        // own alpha, the material colour says whether its alpha is below one. Alpha 0x80 is
        // 128/255 and blends, 0xFF does not.
        s_renderer->SetPassState(desc);
        s_renderer->SetMaterialColor(c.color, desc);
        EXPECT_EQ(glIsEnabledi(GL_BLEND, 0) == GL_TRUE, c.blends);
        EXPECT_EQ(glIsEnabledi(GL_BLEND, 1), GL_FALSE) << "ids are written whole";
    }
    // A frame starts from the material as it stands, whatever another renderer left.
    glEnablei(GL_BLEND, 0);
    // The last case left an opaque material, so BeginFrame has to undo the blending switched on by
    // hand above.
    ASSERT_TRUE(s_renderer->BeginFrame(s_target));
    EXPECT_EQ(glIsEnabledi(GL_BLEND, 0), GL_FALSE);
}

TEST_F(RendererTest, TheSameMaterialTwiceUploadsOnce)
{
    DRAW_DESC desc;
    // Sets a known, different colour first. Otherwise a material left by an earlier test could
    // already equal 0x654321 and no upload at all would be counted.
    s_renderer->SetMaterialColor(0x123456, desc);
    const std::uint64_t before = s_renderer->GetMaterialUploads();
    s_renderer->SetMaterialColor(0x654321, desc);
    s_renderer->SetMaterialColor(0x654321, desc);
    EXPECT_EQ(s_renderer->GetMaterialUploads(), before + 1);
    s_renderer->UploadMaterial(); // nothing changed
    EXPECT_EQ(s_renderer->GetMaterialUploads(), before + 1);
}

TEST_F(RendererTest, BackgroundRunsFromTheBottomColourToTheTopColour)
{
    s_renderer->ClearFrame(0x0000FF, 0xFF8000); // top red, bottom blue-ish (0x00BBGGRR)
    // ColorAt counts rows from the bottom, as GL does, so row 0 takes the second colour given to
    // ClearFrame.
    const auto bottom = ColorAt(5, 0);
    const auto top = ColorAt(5, kFrameHeight - 1);
    // The largest channel step is 255 over 30 rows, 8.5 per row. Half a row is about 4.3, which
    // fits within 6.
    constexpr int kSlack = 6; // half a row of gradient on either side of the pixel centre
    EXPECT_NEAR(bottom[0], 0x00, kSlack);
    EXPECT_NEAR(bottom[1], 0x80, kSlack);
    EXPECT_NEAR(bottom[2], 0xFF, kSlack);
    EXPECT_NEAR(top[0], 0xFF, kSlack);
    EXPECT_NEAR(top[1], 0x00, kSlack);
    EXPECT_NEAR(top[2], 0x00, kSlack);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererTest, PickReadsTheIdOfTheDrawnSurfaceRowsFromTheTop)
{
    // PickSurface turns the id it reads back into a pointer, so the CGeo must stay alive until the
    // picks are done.
    CGeo top;
    CQuad upper(-20, 0, 20, 15); // the upper half of the window
    CQuad lower(-20, -15, 20, 0);
    DrawWithId(upper, static_cast<std::uint32_t>(top.GetId()), static_cast<std::uint32_t>(top.GetId() >> 32));
    // No CGeo has this id; it checks the full 64-bit value. Dropping the high word or swapping the
    // halves would both give a different number.
    DrawWithId(lower, 0x89ABCDEFu, 0x00000012u); // an id with both halves set
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_EQ(s_renderer->PickSurface(3, 0), &top); // y = 0 is the top row
    // The upper quad fills y = 0 to 15, which is rows 0 to 14 counted from the top. Row 14 is its
    // last one, so an error of one row in the flip would hit the lower quad.
    EXPECT_EQ(s_renderer->PickSurface(3, kFrameHeight / 2 - 1), &top);
    EXPECT_EQ(s_renderer->PickSurfaceId(3, kFrameHeight - 1), 0x00000012'89ABCDEFll);
    EXPECT_EQ(s_renderer->PickSurface(3, kFrameHeight - 1), nullptr); // no such entity
    // One position just outside each of the four edges. Such a pick answers id 0 and no iso value
    // instead of reading outside the target.
    for (auto [x, y] : {std::pair{3, kFrameHeight}, {3, -1}, {-1, 3}, {kFrameWidth, 3}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        EXPECT_EQ(s_renderer->PickSurfaceId(x, y), 0);
        EXPECT_FALSE(s_renderer->PickIsoValue(x, y).has_value());
    }
    EXPECT_FALSE(s_renderer->PickIsoValue(3, 0).has_value()); // drawn without iso colours
}

TEST_F(RendererTest, BackgroundPicksNothing)
{
    CGeo geo;
    CQuad left(-20, -15, 0, 15);
    DrawWithId(left, static_cast<std::uint32_t>(geo.GetId()), 0);
    EXPECT_EQ(s_renderer->PickSurface(5, 10), &geo);
    // The quad ends at x = 0, so it fills columns 0 to 19; column 35 shows just the cleared
    // background.
    EXPECT_EQ(s_renderer->PickSurface(kFrameWidth - 5, 10), nullptr);
}

TEST_F(RendererTest, PicksOfOnePixelReadItOnceUntilTheNextFrame)
{
    // Counts are compared with the value at the start, since the renderer and its counter are
    // shared with the other tests.
    const std::uint64_t start = s_renderer->GetPickReads();
    s_renderer->PickSurface(4, 4);
    s_renderer->PickSurface(4, 4);
    EXPECT_EQ(s_renderer->GetPickReads(), start + 1);
    s_renderer->PickSurface(5, 4);
    EXPECT_EQ(s_renderer->GetPickReads(), start + 2);
    // The two iso picks of one pixel cost a single further read between them: the second is
    // answered from what the first one kept.
    s_renderer->PickIsoValue(4, 4);
    s_renderer->PickIsoValue(4, 4);
    EXPECT_EQ(s_renderer->GetPickReads(), start + 3);

    // A new frame may draw something else at the same pixel, so the kept answer must be dropped
    // although the position is unchanged.
    ASSERT_TRUE(s_renderer->BeginFrame(s_target));
    s_renderer->PickSurface(4, 4);
    EXPECT_EQ(s_renderer->GetPickReads(), start + 4);
    s_renderer->SetViewport(kFrameWidth + 2, kFrameHeight, false); // new targets: the answers go
    s_renderer->PickSurface(4, 4);
    EXPECT_EQ(s_renderer->GetPickReads(), start + 5);
}

TEST_F(RendererTest, IsoColoursMapTheLimitsToTheInnerPaletteEntries)
{
    // Values across the quad, one texel per band: below, at the lower limit, inside, at the
    // upper limit, above, and NaN (no value computed there).
    constexpr float kLower = 10.0f;
    constexpr float kUpper = 20.0f;
    const float values[6] = {5.0f, kLower, 15.0f, kUpper, 25.0f, std::numeric_limits<float>::quiet_NaN()};
    GLuint isoMap = 0;
    glGenTextures(1, &isoMap);
    glActiveTexture(GL_TEXTURE0 + kIsoMapUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, isoMap);
    // One row of six float texels in a single layer. The quad's u runs from 0 to 1, so each texel
    // covers a sixth of its width, and v = 0.5 hits the middle of the row.
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_R32F, 6, 1, 1, 0, GL_RED, GL_FLOAT, values);
    // Nearest filtering keeps each value exact. Linear filtering would mix neighbouring values and
    // let the NaN spread into the band beside it. The default minifying filter also expects
    // mipmaps, which this texture lacks.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Eight opaque entries, each its own colour (red = 30 x index).
    constexpr int kEntries = 8;
    // Red rises from 0 to 210 and green falls from 200 to 60, so all eight entries fit a byte and
    // differ by much more than the slack allowed below.
    std::uint8_t palette[kEntries][4];
    for (int i = 0; i < kEntries; ++i) {
        palette[i][0] = static_cast<std::uint8_t>(30 * i);
        palette[i][1] = static_cast<std::uint8_t>(200 - 20 * i);
        palette[i][2] = 17;
        palette[i][3] = 255;
    }
    GLuint paletteTexture = 0;
    glGenTextures(1, &paletteTexture);
    glActiveTexture(GL_TEXTURE0 + kIsoPaletteUnit);
    glBindTexture(GL_TEXTURE_1D, paletteTexture);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, kEntries, 0, GL_RGBA, GL_UNSIGNED_BYTE, palette);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); // smooth, as the real palette
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping makes coordinates beyond either end take the end entry. With repeat, a value below
    // the lower limit could wrap round to the last entry.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    // Back to unit 0, so that later texture bindings do not replace the palette.
    glActiveTexture(GL_TEXTURE0);

    // No specular light: the plain shade is the same at every pixel.
    const float ambient[4] = {0.1f, 0.1f, 0.1f, 0};
    const float diffuse[4] = {0.5f, 0.5f, 0.5f, 1};
    const float specular[4] = {0, 0, 0, 0};
    s_renderer->SetMaterial(ambient, diffuse, specular, 60.0f);
    s_renderer->UploadMaterial();

    constexpr int kBand = 6; // pixels per value
    // Six bands of six pixels make the window 36 wide, and the quad spans -18 to 18 to fill it.
    // Column 3 has u = 3.5/36, which falls in texel 0, well away from a band edge.
    s_renderer->SetViewport(6 * kBand, kFrameHeight, false);
    s_renderer->ClearFrame(0, 0);
    CQuad quad(-3.0f * kBand, -15, 3.0f * kBand, 15);
    DRAW_DESC desc;
    desc.passKind = PASS_ISO_COLORS;
    s_renderer->SetPassState(desc);
    CGLProgram& p = *desc.currentProgram;
    // The first draw leaves iso colouring off to record the plain shade, the reference for the NaN
    // band. The second draw covers the same pixels at the same depth and has to replace it.
    glUniform1i(p.FindUniform("u_isoColors").location, 0);
    quad.Draw();
    const auto shade = ColorAt(kBand / 2, kFrameHeight / 2);

    glUniform1i(p.FindUniform("u_isoColors").location, 1);
    glUniform2f(p.FindUniform("u_isoColorLimits").location, kLower, kUpper);
    quad.Draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    struct SCase {
        const char* why;
        int band;
        int entry; // -1: the shade stays
    };
    // With 8 entries the lower limit belongs at coordinate 1.5/8 and the upper at 6.5/8, the
    // centres of entries 1 and 6. The outer entries are thus kept for values outside the limits.
    // Band 2 is checked after the loop, because its colour lies between entries.
    const SCase cases[] = {
        {"below the lower limit: the first entry", 0, 0},
        {"at the lower limit: the centre of entry 1", 1, 1},
        {"at the upper limit: the centre of the second-last entry", 3, kEntries - 2},
        {"above the upper limit: the last entry", 4, kEntries - 1},
        {"NaN: no colour, the shade stays", 5, -1},
    };
    constexpr int kSlack = 2; // filtering rounds to the byte
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.why);
        const int x = c.band * kBand + kBand / 2;
        const auto rgb = ColorAt(x, kFrameHeight / 2);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[static_cast<std::size_t>(k)], c.entry < 0 ? shade[static_cast<std::size_t>(k)] : palette[c.entry][k], kSlack);
        const auto iso = s_renderer->PickIsoValue(x, kFrameHeight / 2);
        // A NaN band still has an iso value, namely NaN. No value at all means that the pixel was
        // drawn without iso colours, as in the picking test.
        ASSERT_TRUE(iso.has_value());
        // NaN compares unequal even to itself, so it needs its own check.
        if (c.entry < 0)
            EXPECT_TRUE(std::isnan(*iso));
        else
            EXPECT_EQ(*iso, values[c.band]);
    }
    // Halfway between the limits: halfway between entries 1 and 6.
    const auto middle = ColorAt(2 * kBand + kBand / 2, kFrameHeight / 2);
    // Value 15 lies midway between 10 and 20. Entries 1 and 6 have red 30 and 180, so 105 is
    // expected.
    EXPECT_NEAR(middle[0], (palette[1][0] + palette[kEntries - 2][0]) / 2.0, kSlack);

    glDeleteTextures(1, &isoMap);
    glDeleteTextures(1, &paletteTexture);
}

TEST_F(RendererTest, BackFacesShowStripesAndOutlinesTakeTheEdgeTypeColours)
{
    // A clockwise quad over the whole window shows its back: stripes where int(|x + y + z|) of
    // the view-space position modulo 20 is below 3 (here x + y, in pixels from the centre).
    s_renderer->ClearFrame(0, 0);
    const float corners[6][3] = {{-20, -15, 0}, {20, 15, 0}, {20, -15, 0}, {-20, -15, 0}, {-20, 15, 0}, {20, 15, 0}};
    auto positions = CGLBuffer::Create();
    auto array = CGLVertexArray::Create();
    glBindVertexArray(array->GetName());
    glBindBuffer(GL_ARRAY_BUFFER, positions->GetName());
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Location 2 has no array enabled here, so this constant supplies the same normal for all
    // vertices.
    glVertexAttrib3f(2, 0, 0, 1);
    DRAW_DESC desc;
    s_renderer->SetPassState(desc);
    s_renderer->SetMaterialColor(0x808080, desc); // the start material is fully transparent
    glUniform1i(desc.currentProgram->FindUniform("u_isoColors").location, 0);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    // Window column c, GL row r lie at x = c - 19.5, y = r - 14.5.
    const auto stripe = ColorAt(20, 15);  // x + y = 1
    const auto plain = ColorAt(25, 20);   // x + y = 11
    EXPECT_EQ(stripe[0], 255);
    EXPECT_NEAR(stripe[1], 128, 1);
    EXPECT_EQ(stripe[2], 255);
    EXPECT_NE(plain[1], stripe[1]);

    // One triangle's outline: each segment in the colour of the edge type of its start corner
    // (trim-loop edge red, patch border blue, crease violet).
    s_renderer->ClearFrame(0, 0);
    s_renderer->SelectDrawBuffers(EDrawBuffers::ColourOnly);
    // The half units put the straight sides through pixel centres: x = -10.5 is column 9 and y =
    // -10.5 is row 4. The diagonal passes through column 20, row 14, where 0.5 + -0.5 = 0.
    const float triangle[3][3] = {{-10.5f, -10.5f, 0}, {10.5f, -10.5f, 0}, {-10.5f, 10.5f, 0}};
    // One type per corner, in drawing order: 32 colours the side 0 to 1 red, 4 the side 1 to 2
    // blue, and 512 the side 2 to 0 violet.
    const GLint types[3] = {32, 4, 512};
    glBindVertexArray(array->GetName()); // the background left the empty one bound
    glBindBuffer(GL_ARRAY_BUFFER, positions->GetName());
    // Replaces the data of the same buffer object. The array object refers to the buffer and not
    // to its contents, so location 1 needs no new pointer call.
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    auto typeBuffer = CGLBuffer::Create();
    glBindBuffer(GL_ARRAY_BUFFER, typeBuffer->GetName());
    glBufferData(GL_ARRAY_BUFFER, sizeof types, types, GL_STATIC_DRAW);
    glEnableVertexAttribArray(5);
    // The integer form of the call passes the types through as ints; glVertexAttribPointer would
    // convert them to floats.
    glVertexAttribIPointer(5, 1, GL_INT, 0, nullptr);
    glVertexAttrib4f(4, 0, 0, 0, 0);
    desc.passKind = PASS_TRIANGLE_EDGES;
    s_renderer->SetPassState(desc);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto bottom = ColorAt(20, 4); // on 0 -> 1 (y = -10.5)
    const auto left = ColorAt(9, 15);   // on 2 -> 0 (x = -10.5)
    const auto diagonal = ColorAt(20, 14); // on 1 -> 2 (x + y = 0)
    constexpr int kStrong = 150, kWeak = 100; // smoothed lines cover their pixels nearly whole
    EXPECT_GT(bottom[0], kStrong);
    EXPECT_LT(bottom[2], kWeak);
    EXPECT_GT(diagonal[2], kStrong);
    EXPECT_LT(diagonal[0], kWeak);
    EXPECT_GT(left[0], kStrong);
    EXPECT_GT(left[2], kStrong);
    EXPECT_LT(left[1], left[0]);
}

TEST_F(RendererTest, ResizingToZeroKeepsTheTargetsAndTheProjection)
{
    const CMatrix projection = s_renderer->Camera().state.projection;
    // glGetError hands back one recorded error at a time, so older ones are drained first. The
    // check after the resizes then reports just what they caused.
    while (glGetError() != GL_NO_ERROR) {
    }
    // A zero size must be ignored altogether: the projection divides by width and height, as 2/40
    // and 2/30 show in the matrices test. The second call has one zero side and one valid side, so
    // testing both for zero together would not be enough.
    s_renderer->SetViewport(0, 0, false);
    s_renderer->SetViewport(0, 25, true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(s_renderer->GetWidth(), kFrameWidth);
    EXPECT_EQ(s_renderer->GetHeight(), kFrameHeight);
    EXPECT_TRUE(s_renderer->Camera().state.projection == projection);
    glBindFramebuffer(GL_FRAMEBUFFER, s_renderer->GetFramebufferName());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

TEST_F(RendererTest, CaptureTurnsRowsTopDownAndScalesIntoTheMargins)
{
    s_renderer->ClearFrame(0x0000FF, 0xFF0000); // top red, bottom blue
    constexpr int kW = 24, kH = 20;
    // The filler byte 0xEE marks pixels that the capture did not write.
    std::vector<std::uint8_t> bits(kW * kH * 4, 0xEE);
    // The margins take 2 + 2 columns and 1 + 3 rows, which leaves a 20 x 16 picture. It starts at
    // the first byte of the buffer, so the margins reduce its size and do not shift it.
    SImageBGRA image{bits.data(), kW, kH, kW * 4, 2, 1, 2, 3};
    ASSERT_TRUE(s_renderer->CaptureImage(image));
    const std::uint8_t* first = &bits[0];
    EXPECT_GT(first[2], 200); // BGRA: red in the top row
    EXPECT_LT(first[0], 50);
    // Row 15 is the last of the 16 picture rows. Finding the bottom colour there shows both the
    // flip and the scaling of the 30 frame rows.
    const std::uint8_t* last = &bits[static_cast<std::size_t>((kH - 4 - 1) * kW * 4)];
    EXPECT_GT(last[0], 200); // blue in the last row of the picture
    EXPECT_EQ(bits[static_cast<std::size_t>((kW - 4) * 4)], 0xEE); // right of the picture: untouched
    EXPECT_EQ(bits[static_cast<std::size_t>((kH - 4) * kW * 4)], 0xEE); // below it too
}

TEST_F(RendererTest, HandlesReleasedOnWorkersKeepTheirNamesUntilTheNextFrame)
{
    std::vector<std::unique_ptr<CGLBuffer>> buffers;
    for (int i = 0; i < 4; ++i) {
        buffers.push_back(CGLBuffer::Create());
        // A generated buffer name becomes a buffer object when it is first bound; without this
        // glIsBuffer would be false from the start.
        glBindBuffer(GL_ARRAY_BUFFER, buffers.back()->GetName());
    }
    // The names are copied out now, since the handles are gone once the workers have run.
    std::vector<GLuint> names;
    for (const auto& b : buffers)
        names.push_back(b->GetName());
    // Worker threads have no GL context current and so cannot delete GL objects. Destroying a
    // handle there just records its name, and the next BeginFrame on the context's thread does the
    // deleting.
    platform::ParallelFor(
        4, platform::ParallelSchedule::kStatic, {}, [&](std::int64_t i, int) { buffers[static_cast<std::size_t>(i)].reset(); }, 4);
    for (GLuint name : names)
        EXPECT_TRUE(glIsBuffer(name));
    ASSERT_TRUE(s_renderer->BeginFrame(s_target));
    for (GLuint name : names)
        EXPECT_FALSE(glIsBuffer(name));
}

// Without a renderer alive: the shared context comes and goes with them.
class GLContextTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ForceSoftwareGL(); }
    void SetUp() override
    {
        ASSERT_EQ(GetRendererCount(), 0);
        g_messages.clear();
        SetGLMessageHandler(&RecordMessage);
    }
    void TearDown() override { SetGLMessageHandler(nullptr); }
    CEglSurfacelessTarget target;
};

TEST_F(GLContextTest, ContextFollowsTheRenderersAndOldRecordsSpareNewNames)
{
    auto first = CreateGLContext(target);
    ASSERT_NE(first, nullptr);
    auto second = CreateGLContext(target);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetRendererCount(), 2);
    EXPECT_GT(GetMaxTextureSize(), 0);
    EXPECT_GT(GetMaxArrayTextureLayers(), 0);

    // This handle is meant to outlive its context, which goes with the last renderer and not with
    // the first.
    auto old = CGLBuffer::Create();
    glBindBuffer(GL_ARRAY_BUFFER, old->GetName());
    ReleaseRenderer(std::move(first), target);
    EXPECT_TRUE(HasSharedGLContext());
    ReleaseRenderer(std::move(second), target);
    EXPECT_FALSE(HasSharedGLContext());
    EXPECT_EQ(GetRendererCount(), 0);

    // A new context hands out names afresh: the old handle's name may well come again.
    auto renderer = CreateGLContext(target);
    ASSERT_NE(renderer, nullptr);
    std::vector<std::unique_ptr<CGLBuffer>> fresh;
    // Eight buffers make it likely that one of them gets the old handle's number.
    for (int i = 0; i < 8; ++i) {
        fresh.push_back(CGLBuffer::Create());
        glBindBuffer(GL_ARRAY_BUFFER, fresh.back()->GetName());
    }
    // The old handle is released while the new context is alive. Its record must be recognised as
    // belonging to the earlier context and dropped; deleting by number alone would destroy one of
    // the fresh buffers.
    old.reset();
    ASSERT_TRUE(renderer->BeginFrame(target)); // drains
    for (const auto& b : fresh)
        EXPECT_TRUE(glIsBuffer(b->GetName())) << b->GetName();
    fresh.clear();
    ReleaseRenderer(std::move(renderer), target);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(GLContextTest, AShaderThatCannotBuildGivesNoRenderer)
{
    // A failed build has to undo everything: no renderer counted, no shared context left, and a
    // single message. The creation below then starts from nothing and succeeds.
    EXPECT_EQ(CreateGLContext(target, &WithoutTransformShader), nullptr);
    EXPECT_EQ(g_messages, std::vector<std::uint32_t>{IDS_NO_GL_CONTEXT});
    EXPECT_EQ(GetRendererCount(), 0);
    EXPECT_FALSE(HasSharedGLContext());
    auto renderer = CreateGLContext(target); // and the next view still gets one
    EXPECT_NE(renderer, nullptr);
    ReleaseRenderer(std::move(renderer), target);
}

TEST_F(GLContextTest, NoContextGivesTheMessageAndNoRenderer)
{
    // A target whose first step, creating the shared context, already fails. The other methods do
    // nothing, so the result depends on that failure alone.
    class CNoContext final : public CGLTarget {
    public:
        bool CreateSharedContext() override { return false; }
        void DeleteSharedContext() override {}
        bool MakeCurrent() override { return false; }
        void ReleaseCurrent() override {}
        bool HasWindow() const override { return false; }
        void SwapBuffers() override {}
        void SetSwapInterval(int) override {}
    } none;
    EXPECT_EQ(CreateGLContext(none), nullptr);
    EXPECT_EQ(g_messages, std::vector<std::uint32_t>{IDS_NO_GL_CONTEXT});
    EXPECT_EQ(GetRendererCount(), 0);
    EXPECT_EQ(LoadResString(IDS_NO_GL_CONTEXT), CString("Could not create OpenGL context!"));
}

TEST_F(GLContextTest, TheFirstRendererMakesAndRegistersTheSharedIsoStore)
{
    // Clears both registrations first, so that whatever is found afterwards was put there by
    // CreateGLContext.
    SetIsoTextureMap(nullptr);
    SetGLIsoUpload(nullptr);
    auto renderer = CreateGLContext(target);
    ASSERT_NE(renderer, nullptr);
    CGLIsoStore* store = GetGLIsoStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(GetIsoTextureMap(), &store->Map()) << "meshes get their tiles from it";
    EXPECT_EQ(GetGLIsoUpload(), store);
    EXPECT_EQ(store->GetPalette().size(), MakeDefaultIsoPalette().size());
    DRAW_DESC desc;
    desc.passKind = PASS_ISO_COLORS;
    // Setting the pass state is what brings the palette to the GPU, so the texture name is checked
    // after it.
    renderer->SetPassState(desc);
    EXPECT_NE(store->GetPaletteTextureName(), 0u) << "the palette is on its unit";
    ReleaseRenderer(std::move(renderer), target);
    SetIsoTextureMap(nullptr);
    SetGLIsoUpload(nullptr);
}

TEST_F(GLContextTest, TheIsoStoreUploadsInEveryPassAndHearsOfTheContextsEnd)
{
    struct SCountingStore final : CGLIsoUpload {
        int uploads = 0;
        int deleted = 0;
        void Upload() override { ++uploads; }
        void ContextDeleted() override { ++deleted; }
    } store;
    // Registered before the renderer exists. The counts below show that CreateGLContext keeps a
    // store that is already there instead of replacing it.
    SetGLIsoUpload(&store);
    auto renderer = CreateGLContext(target);
    ASSERT_NE(renderer, nullptr);
    // Six kinds, one of them without a pass of its own, give six uploads: one per SetPassState,
    // whether or not the pass shows iso colours.
    for (std::int32_t kind : {PASS_SHADED, PASS_WIREFRAME, PASS_TRIANGLE_EDGES, PASS_ISO_COLORS, PASS_NORMALS, 8}) {
        DRAW_DESC desc;
        desc.passKind = kind;
        renderer->SetPassState(desc);
    }
    EXPECT_EQ(store.uploads, 6);
    EXPECT_EQ(store.deleted, 0);
    ReleaseRenderer(std::move(renderer), target);
    EXPECT_EQ(store.deleted, 1);
    // The store is a local variable, so its registration must end before it goes out of scope.
    SetGLIsoUpload(nullptr);
}

// Lines are smoothed on hardware; Mesa's software renderers draw them aliased, and the context
// made here (EGL surfaceless, software) is one of those.
TEST(LineSmoothing, OnlyHardwareRenderersSmoothLines)
{
    // The names show why a loose match would not do: "LLVM" also occurs in the Radeon name and
    // "Mesa" in the Intel one, and both of those are hardware.
    const struct {
        const char* renderer;
        bool smooths;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false},
        {"softpipe", false},
        {"Mesa DRI swrast", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", true},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true},
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmoothsLines(c.renderer), c.smooths) << c.renderer;
}
