#pragma once
// Base of objects that live in the OpenGL context of one graphics context.

class GraphicsContextOpenGL;

class OpenGLObject {
public:
    explicit OpenGLObject(GraphicsContextOpenGL* context) : context_(context) {}

    GraphicsContextOpenGL* context() const { return context_; }

private:
    GraphicsContextOpenGL* context_;
};
