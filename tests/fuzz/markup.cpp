// The text markup of the screens: a Static widget laid out, hovered, clicked and drawn with a
// font of fixed glyph sizes, without a window. The first two bytes choose the alignment and
// the width limit; the rest is the text. Every block lies within the decoded text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/player_gui.h"
#include "gui/static.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/graphics/fake_graphics.h"
#include "tests/gui/counting_task.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    static fake::Context context;
    static PlayerGUI gui(context);
    static const std::shared_ptr<GraphicsFont> font = fake::fixedFont();
    static const auto action = std::make_shared<fake::CountingTask>();

    const std::int32_t alignment = data[0] % 5;
    const std::int32_t limit = data[1] * 4;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    Static widget(gui, text, alignment, font, 0xFFFFFFFF);
    widget.setStyle(1, {0xFF0000FF, font, 0, nullptr});
    widget.setStyle(2, {0xFF00FF00, font, Static::kLink, action});
    widget.setStyle(3, {0xFFFF0000, nullptr, 0, nullptr});  // a style without a font
    widget.w = limit;
    if (data[1] & 1)
        widget.maxWidth = limit;
    widget.measure(context);

    const std::size_t length = widget.document().codepoints().size();
    for (const Static::Block& block : widget.blocks()) {
        FUZZ_CHECK(block.start >= 0 && block.length >= 0);
        FUZZ_CHECK(static_cast<std::size_t>(block.start) + block.length <= length);
        const std::int32_t px = block.render.x + 1;
        const std::int32_t py = block.render.y + 1;
        widget.onMouseMove(px, py);
        widget.onMouseDown(0, px, py);
        widget.onMouseUp(0, px, py);
    }
    widget.draw(context);
    context.flush();
    context.draws.clear();  // the fake records every draw; one input's are enough
    return 0;
}
