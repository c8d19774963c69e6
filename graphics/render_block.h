#pragma once
// A piece of laid-out content that a widget keeps: measured, sized, then drawn.

#include <cstdint>

class AbstractGraphicsContext;

struct BlockDrawArgs {
    AbstractGraphicsContext* context = nullptr;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    bool enabled = true;
};

class RenderBlock {
public:
    virtual ~RenderBlock() = default;
    virtual bool measure(std::int32_t* width, std::int32_t* height) = 0;
    virtual void setSize(std::int32_t newWidth, std::int32_t newHeight) = 0;
    virtual void draw(const BlockDrawArgs& args) = 0;

    // Logical pixels.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
