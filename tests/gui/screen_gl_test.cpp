// The toolkit on a real OpenGL context: a screen of the updater's size with the background
// and wordmark images, a wrapped centred message and two flat buttons, drawn and checked
// region by region; hover and keyboard focus change what is drawn.
//
// With BRUMEWELL_GUI_SCREENSHOT set to a file name, the hovered screen is also written there
// as PNG (docs/sample-screen.png is made this way).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "gl_screen.h"
#include "graphics/gui_root.h"
#include "gui/button.h"
#include "gui/image_button.h"
#include "gui/player_gui.h"
#include "gui/static.h"
#include "tests/graphics/fake_graphics.h"

namespace {

constexpr int kWidth = 860;
constexpr int kHeight = 545;
constexpr std::uint32_t kHoverColor = 0xFF3E78FB;
const Pixel kHoverRgb{251, 120, 62};

// The regions of the sample screen.
constexpr Rect kLogo{175, 156, 510, 50};
constexpr Rect kYes{200, 362, 220, 55};
constexpr Rect kNo{440, 362, 220, 55};
constexpr std::int32_t kMessageTop = 272;
constexpr std::int32_t kMessageWidth = 420;

class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        gui = std::make_unique<PlayerGUI>(gl.context());
        auto updater = gui->getSurface("updater");
        ASSERT_NE(updater, nullptr);
        background = std::make_unique<ImageButton>(*gui, false, updater, Rect{1, 1, 860, 553});
        gui->setWidgetEnabled(background.get(), false);
        logo = std::make_unique<ImageButton>(*gui, false, updater, Rect{1, 556, 510, 50});
        logo->x = kLogo.x;
        logo->y = kLogo.y;
        message = std::make_unique<Static>(
            *gui,
            "Brumewell needs to create a firewall exception in order to run, would you "
            "like to continue?",
            Static::kWrapCenter, gui->getFont("default"), 0xFFFFFFFF);
        message->maxWidth = kMessageWidth;
        message->hAnchor = kAnchorHCenter;
        message->y = kMessageTop;
        yes = flatButton("Yes", kYes);
        no = flatButton("No", kNo);
    }

    std::unique_ptr<Button> flatButton(const char* text, const Rect& r) {
        auto button = std::make_unique<Button>(*gui, text, gui->getFont("updater-bold"));
        button->flat = true;
        button->outlined = true;
        button->borderWidth = 1;
        button->borderColor = 0xFFFFFFFF;
        button->backgroundColor = 0;
        button->backgroundHoverColor = kHoverColor;
        button->x = r.x;
        button->y = r.y;
        button->w = r.w;
        button->h = r.h;
        return button;
    }

    Frame frame() {
        gl.context().Clear();
        gui->update(GUIFrame{});
        gui->render(gl.context());
        gl.context().flush();
        return gl.read();
    }

    void TearDown() override {
        // Widgets first, then the root with its surfaces and fonts, while the context lives.
        yes.reset();
        no.reset();
        message.reset();
        logo.reset();
        background.reset();
        gui.reset();
    }

    GLScreen gl{kWidth, kHeight};
    std::unique_ptr<PlayerGUI> gui;
    std::unique_ptr<ImageButton> background;
    std::unique_ptr<ImageButton> logo;
    std::unique_ptr<Static> message;
    std::unique_ptr<Button> yes;
    std::unique_ptr<Button> no;
};

