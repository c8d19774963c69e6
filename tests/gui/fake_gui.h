/*
 * Replaces the window, the text service and the font with objects whose answers are fixed numbers,
 * so layout and drawing can be checked exactly. A Context hands its TextService and VertexBuffer
 * to the base class and keeps plain pointers to them, through which a test sets failures and reads
 * counters and quads. Quads stay readable in the buffer until a flush. The remaining classes
 * record what reaches them: commands in order, and task runs as a count.
 */
#pragma once
// Display-free stand-ins for the GUI tests: a graphics context that records the quads it is
// asked to draw and the cursor it is asked to show, surfaces that accept any upload, a text
// service with counted font creation, and a font whose glyphs have fixed sizes.

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/abstract_graphics_context.h"
#include "graphics/graphics_font.h"
#include "graphics/text_service.h"
#include "tasks/player_gui_task.h"
#include "tests/graphics/fake_buffers.h"

namespace fake {

// A font whose glyphs are all `advance` pixels wide, the space `space` pixels.
class FixedFont final : public AbstractTextServiceFont {
public:
    // With the defaults of fixedFont, 10 and 5, the glyphs of "ab c" add up to 10 + 10 + 5 + 10 =
    // 35 pixels.
    FixedFont(std::int32_t advance, std::int32_t space) : advance_(advance), space_(space) {}
    void getMetrics(FontMetrics& out) override {
        out.ascender = 12;
        out.descender = 4;
        out.lineExtent = 16;
        out.lineGap = 2;
        out.spaceAdvance = space_;
        out.maxAdvance = advance_;
    }
    // Succeeds for any code point, so no text meets a missing glyph. Both bearings are 0, which
    // leaves the width as the only horizontal measure.
    bool renderGlyph(std::uint32_t codepoint, GlyphInfo& out) override {
        out.left = 0;
        out.width = codepoint == U' ' ? space_ : advance_;
        out.rightBearing = 0;
        return true;
    }

private:
    std::int32_t advance_;
    std::int32_t space_;
};

inline std::shared_ptr<GraphicsFont> fixedFont(std::int32_t advance = 10, std::int32_t space = 5) {
    return std::make_shared<GraphicsFont>(std::make_shared<FixedFont>(advance, space), 1.0f);
}

class TextService final : public AbstractTextService {
public:
    // The point size becomes the glyph width and half of it, rounded down, the space: 15 points
    // give 15 and 7.
    std::unique_ptr<AbstractTextServiceFont> createFontFromMemory(const std::uint8_t*, std::size_t,
                                                                  bool, std::int32_t points,
                                                                  std::int32_t,
                                                                  std::uint32_t) override {
        // Counted before the failure check, so refused requests are included and a test can tell a
        // repeated attempt from a remembered failure.
        ++created;
        if (fail)
            return nullptr;
        return std::make_unique<FixedFont>(points, points / 2);
    }
    // Fonts by name are not offered; only those made from memory succeed.
    std::unique_ptr<AbstractTextServiceFont> createFont(const std::string&, std::int32_t,
                                                        std::int32_t, std::uint32_t) override {
        return nullptr;
    }
    int created = 0;
    bool fail = false;
};

class Context final : public AbstractGraphicsContext {
public:
    explicit Context(std::int32_t width = 860, std::int32_t height = 545)
        : width_(width), height_(height) {
        auto service = std::make_unique<TextService>();
        // The plain pointer has to be taken before the move, which leaves `service` empty.
        textService = service.get();
        textService_ = std::move(service);
        // Runs in the constructor body, after `buffer` has had its null initialiser, so a buffer
        // created from here on stays recorded.
        prepareBatch();
    }

    GraphicsContextOpenGL* asOpenGL() override { return nullptr; }
    bool Clear() override { return true; }
    bool flush() override { return flushBatches(); }
    std::unique_ptr<AbstractSurface> createSurface() override {
        // Refused surfaces count as well, for the same reason as in the text service.
        ++surfacesCreated;
        return failSurfaces ? nullptr : std::make_unique<Surface>(this);
    }
    void getWindowSize(std::int32_t& w, std::int32_t& h) override {
        w = width_;
        h = height_;
    }
    // Equal to the window size, so one window pixel is one framebuffer pixel.
    void getFramebufferSize(std::int32_t& w, std::int32_t& h) override { getWindowSize(w, h); }
    void getWindowRect(WindowRect& out) override { out = {0, 0, width_, height_}; }
    bool swapBuffers() override { return true; }
    bool initialize() override { return true; }
    bool isAvailable() override { return true; }
    std::unique_ptr<AbstractVertexBuffer> createVertexBuffer() override {
        auto created = std::make_unique<VertexBuffer>();
        // Recorded before ownership passes to the caller. A second call would make `buffer` point
        // at the newer one.
        buffer = created.get();
        return created;
    }
    void unbindTexture() override {}
    bool drawIndexed(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return true;
    }
    void setCursor(std::int32_t shape) override { cursor = shape; }

    TextService* textService;        // owned by the base
    VertexBuffer* buffer = nullptr;  // owned by the base; the batched quads until a flush
    // -1 until a cursor has been asked for, then the latest shape.
    std::int32_t cursor = -1;
    int surfacesCreated = 0;
    bool failSurfaces = false;

private:
    std::int32_t width_;
    std::int32_t height_;
};

class CommandHandler final : public PlayerGUICommandHandler {
public:
    void handleCommand(std::int32_t command) override { commands.push_back(command); }
    std::vector<std::int32_t> commands;
};

// Counts its runs; answers `result`.
class CountingTask final : public TaskBase {
public:
    // `result` can be set to false before a run to play a failing task.
    bool execute() override {
        ++runs;
        return result;
    }
    int runs = 0;
    bool result = true;
};

}  // namespace fake
