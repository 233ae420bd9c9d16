/*
 * Draws a fixed set of triangle meshes into an offscreen framebuffer with as little OpenGL as the
 * job needs. Create builds the two programs, sets their matrices and lights once, uploads the
 * meshes and makes the render targets, so later camera or scene changes do not reach the picture.
 * DrawFrame then only switches draw buffers, programs and vertex arrays, and IdAt reads back what
 * its pick pass wrote. Create has to succeed before the drawing calls, Destroy comes last, and
 * each of them needs the same context current.
 */
#pragma once
// The yardstick of the view's drawing code: the scene of BM_SceneDraw drawn as a plain, minimal
// OpenGL program would draw it, in the same context and with the same passes. One interleaved
// vertex buffer (position, normal) and one index buffer of triangles and one of triangle outlines
// per mesh, indexed draws, one program per pass, the surface id as a plain uniform, no line
// smoothing and no blending. Targets as the view's: colour, surface index, iso value, depth.
// Lighting is the view's (five directional lights, ambient, diffuse, specular) so that both
// pay the same per fragment.
//
// Saves and restores the GL state it changes, since the view's renderer shares the context.

#include "geometry/core/GroupArray.h"
#include "geometry/mesh/Trirep.h"
#include "view/render/Camera.h"

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench_plain {

// Linked into both programs, so triangles and outlines get their positions from the same
// transform. u_view already contains the model matrix, and v_position is in view space.
inline constexpr const char* kVertexShader = R"(#version 400
uniform mat4 u_view;
uniform mat4 u_projection;
layout(location = 0) in vec3 i_position;
layout(location = 1) in vec3 i_normal;
out vec3 v_position;
out vec3 v_normal;
void main()
{
    vec4 p = u_view * vec4(i_position, 1.0);
    v_position = p.xyz;
    v_normal = normalize(i_normal);
    gl_Position = u_projection * p;
}
)";

// Sums five directional lights. The ambient 0.07 is added per light, so it comes to 0.35 in total;
// a light that meets the surface head-on adds 0.7 * 0.5 = 0.35 of diffuse with the u_diffuse set
// in Create. The normal is normalized again because interpolation shortens it, and turned on back
// faces so that both sides are lit.
inline constexpr const char* kLitShader = R"(#version 400
uniform vec4 u_lightDirection[5];
uniform vec3 u_diffuse;
uniform uvec4 u_surfIdx;
in vec3 v_position;
in vec3 v_normal;
layout(location = 0) out vec4 o_color;
layout(location = 1) out uvec4 o_surfIdx;
layout(location = 2) out vec4 o_isoValue;
void main()
{
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing)
        n = -n;
    vec3 e = -normalize(v_position);
    vec3 color = vec3(0.0);
    for (int i = 0; i < 5; ++i) {
        vec3 l = normalize(u_lightDirection[i].xyz);
        float k = dot(-l, n);
        color += vec3(0.07);
        if (k > 0.0) {
            color += 0.7 * u_diffuse * k;
            float r = max(0.0, dot(reflect(-l, n), e));
            color += vec3(0.35) * pow(r, 60.0);
        }
    }
    o_color = vec4(color, 1.0);
    o_surfIdx = u_surfIdx;
    o_isoValue = vec4(0.0);
}
)";

// Writes only the colour output; the wireframe pass maps the other two targets to GL_NONE, so they
// keep their contents.
inline constexpr const char* kWireShader = R"(#version 400
uniform vec3 u_color;
layout(location = 0) out vec4 o_color;
void main()
{
    o_color = vec4(u_color, 1.0);
}
)";