TEST_F(Screen, DrawsEachRegion) {
    const Frame f = frame();

    // Background: dark, and no white outside the drawn widgets.
    for (const auto& [x, y] : {std::pair{5, 5}, {850, 10}, {5, 535}, {850, 535}}) {
        const Pixel p = f.at(x, y);
        EXPECT_LT(p[0] + p[1] + p[2], 3 * 80) << x << "," << y;
    }
    EXPECT_EQ(f.brightPixels(0, 0, kWidth, kLogo.y), 0);

    // The wordmark is white on the background.
    EXPECT_GT(f.brightPixels(kLogo.x, kLogo.y, kLogo.x + kLogo.w, kLogo.y + kLogo.h), 2000);

    // The message wraps into lines centred on the window inside its box.
    ASSERT_GT(message->h, 30);
    EXPECT_LE(message->w, kMessageWidth);
    EXPECT_EQ(message->x, (kWidth - message->w) / 2);
    const int top = message->y;
    const int bottom = message->y + message->h;
    EXPECT_GT(f.brightPixels(0, top, kWidth, bottom, 150), 400);
    EXPECT_EQ(f.brightPixels(0, top, message->x, bottom, 150), 0);
    EXPECT_EQ(f.brightPixels(message->x + message->w, top, kWidth, bottom, 150), 0);
    int lines = 0;
    bool inLine = false;
    int left = kWidth;
    int right = 0;
    for (int y = top; y < bottom; ++y) {
        const bool lit = f.brightPixels(0, y, kWidth, y + 1, 150) > 0;
        lines += lit && !inLine ? 1 : 0;
        inLine = lit;
        for (int x = 0; x < kWidth && lit; ++x) {
            const Pixel p = f.at(x, y);
            if (p[0] > 150 && p[1] > 150 && p[2] > 150) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_EQ(lines, 2);
    EXPECT_NEAR(left, kWidth - 1 - right, 4);

    // Buttons: a one-pixel white outline around a transparent inside, with a white label.
    for (const Rect& r : {kYes, kNo}) {
        EXPECT_TRUE(near(f.at(r.x, r.y + 20), {255, 255, 255})) << r.x;
        EXPECT_TRUE(near(f.at(r.x + 20, r.y), {255, 255, 255})) << r.x;
        EXPECT_TRUE(near(f.at(r.x + r.w, r.y + 20), {255, 255, 255})) << r.x;
        EXPECT_TRUE(near(f.at(r.x + 20, r.y + r.h), {255, 255, 255})) << r.x;
        const Pixel inside = f.at(r.x + 10, r.y + 10);
        EXPECT_LT(inside[0] + inside[1] + inside[2], 3 * 120) << r.x;
        EXPECT_GT(f.brightPixels(r.x + 2, r.y + 2, r.x + r.w - 2, r.y + r.h - 2), 40) << r.x;
        // The label sits in the middle.
        EXPECT_EQ(f.brightPixels(r.x + 2, r.y + 2, r.x + 80, r.y + r.h - 2), 0) << r.x;
    }
}

TEST_F(Screen, HoverFillsTheButtonInTheHoverColour) {
    gui->mouseMoved(kYes.x + 30, kYes.y + 30);
    EXPECT_EQ(gui->hovered(), yes.get());
    EXPECT_TRUE(gui->update(GUIFrame{}));  // the look changed
    const Frame f = frame();
    EXPECT_TRUE(near(f.at(kYes.x + 10, kYes.y + 10), kHoverRgb));
    EXPECT_TRUE(near(f.at(kYes.x + kYes.w - 5, kYes.y + kYes.h - 5), kHoverRgb));
    EXPECT_FALSE(near(f.at(kNo.x + 10, kNo.y + 10), kHoverRgb));
    EXPECT_GT(f.brightPixels(kYes.x + 2, kYes.y + 2, kYes.x + kYes.w - 2, kYes.y + kYes.h - 2), 40);
    if (const char* path = std::getenv("BRUMEWELL_GUI_SCREENSHOT")) {
        EXPECT_TRUE(f.writePng(path));
    }

    gui->mouseMoved(10, 10);
    const Frame after = frame();
    EXPECT_FALSE(near(after.at(kYes.x + 10, kYes.y + 10), kHoverRgb));
}

TEST_F(Screen, TabShowsTheFocusMarkerOnTheLabel) {
    const Frame before = frame();
    EXPECT_TRUE(gui->keyEvent(PlayerGUI::kKeyTab, 0, 0, 0));
    EXPECT_EQ(gui->focused(), yes.get());  // the background is disabled, the logo no Tab stop
    const Frame after = frame();
    // The label's box is lighter; the rest of the button is not.
    const int cx = kYes.x + kYes.w / 2;
    const int cy = kYes.y + kYes.h / 2;
    EXPECT_GT(after.sum(cx - 10, cy - 4, cx + 10, cy + 4),
              before.sum(cx - 10, cy - 4, cx + 10, cy + 4) + 20 * 8 * 3 * 30);
    EXPECT_EQ(after.sum(kYes.x + 2, kYes.y + 2, kYes.x + 60, kYes.y + kYes.h - 2),
              before.sum(kYes.x + 2, kYes.y + 2, kYes.x + 60, kYes.y + kYes.h - 2));

    // A mouse press hides the marker again.
    gui->mouseMoved(kNo.x + 5, kNo.y + 5);
    gui->mouseButton(0, true);
    gui->mouseButton(0, false);
    EXPECT_EQ(gui->focusVisible(), 0);
    gui->mouseMoved(10, 10);
    const Frame clicked = frame();
    EXPECT_EQ(clicked.sum(cx - 10, cy - 4, cx + 10, cy + 4),
              before.sum(cx - 10, cy - 4, cx + 10, cy + 4));
}

}  // namespace

namespace {

// The skinned looks: nine-patches from the "controls" atlas tinted by the button's colour.
class Skins : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        gui = std::make_unique<PlayerGUI>(gl.context());
    }
    void TearDown() override { gui.reset(); }

    Frame frame() {
        gl.context().Clear();
        gui->render(gl.context());
        gl.context().flush();
        return gl.read();
    }

    GLScreen gl{320, 200};
    std::unique_ptr<PlayerGUI> gui;
};

TEST_F(Skins, ButtonSkinIsTintedAndShadedPerLook) {
    Button button(*gui, "", nullptr);
    button.x = 20;
    button.y = 20;
    button.w = 200;
    button.h = 60;
    button.backgroundColor = button.backgroundHoverColor = 0xFF0000FF;  // red
    const Frame idle = frame();
    const Pixel centre = idle.at(120, 50);
    EXPECT_GT(centre[0], 150);
    EXPECT_LT(centre[1] + centre[2], 20);
    // Rounded corners: the very corner pixel is (nearly) background.
    EXPECT_LT(idle.at(20, 20)[0], 100);
    EXPECT_EQ(idle.at(15, 50)[0], 0);  // nothing outside

    gui->mouseMoved(120, 50);  // the hovered look is lighter
    const Frame hover = frame();
    EXPECT_GT(hover.at(120, 50)[0], centre[0] + 10);
    gui->mouseButton(0, true);  // the pressed look is darker
    const Frame pressed = frame();
    EXPECT_LT(pressed.at(120, 50)[0], centre[0] - 10);
    gui->mouseButton(0, false);
}

TEST_F(Skins, FlatButtonWithoutOutlineGetsTheFrameRing) {
    Button button(*gui, "", nullptr);
    button.flat = true;
    button.x = 40;
    button.y = 40;
    button.w = 200;
    button.h = 60;
    button.backgroundColor = button.backgroundHoverColor = 0xFF00FF00;  // green fill
    const Frame f = frame();
    EXPECT_TRUE(near(f.at(140, 70), {0, 255, 0}));
    // The ring lies just outside the fill.
    const Pixel ring = f.at(39, 70);
    EXPECT_GT(ring[0], 100);
    EXPECT_GT(ring[2], 100);
    EXPECT_LT(f.at(30, 70)[1], 10);
}

}  // namespace
