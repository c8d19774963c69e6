// The GUI root without a display: input dispatch, capture, focus and Tab, anchors, z-order,
// the update answer, the construction check, tasks and the font and image caches.

#include "graphics/gui_root.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "counting_task.h"
#include "gui/player_gui.h"
#include "recording_widget.h"
#include "tests/graphics/fake_graphics.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr std::int32_t kTab = PlayerGUI::kKeyTab;
constexpr std::int32_t kRelease = 0;
constexpr std::int32_t kPress = 1;

// Tests create their widgets as locals, which are destroyed before the fixture's members. That
// keeps the root and the journal alive for as long as a widget may use them.
class GuiRoot : public ::testing::Test {
protected:
    fake::Context context;
    PlayerGUI gui{context};
    std::vector<std::string> journal;

    // The caller owns the widget; the root only knows of it while it lives. The order of these
    // calls matters, since it decides Tab order and which of two widgets with equal zOrder is on
    // top. Events are journalled as "name:event".
    std::unique_ptr<RecordingWidget> make(const std::string& name, Rect r = {0, 0, 10, 10}) {
        return std::make_unique<RecordingWidget>(gui, journal, name, r);
    }
};

TEST_F(GuiRoot, StartsWithTheWindowSizeAndNothingSelected) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    gui.getSize(width, height);
    EXPECT_EQ(width, 860);
    EXPECT_EQ(height, 545);
    // -1 stands for a pointer that has not moved over the window yet.
    EXPECT_EQ(gui.mouseX(), -1);
    EXPECT_EQ(gui.mouseY(), -1);
    EXPECT_EQ(gui.focused(), nullptr);
    EXPECT_EQ(gui.hovered(), nullptr);
    EXPECT_EQ(gui.captured(), nullptr);
    EXPECT_EQ(gui.focusVisible(), 0);
}

TEST_F(GuiRoot, WidgetDefaults) {
    auto widget = make("a");
    Widget plain(gui);
    EXPECT_EQ(plain.gui, &gui);
    EXPECT_EQ(plain.zOrder, 0);
    EXPECT_EQ(plain.hAnchor, 0);
    EXPECT_EQ(plain.vAnchor, 0);
    EXPECT_EQ(plain.x + plain.y + plain.w + plain.h, 0);
    EXPECT_FALSE(plain.focusable);
    EXPECT_FALSE(plain.keepsTab);
    EXPECT_FALSE(plain.layoutDirty);
    EXPECT_TRUE(plain.visible);
    EXPECT_TRUE(plain.enabled);
    // A new widget starts dirty, since it has not been drawn.
    EXPECT_TRUE(plain.dirty);
    EXPECT_EQ(plain.cursor, 0);
    EXPECT_TRUE(plain.beginLayout(context));
    EXPECT_TRUE(plain.endLayout(context));
    EXPECT_TRUE(plain.update(GUIFrame{}));
}

TEST_F(GuiRoot, TheTopmostEnabledWidgetUnderThePointerGetsTheEvents) {
    auto below = make("below", {0, 0, 100, 100});
    auto above = make("above", {0, 0, 100, 100});
    above->zOrder = 1;
    EXPECT_TRUE(gui.mouseMoved(50, 50));
    EXPECT_EQ(gui.hovered(), above.get());

    // A disabled widget is never the target: the one below it gets the pointer.
    gui.setWidgetEnabled(above.get(), false);
    journal.clear();
    gui.mouseMoved(51, 50);
    EXPECT_EQ(gui.hovered(), below.get());
    EXPECT_THAT(journal, ElementsAre("above:leave", "below:enter", "below:move"));

    journal.clear();
    EXPECT_TRUE(gui.mouseButton(0, true));
    EXPECT_TRUE(gui.mouseButton(0, false));
    EXPECT_TRUE(gui.scrolled(0, 1));
    // The press gives the focus before the button event arrives, even though the widget is not
    // focusable; that flag governs Tab. Focus gained by mouse is not shown, hence focusVisible
    // stays 0.
    EXPECT_THAT(journal, ElementsAre("below:focus", "below:down0", "below:up0", "below:scroll"));
    EXPECT_EQ(gui.focused(), below.get());
    EXPECT_EQ(gui.focusVisible(), 0);
}