// Holds plain GL names and has no destructor, so the owner calls Destroy while the context is
// still current.
class CPlainGLScene {
public:
    // Context current. False when a shader does not build.
    bool Create(CGroupArray& scene, CCamera& camera, std::int32_t width, std::int32_t height)
    {
        m_width = width;
        m_height = height;
        const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
        m_lit = Link(vertex, Compile(GL_FRAGMENT_SHADER, kLitShader));
        m_wire = Link(vertex, Compile(GL_FRAGMENT_SHADER, kWireShader));
        // A shader that failed to compile also makes its program fail to link, so testing the two
        // programs covers all three shaders.
        if (!m_lit || !m_wire)
            return false;
        const MatricesBlock block = camera.ComputeMatrices(); // view, model, projection, inverse (rows)
        std::array<float, 16> view{};
        // Adds up into the zeroed array. For r = 1, c = 2 the element view[6] is the sum of
        // block[4 + k] * block[18 + 4k], row 1 of view times column 2 of model.
        for (int r = 0; r < 4; ++r) // view x model, both row-major
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k)
                    view[std::size_t(r * 4 + c)] += block[std::size_t(r * 4 + k)] * block[std::size_t(16 + k * 4 + c)];
        static constexpr float kLights[5][4] = {{-1, 1, -1, 0}, {1, 1, -1, 0}, {1, -1, -1, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}};
        // glUniform writes to the program in use, so each program has to be made current for its
        // own copy of the matrices.
        for (const GLuint p : {m_lit, m_wire}) {
            glUseProgram(p);
            // GL_TRUE transposes on upload, as the data is row-major; the projection starts at
            // float 32, behind two matrices of 16.
            glUniformMatrix4fv(glGetUniformLocation(p, "u_view"), 1, GL_TRUE, view.data());
            glUniformMatrix4fv(glGetUniformLocation(p, "u_projection"), 1, GL_TRUE, block.data() + 32);
        }
        glUseProgram(m_lit);
        glUniform4fv(glGetUniformLocation(m_lit, "u_lightDirection"), 5, &kLights[0][0]);
        glUniform3f(glGetUniformLocation(m_lit, "u_diffuse"), 0.5f, 0.5f, 0.5f);
        m_surfIdx = glGetUniformLocation(m_lit, "u_surfIdx");
        glUseProgram(m_wire);
        glUniform3f(glGetUniformLocation(m_wire, "u_color"), 0.0f, 0.0f, 0.0f);
        glUseProgram(0);

