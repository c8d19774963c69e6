// Buttons driven through the GUI root: which press, move and release sequences activate
// them, the keyboard, dragging, and what an image button takes from its frames.

#include "gui/button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "counting_task.h"
#include "gui/image_button.h"
#include "gui/player_gui.h"
#include "gui/player_gui_constants.h"
#include "tests/graphics/fake_graphics.h"

using ::testing::ElementsAre;

namespace {

// Values for the action argument of keyEvent, which takes 2 for a repeated key.
constexpr std::int32_t kRelease = 0;
constexpr std::int32_t kPress = 1;

// Members are built in declaration order and destroyed in reverse. The root needs the context and
// the button needs the root, so keep this order: the button has to be gone before the other two.
class Buttons : public ::testing::Test {
protected:
    // The size comes from the button's own defaults. With it, (150, 110) is a point inside the
    // button, while (300, 300) and (500, 500) lie outside.
    void SetUp() override {
        button.x = 100;
        button.y = 100;  // 106 x 34: (100, 100) to (206, 134)
        button.setCommand(task);
    }

    fake::Context context;
    PlayerGUI gui{context};
    Button button{gui, "Yes", fake::fixedFont()};
    std::shared_ptr<fake::CountingTask> task = std::make_shared<fake::CountingTask>();
};

TEST_F(Buttons, NewButtonDefaults) {
    // A null font is replaced by the root's "default" font. The é takes two bytes in UTF-8 but is
    // a single entry in codePoints.
    Button plain(gui, "Héllo", nullptr);
    EXPECT_EQ(plain.w, 106);
    EXPECT_EQ(plain.h, 34);
    EXPECT_TRUE(plain.focusable);
    EXPECT_EQ(plain.codePoints, U"Héllo");
    EXPECT_EQ(plain.font, gui.getFont("default"));
    EXPECT_EQ(plain.backgroundColor, PlayerGUIConstants::getColor("button-default"));
    EXPECT_EQ(plain.backgroundHoverColor, PlayerGUIConstants::getColor("button-default"));
    EXPECT_EQ(plain.textColor, 0xFFFFFFFFu);
    EXPECT_EQ(plain.borderColor, 0xFFFFFFFFu);
    EXPECT_TRUE(plain.centerContent);
    EXPECT_FALSE(plain.flat);
    EXPECT_FALSE(plain.outlined);
    EXPECT_EQ(plain.dragX, -1);
    EXPECT_TRUE(plain.clickable);
    plain.activate();  // no task given yet: nothing to run
}

TEST_F(Buttons, MouseSequences) {
    struct Point {
        std::int32_t x, y;
    };
    struct Case {
        const char* name;
        std::vector<Point> movesWhileHeld;
        int button;
        int activations;
    };
    // What counts is where the pointer is at the release: leaving and coming back still activates,
    // leaving for good does not. Buttons other than 0 never activate.
    const Case cases[] = {
        {"click", {}, 0, 1},
        {"press, move off, release", {{300, 300}}, 0, 0},
        {"press, move off and back, release", {{300, 300}, {150, 110}}, 0, 1},
        {"right click", {}, 2, 0},
        {"middle click", {}, 1, 0},
    };
    // The rows share one button and one task, so the run count is reset here and the pointer is
    // moved away at the end of each row.
    for (const Case& c : cases) {
        task->runs = 0;
        gui.mouseMoved(150, 110);
        gui.mouseButton(c.button, true);
        // Only button 0 takes the capture, which is what lets the button see moves and the release
        // outside its own area.
        EXPECT_EQ(gui.captured() == &button, c.button == 0) << c.name;
        for (const Point& p : c.movesWhileHeld) {
            gui.mouseMoved(p.x, p.y);
            EXPECT_EQ(gui.hovered(), &button) << c.name;  // captured: the button keeps it
        }
        gui.mouseButton(c.button, false);
        EXPECT_EQ(task->runs, c.activations) << c.name;
        EXPECT_FALSE(button.pressed) << c.name;
        EXPECT_EQ(gui.captured(), nullptr) << c.name;
        // The flag keeps its value between rows, so it is compared only for the button that can
        // change it.
        if (c.button == 0) {
            EXPECT_EQ(button.activatedByMouse, c.activations == 1) << c.name;
        }
        // Leaves the button, so that the next row enters it afresh instead of starting with it
        // hovered.
        gui.mouseMoved(500, 500);
    }
}

TEST_F(Buttons, ReleaseOutsideAfterMovingOffLeavesTheButton) {
    gui.mouseMoved(150, 110);
    gui.mouseButton(0, true);
    gui.mouseMoved(300, 300);
    // Pressed follows the pointer's real position, while hovered follows the capture. The two
    // therefore differ until the release ends the capture and the root looks again at what lies
    // under the pointer.
    EXPECT_FALSE(button.pressed);
    EXPECT_TRUE(button.hovered);
    gui.mouseButton(0, false);
    EXPECT_EQ(gui.hovered(), nullptr);
    EXPECT_FALSE(button.hovered);
}

TEST_F(Buttons, SpaceOrEnterReleasedOnTheFocusedButtonActivates) {
    // The 0 gives the focus without showing it, so the later change of focusVisible to 1 must come
    // from the key press.
    gui.setFocus(&button, 0);
    struct Case {
        std::int32_t key;
        bool pressFirst;
        int activations;
    };
    // Activation hangs on the release alone, so the third row runs the task without a press. 'A'
    // is refused on both press and release, and keyEvent then answers false.
    const Case cases[] = {
        {PlayerGUI::kKeySpace, true, 1},
        {PlayerGUI::kKeyEnter, true, 1},
        {PlayerGUI::kKeySpace, false, 1},  // the press happened elsewhere
        {'A', true, 0},
    };
    for (const Case& c : cases) {
        task->runs = 0;
        if (c.pressFirst) {
            EXPECT_EQ(gui.keyEvent(c.key, 0, kPress, 0), c.activations == 1);
            EXPECT_EQ(button.pressed, c.activations == 1);
            if (c.activations == 1) {
                EXPECT_EQ(gui.focusVisible(), 1);  // the keyboard shows the focus
            }
        }
        EXPECT_EQ(gui.keyEvent(c.key, 0, kRelease, 0), c.activations == 1);
        EXPECT_EQ(task->runs, c.activations) << c.key;
        EXPECT_FALSE(button.pressed);
    }
}

TEST_F(Buttons, KeysNeedTheFocusAndAnEnabledButton) {
    // Calls the handler directly. Through the root an unfocused button would not be sent the key,
    // and its own focus check would stay untested.
    EXPECT_FALSE(button.onKeyUp(PlayerGUI::kKeySpace, 0, 0));
    gui.setFocus(&button, 0);
    // Set on the field, because setWidgetEnabled would also drop the focus and the refusal could
    // then come from the missing focus.
    button.enabled = false;
    EXPECT_FALSE(button.onKeyUp(PlayerGUI::kKeyEnter, 0, 0));
    EXPECT_EQ(task->runs, 0);
}

TEST_F(Buttons, LosingTheFocusReleasesTheCapture) {
    gui.mouseMoved(150, 110);
    gui.mouseButton(0, true);
    ASSERT_EQ(gui.captured(), &button);
    // Taking the focus away in the middle of a press cancels it: the release that follows finds no
    // pressed button and the task does not run.
    gui.setFocus(nullptr, 0);
    EXPECT_FALSE(button.pressed);
    EXPECT_EQ(gui.captured(), nullptr);
    gui.mouseButton(0, false);
    EXPECT_EQ(task->runs, 0);
}

TEST_F(Buttons, DraggingMovesTheButtonWithinTheWindow) {
    button.draggable = true;
    // An anchor would put the button back at each layout. The press and first small move already
    // clear it, before the button has moved at all.
    button.hAnchor = kAnchorHCenter;
    gui.mouseMoved(150, 110);
    gui.mouseButton(0, true);
    gui.mouseMoved(155, 112);  // within the threshold: stays
    EXPECT_EQ(button.x, 100);
    EXPECT_EQ(button.hAnchor, kAnchorNone);
    // The offset is measured from the press point: 200 - 150 = 50 and 150 - 110 = 40, so (100,
    // 100) becomes (150, 140).
    gui.mouseMoved(200, 150);
    EXPECT_EQ(button.x, 150);
    EXPECT_EQ(button.y, 140);
    EXPECT_FALSE(button.pressed);
    gui.mouseMoved(5000, 5000);  // clamped to the window
    EXPECT_EQ(button.x, 860 - 106);
    EXPECT_EQ(button.y, 545 - 34);
    gui.mouseButton(0, false);
    EXPECT_EQ(task->runs, 0);  // a drag is not a click
}

TEST_F(Buttons, ADragInsideTheSnapAreaReturnsHome) {
    button.draggable = true;
    button.snapToHome = true;
    // The home position is the button's centre. Half of 106 x 34 is 53 x 17, so home (153, 117)
    // puts the top left corner at (100, 100), not at the (150, 140) the drag alone would give.
    button.homeX = 153;
    button.homeY = 117;
    button.snapRect = {0, 0, 400, 400};
    gui.mouseMoved(150, 110);
    gui.mouseButton(0, true);
    gui.mouseMoved(200, 150);
    EXPECT_EQ(button.x, 153 - 53);
    EXPECT_EQ(button.y, 117 - 17);
    gui.mouseButton(0, false);
}

TEST_F(Buttons, ImageButtonTakesItsIdleFrameSize) {
    auto surface = gui.getSurface("updater");
    // The second argument becomes focusable. The rectangles are atlas areas for the idle and then
    // the hover frame, and one that is left out is not present.
    ImageButton logo(gui, false, surface, {1, 556, 510, 50});
    EXPECT_EQ(logo.w, 510);
    EXPECT_EQ(logo.h, 50);
    EXPECT_FALSE(logo.focusable);
    EXPECT_TRUE(logo.idleFrame.present());
    EXPECT_FALSE(logo.hoverFrame.present());
    EXPECT_EQ(logo.hAlign, ImageButton::kAlignStretch);
    ImageButton command(gui, true, surface, {863, 1, 98, 98}, {0, 0, 4, 4});
    EXPECT_TRUE(command.focusable);
    EXPECT_TRUE(command.hoverFrame.present());
    // Without a surface a frame is not present, even when its rectangle has a size.
    ImageButton noSurface(gui, true, nullptr, {0, 0, 4, 4});
    EXPECT_FALSE(noSurface.idleFrame.present());
    command.setCommand(task);
    command.activate();
    EXPECT_EQ(task->runs, 1);
}

TEST_F(Buttons, DrawingEveryLookBatchesQuads) {
    auto surface = gui.getSurface("updater");
    ImageButton image(gui, true, surface, {1, 1, 20, 20}, {30, 1, 20, 20}, {60, 1, 20, 20});
    image.fillMode = ImageButton::kFillBehind;
    image.outlineWidth = 1;
    Button flat(gui, "Flat", fake::fixedFont());
    flat.flat = true;
    flat.outlined = true;
    flat.borderWidth = 1;
    Button framed(gui, "Framed", fake::fixedFont());
    framed.flat = true;
    gui.setFocus(&image, 1);
    // The vertices are counted before a flush, which would empty the batch. Four make a quad, so
    // the check asks for more than 20 quads.
    gui.render(context);
    // Every widget drew something: skins, fills, outlines and the focus marker.
    EXPECT_GT(context.batchedVertexCount(), 4 * 20);
}

}  // namespace