TEST_F(GuiRoot, PointerPositionIsClampedForHitTestsButPassedRaw) {
    // Covers x 850 to 859 and y 535 to 544, the last pixels of the window. The move to (2000, 900)
    // is clamped to (859, 544) and so hits it, while (-5, -5) becomes (0, 0), where there is
    // nothing.
    auto corner = make("corner", {850, 535, 10, 10});
    gui.mouseMoved(2000, 900);
    EXPECT_EQ(gui.mouseX(), 859);
    EXPECT_EQ(gui.mouseY(), 544);
    EXPECT_EQ(gui.hovered(), corner.get());
    gui.mouseMoved(-5, -5);
    EXPECT_EQ(gui.mouseX(), 0);
    EXPECT_EQ(gui.hovered(), nullptr);
}

TEST_F(GuiRoot, PressOnNothingClearsTheFocus) {
    auto a = make("a", {0, 0, 10, 10});
    gui.setFocus(a.get(), 1);
    gui.mouseMoved(500, 500);
    journal.clear();
    // False tells the caller that no widget took the press. The focus is dropped all the same.
    EXPECT_FALSE(gui.mouseButton(0, true));
    EXPECT_EQ(gui.focused(), nullptr);
    EXPECT_EQ(gui.focusVisible(), 0);
    EXPECT_THAT(journal, ElementsAre("a:blur"));
}

TEST_F(GuiRoot, CapturedWidgetKeepsThePointer) {
    auto a = make("a", {0, 0, 10, 10});
    auto b = make("b", {20, 0, 10, 10});
    gui.mouseMoved(5, 5);
    gui.setCapture(a.get());
    journal.clear();
    // The pointer is now over b, but with a capture there is neither a leave nor an enter and the
    // move goes to a.
    gui.mouseMoved(25, 5);
    EXPECT_EQ(gui.hovered(), a.get());
    EXPECT_THAT(journal, ElementsAre("a:move"));

    // Releasing the capture re-evaluates what is under the pointer.
    journal.clear();
    // The root uses the last known position (25, 5), so b is entered without another mouse move.
    // It gets an enter but no move event.
    gui.setCapture(nullptr);
    EXPECT_EQ(gui.hovered(), b.get());
    EXPECT_THAT(journal, ElementsAre("a:leave", "b:enter"));
}

TEST_F(GuiRoot, CapturingAnotherWidgetHoversIt) {
    auto a = make("a", {0, 0, 10, 10});
    auto b = make("b", {20, 0, 10, 10});
    gui.mouseMoved(5, 5);
    journal.clear();
    // The pointer is still over a at (5, 5). Capture outranks position, so the hover goes to b at
    // once.
    gui.setCapture(b.get());
    EXPECT_EQ(gui.hovered(), b.get());
    EXPECT_THAT(journal, ElementsAre("a:leave", "b:enter"));
}

TEST_F(GuiRoot, TabMovesTheFocusAndWraps) {
    auto a = make("a");
    auto plain = make("plain");
    auto b = make("b");
    auto hidden = make("hidden");
    auto c = make("c");
    // `plain` stays unfocusable and `hidden` is focusable but invisible, so Tab has to pass over
    // both for different reasons. The candidates left are a, b and c, in creation order.
    for (auto* widget : {a.get(), b.get(), hidden.get(), c.get()})
        widget->focusable = true;
    gui.setWidgetVisible(hidden.get(), false);

    struct Step {
        std::int32_t mods;
        RecordingWidget* expected;
    };
    // Each step starts from the focus the previous one left. Bit 1 in mods is Shift, which
    // reverses the direction.
    const Step steps[] = {
        {0, a.get()},                              // no focus: the first candidate
        {0, b.get()}, {0, c.get()}, {0, a.get()},  // wraps at the end
        {1, c.get()},                              // Shift-Tab wraps from the first to the last
        {1, b.get()},
    };
    for (const Step& step : steps) {
        // The focus moves on the release of Tab, not on the press, and moving it by keyboard makes
        // it visible.
        EXPECT_TRUE(gui.keyEvent(kTab, 0, kRelease, step.mods));
        EXPECT_EQ(gui.focused(), step.expected);
        EXPECT_EQ(gui.focusVisible(), 1);
    }
}

