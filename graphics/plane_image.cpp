/*
 * Describes how the pixels of each surface format are split into planes and ties each plane to its
 * memory. initPlanes sets the layout and may allocate storage. With kLayoutOnly the planes have no
 * data until setPixels lends them some or a pixel buffer is attached.
 */
#include "graphics/plane_image.h"

#include <stdexcept>

#include "graphics/surface_format.h"

void Plane::setPixels(std::int32_t newRegionWidth, std::int32_t newRegionHeight,
                      std::uint8_t* pixels) {
    // Frees storage the plane owned before. The new pixels must outlive their use through this
    // plane.
    storage.clear();
    storage.shrink_to_fit();
    ownsData = false;
    data = pixels;
    regionWidth = newRegionWidth;
    regionHeight = newRegionHeight;
}

std::size_t Plane::byteSize() const {
    if (bytesPerUnit == 0)
        return 0;
    // For an 8 x 6 image, an interleaved chroma plane of {2, 2, 2} takes 2 x 4 x 3 = 24 bytes.
    return static_cast<std::size_t>(bytesPerUnit) * static_cast<std::size_t>(width / xDivisor) *
           static_cast<std::size_t>(height / yDivisor);
}

void PlaneImage::initPlanes(std::int32_t format, std::int32_t width, std::int32_t height,
                            std::int32_t mode) {
    struct Layout {
        std::int32_t bytesPerUnit, xDivisor, yDivisor;
    };
    Layout layouts[3] = {};
    std::size_t planeCount = 0;
    switch (format) {
        case kSurfaceFormatAlpha:
            layouts[0] = {1, 1, 1};
            planeCount = 1;
            break;
        case kSurfaceFormatRGBA:
        case kSurfaceFormatBGRA:
            layouts[0] = {4, 1, 1};
            planeCount = 1;
            break;
        case kSurfaceFormatYUV420SemiPlanar:
            layouts[0] = {1, 1, 1};
            layouts[1] = {2, 2, 2};
            planeCount = 2;
            break;
        case kSurfaceFormatYUV420Planar:
            layouts[0] = {1, 1, 1};
            layouts[1] = {1, 2, 2};
            layouts[2] = {1, 2, 2};
            planeCount = 3;
            break;
        case kSurfaceFormatYUV422Packed:
            // Four bytes cover two pixels side by side, hence the horizontal divisor of 2.
            layouts[0] = {4, 2, 1};
            planeCount = 1;
            break;
        default:
            // Thrown before a plane is touched, so the image keeps its earlier layout.
            throw std::runtime_error("error");
    }
    // Goes through all three planes so that nothing remains from an earlier format with more
    // planes.
    for (std::size_t i = 0; i < 3; ++i) {
        Plane& plane = planes[i];
        plane.setPixels(0, 0, nullptr);
        plane.pixelBuffer.reset();
        if (i >= planeCount) {
            plane.bytesPerUnit = 0;
            plane.width = plane.height = 0;
            // A divisor of 1 keeps divisions valid for an absent plane, which is marked by its
            // zero bytesPerUnit.
            plane.xDivisor = plane.yDivisor = 1;
            continue;
        }
        plane.bytesPerUnit = layouts[i].bytesPerUnit;
        plane.xDivisor = layouts[i].xDivisor;
        plane.yDivisor = layouts[i].yDivisor;
        plane.width = width;
        plane.height = height;
        if (mode == kAllocate || mode == kAllocateZeroed) {
            plane.storage.assign(plane.byteSize(), 0);
            plane.data = plane.storage.data();
            plane.ownsData = true;
        }
        // Only this mode marks the whole plane for upload. After kAllocate the region is still 0 x
        // 0, and SurfaceOpenGL skips such a plane.
        if (mode == kAllocateZeroed) {
            plane.regionWidth = width;
            plane.regionHeight = height;
        }
    }
}
