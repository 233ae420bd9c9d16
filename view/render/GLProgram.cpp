/*
 * Compiles shaders, links programs and answers questions about them by name. Link reads the active
 * uniforms, attributes and per-stage subroutines into tables, and the Find methods search those
 * tables, with shared not-found records for unknown names. Subroutine choices sit in one table for
 * the whole process: SelectSubroutine only records a choice, and UpdateSubroutines sends the
 * recorded choices to GL for the program in use. A failed compile or link is logged and thrown as
 * a CGLException.
 */
#include "view/render/GLProgram.h"

#include "foundation/Log.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace {

constexpr GLsizei kNameBuffer = 80; // longest name read back, terminator included
constexpr int kMaxSubroutineLocations = 16;

// Link uses the position in this array as the key of the subroutine tables, so the order has to
// agree with EGLStage.
const GLenum kStages[6] = {GL_VERTEX_SHADER,          GL_FRAGMENT_SHADER,        GL_GEOMETRY_SHADER,
                           GL_TESS_CONTROL_SHADER,    GL_TESS_EVALUATION_SHADER, GL_COMPUTE_SHADER};

const std::vector<SGLSubroutine> kNoSubroutines;
const std::vector<SGLSubroutineUniform> kNoSubroutineUniforms;

// The result refers into the table or to `missing`, not to a copy, so `missing` must outlive the
// caller's use, and a found record lasts only until the table changes.
template <class Record>
const Record& FindByName(const std::vector<Record>& table, std::string_view name, const Record& missing)
{
    for (const Record& r : table)
        if (r.name == name)
            return r;
    return missing;
}

std::string InfoLog(GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return {};
    std::string log(static_cast<std::size_t>(length), '\0');
    if (program)
        glGetProgramInfoLog(object, length, nullptr, log.data());
    else
        glGetShaderInfoLog(object, length, nullptr, log.data());
    // GL counts the terminator in the length: a log of "error" reports 6, and cutting at the first
    // zero leaves 5 characters.
    log.resize(std::char_traits<char>::length(log.c_str()));
    return log;
}

// The selection table: few entries, searched linearly.
std::vector<std::pair<std::string, std::string>>& Selection()
{
    static std::vector<std::pair<std::string, std::string>> table;
    return table;
}

} // namespace

const SGLVariable& GLVariableNotFound()
{
    // Location -1 can go straight to the glUniform calls, which silently ignore it.
    static const SGLVariable missing{"", -1, GL_INT};
    return missing;
}

const SGLSubroutine& GLSubroutineNotFound()
{
    static const SGLSubroutine missing{"", GL_INVALID_INDEX};
    return missing;
}

const SGLSubroutineUniform& GLSubroutineUniformNotFound()
{
    static const SGLSubroutineUniform missing{"", -1, {}};
    return missing;
}

// On failure the shader object is not deleted here, so its name still belongs to the caller when
// the exception arrives.
void CompileShader(std::uint32_t shader)
{
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return;
    LogMessage(LOG_DEBUG, "Shader compilation failed!");
    if (std::string log = InfoLog(shader, false); !log.empty())
        LogMessage(LOG_DEBUG, log);
    throw CGLException("Shader compilation failed.");
}

void DeleteShader(std::uint32_t shader)
{
    // GL keeps a shader that is still attached to a program until it is detached or that program
    // is deleted.
    glDeleteShader(shader);
}

CGLProgram::CGLProgram() : m_program(glCreateProgram()) {}

CGLProgram::~CGLProgram()
{
    Release();
}

// Deletes at once instead of going through the deferred queue of GLObjects, so a program that
// still has its name needs the context current here. Setting the name to 0 keeps a second call,
// such as the destructor's after a failed Link, from deleting again.
void CGLProgram::Release()
{
    if (m_program != 0)
        glDeleteProgram(m_program);
    m_program = 0;
    m_uniforms.clear();
    m_attributes.clear();
    m_subroutines.clear();
    m_subroutineUniforms.clear();
}

void CGLProgram::Use() const
{
    glUseProgram(m_program);
}