TEST_F(GuiRoot, TabPressAndCtrlTabGoToTheFocusedWidget) {
    auto a = make("a");
    auto b = make("b");
    a->focusable = b->focusable = true;
    gui.setFocus(a.get(), 0);
    journal.clear();
    // Only a Tab release without Ctrl moves the focus. The press, the release with Ctrl (2) and
    // the repeat (action 2) reach the focused widget as ordinary keys, and a repeat arrives as
    // another key down.
    EXPECT_TRUE(gui.keyEvent(kTab, 15, kPress, 0));
    EXPECT_TRUE(gui.keyEvent(kTab, 15, kRelease, 2));  // Ctrl-Tab
    EXPECT_TRUE(gui.keyEvent(kTab, 15, 2, 2));         // repeat
    EXPECT_TRUE(gui.charEvent(U'x'));
    EXPECT_EQ(gui.focused(), a.get());
    // Entries hold the key code and the modifiers: 258 is Tab, and 120 is the code of 'x'. The
    // scan code 15 is not journalled.
    EXPECT_THAT(journal,
                ElementsAre("a:keydown258/0", "a:keyup258/2", "a:keydown258/2", "a:char120"));
}

TEST_F(GuiRoot, KeysWithoutFocusAreNotHandled) {
    // A widget that is not focusable, so Tab finds no candidate and the key is reported as not
    // handled.
    auto plain = make("plain");
    EXPECT_FALSE(gui.keyEvent(kTab, 0, kRelease, 0));  // nothing can take the focus
    EXPECT_FALSE(gui.keyEvent(32, 0, kPress, 0));
    EXPECT_FALSE(gui.charEvent(U'x'));
    EXPECT_THAT(journal, IsEmpty());
}

TEST_F(GuiRoot, KeepsTabHoldsTheFocus) {
    auto a = make("a");
    auto b = make("b");
    a->focusable = b->focusable = true;
    // With this flag a plain Tab release is delivered to the widget instead of moving the focus,
    // even though b could take it.
    a->keepsTab = true;
    gui.setFocus(a.get(), 0);
    journal.clear();
    EXPECT_TRUE(gui.keyEvent(kTab, 0, kRelease, 0));  // passed on as a key
    EXPECT_EQ(gui.focused(), a.get());
    EXPECT_THAT(journal, ElementsAre("a:keyup258/0"));
}

TEST_F(GuiRoot, DisablingOrHidingTheFocusedWidgetDropsTheFocus) {
    auto a = make("a");
    a->focusable = true;
    gui.setFocus(a.get(), 1);
    gui.setWidgetEnabled(a.get(), false);
    EXPECT_EQ(gui.focused(), nullptr);
    EXPECT_EQ(gui.focusVisible(), 0);
    gui.setWidgetEnabled(a.get(), true);
    // The focus is given again so that hiding is tested on its own, apart from disabling.
    gui.setFocus(a.get(), 1);
    gui.setWidgetVisible(a.get(), false);
    EXPECT_EQ(gui.focused(), nullptr);
    EXPECT_FALSE(a->visible);
}

TEST_F(GuiRoot, RemovingTheFocusedAndHoveredWidgetClearsThemAndRehovers) {
    auto below = make("below", {0, 0, 100, 100});
    auto top = make("top", {0, 0, 100, 100});
    top->zOrder = 1;
    top->focusable = true;
    gui.mouseMoved(10, 10);
    // The press gives top the focus, and the next line the capture, so all three of the root's
    // pointers refer to the widget about to be destroyed.
    gui.mouseButton(0, true);
    gui.setCapture(top.get());
    ASSERT_EQ(gui.focused(), top.get());
    // Cleared so that the check below proves the removal itself marked the remaining widget for
    // redrawing.
    below->dirty = false;
    // Destroying a widget is what takes it off the root, which must not keep a pointer to it.
    // Nothing is hovered until the next render looks under the pointer again.
    top.reset();
    EXPECT_EQ(gui.focused(), nullptr);
    EXPECT_EQ(gui.hovered(), nullptr);
    EXPECT_EQ(gui.captured(), nullptr);
    EXPECT_TRUE(below->dirty);
    journal.clear();
    gui.render(context);
    EXPECT_EQ(gui.hovered(), below.get());
    // The hover is settled before drawing, so the widget is drawn in its hovered state within the
    // same frame.
    EXPECT_THAT(journal, ElementsAre("below:enter", "below:move", "below:draw"));
}

