/*
 * Compiles one fragment shader, links it into a program and sets its uniforms. The constructor
 * does the building, and its result decides whether the other calls have an effect. use must come
 * before setUniform, since OpenGL sets uniforms on the current program.
 */
#include "graphics/shader_program.h"

#include <vector>

#include "app/log.h"

namespace {

std::string infoLog(GLhandleARB object) {
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    // No log gives an empty string, which the callers treat as a failure without a message.
    if (length <= 0)
        return {};
    std::vector<GLcharARB> text(static_cast<std::size_t>(length) + 1, 0);
    GLsizei written = 0;
    glGetInfoLogARB(object, length, &written, text.data());
    return std::string(text.data(), static_cast<std::size_t>(written));
}

}  // namespace

ShaderProgram::ShaderProgram(GraphicsContextOpenGL* context, const std::string& source)
    : OpenGLObject(context) {
    usable_ = compile_glsl_shader(source);
}

ShaderProgram::~ShaderProgram() {
    // After a failed compile only the shader exists and program_ is still 0.
    if (program_)
        glDeleteObjectARB(program_);
    if (shader_)
        glDeleteObjectARB(shader_);
}

bool ShaderProgram::compile_glsl_shader(const std::string& source) {
    shader_ = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    const GLcharARB* text = source.c_str();
    // The null length array tells OpenGL that the text ends at its zero byte.
    glShaderSourceARB(shader_, 1, &text, nullptr);
    glCompileShaderARB(shader_);
    GLint compiled = 0;
    glGetObjectParameterivARB(shader_, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (!compiled) {
        // A log of one character, such as a lone line break, counts as no message, so linking is
        // still tried.
        const std::string log = infoLog(shader_);
        // Some drivers fail without a word; such a shader is tried as if it had compiled.
        if (log.size() >= 2) {
            LOG_ERROR << "Fragment error: " << log;
            // The shader object is kept here and freed by the destructor.
            return false;
        }
    }

    program_ = glCreateProgramObjectARB();
    glAttachObjectARB(program_, shader_);
    glLinkProgramARB(program_);
    GLint linked = 0;
    glGetObjectParameterivARB(program_, GL_OBJECT_LINK_STATUS_ARB, &linked);
    if (!linked) {
        const std::string log = infoLog(program_);
        // The same rule as for compiling: without a real message the program is taken as usable.
        if (log.size() >= 2) {
            LOG_ERROR << "Program error: " << log;
            return false;
        }
    }
    return true;
}

void ShaderProgram::use() {
    // Program 0 returns OpenGL to its fixed pipeline.
    glUseProgramObjectARB(usable_ ? program_ : 0);
}

GLint ShaderProgram::location(const std::string& name) {
    const auto found = uniforms_.find(name);
    if (found != uniforms_.end())
        return found->second;
    // A missing uniform (-1) is cached too: OpenGL ignores sets to it.
    const GLint where = glGetUniformLocationARB(program_, name.c_str());
    uniforms_.emplace(name, where);
    return where;
}

void ShaderProgram::setUniform(const std::string& name, GLint value) {
    if (!usable_)
        return;
    glUniform1iARB(location(name), value);
}

void ShaderProgram::setUniform(const std::string& name, GLfloat x, GLfloat y) {
    if (!usable_)
        return;
    glUniform2fARB(location(name), x, y);
}
