#pragma once
// A GLSL fragment program (ARB shader objects) with cached uniform locations. Owns the shader
// and program objects; every call needs the context's OpenGL context current.

#include <map>
#include <string>

#include "graphics/gl.h"
#include "graphics/opengl_object.h"

class ShaderProgram final : public OpenGLObject {
public:
    // Compiles and links; a failure is logged and leaves the program unusable.
    ShaderProgram(GraphicsContextOpenGL* context, const std::string& source);
    ~ShaderProgram();

    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    bool compile_glsl_shader(const std::string& source);
    bool isUsable() const { return usable_; }

    // Makes this program current (no program when it is unusable).
    void use();
    void setUniform(const std::string& name, GLint value);
    void setUniform(const std::string& name, GLfloat x, GLfloat y);

private:
    GLint location(const std::string& name);

    GLhandleARB shader_ = 0;
    GLhandleARB program_ = 0;
    bool usable_ = false;
    std::map<std::string, GLint> uniforms_;
};