TEST_F(GuiRoot, AnchorsPlaceWidgetsAgainstTheWindow) {
    struct Case {
        std::int32_t hAnchor, vAnchor;
        std::int32_t x, y;  // expected
    };
    // A 100 x 40 widget, margins left 10, top 20, right 30, bottom 40, in 860 x 545.
    const Case cases[] = {
        {0, 0, 7, 9},  // no anchor keeps x and y
        {1, 1, 10, 20},
        {2, 2, 860 - 100 - 30, 545 - 40 - 40},
        {3, 3, (860 - 30 - 10) / 2 + 10 - 50, (545 - 40 - 20) / 2 + 20 - 20},
    };
    for (const Case& c : cases) {
        // Local to the loop, so the widget of one row is off the root before the next is made.
        Widget widget(gui);
        widget.x = 7;
        widget.y = 9;
        widget.w = 100;
        widget.h = 40;
        widget.marginLeft = 10;
        widget.marginTop = 20;
        widget.marginRight = 30;
        widget.marginBottom = 40;
        widget.hAnchor = c.hAnchor;
        widget.vAnchor = c.vAnchor;
        // Anchors take effect during render; setting them alone does not change x and y.
        gui.render(context);
        EXPECT_EQ(widget.x, c.x) << c.hAnchor;
        EXPECT_EQ(widget.y, c.y) << c.vAnchor;
    }
}

TEST_F(GuiRoot, CentreTruncatesTowardZero) {
    Widget widget(gui);
    widget.w = 5;
    widget.h = 3;
    widget.hAnchor = kAnchorHCenter;
    widget.vAnchor = kAnchorVCenter;
    widget.marginRight = 865;  // a negative space: (860 - 865) / 2 is -2, not -3
    gui.render(context);
    // Half the width is 5 / 2 = 2, which gives -4. Down, 545 / 2 = 272 less 3 / 2 = 1 gives 271.
    // Each division is truncated on its own, so combining them could shift a widget by a pixel.
    EXPECT_EQ(widget.x, -2 + 0 - 2);
    EXPECT_EQ(widget.y, 545 / 2 - 1);
}

TEST_F(GuiRoot, CenterOnLeavesAZeroAxisAlone) {
    Widget widget(gui);
    widget.x = 3;
    widget.y = 4;
    widget.w = 98;
    widget.h = 51;
    // 0 means "leave this axis", so a widget cannot be centred on coordinate 0 this way. Otherwise
    // half the size is taken off, rounded down: 387 - 51 / 2 = 387 - 25 = 362.
    gui.centerOn(&widget, 430, 0);
    EXPECT_EQ(widget.x, 430 - 49);
    EXPECT_EQ(widget.y, 4);
    gui.centerOn(&widget, 0, 387);
    EXPECT_EQ(widget.x, 381);
    EXPECT_EQ(widget.y, 387 - 25);
}

TEST_F(GuiRoot, DrawsVisibleWidgetsInStableZOrder) {
    auto a = make("a");
    auto b = make("b");
    auto c = make("c");
    auto d = make("d");
    a->zOrder = 2;
    b->zOrder = 1;
    c->zOrder = 2;
    d->zOrder = 1;
    gui.setWidgetVisible(d.get(), false);
    gui.render(context);
    // Lower zOrder is drawn first. a and c both have 2 and keep their creation order, which needs
    // a stable sort.
    EXPECT_THAT(journal, ElementsAre("b:draw", "a:draw", "c:draw"));
    EXPECT_FALSE(a->dirty);
    // Dirty is cleared by drawing, so a hidden widget keeps it until it is shown again.
    EXPECT_TRUE(d->dirty);
}

