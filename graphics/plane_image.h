#pragma once
// The pixels handed to a surface: up to three planes, each with its layout and the region
// to upload. Used on the thread that owns the surface.

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/abstract_pixel_buffer.h"

struct Plane {
    Plane() = default;
    Plane(const Plane&) = delete;
    Plane& operator=(const Plane&) = delete;

    // Points the plane at pixels it does not own, with the region to upload.
    void setPixels(std::int32_t newRegionWidth, std::int32_t newRegionHeight, std::uint8_t* pixels);
    // Bytes of the whole plane: bytesPerUnit x (width / xDivisor) x (height / yDivisor).
    std::size_t byteSize() const;

    // The first byte; null is offset 0 into the bound pixel buffer when there is one.
    std::uint8_t* data = nullptr;
    std::int32_t bytesPerUnit = 0;
    std::int32_t width = 0;  // the surface's size
    std::int32_t height = 0;
    std::int32_t regionWidth = 0;  // in surface pixels; 0: nothing to upload
    std::int32_t regionHeight = 0;
    std::int32_t xDivisor = 1;
    std::int32_t yDivisor = 1;
    std::unique_ptr<AbstractPixeBuffer> pixelBuffer;
    bool ownsData = false;
    std::vector<std::uint8_t> storage;  // the bytes when ownsData
};

struct PlaneImage {
    enum InitMode { kLayoutOnly = 0, kAllocate = 1, kAllocateZeroed = 2 };

    // Lays the planes out for a surface format; throws "error" for format 0 (or unknown).
    void initPlanes(std::int32_t format, std::int32_t width, std::int32_t height,
                    std::int32_t mode);

    Plane planes[3];
};