void CGLProgram::Link()
{
    glLinkProgram(m_program);
    GLint status = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        LogMessage(LOG_DEBUG, "Linking shader program failed.");
        // The log belongs to the program object, so it is read before Release deletes that object.
        if (std::string log = InfoLog(m_program, true); !log.empty())
            LogMessage(LOG_DEBUG, log);
        Release();
        throw CGLException("Program linking failed.");
    }

    char name[kNameBuffer];
    GLint count = 0;
    glGetProgramiv(m_program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(m_program, static_cast<GLuint>(i), kNameBuffer, nullptr, &size, &type, name);
        // Members of uniform blocks are active too but have no location of their own; they are
        // stored with -1.
        m_uniforms.push_back({name, glGetUniformLocation(m_program, name), type});
    }
    glGetProgramiv(m_program, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(m_program, static_cast<GLuint>(i), kNameBuffer, nullptr, &size, &type, name);
        m_attributes.push_back({name, glGetAttribLocation(m_program, name), type});
    }

    for (std::int32_t stage = 0; stage < 6; ++stage) {
        const GLenum glStage = kStages[stage];
        GLint subroutines = 0;
        GLint uniforms = 0;
        glGetProgramStageiv(m_program, glStage, GL_ACTIVE_SUBROUTINES, &subroutines);
        glGetProgramStageiv(m_program, glStage, GL_ACTIVE_SUBROUTINE_UNIFORMS, &uniforms);
        if (subroutines <= 0 && uniforms <= 0)
            continue;
        // Filled before the uniforms, because GL reports their compatible subroutines as indices
        // and the names are looked up in this table.
        std::vector<SGLSubroutine>& table = m_subroutines[stage];
        for (GLint i = 0; i < subroutines; ++i) {
            glGetActiveSubroutineName(m_program, glStage, static_cast<GLuint>(i), kNameBuffer, nullptr, name);
            table.push_back({name, static_cast<std::uint32_t>(i)});
        }
        std::vector<SGLSubroutineUniform>& uniformTable = m_subroutineUniforms[stage];
        for (GLint i = 0; i < uniforms; ++i) {
            SGLSubroutineUniform u;
            GLint compatible = 0;
            glGetActiveSubroutineUniformiv(m_program, glStage, static_cast<GLuint>(i), GL_NUM_COMPATIBLE_SUBROUTINES,
                                           &compatible);
            std::vector<GLint> indices(static_cast<std::size_t>(std::max(compatible, 0)));
            if (compatible > 0)
                glGetActiveSubroutineUniformiv(m_program, glStage, static_cast<GLuint>(i), GL_COMPATIBLE_SUBROUTINES,
                                               indices.data());
            for (GLint index : indices) {
                const auto named = std::find_if(table.begin(), table.end(), [&](const SGLSubroutine& s) {
                    return s.index == static_cast<std::uint32_t>(index);
                });
                u.compatible.push_back({named != table.end() ? named->name : std::string(),
                                        static_cast<std::uint32_t>(index)});
            }
            glGetActiveSubroutineUniformName(m_program, glStage, static_cast<GLuint>(i), kNameBuffer, nullptr, name);
            u.name = name;
            u.location = glGetSubroutineUniformLocation(m_program, glStage, name);
            uniformTable.push_back(std::move(u));
        }
    }
}

const SGLVariable& CGLProgram::FindUniform(std::string_view name) const
{
    return FindByName(m_uniforms, name, GLVariableNotFound());
}

const SGLVariable& CGLProgram::FindAttribute(std::string_view name) const
{
    return FindByName(m_attributes, name, GLVariableNotFound());
}

// Searches the fragment stage only. Link makes no entry for a stage that has neither subroutines
// nor subroutine uniforms, and then at() throws std::out_of_range, whereas Subroutines returns an
// empty list.
const SGLSubroutine& CGLProgram::FindSubroutine(std::string_view name) const
{
    return FindByName(m_subroutines.at(STAGE_FRAGMENT), name, GLSubroutineNotFound());
}

const SGLSubroutineUniform& CGLProgram::FindSubroutineUniform(std::string_view name) const
{
    return FindByName(m_subroutineUniforms.at(STAGE_FRAGMENT), name, GLSubroutineUniformNotFound());
}

const std::vector<SGLSubroutine>& CGLProgram::Subroutines(EGLStage stage) const
{
    const auto it = m_subroutines.find(stage);
    return it == m_subroutines.end() ? kNoSubroutines : it->second;
}

const std::vector<SGLSubroutineUniform>& CGLProgram::SubroutineUniforms(EGLStage stage) const
{
    const auto it = m_subroutineUniforms.find(stage);
    return it == m_subroutineUniforms.end() ? kNoSubroutineUniforms : it->second;
}

// This program must be in use, since glUniformSubroutinesuiv acts on the current one, and GL drops
// the selection at each glUseProgram, so the call has to follow every Use. Locations without a
// recorded choice get index 0: with two locations and a subroutine of index 3 chosen for location
// 1, {0, 3} is sent.
void CGLProgram::UpdateSubroutines() const
{
    GLint n = 0;
    glGetProgramStageiv(m_program, GL_FRAGMENT_SHADER, GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS, &n);
    if (n <= 0)
        return;
    std::array<GLuint, kMaxSubroutineLocations> indices{};
    n = std::min(n, kMaxSubroutineLocations);
    for (const SGLSubroutineUniform& u : SubroutineUniforms(STAGE_FRAGMENT)) {
        if (u.location < 0 || u.location >= n)
            continue;
        // The table serves all programs, so a choice that names a uniform this program lacks, or a
        // subroutine that is not compatible, is passed over.
        for (const auto& [uniform, subroutine] : Selection()) {
            if (uniform != u.name)
                continue;
            for (const SGLSubroutine& s : u.compatible)
                if (s.name == subroutine)
                    indices[static_cast<std::size_t>(u.location)] = s.index;
        }
    }
    glUniformSubroutinesuiv(GL_FRAGMENT_SHADER, n, indices.data());
}

// Each uniform has one entry, so a later choice replaces the earlier one. Nothing reaches GL until
// UpdateSubroutines runs.
void SelectSubroutine(std::string_view uniform, std::string_view subroutine)
{
    auto& table = Selection();
    for (auto& [u, s] : table) {
        if (u == uniform) {
            s.assign(subroutine); // same length or shorter: keeps its buffer
            return;
        }
    }
    table.emplace_back(std::string(uniform), std::string(subroutine));
}