TEST_F(GuiRoot, HitTestsFollowZOrderWithTheLaterOfEqualsOnTop) {
    auto first = make("first", {0, 0, 50, 50});
    auto second = make("second", {0, 0, 50, 50});
    gui.mouseMoved(1, 1);
    // Agrees with the drawing order: the later of two equals is painted last and therefore gets
    // the pointer.
    EXPECT_EQ(gui.hovered(), second.get());
    // Written straight to the field, without telling the root. The next mouse move already follows
    // the new order.
    first->zOrder = 1;
    gui.mouseMoved(2, 2);
    EXPECT_EQ(gui.hovered(), first.get());
}

TEST_F(GuiRoot, UpdateAsksForARedrawForVisibleChangesAndHiding) {
    auto a = make("a");
    EXPECT_FALSE(gui.update(GUIFrame{}));
    a->changed = true;
    EXPECT_TRUE(gui.update(GUIFrame{}));
    gui.setWidgetVisible(a.get(), false);
    // Hiding is remembered for a single update: the first answers true so the widget disappears
    // from the window, the second answers false although `changed` is still set.
    EXPECT_TRUE(gui.update(GUIFrame{}));   // the frame that takes it away
    EXPECT_FALSE(gui.update(GUIFrame{}));  // a hidden widget's change is not drawn
    // Only a real change from visible to hidden asks for a frame.
    gui.setWidgetVisible(a.get(), false);
    EXPECT_FALSE(gui.update(GUIFrame{}));  // hidden again: nothing to redraw
    // Cleared so that the true answer below can come only from the widget being shown again.
    a->changed = false;
    gui.setWidgetVisible(a.get(), true);
    EXPECT_TRUE(gui.update(GUIFrame{}));  // shown again, though not changed itself

    // A widget that hides itself during update needs the frame that removes it.
    class Hider final : public Widget {
    public:
        using Widget::Widget;
        // Answers false itself, so the root has to notice that the widget was visible before its
        // update and is not any more.
        bool update(const GUIFrame&) override {
            visible = false;
            return false;
        }
    } hider(gui);
    EXPECT_TRUE(gui.update(GUIFrame{}));
}

