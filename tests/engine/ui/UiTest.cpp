/*
 * Checks the interface without a window or GL, from two sides. Input tests script a pointer or
 * keys by frame number, run the frames and look at clicks, focus and text. Drawing tests call
 * Ui::BuildDrawList and measure the vertices and commands it returns, with QuadsOf and
 * GlyphTexture picking the glyph boxes out of the list. Building the list also lays out the
 * canvases, so rects and scales are read after it. At 1920 by 1080 a canvas has scale 1 and widget
 * coordinates equal window pixels; tests that pass another size work out the scale themselves.
 */
#include "engine/ui/Ui.h"

#include "support/HeadlessScene.h"

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TextField.h"
#include "engine/ui/UiRect.h"

#include <algorithm>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qv {
namespace {

class UiTest : public test::HeadlessScene {
protected:
    // Input is reset here and again in TearDown, so keys or pointer state left by one test cannot
    // reach the next.
    void SetUp() override {
        HeadlessScene::SetUp();
        Input::Reset();
        Ui::SetScreenSize(1920, 1080);
    }
    void TearDown() override {
        HeadlessScene::TearDown();
        Input::Reset();
    }
    static Canvas* NewCanvas(const char* name = "Canvas", int sortOrder = 0) {
        auto* c = Scene::Create(name)->Add<Canvas>();
        c->sortOrder = sortOrder;
        return c;
    }
    /// A child with a rect placed from the parent's top left: `x, y` of its top-left corner, `w, h` size.
    static SceneObject* Widget(SceneObject& parent, const char* name, float x, float y, float w, float h) {
        SceneObject* o = Scene::Create(name, &parent.transform());
        auto* r = o->Add<UiRect>();
        r->SetAnchor({0, 0});
        r->anchoredPosition = {x, y};
        r->SetSize(w, h);
        return o;
    }
    // With the default position the button covers x 100 to 300 and y 100 to 200, the area the
    // pointer tests aim at. The counter is captured by reference and has to outlive the button.
    static Button* NewButton(SceneObject& parent, int& clicks, float x = 100, float y = 100) {
        SceneObject* o = Widget(parent, "Button", x, y, 200, 100);
        o->Add<Image>();
        auto* b = o->Add<Button>();
        b->AddListener([&clicks] { ++clicks; });
        return b;
    }
};

TEST_F(UiTest, ClickInsideCallsListenersOnceAndOnlyWhenClickable) {
    struct Case {
        const char* name;
        // Runs after the button is made, so a widget added here is a later sibling and is drawn
        // above it.
        std::function<void(Button&, SceneObject& canvas)> setup;
        Vec2 press, release;
        int clicks;
    };
    // A click needs both the press and the release on the button; where the pointer goes in
    // between does not matter. At x 300 the pointer is already outside, so the right edge itself
    // does not belong to the button.
    const Case cases[] = {
        {"click inside", [](Button&, SceneObject&) {}, {150, 150}, {150, 150}, 1},
        {"drag within the button", [](Button&, SceneObject&) {}, {110, 110}, {290, 190}, 1},
        {"not interactable",
         [](Button& b, SceneObject&) { b.interactable = false; },
         {150, 150},
         {150, 150},
         0},
        {"hidden button",
         [](Button& b, SceneObject&) { b.object().SetActive(false); },
         {150, 150},
         {150, 150},
         0},
        {"hidden panel above it",
         [](Button&, SceneObject& c) { c.SetActive(false); },
         {150, 150},
         {150, 150},
         0},
        {"button component disabled",
         [](Button& b, SceneObject&) { b.SetEnabled(false); },
         {150, 150},
         {150, 150},
         0},
        {"press inside, release outside", [](Button&, SceneObject&) {}, {150, 150}, {500, 500}, 0},
        {"press outside, release inside", [](Button&, SceneObject&) {}, {500, 500}, {150, 150}, 0},
        {"just outside the right edge", [](Button&, SceneObject&) {}, {300, 150}, {300, 150}, 0},
        {"covered by a blocking image",
         [](Button&, SceneObject& c) {
             // The same full-screen cover appears in the next case without blocksPointer, and
             // there the click passes through. The flag decides, not the drawing order alone.
             auto* cover = Widget(c, "Fade", 0, 0, 1920, 1080)->Add<Image>();
             cover->blocksPointer = true;
         },
         {150, 150},
         {150, 150},
         0},
        {"covered by a plain image",
         [](Button&, SceneObject& c) { Widget(c, "Deco", 0, 0, 1920, 1080)->Add<Image>(); },
         {150, 150},
         {150, 150},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both resets are needed for each row: a button or a held pointer from the row before
        // could otherwise change this row's count.
        Reset();
        Input::Reset();
        Canvas* canvas = NewCanvas();
        int clicks = 0;
        Button* button = NewButton(canvas->object(), clicks);
        c.setup(*button, canvas->object());
        ScriptedInput pointer;
        pointer.PressPointerAt(1, c.press);
        pointer.MovePointerAt(2, c.release);
        pointer.ReleasePointerAt(3, c.release);
        // The script ends with frame 3. The frames after it would show a listener called a second
        // time.
        Frames(6);
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(UiTest, ButtonLooksPressedWhileHeldOverIt) {
    Canvas* canvas = NewCanvas();
    int clicks = 0;
    Button* b = NewButton(canvas->object(), clicks);
    ScriptedInput pointer;
    // Moves without pressing, so Hover is seen before any press.
    pointer.MovePointer({150, 150});
    Frames(1);
    EXPECT_EQ(b->state(), ButtonState::Hover);
    pointer.PressPointer({150, 150});
    Frames(1);
    EXPECT_EQ(b->state(), ButtonState::Pressed);
    EXPECT_EQ(clicks, 0) << "a press alone is not a click";
    pointer.ReleasePointer();
    Frames(1);
    EXPECT_EQ(clicks, 1);
    // The pointer has not left, so the button falls back to Hover and not to its resting look.
    EXPECT_EQ(b->state(), ButtonState::Hover);
    b->interactable = false;
    // No frame runs between the change and this check: the state follows interactable at once.
    EXPECT_EQ(b->state(), ButtonState::Disabled);
    EXPECT_EQ(b->CurrentTint(), b->disabledColor);
}

TEST_F(UiTest, ListenersCanBeRemovedOneByOneOrAll) {
    Canvas* canvas = NewCanvas();
    SceneObject* o = Widget(canvas->object(), "Button", 0, 0, 100, 100);
    auto* b = o->Add<Button>();
    std::string calls;
    b->AddListener([&] { calls += 'a'; });
    // The id is the handle for removing this one listener; the other two ids are not needed.
    const ListenerId second = b->AddListener([&] { calls += 'b'; });
    b->AddListener([&] { calls += 'c'; });
    EXPECT_TRUE(b->Click());
    EXPECT_EQ(calls, "abc") << "in the order added";

    EXPECT_TRUE(b->RemoveListener(second));
    EXPECT_FALSE(b->RemoveListener(second)) << "already gone";
    // An id that was not handed out here is refused by the return value and leaves the list alone.
    EXPECT_FALSE(b->RemoveListener(9999));
    calls.clear();
    b->Click();
    EXPECT_EQ(calls, "ac");

    b->RemoveAllListeners();
    b->AddListener([&] { calls += 'z'; }); // rebinding, as a screen does when it opens
    calls.clear();
    b->Click();
    EXPECT_EQ(calls, "z");
}

TEST_F(UiTest, ListenerMayRemoveItselfOrItsButtonDuringAClick) {
    Canvas* canvas = NewCanvas();
    auto* b = Widget(canvas->object(), "Button", 0, 0, 100, 100)->Add<Button>();
    int once = 0, always = 0;
    // Declared before the lambda, which captures it by reference: the id is not known until
    // AddListener returns, and by the first click it holds the real value.
    ListenerId self = 0;
    self = b->AddListener([&] {
        ++once;
        b->RemoveListener(self);
    });
    b->AddListener([&] { ++always; });
    // The first listener leaves the list while the list is being called. The one after it must
    // still run in this click, which is why always reaches two and once stays at one.
    b->Click();
    b->Click();
    EXPECT_EQ(once, 1);
    EXPECT_EQ(always, 2);

    // The harder case: the button's own object is removed from inside its click, so the click has
    // to finish without relying on the button still being there.
    b->AddListener([&] { Remove(&b->object()); });
    ScriptedInput pointer;
    pointer.Click({50, 50});
    Frames(4);
    EXPECT_EQ(Ui::ButtonAt({50, 50}), nullptr);
}

TEST_F(UiTest, CanvasScalingMapsReferenceCoordinatesToWindowPixels) {
    struct Case {
        int width, height;
        Vec2 anchor;         // of the widget, also its pivot
        Vec2 position;       // anchored position, reference pixels
        ScreenRect expected; // window pixels
    };
    // The scale is the smaller of height / 1080 and width / 1920. For 1280 by 720 it is 2/3, so a
    // corner at 100, 50 lands at 66.7, 33.3. For 800 by 600 the width gives 0.417 and the height
    // 0.556, so 0.417 wins and the canvas is 600 / 0.417 = 1440 reference pixels tall. The bottom
    // edge 10 pixels up is then at 1430.
    const Case cases[] = {
        {1920, 1080, {0, 0}, {100, 50}, {{100, 50}, {300, 150}}},
        {1280, 720, {0, 0}, {100, 50}, {{100 * 2 / 3.f, 50 * 2 / 3.f}, {200, 100}}},
        {3840, 2160, {0.5f, 0.5f}, {0, 0}, {{1720, 980}, {2120, 1180}}},
        // A wider window shows more reference pixels across: the right edge stays the right edge.
        {2560, 1080, {1, 1}, {-10, -10}, {{2350, 970}, {2550, 1070}}},
        // A narrower one (a phone held upright, 4:3) is scaled by its width: all 1920 reference pixels
        // across fit, and the canvas is taller than 1080.
        {720, 1280, {0.5f, 0}, {0, 0}, {{360 - 37.5f, 0}, {360 + 37.5f, 37.5f}}},
        {800,
         600,
         {1, 1},
         {-10, -10},
         {{1710 * 800 / 1920.f, 1330 * 800 / 1920.f}, {1910 * 800 / 1920.f, 1430 * 800 / 1920.f}}},
    };
    Canvas* canvas = NewCanvas();
    auto* r = Scene::Create("Widget", &canvas->transform())->Add<UiRect>();
    r->SetSize(200, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        r->SetAnchor(c.anchor);
        r->anchoredPosition = c.position;
        // The size passed here replaces the one from SetUp for this layout, and the rects come out
        // in window pixels.
        Ui::BuildDrawList(c.width, c.height, nullptr);
        EXPECT_FLOAT_EQ(canvas->scale(), std::min(c.height / 1080.f, c.width / 1920.f));
        EXPECT_NEAR(r->rect().min.x, c.expected.min.x, 0.01f);
        EXPECT_NEAR(r->rect().min.y, c.expected.min.y, 0.01f);
        EXPECT_NEAR(r->rect().max.x, c.expected.max.x, 0.01f);
        EXPECT_NEAR(r->rect().max.y, c.expected.max.y, 0.01f);
    }
}

TEST_F(UiTest, StretchedRectsFollowTheirParentAndWidthIsWrittenByTheGame) {
    Canvas* canvas = NewCanvas();
    SceneObject* panel = Widget(canvas->object(), "Panel", 200, 100, 800, 400);
    auto* fill = Scene::Create("Fill", &panel->transform())->Add<UiRect>();
    // Insets all four sides by 10: the panel spans 200 to 1000 by 100 to 500, so the fill spans
    // 210 to 990 by 110 to 490.
    fill->Stretch(10);
    auto* bar = Widget(*panel, "Bar", 0, 0, 0, 66)->Get<UiRect>();
    bar->width = 130; // a progress bar: the game writes its width
    // Lays out without building a draw list, which is enough when just the rects are read.
    Ui::Layout();
    EXPECT_EQ(fill->rect().min, Vec2(210, 110));
    EXPECT_EQ(fill->rect().max, Vec2(990, 490));
    EXPECT_EQ(bar->rect().size(), Vec2(130, 66));
    EXPECT_EQ(bar->rect().min, Vec2(200, 100));
}

// Both buttons sit on the same spot, so the counts show that the front one takes the click and
// that it does not fall through to the one behind.
TEST_F(UiTest, HigherSortOrderCanvasTakesTheClick) {
    int below = 0, above = 0;
    Canvas* back = NewCanvas("Back", 0);
    Canvas* front = NewCanvas("Front", 5);
    NewButton(front->object(), above); // made first, but on top by sort order
    NewButton(back->object(), below);
    ScriptedInput pointer;
    pointer.Click({150, 150});
    Frames(3);
    EXPECT_EQ(above, 1);
    EXPECT_EQ(below, 0);
}

// Headless, with no GL: the draw list alone shows where the glyphs went.
struct Quad {
    // The bounds of one drawn rectangle in window pixels; y grows downwards, so min is the top
    // left.
    Vec2 min, max;
};
// Collects the boxes of the quads drawn with one texture. Texture 0 is the plain fill, so passing
// 0 finds untextured shapes such as the caret.
std::vector<Quad> QuadsOf(const UiDrawList& list, uint32_t texture) {
    std::vector<Quad> out;
    for (const UiDrawCommand& cmd : list.commands) {
        if (cmd.texture != texture)
            continue;
        // A quad is two triangles, six indices, so each step of six is one quad.
        for (uint32_t i = cmd.firstIndex; i < cmd.firstIndex + cmd.indexCount; i += 6) {
            // Starts from the quad's first corner and grows over all six, so the result does not
            // depend on the order of the corners.
            Quad q{list.vertices[list.indices[i]].position, list.vertices[list.indices[i]].position};
            for (uint32_t k = 0; k < 6; ++k) {
                q.min = glm::min(q.min, list.vertices[list.indices[i + k]].position);
                q.max = glm::max(q.max, list.vertices[list.indices[i + k]].position);
            }
            out.push_back(q);
        }
    }
    return out;
}

// Takes the first texture that is not the plain fill as the glyph atlas. This holds while text is
// the one textured thing in the list; a rounded image drawn before it would be returned instead.
// Without any text the result is 0.
uint32_t GlyphTexture(const UiDrawList& list) {
    for (const UiDrawCommand& cmd : list.commands)
        if (cmd.texture != 0)
            return cmd.texture;
    return 0;
}

TEST_F(UiTest, LabelLaysOutOneGlyphQuadPerVisibleCharacterInsideItsRect) {
    struct Case {
        const char* text;
        TextAlign align;
        bool wrap;
        size_t glyphs;
        size_t lines;
    };
    // Spaces and line breaks make no quad: "LAST PLACE" gives 9 and "ELIMINATED" 10, so 19. The
    // accented word is five bytes of UTF-8 but three glyphs, so characters are counted and not
    // bytes.
    const Case cases[] = {
        {"READY", TextAlign::Center, false, 5, 1},
        {"GO !", TextAlign::TopLeft, false, 3, 1},
        {"LAST PLACE\nELIMINATED", TextAlign::BottomRight, false, 19, 2},
        {"one two three four five six", TextAlign::Left, true, 22, 2}, // 600 px of text in 400
        {"Été", TextAlign::Right, false, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reset();
        Canvas* canvas = NewCanvas();
        SceneObject* o = Widget(canvas->object(), "Label", 300, 200, 400, 300);
        auto* label = o->Add<Label>();
        label->text = c.text;
        label->fontSize = 40;
        label->alignment = c.align;
        label->wrap = c.wrap;
        label->color = {0, 0, 0, 1};
        const UiDrawList& list = Ui::BuildDrawList(1920, 1080, nullptr);
        const uint32_t atlas = GlyphTexture(list);
        ASSERT_NE(atlas, 0u);
        ASSERT_NE(UiTextures::Get(atlas), nullptr);
        const auto quads = QuadsOf(list, atlas);
        EXPECT_EQ(quads.size(), c.glyphs);
        std::set<float> rows;
        for (const Quad& q : quads) {
            // The rect spans 300 to 700 by 200 to 500. One pixel of slack on each side allows for
            // glyph boxes that reach slightly past their advance.
            EXPECT_GE(q.min.x, 300 - 1);
            EXPECT_LE(q.max.x, 700 + 1);
            EXPECT_GE(q.min.y, 200 - 1);
            EXPECT_LE(q.max.y, 500 + 1);
            // Dividing by the font size of 40 and rounding puts glyphs of one line into the same
            // row number, so the size of the set stands for the number of lines.
            rows.insert(std::round(q.max.y / 40)); // glyph bottoms sit near their line's baseline
        }
        EXPECT_GE(rows.size(), c.lines);
        EXPECT_LE(rows.size(), c.lines + 1); // descenders may reach one row lower
    }
}

// Hebrew reads right to left: of lamed then yod (written in that order), the short yod is drawn on the
// left and the tall lamed on the right; Latin letters around it keep their order.
TEST_F(UiTest, RightToLeftLettersDrawRightToLeft) {
    // The index counts drawn glyphs, so spaces are left out. In the last row a, c and yod take 0,
    // 1 and 2, and lamed, written before yod, comes out at 3.
    const struct {
        const char* text;
        size_t tallAt; // the index, left to right, of the tall letter
    } cases[] = {
        {"\xD7\x9C\xD7\x99", 1},    // lamed, yod
        {"\xD7\x99\xD7\x9C", 0},    // yod, lamed
        {"l.", 0},                  // Latin: as written
        {"ac \xD7\x9C\xD7\x99", 3}, // a right-to-left run after a left-to-right one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Reset();
        Canvas* canvas = NewCanvas();
        auto* label = Widget(canvas->object(), "Label", 300, 200, 800, 200)->Add<Label>();
        label->text = c.text;
        label->fontSize = 80;
        label->color = {0, 0, 0, 1};
        const UiDrawList& list = Ui::BuildDrawList(1920, 1080, nullptr);
        auto quads = QuadsOf(list, GlyphTexture(list));
        // The order of quads in the list is not what is tested, so they are sorted by their left
        // edge to give the order the eye sees.
        std::sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) { return a.min.x < b.min.x; });
        // Also makes sure there is at least one quad before the search below indexes into them.
        ASSERT_GT(quads.size(), c.tallAt);
        // With y growing downwards, the tallest letter is the one whose top has the smallest y.
        size_t tallest = 0;
        for (size_t i = 0; i < quads.size(); ++i)
            if (quads[i].min.y < quads[tallest].min.y)
                tallest = i;
        EXPECT_EQ(tallest, c.tallAt);
    }
}

// The caret follows the text as it reads: at the end of a Hebrew name it sits left of the letters, and
// at their start (Home) on their right; Latin text keeps it on the right of what is typed.
TEST_F(UiTest, TheCaretSitsWhereTheTextReadsFrom) {
    const struct {
        const char* text;
        bool home;          // caret moved to the start
        bool leftOfLetters; // else right of them
    } cases[] = {
        {"\xD7\x9C\xD7\x99\xD7\x90", false, true}, // lamed, yod, alef: typed last is drawn leftmost
        {"\xD7\x9C\xD7\x99\xD7\x90", true, false},
        {"abc", false, false},
        {"abc", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.home ? " (home)" : " (end)"));
        Reset();
        Canvas* canvas = NewCanvas();
        auto* field = Widget(canvas->object(), "Name", 100, 100, 800, 100)->Add<TextField>();
        field->fontSize = 60;
        field->SetText(c.text);
        ScriptedInput in;
        // Inside the field, so it takes the focus; the caret is expected at the end of the text
        // unless Home is pressed afterwards.
        in.Click({500, 150});
        if (c.home) {
            // Late enough for the click to have given the field the focus, without which the key
            // would not reach it.
            in.PressKeyAt(3, Key::Home);
            in.ReleaseKeyAt(4, Key::Home);
        }
        Frames(6);
        ASSERT_TRUE(field->isFocused());
        const UiDrawList& list = Ui::BuildDrawList(1920, 1080, nullptr);
        const auto glyphs = QuadsOf(list, GlyphTexture(list));
        // The field has no image behind it, so the caret is the one plain quad. A background would
        // break the count below.
        const auto plain = QuadsOf(list, 0);
        ASSERT_EQ(glyphs.size(), 3u);
        ASSERT_EQ(plain.size(), 1u) << "the caret";
        // Reversed limits, so the first glyph replaces both.
        float lo = 1e9f, hi = -1e9f;
        for (const Quad& g : glyphs) {
            lo = std::min(lo, g.min.x);
            hi = std::max(hi, g.max.x);
        }
        // Compared by its left edge, with 2 pixels of slack towards the letters.
        const float caret = plain[0].min.x;
        if (c.leftOfLetters)
            EXPECT_LE(caret, lo + 2);
        else
            EXPECT_GE(caret, hi - 2);
    }
}

TEST_F(UiTest, LabelAlignmentMovesTheTextInsideTheRect) {
    Canvas* canvas = NewCanvas();
    auto* label = Widget(canvas->object(), "Label", 0, 0, 1000, 200)->Add<Label>();
    label->text = "ABC";
    // Sets the alignment, rebuilds the list and returns the box around all glyphs, so the three
    // alignments are measured on the same label.
    auto extent = [&](TextAlign a) {
        label->alignment = a;
        const UiDrawList& list = Ui::BuildDrawList(1920, 1080, nullptr);
        // An inside-out box: any glyph shrinks min and grows max, and with no glyphs it stays
        // inside out and fails the checks.
        Quad all{{1e9f, 1e9f}, {-1e9f, -1e9f}};
        for (const Quad& q : QuadsOf(list, GlyphTexture(list))) {
            all.min = glm::min(all.min, q.min);
            all.max = glm::max(all.max, q.max);
        }
        return all;
    };
    const Quad left = extent(TextAlign::TopLeft), centre = extent(TextAlign::Center),
               right = extent(TextAlign::BottomRight);
    EXPECT_LT(left.min.x, 10);
    // The rect is 1000 wide, so centred text has its middle near 500; the slack covers uneven
    // space at the sides of the glyphs.
    EXPECT_NEAR((centre.min.x + centre.max.x) / 2, 500, 6);
    EXPECT_GT(right.max.x, 990);
    EXPECT_LT(left.max.y, centre.min.y + 40);
    // In a rect 200 tall, text set at the bottom has to reach the last quarter.
    EXPECT_GT(right.max.y, 150);
}

TEST_F(UiTest, ImagesDrawWithTheirTintAndDisabledOnesDoNot) {
    Canvas* canvas = NewCanvas();
    auto* image = Widget(canvas->object(), "Bg", 0, 0, 1920, 1080)->Add<Image>();
    image->color = {0, 0, 0, 0.5f};
    auto* rounded = Widget(canvas->object(), "Panel", 100, 100, 400, 200)->Add<Image>();
    rounded->sprite = Sprites::RoundedRect(24);
    const UiDrawList& list = Ui::BuildDrawList(1920, 1080, nullptr);
    // One image is a plain fill and the other has a sprite texture, so they cannot share a
    // command.
    ASSERT_EQ(list.commands.size(), 2u);
    EXPECT_EQ(list.commands[0].texture, 0u);
    EXPECT_EQ(list.vertices[0].color, Vec4(0, 0, 0, 0.5f));
    // A rounded sprite is cut into three by three parts so its corners keep their size when
    // stretched: 9 quads of 6 indices, 54 in all.
    EXPECT_EQ(list.commands[1].indexCount, 9u * 6) << "nine slices";
    image->SetEnabled(false);
    rounded->color.a = 0; // fully transparent draws nothing
    // Switched off and fully transparent are two separate reasons for drawing nothing, and neither
    // may leave an empty command behind.
    EXPECT_TRUE(Ui::BuildDrawList(1920, 1080, nullptr).commands.empty());
}

TEST_F(UiTest, WorldCanvasFollowsItsObjectShrinksWithDistanceAndHidesBehindTheCamera) {
    SceneObject* car = Scene::Create("Car");
    SceneObject* plateObject = Scene::Create("Canvas", &car->transform());
    auto* plate = plateObject->Add<Canvas>();
    plate->mode = CanvasMode::World;
    // Added to the object's position before projecting: the car at 5, 0, 7 gives the point 5, 2,
    // 7.
    plate->worldOffset = {0, 2, 0};
    plateObject->Add<UiRect>()->SetSize(300, 60);
    auto* name = Widget(*plateObject, "Nameplayer", 0, 0, 300, 60)->Get<UiRect>();
    name->object().Add<Label>()->text = "PLAYER";

    Vec3 seen{};
    float distance = 20;
    bool inFront = true;
    // Plays the camera: notes the world point it is asked about and answers with a fixed pixel, a
    // distance and whether the point is in front. The values are captured by reference, so
    // changing them later changes the next build.
    const WorldToScreenFn project = [&](Vec3 world, Vec2& pixel, float& d) {
        seen = world;
        pixel = {960, 300};
        d = distance;
        return inFront;
    };
    car->transform().SetPosition({5, 0, 7});
    Ui::BuildDrawList(1920, 1080, project);
    EXPECT_EQ(seen, Vec3(5, 2, 7));
    EXPECT_TRUE(plate->visible());
    // At distance 20 the scale is 0.5, so full size belongs to distance 10. The plate of 300 by 60
    // becomes 150 by 30 around the projected pixel.
    EXPECT_FLOAT_EQ(plate->scale(), 0.5f) << "twice the reference distance: half size";
    EXPECT_EQ(name->rect().center(), Vec2(960, 300));
    EXPECT_EQ(name->rect().size(), Vec2(150, 30));

    // Between draws the pointer finds the plate where it was last drawn.
    int clicks = 0;
    name->object().Add<Button>()->AddListener([&] { ++clicks; });
    {
        // The block ends this device before the second one further down is made, so two scripts do
        // not run at once.
        ScriptedInput pointer;
        pointer.Click({960, 300});
        Frames(3);
    }
    EXPECT_EQ(clicks, 1);

    inFront = false;
    // Hiding comes from the projection's answer alone; the plate's object stays active, yet its
    // children count as not shown.
    EXPECT_TRUE(Ui::BuildDrawList(1920, 1080, project).commands.empty());
    EXPECT_FALSE(plate->visible());
    EXPECT_FALSE(name->shown());
    {
        ScriptedInput pointer;
        pointer.Click({960, 300});
        Frames(3);
    }
    EXPECT_EQ(clicks, 1) << "a plate behind the camera cannot be pressed";
    EXPECT_TRUE(Ui::BuildDrawList(1920, 1080, nullptr).commands.empty()) << "no camera, no plates";
}

TEST_F(UiTest, WorldCanvasesDrawFarthestFirstAndBelowTheScreenInterface) {
    // Makes a coloured plate at depth z, so a vertex colour tells which plate it belongs to.
    auto plate = [](const char* name, float z, Vec4 color) {
        SceneObject* o = Scene::Create(name);
        o->transform().SetPosition({0, 0, z});
        o->Add<Canvas>()->mode = CanvasMode::World;
        o->Add<UiRect>()->SetSize(100, 20);
        o->Add<Image>()->color = color;
    };
    auto* hud = NewCanvas("Hud", -5); // even a low sort order stays above the plates
    Widget(hud->object(), "Bar", 0, 0, 50, 50)->Add<Image>()->color = {0, 0, 1, 1};
    // The near plate is made first, so drawing in order of creation would fail the checks below.
    plate("Near", 5, {1, 0, 0, 1});
    plate("Far", 50, {0, 1, 0, 1});
    const WorldToScreenFn project = [](Vec3 world, Vec2& pixel, float& d) {
        pixel = {500, 500};
        // Uses z as the distance while every plate lands on the same pixel, so depth is all that
        // tells them apart.
        d = world.z;
        return true;
    };
    const UiDrawList& list = Ui::BuildDrawList(1920, 1080, project);
    // Three images of four corners each: vertices 0, 4 and 8 begin the first, second and third one
    // drawn.
    ASSERT_EQ(list.vertices.size(), 12u);
    EXPECT_EQ(list.vertices[0].color, Vec4(0, 1, 0, 1)) << "far plate first";
    EXPECT_EQ(list.vertices[4].color, Vec4(1, 0, 0, 1));
    EXPECT_EQ(list.vertices[8].color, Vec4(0, 0, 1, 1)) << "screen interface last";
}

TEST_F(UiTest, TextFieldTakesFocusTypesWithinItsLimitAndSubmits) {
    std::vector<bool> keyboard;
    // Records each time the on-screen keyboard is asked for or dismissed. The hook points at a
    // local vector, so it has to be taken off again before the test ends.
    Input::SetTextInputHook([&](bool on) { keyboard.push_back(on); });
    Canvas* canvas = NewCanvas();
    auto* field = Widget(canvas->object(), "Name", 100, 100, 600, 80)->Add<TextField>();
    field->characterLimit = 5;
    std::string submitted = "-";
    int changes = 0;
    field->onSubmit = [&](const std::string& s) { submitted = s; };
    field->onValueChanged = [&](const std::string&) { ++changes; };

    // The text after each step: nothing at frame 0, "Zoér" at 3, "Zoérx" at 4 because the limit of
    // 5 leaves room for one letter, "Zoér" after Backspace, and "Zoé!r" at 8, since Left moved the
    // caret before the r.
    ScriptedInput in;
    in.TypeAt(0, "lost");
    in.PressPointerAt(1, {150, 140});
    in.ReleasePointerAt(2, {150, 140});
    in.TypeAt(3, "Zoé\x01r");
    in.TypeAt(4, "xyz");
    in.PressKeyAt(5, Key::Backspace);
    in.ReleaseKeyAt(6, Key::Backspace);
    in.PressKeyAt(7, Key::Left);
    in.TypeAt(8, "!");
    Frames(9);
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(Ui::FocusedTextField(), field);
    EXPECT_EQ(field->text(), "Zoé!r") << "typing before focus is ignored; control characters dropped";
    // Counted in characters: Z, o, é and ! stand before it. In bytes it would be 5, because é
    // takes two.
    EXPECT_EQ(field->caret(), 4);
    // One change for each edit that altered the text, at frames 3, 4, 5 and 8. Moving the caret
    // and the ignored typing do not count.
    EXPECT_EQ(changes, 4);

    in.TapKey(Key::Enter);
    Frames(2);
    EXPECT_EQ(submitted, "Zoé!r");
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(keyboard, (std::vector<bool>{true, false})) << "on-screen keyboard up, then down";

    in.Click({150, 140});
    Frames(2);
    EXPECT_TRUE(field->isFocused());
    in.Click({1500, 900}); // elsewhere
    Frames(2);
    EXPECT_FALSE(field->isFocused());
    // Removes the hook while the vector it writes to still exists.
    Input::SetTextInputHook(nullptr);
}

TEST_F(UiTest, TextFieldLimitAppliesToSetTextAndHidingDropsFocus) {
    Canvas* canvas = NewCanvas();
    auto* field = Widget(canvas->object(), "Name", 0, 0, 600, 80)->Add<TextField>();
    field->characterLimit = 12;
    field->SetText("ABCDEFGHIJKLMNOP");
    // The limit holds for text set by code too: the first 12 of 16 letters stay and the rest is
    // cut without an error.
    EXPECT_EQ(field->text(), "ABCDEFGHIJKL");
    field->Focus();
    EXPECT_TRUE(field->isFocused());
    field->object().SetActive(false);
    // No frame has run since the field was hidden, so the focus goes at once, and text input is
    // switched off with it.
    EXPECT_FALSE(field->isFocused());
    EXPECT_FALSE(Input::IsTextInputActive());
    // Set while hidden, so the field comes back shown but not interactable, and that alone makes
    // Focus() refuse.
    field->interactable = false;
    field->object().SetActive(true);
    field->Focus();
    EXPECT_FALSE(field->isFocused()) << "a non-interactable field never takes focus";
}

TEST_F(UiTest, TextFieldPastesWithinItsLimitCancelsOnBackAndFocusesWhenShown) {
    Canvas* canvas = NewCanvas();
    SceneObject* panel = Widget(canvas->object(), "Panel", 0, 0, 1920, 1080);
    // Hidden before the field is added, so the focus below comes from the panel being shown and
    // not from the field being created.
    panel->SetActive(false);
    auto* field = Widget(*panel, "inputField", 100, 100, 600, 80)->Add<TextField>();
    field->characterLimit = 12;
    field->focusWhenShown = true;
    int cancels = 0;
    field->onCancel = [&] { ++cancels; };
    panel->SetActive(true);
    EXPECT_TRUE(field->isFocused()) << "the player can type as soon as the panel opens";

    ScriptedInput in;
    // Holds a carriage return, a line feed, a tab, a Unicode line separator and a delete
    // character. With those gone it reads "AnaBélla Marie-Louise", and its first 12 characters,
    // the space included, are "AnaBélla Mar".
    Input::SetClipboardText("Ana\r\nBé\tlla\u2028\x7f Marie-Louise");
    // Ctrl goes down a frame before V, so it is already held when V arrives and the pair is taken
    // as paste.
    in.PressKeyAt(0, Key::LeftCtrl);
    in.PressKeyAt(1, Key::V);
    in.ReleaseKeyAt(2, Key::V);
    in.ReleaseKeyAt(2, Key::LeftCtrl);
    in.PressKeyAt(3, Key::V); // V alone types nothing: text arrives as typed text, not keys
    in.ReleaseKeyAt(4, Key::V);
    Frames(5);
    EXPECT_EQ(field->text(), "AnaBélla Mar") << "line breaks and controls dropped, 12 characters kept";

    in.TapKey(Key::Back);
    Frames(2);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(field->text(), "AnaBélla Mar") << "cancel keeps the text; the panel decides";
    EXPECT_TRUE(panel->activeSelf()) << "the field took the back press, nothing else did";

    // Hidden and shown with no frame between, so the focus must react to the change itself and not
    // to a check made once a frame.
    panel->SetActive(false);
    panel->SetActive(true);
    EXPECT_TRUE(field->isFocused()) << "shown again, focused again";
    Input::SetClipboardText("");
}

TEST_F(UiTest, LabelsCapLongLinesAndARectCanHugItsText) {
    Canvas* canvas = NewCanvas();
    SceneObject* plate = Widget(canvas->object(), "Plate", 0, 0, 360, 52);
    // Makes the rect take its width from the text inside it, so the 360 given above is replaced
    // when the list is built.
    plate->Get<UiRect>()->fitTextPadding = 20;
    plate->Add<Image>();
    SceneObject* text = Widget(*plate, "Text", 0, 0, 0, 0);
    // Fills the plate, while the plate's width comes from this text, so the text is measured first
    // and not taken from its own rect.
    text->Get<UiRect>()->Stretch();
    auto* label = text->Add<Label>();
    label->fontSize = 30;
    label->maxLineCharacters = 12;
    label->text = std::string(100000, 'W');
    const UiDrawList& list = Ui::BuildDrawList(1920, 1080, {});
    EXPECT_EQ(list.vertices.size(), 4u * (1 + 12)) << "the plate and 12 glyphs of a 100000-character name";
    // Read after the build, since laying out is what writes the width.
    const float wide = plate->Get<UiRect>()->width;
    label->text = "Ann";
    Ui::BuildDrawList(1920, 1080, {});
    const float narrow = plate->Get<UiRect>()->width;
    // More than 40 is the padding of 20 on both sides plus some text.
    EXPECT_GT(narrow, 40.0f);
    EXPECT_LT(narrow, wide / 2) << "the background follows the text";
    label->text = "ABCDEFGHIJKLMNO\nXY";
    // The first line has 15 letters and is cut to 12, and the second keeps its 2. With the plate
    // that is 15 quads, 60 vertices.
    EXPECT_EQ(Ui::BuildDrawList(1920, 1080, {}).vertices.size(), 4u * (1 + 12 + 2)) << "each line is capped";
}

TEST_F(UiTest, SpritesAreBuiltOnceWithSmoothEdges) {
    auto rr = Sprites::RoundedRect(16);
    // Compares the handles and not the pixels: a second request for the same radius must give back
    // the same sprite.
    EXPECT_EQ(rr, Sprites::RoundedRect(16)) << "shared, not rebuilt";
    const UiTexture* t = UiTextures::Get(rr->texture);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->channels, 1) << "white shapes store their coverage alone";
    // One byte for each pixel, because the texture has one channel; with four channels this index
    // would be wrong, which is why the count is asserted first.
    auto alpha = [&](int x, int y) { return t->rgba[static_cast<size_t>(y) * t->width + x]; };
    EXPECT_EQ(alpha(0, 0), 0) << "the corner is cut";
    EXPECT_EQ(alpha(t->width / 2, t->height / 2), 255);
    // The border equals the radius on all four sides, so the slices cut exactly where the curve
    // ends and stretching does not bend the corners.
    EXPECT_EQ(rr->border, Vec4(16));

    // A set of pixel buffers: two icons that look the same would fall together and leave fewer
    // than the ten listed.
    std::set<std::vector<uint8_t>> looks;
    for (Icon icon : {Icon::ArrowLeft, Icon::ArrowRight, Icon::ArrowUp, Icon::ArrowDown, Icon::Pause,
                      Icon::Play, Icon::Star, Icon::Coin, Icon::Cross, Icon::Check}) {
        const UiTexture* tex = UiTextures::Get(Sprites::MakeIcon(icon, 32)->texture);
        ASSERT_NE(tex, nullptr);
        looks.insert(tex->rgba);
    }
    EXPECT_EQ(looks.size(), 10u) << "every icon looks different";
}

TEST_F(UiTest, DeferredTextureIsFilledOnceOnItsFirstFetch) {
    auto tex = std::make_shared<UiTexture>();
    // The size is known up front while the pixels are still missing; the fill function reads it to
    // size its buffer.
    tex->width = tex->height = 2;
    int fills = 0;
    // Called by the first UiTextures::Get. It writes 2 * 2 * 4 = 16 bytes and counts its calls.
    tex->deferred = [&fills](UiTexture& t) {
        ++fills;
        t.rgba.assign(static_cast<size_t>(t.width) * t.height * 4, 7);
    };
    // Taken before the fill, to compare with afterwards.
    const uint64_t version = tex->version;
    // Register takes the shared pointer over, so the plain one is kept for looking at the texture.
    // It is used just while the texture is registered.
    UiTexture* raw = tex.get();
    const uint32_t id = UiTextures::Register(std::move(tex));
    EXPECT_EQ(fills, 0) << "registering makes no pixels";
    ASSERT_EQ(UiTextures::Get(id), raw);
    // The second fetch finds the pixels there and must not fill them again.
    ASSERT_EQ(UiTextures::Get(id), raw);
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(raw->rgba.size(), 16u);
    EXPECT_GT(raw->version, version) << "a renderer that saw the empty texture uploads again";
    // Comes last, because raw may not be used once the texture is released.
    UiTextures::Release(id);
}

} // namespace
} // namespace qv
