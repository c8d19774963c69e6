// Static text without a display, with a font of fixed glyph sizes (every glyph 10 pixels
// wide, the space 5; ascent 12, descent 4, line gap 2): markup, words, wrapping and cutting,
// alignment, limits, links and setText.

#include "gui/static.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "counting_task.h"
#include "gui/player_gui.h"
#include "tests/graphics/fake_graphics.h"

using ::testing::ElementsAre;

namespace {

// "text@x,y" for every block: the text of the block and where it is placed.
std::vector<std::string> placed(const Static& text) {
    // Blocks store only a start and length into the document's code points, so the word is rebuilt
    // from there. The positions mean something only after a measure or a render.
    std::vector<std::string> out;
    for (const Static::Block& block : text.blocks()) {
        std::string word;
        // The cast to char keeps ASCII only, so texts passed here must stay within it.
        for (std::int32_t i = 0; i < block.length; ++i)
            word += static_cast<char>(text.document().codepoints()[block.start + i]);
        out.push_back(word + "@" + std::to_string(block.render.x) + "," +
                      std::to_string(block.render.y));
    }
    return out;
}

// Style ids are set when the text is split into blocks, so this works without a measure.
std::vector<std::int32_t> styles(const Static& text) {
    std::vector<std::int32_t> out;
    for (const Static::Block& block : text.blocks())
        out.push_back(block.styleId);
    return out;
}

class StaticText : public ::testing::Test {
protected:
    std::unique_ptr<Static> make(const std::string& text, std::int32_t align, std::int32_t width) {
        auto widget = std::make_unique<Static>(gui, text, align, font, 0xFFFFFFFF);
        // Set after construction, which is early enough because nothing is laid out until measure
        // or render. The single-line tests pass 0 and get their width from the content.
        widget->w = width;
        return widget;
    }

