/*
 * Keeps the batch in plain vectors and gives OpenGL pointers into them, so map just hands out
 * addresses. The arrays have to be allocated before bind, which otherwise does nothing.
 */
#include "graphics/vertex_buffer_opengl.h"

#include <cstddef>

#include "graphics/graphics_context_opengl.h"

VertexBufferOpenGL::VertexBufferOpenGL(GraphicsContextOpenGL* context) : context_(context) {}

VertexBufferOpenGL::~VertexBufferOpenGL() {
    // The context holds a plain pointer to the current buffer, which would dangle after this.
    if (context_->currentVertexBuffer() == this)
        context_->setCurrentVertexBuffer(nullptr);
}

void VertexBufferOpenGL::allocate(std::int32_t vertexCount, std::int32_t indexCount) {
    // Resizing again could move the arrays while OpenGL or a caller of map still holds their
    // addresses.
    if (allocated_)
        return;
    stride_ = sizeof(BatchVertex);
    vertices_.resize(static_cast<std::size_t>(vertexCount));
    indices_.resize(static_cast<std::size_t>(indexCount));
    allocated_ = true;
}

void VertexBufferOpenGL::bind() {
    if (!allocated_)
        return;
    context_->setCurrentVertexBuffer(this);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // With base-vertex draws, one setup at vertex 0 is enough; otherwise the pointers are set
    // through pointArraysAt.
    if (context_->features().baseVertex)
        pointArraysAt(0);
}

void VertexBufferOpenGL::pointArraysAt(std::int32_t firstVertex) {
    // Index 0 now means firstVertex: with 1000, index 3 reads vertex 1003.
    const BatchVertex* base = vertices_.data() + firstVertex;
    // Texture coordinates feed unit 0, where every surface keeps its first plane.
    if (context_->features().multitexture)
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    glVertexPointer(3, GL_FLOAT, stride_, &base->x);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride_, &base->r);
    glTexCoordPointer(2, GL_FLOAT, stride_, &base->u);
}

void VertexBufferOpenGL::map(BatchVertex** vertices, std::uint16_t** indices) {
    *vertices = vertices_.data();
    *indices = indices_.data();
}
