#pragma once
// A linked GLSL program and what linking found in it: its active uniforms, attributes,
// subroutines and subroutine uniforms per shader stage. The renderer looks everything up by
// name (GLSL 400 has no layout(binding), so units and block bindings are set from C++).
//
// Tables never change after Link. A lookup is a linear search comparing whole names; a miss gives
// the shared not-found record {"", -1, GL_INT}, which callers test by location >= 0 (GL ignores
// location -1, so setting a uniform the linker removed does nothing).
// Needs the shared context current: construction creates the GL program, destruction deletes it.

#include "foundation/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A shader that did not compile or a program that did not link; the driver's log went to the
// log file.
class CGLException : public CExceptionBase {
public:
    using CExceptionBase::CExceptionBase;
};

struct SGLVariable {
    std::string name;
    std::int32_t location = -1;
    std::uint32_t type = 0; // GL type enum
};

struct SGLSubroutine {
    std::string name;
    std::uint32_t index = 0;
};

struct SGLSubroutineUniform {
    std::string name;
    std::int32_t location = -1;
    std::vector<SGLSubroutine> compatible;
};

// Shader stages as the subroutine tables number them.
enum EGLStage : std::int32_t {
    STAGE_VERTEX = 0,
    STAGE_FRAGMENT = 1,
    STAGE_GEOMETRY = 2,
    STAGE_TESS_CONTROL = 3,
    STAGE_TESS_EVALUATION = 4,
    STAGE_COMPUTE = 5,
};

// The not-found record of every table.
const SGLVariable& GLVariableNotFound();
const SGLSubroutine& GLSubroutineNotFound();
const SGLSubroutineUniform& GLSubroutineUniformNotFound();

class CGLProgram {
public:
    CGLProgram();
    ~CGLProgram();
    CGLProgram(const CGLProgram&) = delete;
    CGLProgram& operator=(const CGLProgram&) = delete;

    std::uint32_t GetName() const { return m_program; }
    // Links the attached shaders and fills the tables; on failure logs the driver's message,
    // deletes the GL program and throws CGLException "Program linking failed.".
    void Link();
    // Deletes the GL program (if any) and clears the tables.
    void Release();
    void Use() const;

    const std::vector<SGLVariable>& Uniforms() const { return m_uniforms; }
    const std::vector<SGLVariable>& Attributes() const { return m_attributes; }
    const SGLVariable& FindUniform(std::string_view name) const;
    const SGLVariable& FindAttribute(std::string_view name) const;
    // In the fragment stage's tables; a program without subroutines in that stage throws
    // std::out_of_range.
    const SGLSubroutine& FindSubroutine(std::string_view name) const;
    const SGLSubroutineUniform& FindSubroutineUniform(std::string_view name) const;
    // The stage's tables, empty when the stage has none.
    const std::vector<SGLSubroutine>& Subroutines(EGLStage stage) const;
    const std::vector<SGLSubroutineUniform>& SubroutineUniforms(EGLStage stage) const;

    // Loads the process-wide selection of every fragment-stage subroutine uniform (index 0
    // where nothing is selected). Needed after every use of the program: changing the program
    // forgets the selection.
    void UpdateSubroutines() const;

private:
    std::vector<SGLVariable> m_uniforms;
    std::vector<SGLVariable> m_attributes;
    std::unordered_map<std::int32_t, std::vector<SGLSubroutine>> m_subroutines;
    std::unordered_map<std::int32_t, std::vector<SGLSubroutineUniform>> m_subroutineUniforms;
    std::uint32_t m_program = 0;
};

// The process-wide subroutine selection: subroutine uniform name -> selected subroutine name.
// UI thread only. Selecting again the same pair allocates nothing.
void SelectSubroutine(std::string_view uniform, std::string_view subroutine);

// Compiles a shader object; on failure logs "Shader compilation failed!" and the driver's log
// and throws CGLException "Shader compilation failed.".
void CompileShader(std::uint32_t shader);
void DeleteShader(std::uint32_t shader);