TEST_F(GuiRoot, WidgetsAreBuiltOnTheMainThreadOrUnderABuildLock) {
    std::string error;
    // The thread is joined before `error` is read, so the string needs no lock. The exception is
    // caught inside the thread, because one that escapes it would end the program.
    std::thread([&] {
        try {
            Widget widget(gui);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    }).join();
    EXPECT_EQ(error, "only main thread!");

    bool built = false;
    std::thread([&] {
        // Declared before the widgets and therefore released after them, so they are also
        // destroyed under the lock.
        GUIBuildLock lock(gui);
        Widget widget(gui);
        {
            GUIBuildLock nested(gui);  // the lock is recursive
        }
        // Built after the nested lock has gone: releasing the inner one must not end the outer
        // permission.
        Widget second(gui);
        built = true;
    }).join();
    EXPECT_TRUE(built);

    // Building is refused again once the lock is gone.
    error.clear();
    std::thread([&] {
        try {
            Widget widget(gui);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    }).join();
    EXPECT_EQ(error, "only main thread!");
}

TEST_F(GuiRoot, UpdateMakesItsThreadTheMainThread) {
    // The thread that calls update becomes the main thread. The test's own thread built the root,
    // but after this it is refused like any other.
    std::thread([&] { gui.update(GUIFrame{}); }).join();
    EXPECT_THROW(Widget widget(gui), std::runtime_error);
}

TEST_F(GuiRoot, RunTaskRunsTheChainNow) {
    auto task = std::make_shared<fake::CountingTask>();
    auto next = std::make_shared<fake::CountingTask>();
    // The second task runs because the first answers true. Both have run by the time runTask
    // returns, so no update or waiting is needed.
    task->addOnSuccess(next);
    gui.runTask(task);
    EXPECT_EQ(task->runs, 1);
    EXPECT_EQ(next->runs, 1);
    gui.runTask(nullptr);  // nothing to run
}

TEST_F(GuiRoot, FontsAreCreatedOncePerName) {
    const auto first = gui.getFont("default");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gui.getFont("default"), first);
    EXPECT_NE(gui.getFont("small"), first);
    // One creation each for "default" and "small"; the repeated lookup adds none. An unknown name
    // is an error and throws, unlike a font that fails to load.
    EXPECT_EQ(context.textService->created, 2);
    EXPECT_THROW(gui.getFont("nope"), std::runtime_error);
}

TEST_F(GuiRoot, AFontThatFailsStaysNull) {
    context.textService->fail = true;
    EXPECT_EQ(gui.getFont("header"), nullptr);
    // The service works again, yet the lookup still gives null: the failure is cached under the
    // name. The count of 1 shows that the service was not asked a second time.
    context.textService->fail = false;
    EXPECT_EQ(gui.getFont("header"), nullptr);
    EXPECT_EQ(context.textService->created, 1);
}

TEST_F(GuiRoot, SurfacesAreDecodedOncePerName) {
    const auto controls = gui.getSurface("controls");
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(gui.getSurface("controls"), controls);
    EXPECT_EQ(context.surfacesCreated, 1);

    // A failed surface is remembered just like a failed font. The count goes from 1 for "controls"
    // to 2 for the refused "updater", and the last lookup adds nothing.
    context.failSurfaces = true;
    EXPECT_EQ(gui.getSurface("updater"), nullptr);
    context.failSurfaces = false;
    EXPECT_EQ(gui.getSurface("updater"), nullptr);
    EXPECT_EQ(context.surfacesCreated, 2);
}

TEST_F(GuiRoot, CursorFollowsTheHoveredWidget) {
    auto hand = make("hand", {0, 0, 10, 10});
    auto none = make("none", {20, 0, 10, 10});
    hand->cursor = kCursorHand;
    // A value that is not passed on: the context is asked for the arrow instead.
    none->cursor = 6;
    gui.mouseMoved(5, 5);
    EXPECT_EQ(context.cursor, kCursorHand);
    gui.mouseMoved(25, 5);
    EXPECT_EQ(context.cursor, kCursorArrow);
    gui.mouseMoved(5, 5);
    // Leaving the hand for an empty spot must bring the arrow back, or the old cursor would
    // remain.
    gui.mouseMoved(100, 100);
    EXPECT_EQ(context.cursor, kCursorArrow);
}

TEST_F(GuiRoot, ClearHoveredLeavesTheWidget) {
    auto a = make("a", {0, 0, 10, 10});
    gui.mouseMoved(5, 5);
    journal.clear();
    // The widget gets its leave event although the pointer has not moved away from it.
    gui.clearHovered();
    EXPECT_EQ(gui.hovered(), nullptr);
    EXPECT_THAT(journal, ElementsAre("a:leave"));
}

// A worker builds and drops screens under a build lock while the main thread feeds input and
// a render thread updates and draws: run under ThreadSanitizer, this must be free of races.
TEST_F(GuiRoot, BuildingOnAWorkerWhileInputAndFramesRun) {
    // Fills the window, so the pointer is over some widget at each step and input keeps running
    // into the root's shared state.
    auto base = make("base", {0, 0, 860, 545});
    std::atomic<bool> done{false};
    // Calls update, so this thread becomes the main thread. The worker can build its screens only
    // because it holds the build lock.
    std::thread render([&] {
        while (!done) {
            gui.update(GUIFrame{});
            gui.render(context);
            context.flush();
        }
    });
    std::thread worker([&] {
        // The screens write to a journal of their own, apart from the one that `base` uses.
        std::vector<std::string> local;
        for (int i = 0; i < 200; ++i) {
            // Taken before the screen is built and released after it is destroyed, so other
            // threads do not meet a half-built or half-destroyed widget.
            GUIBuildLock lock(gui);
            RecordingWidget screen(gui, local, "screen", {i % 50, 0, 100, 100});
            // Makes the screen a Tab target, so the key events of the main thread can focus a
            // widget that is about to vanish.
            screen.focusable = true;
            local.clear();
        }
    });
    // The pointer sweeps x 0 to 199 and y 0 to 99, an area the screens come and go in, so hover
    // changes coincide with building.
    for (int i = 0; i < 2000; ++i) {
        gui.mouseMoved(i % 200, i % 100);
        gui.keyEvent(kTab, 0, kRelease, 0);
    }
    // The worker is joined before `done` is set, so frames keep running for as long as screens are
    // built. Both threads must end before the locals they refer to.
    worker.join();
    done = true;
    render.join();
    EXPECT_EQ(gui.captured(), nullptr);
}

}  // namespace
