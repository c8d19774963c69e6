#pragma once
// Memory that pixel uploads read from, filled by the caller while it is mapped. Kept for
// streamed uploads, which the drawing stack offers and nothing in the updater uses.

class AbstractPixeBuffer {
public:
    virtual ~AbstractPixeBuffer() = default;
    virtual void bind() = 0;
    virtual void unbind() = 0;
    virtual void map() = 0;
    virtual void unmap() = 0;
    // The mapped memory, or null when not mapped.
    virtual void* mappedData() = 0;
};