    fake::Context context;
    // Built from context, so it must be declared after it. Widgets are locals of the tests and are
    // gone before the fixture destroys gui.
    PlayerGUI gui{context};
    std::shared_ptr<GraphicsFont> font = fake::fixedFont();
};

TEST_F(StaticText, SameTagTogglesTheStyle) {
    auto text = make("one <3>two<3> three", Static::kSingleLine, 0);
    text->setStyle(3, {0xFF0000FF, font, 0, nullptr});
    EXPECT_THAT(styles(*text), ElementsAre(0, 3, 0));
    text->measure(context);
    EXPECT_THAT(placed(*text), ElementsAre("one@0,0", "two@35,0", "three@70,0"));
    EXPECT_EQ(text->w, 120);  // 30 + 5 + 30 + 5 (after the tag) + 50
    // Ascent 12 plus descent 4; a single line adds no gap.
    EXPECT_EQ(text->h, 16);

    // A different tag switches to its style; only a repeat of the current one goes back to 0.
    auto nested = make("<1>a<2>b<2>c<1>d<1>e", Static::kSingleLine, 0);
    // There is no stack of styles: the second <2> returns to 0, not to the 1 that was active
    // before it, so "c" is plain and the next <1> switches 1 on again.
    EXPECT_THAT(styles(*nested), ElementsAre(1, 2, 0, 1, 0));
    // A tag may carry a sign: <+4> means style 4, and negative ids are distinct styles.
    auto signedTags = make("<-4>a<+4>b", Static::kSingleLine, 0);
    EXPECT_THAT(styles(*signedTags), ElementsAre(-4, 4));
}

TEST_F(StaticText, MalformedTagsAreShownAsText) {
    // In order: no number, not a number, no closing bracket, a number too large for 32 bits, and a
    // sign without digits.
    const char* texts[] = {"a <> b", "a <x> b", "a <3 b", "a <99999999999> b", "a <-> b"};
    for (const char* source : texts) {
        auto text = make(source, Static::kSingleLine, 0);
        // Three blocks, all style 0, show that the rejected tag stays an ordinary word between "a"
        // and "b".
        EXPECT_THAT(styles(*text), ElementsAre(0, 0, 0)) << source;
    }
    // Without spaces around it, a rejected tag does not split the word either: one block results.
    auto text = make("a<x>b", Static::kSingleLine, 0);
    text->measure(context);
    EXPECT_THAT(placed(*text), ElementsAre("a<x>b@0,0"));
}

TEST_F(StaticText, MissingStylesFallBackToStyleZero) {
    auto text = make("<7>seven", Static::kSingleLine, 0);
    // Style 7 was never set, so both lookups answer with the colour and font given to the
    // constructor.
    EXPECT_EQ(text->document().style(7).color, 0xFFFFFFFFu);
    EXPECT_EQ(text->document().styleFont(7), font.get());
}

TEST_F(StaticText, ADocumentWithoutStyleZeroIsInvalid) {
    std::map<std::int32_t, TextStyle> styles;
    // Style 1 itself exists, yet asking for its colour must throw, because the map has no entry 0.
    styles[1] = TextStyle{};
    TextDocument document("x", TextDocument::kLeft, styles);
    try {
        document.styleColor(1);
        FAIL() << "no error";
    } catch (const std::out_of_range& error) {
        // The wording is pinned exactly, so changing the message breaks this test.
        EXPECT_STREQ(error.what(), "invalid map<K, T> key");
    }
    EXPECT_THROW(TextDocument("x", 1, {}).style(0), std::out_of_range);
}

TEST_F(StaticText, WrapsWordsIntoLines) {
    // 75 wide: "aaa bbb" is 65, "aaa bbb ccc" would be 100.
    auto text = make("aaa bbb ccc dd", Static::kWrapLeft, 75);
    text->measure(context);
    // Lines are 18 apart: 12 + 4 for the glyphs plus the gap of 2.
    EXPECT_THAT(placed(*text), ElementsAre("aaa@0,0", "bbb@35,0", "ccc@0,18", "dd@35,18"));
    EXPECT_EQ(text->w, 75);       // the width stays
    EXPECT_EQ(text->h, 18 + 16);  // the gap only between lines
    EXPECT_FALSE(text->layoutDirty);
}

TEST_F(StaticText, NewlinesBreakLines) {
    auto text = make("a\nb c", Static::kWrapLeft, 500);
    text->measure(context);
    EXPECT_THAT(placed(*text), ElementsAre("a@0,0", "b@0,18", "c@15,18"));
    // Whitespace after a tag belongs to the word before the tag; leading whitespace is dropped.
    auto tagged = make("  a <3>b<3>\n c", Static::kWrapLeft, 500);
    tagged->measure(context);
    // The newline stands after the closing tag but still ends the line of "b", and the space
    // before "c" adds no indent.
    EXPECT_THAT(placed(*tagged), ElementsAre("a@0,0", "b@15,0", "c@0,18"));
}

TEST_F(StaticText, CentredAndRightAlignedLines) {
    auto centred = make("aaa bbb ccc", Static::kWrapCenter, 75);
    centred->measure(context);
    // Lines of 65 and 30 in 75.
    EXPECT_THAT(placed(*centred), ElementsAre("aaa@5,0", "bbb@40,0", "ccc@22,18"));
    auto right = make("aaa bbb ccc", Static::kWrapRight, 75);
    right->measure(context);
    // All the spare width goes to the left: 75 - 65 = 10 and 75 - 30 = 45.
    EXPECT_THAT(placed(*right), ElementsAre("aaa@10,0", "bbb@45,0", "ccc@45,18"));
}

TEST_F(StaticText, LongWordsAreCutToWhatFitsTheLine) {
    struct Case {
        const char* text;
        std::int32_t width;
        std::vector<std::string> expected;
    };
    // A line of 50 holds five glyphs, so twelve letters split 5, 5 and 2.
    const Case cases[] = {
        {"abcdefghijkl", 50, {"abcde@0,0", "fghij@0,18", "kl@0,36"}},
        // After "ab " (25 pixels) the cut word first fills the rest of the line.
        {"ab cdefghij", 50, {"ab@0,0", "cd@25,0", "efghi@0,18", "j@0,36"}},
        // Nothing of the word fits after "abcd ": it starts on the next line.
        {"abcd efghijk", 50, {"abcd@0,0", "efghi@0,18", "jk@0,36"}},
        // Narrower than one glyph: one glyph a line.
        {"abc", 5, {"a@0,0", "b@0,18", "c@0,36"}},
    };
    for (const Case& c : cases) {
        auto text = make(c.text, Static::kWrapLeft, c.width);
        text->measure(context);
        EXPECT_EQ(placed(*text), c.expected) << c.text;
    }
}

TEST_F(StaticText, CutPiecesCarryNoTrailingSpace) {
    auto text = make("abcdefg h", Static::kWrapLeft, 50);
    text->measure(context);
    // An ASSERT, so that a wrong count ends the test before the blocks are indexed.
    ASSERT_EQ(text->blocks().size(), 3u);
    EXPECT_EQ(text->blocks()[0].spaceWidth, 0);
    // Only the last piece of a cut word keeps the space that followed the word, which puts "h" at
    // 20 + 5 = 25.
    EXPECT_EQ(text->blocks()[1].spaceWidth, 5);
    EXPECT_EQ(text->blocks()[2].spaceWidth, 0);  // the last word of the text
    EXPECT_TRUE(text->blocks()[2].endsText);
    EXPECT_THAT(placed(*text), ElementsAre("abcde@0,0", "fg@0,18", "h@25,18"));
}

TEST_F(StaticText, MaxWidthShrinksToTheContent) {
    auto text = make("aaa bbb ccc", Static::kWrapCenter, 0);
    // With w at 0, maxWidth sets where lines break, and the widget then takes the width of its
    // longest line.
    text->maxWidth = 75;
    text->measure(context);
    EXPECT_EQ(text->w, 65);
    // Centring uses the shrunk width: (65 - 30) / 2 = 17, where a fixed 75 would give 22.
    EXPECT_THAT(placed(*text), ElementsAre("aaa@0,0", "bbb@35,0", "ccc@17,18"));
}

TEST_F(StaticText, MinAndMaxLimits) {
    auto text = make("aaa bbb", Static::kSingleLine, 0);
    // The natural size is 65 by 16, so the width is cut to 40 and the height raised to 30.
    text->maxWidth = 40;
    text->minHeight = 30;
    text->measure(context);
    EXPECT_EQ(text->w, 40);
    EXPECT_EQ(text->h, 30);
    // Zero lifts a limit rather than forcing the size to nothing. Now the width is raised to 100
    // and the height of 16 is cut to 10.
    text->maxWidth = 0;
    text->minHeight = 0;
    text->minWidth = 100;
    text->maxHeight = 10;
    text->measure(context);
    EXPECT_EQ(text->w, 100);
    EXPECT_EQ(text->h, 10);
}

TEST_F(StaticText, LayoutMeasuresOnlyWhenDirty) {
    auto text = make("aaa", Static::kSingleLine, 0);
    EXPECT_TRUE(text->layoutDirty);
    gui.render(context);
    EXPECT_EQ(text->w, 30);
    // A marker value: a new measure would put 30 back, so 99 surviving the render shows that none
    // took place.
    text->w = 99;
    gui.render(context);
    EXPECT_EQ(text->w, 99);
    text->setText("aaaa");
    // The flag is raised by hand, so the 40 below shows that a dirty layout is measured again, not
    // that setText raises the flag.
    text->layoutDirty = true;
    gui.render(context);
    EXPECT_EQ(text->w, 40);
}

TEST_F(StaticText, SetTextKeepsStyleZeroAndSkipsTheSameText) {
    auto text = make("12%", Static::kWrapCenter, 860);
    text->setStyle(3, {0xFF0000FF, font, 0, nullptr});
    // Cleared first, so that only setText could raise it again.
    text->dirty = false;
    text->setText("12%");
    EXPECT_FALSE(text->dirty);
    text->setText("3 Mb");
    EXPECT_EQ(text->text(), "3 Mb");
    EXPECT_EQ(text->document().style(0).font, font);
    EXPECT_EQ(text->document().style(0).color, 0xFFFFFFFFu);
    // Style 3 was given another colour above; after new text its lookup falls back to style 0.
    // Extra styles must therefore be set again after each change of text.
    EXPECT_EQ(text->document().style(3).color, 0xFFFFFFFFu);  // only style 0 is kept
    EXPECT_EQ(text->blocks().size(), 2u);
}

TEST_F(StaticText, WhitespaceOnlyTextHasNoBlocks) {
    auto text = make(" ", Static::kWrapCenter, 860);
    text->measure(context);
    EXPECT_TRUE(text->blocks().empty());
    // No blocks means no line at all, so the height is 0 and not 16.
    EXPECT_EQ(text->h, 0);
}

TEST_F(StaticText, ALinkStyleRunsItsTaskWhenClicked) {
    auto action = std::make_shared<fake::CountingTask>();
    auto text = make("see <1>here<1> now", Static::kSingleLine, 0);
    text->setStyle(1, {0xFFFF0000, font, TextDocument::kLinkKind, action});
    text->x = 100;
    text->y = 50;
    // The first render lays the text out; the blocks have no positions to hit before it.
    gui.render(context);
    // "here" is at 40..80 of the widget.
    gui.mouseMoved(100 + 10, 55);
    EXPECT_EQ(text->hoveredAction, nullptr);
    EXPECT_EQ(context.cursor, kCursorArrow);
    // "here" starts after "see" and a space, at 30 + 5 = 35, and is 40 wide, so offset 50 is on it
    // while offset 10 is on "see".
    gui.mouseMoved(100 + 50, 55);
    EXPECT_EQ(text->hoveredAction, action);
    EXPECT_EQ(text->document().hoveredStyle, 1);
    EXPECT_EQ(text->cursor, kCursorHand);
    EXPECT_EQ(context.cursor, kCursorHand);  // shown at once, not on the next move
    EXPECT_TRUE(text->blocks()[1].highlighted);
    gui.mouseButton(0, true);
    EXPECT_EQ(gui.captured(), text.get());
    gui.mouseButton(0, false);
    // One press and release counts as exactly one run, and the release also gives up the capture.
    EXPECT_EQ(action->runs, 1);
    EXPECT_EQ(gui.captured(), nullptr);

    // A press beside the link does nothing.
    gui.mouseMoved(100 + 10, 55);
    gui.mouseButton(0, true);
    gui.mouseButton(0, false);
    EXPECT_EQ(action->runs, 1);
}

TEST_F(StaticText, AWholeWidgetLinkTakesFocusAndKeys) {
    auto action = std::make_shared<fake::CountingTask>();
    // Here the kind and task are given to the widget itself, so the whole text acts as the link
    // without any tags.
    Static link(gui, "open", Static::kSingleLine, font, 0xFFFFFFFF, Static::kLink, action);
    EXPECT_TRUE(link.focusable);
    // Gives the widget its size, 40 by 16, so that the pointer at 5,5 can hit it.
    gui.render(context);
    gui.mouseMoved(5, 5);
    EXPECT_TRUE(link.underlined);
    EXPECT_EQ(context.cursor, kCursorHand);
    gui.mouseMoved(500, 500);
    EXPECT_FALSE(link.underlined);
    EXPECT_TRUE(gui.keyEvent(PlayerGUI::kKeyTab, 0, 0, 0));
    EXPECT_EQ(gui.focused(), &link);
    // The two Enter events differ only in the third argument, 1 and then 0. Both are reported as
    // handled, but together they run the task once, with the pointer already away from the link.
    EXPECT_TRUE(gui.keyEvent(PlayerGUI::kKeyEnter, 0, 1, 0));
    EXPECT_TRUE(gui.keyEvent(PlayerGUI::kKeyEnter, 0, 0, 0));
    EXPECT_EQ(action->runs, 1);
}

}  // namespace