        // Null entries and other kinds of geometry are left out; the cast relies on the IsTrirep
        // test.
        for (std::int32_t i = 0; i < scene.GetSize(); ++i)
            if (CGeo* geo = scene.GetAt(i); geo && geo->IsTrirep())
                AddMesh(static_cast<CTrirep&>(*geo));

        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        // The four arrays run in parallel, one column per target. The index target needs
        // GL_RGBA_INTEGER even though no pixels are passed, because an integer format rejects the
        // normalized layouts.
        const GLint formats[4] = {GL_RGB8, GL_RGBA32UI, GL_RGBA32F, GL_DEPTH_COMPONENT32F};
        const GLenum layouts[4] = {GL_RGB, GL_RGBA_INTEGER, GL_RGBA, GL_DEPTH_COMPONENT};
        const GLenum types[4] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_INT, GL_FLOAT, GL_FLOAT};
        const GLenum attachments[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                       GL_DEPTH_ATTACHMENT};
        glGenTextures(4, m_targets.data());
        for (int i = 0; i < 4; ++i) {
            glBindTexture(GL_TEXTURE_2D, m_targets[std::size_t(i)]);
            glTexImage2D(GL_TEXTURE_2D, 0, formats[i], width, height, 0, layouts[i], types[i], nullptr);
            // Only level 0 exists, and integer textures cannot be filtered linearly, so the
            // default mipmapped filter would leave these textures incomplete for sampling.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glFramebufferTexture(GL_FRAMEBUFFER, attachments[i], m_targets[std::size_t(i)], 0);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    // Shaded pass, wireframe pass, then the pick pass over a cleared depth; finished.
    void DrawFrame()
    {
        const GLboolean smooth = glIsEnabled(GL_LINE_SMOOTH);
        const GLboolean blend = glIsEnabledi(GL_BLEND, 0);
        const GLboolean offset = glIsEnabled(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_LINE_SMOOTH);
        glDisablei(GL_BLEND, 0);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glViewport(0, 0, m_width, m_height);

        // Slot i of a list receives the shader output at location i, and GL_NONE discards it. That
        // lets the same lit program serve both the shaded and the pick pass.
        static constexpr GLenum kAll[3] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
        static constexpr GLenum kColour[3] = {GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE};
        static constexpr GLenum kPick[3] = {GL_NONE, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
        const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f}, zero[4] = {}, far = 1.0f;
        const GLuint none[4] = {};
        // glClearBuffer addresses draw buffer slots, not attachments, so all three must be
        // selected before the clears. The index target is cleared to 0, which no mesh uses as its
        // id.
        glDrawBuffers(3, kAll);
        glClearBufferfv(GL_COLOR, 0, grey);
        glClearBufferuiv(GL_COLOR, 1, none);
        glClearBufferfv(GL_COLOR, 2, zero);
        glClearBufferfv(GL_DEPTH, 0, &far);

        // Pushes the filled triangles back in depth so that the outlines along their edges pass
        // the depth test. The offset applies to fills only, not to GL_LINES.
        glPolygonOffset(2.0f, 4.0f);
        DrawTriangles();
        glPolygonOffset(0.0f, 0.0f);
        glDrawBuffers(3, kColour);
        glUseProgram(m_wire);
        for (const SMesh& m : m_meshes) {
            glBindVertexArray(m.outlines);
            glDrawElements(GL_LINES, m.outlineIndices, GL_UNSIGNED_INT, nullptr);
        }
        // Without this the nearer depths left by the outlines would reject the pick fragments
        // under the lines, since the triangles are offset again.
        glClear(GL_DEPTH_BUFFER_BIT);
        glPolygonOffset(2.0f, 4.0f);
        glDrawBuffers(3, kPick);
        DrawTriangles();
        glDrawBuffers(3, kAll);
        // Waits until the GPU is done, so that a time taken around this call covers the rendering
        // and not just the issuing of commands.
        glFinish();

        glBindVertexArray(0);
        glUseProgram(0);
        glPolygonOffset(0.0f, 0.0f);
        // Smoothing and blending were switched off above and come back only if they were on; the
        // polygon offset was switched on and goes off only if it was off.
        if (smooth)
            glEnable(GL_LINE_SMOOTH);
        if (blend)
            glEnablei(GL_BLEND, 0);
        if (!offset)
            glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // The surface id under (x, y) of the index target, y from the bottom row (for checking).
    std::uint32_t IdAt(std::int32_t x, std::int32_t y) const
    {
        // Call after DrawFrame with a pixel inside the target. The id is in the red component, and
        // 0 means background.
        std::array<std::uint32_t, 4> texel{};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT1);
        glReadPixels(x, y, 1, 1, GL_RGBA_INTEGER, GL_UNSIGNED_INT, texel.data());
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        return texel[0];
    }

    // Two lit passes and one outline pass, one draw per mesh each: 5 meshes give 15. A mesh
    // without active triangles counts too.
    std::size_t GetDrawCalls() const { return 3 * m_meshes.size(); }

    void Destroy()
    {
        for (const SMesh& m : m_meshes) {
            glDeleteVertexArrays(1, &m.triangles);
            glDeleteVertexArrays(1, &m.outlines);
            glDeleteBuffers(3, m.buffers.data());
        }
        m_meshes.clear();
        glDeleteTextures(4, m_targets.data());
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteProgram(m_lit);
        glDeleteProgram(m_wire);
    }

private:
    // Both vertex arrays read the same vertex buffer and differ only in their index buffer.
    struct SMesh {
        GLuint triangles = 0; // vertex array with the triangle indices
        GLuint outlines = 0;  // vertex array with the outline indices
        std::array<GLuint, 3> buffers{}; // vertices, triangle indices, outline indices
        // Counts of indices, not of primitives: 3 per active triangle here and 6 for its outlines.
        GLsizei triangleIndices = 0;
        GLsizei outlineIndices = 0;
        std::uint32_t id = 0;
    };

    // Prints the log on failure but still returns the shader; the caller learns of the failure
    // when Link returns 0.
    static GLuint Compile(GLenum stage, const char* source)
    {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            std::fprintf(stderr, "plain scene shader: %s\n", log);
        }
        return shader;
    }

    static GLuint Link(GLuint vertex, GLuint fragment)
    {
        const GLuint program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        return ok ? program : 0;
    }

    // One vertex per mesh point (the normal of its first corner), its triangles, and each
    // triangle's three outline segments as the view's wireframe of a mesh draws them.
    void AddMesh(CTrirep& mesh)
    {
        mesh.EvaluatePoints();
        mesh.CalcNormals();
        const auto points = mesh.GetPoints();
        const auto normals = mesh.GetNormals();
        std::vector<float> vertices(points.size() * 6, 0.0f);
        std::vector<std::uint32_t> triangles, outlines;
        for (std::size_t i = 0; i < points.size(); ++i) {
            vertices[6 * i] = float(points[i].x);
            vertices[6 * i + 1] = float(points[i].y);
            vertices[6 * i + 2] = float(points[i].z);
            // Points that get no valid normal below keep (0, 0, 1), so the shader never normalizes
            // a zero vector for them.
            vertices[6 * i + 5] = 1.0f;
        }
        for (const CTripel& t : mesh.GetTriangles()) {
            if (!t.IsActive())
                continue;
            for (int k = 0; k < 3; ++k) {
                const auto p = std::uint32_t(t.point[k]);
                const auto n = std::size_t(t.normal[k]);
                // An index outside the normals is skipped; a negative one becomes huge in the
                // conversion and fails this test as well. A point shared by several corners ends
                // up with the normal written last.
                if (n < normals.size()) {
                    vertices[6 * p + 3] = float(normals[n].x);
                    vertices[6 * p + 4] = float(normals[n].y);
                    vertices[6 * p + 5] = float(normals[n].z);
                }
                triangles.push_back(p);
                outlines.push_back(p);
                // The modulo closes the triangle: points 4, 7, 9 give the segments 4-7, 7-9 and
                // 9-4. An edge shared by two triangles is drawn twice.
                outlines.push_back(std::uint32_t(t.point[(k + 1) % 3]));
            }
        }
        SMesh m;
        // Ids start at 1 and follow the order in m_meshes, which leaves 0 for the background.
        m.id = std::uint32_t(m_meshes.size() + 1);
        m.triangleIndices = GLsizei(triangles.size());
        m.outlineIndices = GLsizei(outlines.size());
        glGenBuffers(3, m.buffers.data());
        glBindBuffer(GL_ARRAY_BUFFER, m.buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        // Fills one index buffer and ties it to the shared vertices. A vertex is 24 bytes, with
        // the position at 0 and the normal at 12.
        const auto vertexArray = [&](GLuint indices, const std::vector<std::uint32_t>& data) {
            GLuint name = 0;
            glGenVertexArrays(1, &name);
            glBindVertexArray(name);
            glBindBuffer(GL_ARRAY_BUFFER, m.buffers[0]);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                                  reinterpret_cast<const void*>(3 * sizeof(float)));
            // The element buffer binding is part of the vertex array, so it must happen while that
            // array is bound and must not be undone before it is unbound.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(std::uint32_t)), data.data(),
                         GL_STATIC_DRAW);
            glBindVertexArray(0);
            return name;
        };
        m.triangles = vertexArray(m.buffers[1], triangles);
        m.outlines = vertexArray(m.buffers[2], outlines);
        m_meshes.push_back(m);
    }

    // The caller chooses the draw buffers and the polygon offset first; the program and the last
    // vertex array stay bound afterwards.
    void DrawTriangles()
    {
        glUseProgram(m_lit);
        for (const SMesh& m : m_meshes) {
            glUniform4ui(m_surfIdx, m.id, 0u, 0u, 0u);
            glBindVertexArray(m.triangles);
            glDrawElements(GL_TRIANGLES, m.triangleIndices, GL_UNSIGNED_INT, nullptr);
        }
    }

    std::vector<SMesh> m_meshes;
    // Colour, surface index, iso value and depth, in the order of the format table in Create.
    std::array<GLuint, 4> m_targets{};
    GLuint m_framebuffer = 0;
    GLuint m_lit = 0;
    GLuint m_wire = 0;
    // GL silently ignores a uniform set at location -1.
    GLint m_surfIdx = -1;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
};

} // namespace bench_plain
