/*
 * Nearly every override funnels into note, which appends one string to a vector the caller owns,
 * so widgets sharing a vector leave a single record of the order in which events reached them. The
 * exception is update, which writes nothing and returns whatever the test last put in changed.
 */
#pragma once
// A widget that writes every notification it gets into a shared journal, as
// "<name>:<event>", and answers the input it is given as handled.

#include <string>
#include <vector>

#include "gui/widget.h"

class RecordingWidget final : public Widget {
public:
    RecordingWidget(PlayerGUI& root, std::vector<std::string>& journal, std::string name,
                    Rect r = {0, 0, 10, 10})
        : Widget(root), journal_(journal), name_(std::move(name)) {
        // Inherited members cannot go in the initialiser list, so the rectangle is copied here.
        x = r.x;
        y = r.y;
        w = r.w;
        h = r.h;
    }

    void onFocus() override { note("focus"); }
    void onBlur() override { note("blur"); }
    bool onMouseMove(std::int32_t, std::int32_t) override { return note("move"); }
    bool onMouseDown(std::int32_t b, std::int32_t, std::int32_t) override {
        return note("down" + std::to_string(b));
    }
    bool onMouseUp(std::int32_t b, std::int32_t, std::int32_t) override {
        return note("up" + std::to_string(b));
    }
    bool onScroll(double, double) override { return note("scroll"); }
    void onMouseEnter() override { note("enter"); }
    void onMouseLeave() override { note("leave"); }
    bool onKeyDown(std::int32_t key, std::int32_t, std::int32_t mods) override {
        // Key 65 with mods 2 on a widget named "a" gives "a:keydown65/2"; the middle argument is
        // not recorded.
        return note("keydown" + std::to_string(key) + "/" + std::to_string(mods));
    }
    bool onKeyUp(std::int32_t key, std::int32_t, std::int32_t mods) override {
        return note("keyup" + std::to_string(key) + "/" + std::to_string(mods));
    }
    bool onChar(std::uint32_t cp) override { return note("char" + std::to_string(cp)); }
    void draw(AbstractGraphicsContext&) override { note("draw"); }

    bool changed = false;  // what update answers
    bool update(const GUIFrame&) override { return changed; }

private:
    // The constant true lets input handlers return this call directly.
    bool note(const std::string& event) {
        journal_.push_back(name_ + ":" + event);
        return true;
    }

    // Held by reference, so the vector must outlive the widget.
    std::vector<std::string>& journal_;
    std::string name_;
};
