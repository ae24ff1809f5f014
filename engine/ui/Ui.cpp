// Layout, pointer routing and drawing of every canvas. Each frame, right after input is read, the
// canvases are laid out for the current window and the pointer is routed to the topmost button or
// text field under it; the renderer's BuildDrawList lays out again (the frame's code may have moved
// things) and turns what is shown into textured quads.

#include "engine/ui/Ui.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TextChars.h"
#include "engine/core/Time.h"
#include "engine/core/Weak.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FontAtlas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Modal.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/TextField.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiState.h"

#include <algorithm>

#include <cctype>
#include <cmath>
#include <limits>

namespace qv {

using namespace ui_detail;

namespace ui_detail {

UiState& U() {
    static UiState s;
    return s;
}

HitTarget* TopAt(Vec2 p) {
    UiState& u = U();
    auto& t = u.targets;
    for (auto it = t.rbegin(); it != t.rend(); ++it)
        if ((u.topLayer < 0 || it->layer == u.topLayer) && it->rect.Contains(p))
            return &*it;
    if (u.topLayer < 0)
        return nullptr;
    // Outside the top screen the press lands on nothing: no button or field behind it is reached.
    static HitTarget blocker;
    blocker.rect = {{0, 0}, {static_cast<float>(u.width), static_cast<float>(u.height)}};
    blocker.layer = u.topLayer;
    return &blocker;
}

void PressOnce(UiState& u, Button& b) {
    for (const Weak<Button>& done : u.pressedThisPass)
        if (done.get() == &b) {
            Log::Debug("{} was pressed twice in one frame: its operation runs once", b.object().name);
            return;
        }
    u.pressedThisPass.emplace_back(&b);
    b.Click();
}

} // namespace ui_detail

// The layout and routing code below writes the components' private state through this struct, so
// the components need no public setters for it.
struct UiAccess {
    static void SetCanvas(Canvas& c, float scale, bool visible) {
        c._scale = scale;
        c._visible = visible;
    }
    static void SetPlacement(Canvas& c, Vec2 origin, float distance) {
        c._origin = origin;
        c._distance = distance;
    }
    static Vec2 Origin(const Canvas& c) { return c._origin; }
    static float Distance(const Canvas& c) { return c._distance; }
    static void SetRect(UiRect& r, const ScreenRect& rect, bool shown) {
        r._rect = rect;
        r._shown = shown;
    }
    static void SetHover(Button& b, bool on) { b._hover = on; }
    static void SetPressed(Button& b, bool on) { b._pressed = on; }
    static void SetHolders(Button& b, int n) { b._holders = n; }
    static int Holders(const Button& b) { return b._holders; }
    static void Type(TextField& f) { f.HandleTyping(); }
};

namespace {

class UiSystem final : public FrameSystem {
public:
    void PollInput() override;
};
UiSystem gSystem;

// ---- drawing -------------------------------------------------------------------------------------

void AddQuad(UiDrawList& list, uint32_t texture, Vec2 min, Vec2 max, Vec2 uvMin, Vec2 uvMax, Vec4 color) {
    // Leaving before a command is opened means invisible or empty quads neither add vertices nor
    // split a batch.
    if (color.a <= 0 || max.x <= min.x || max.y <= min.y)
        return;
    // Neighbouring quads with the same texture share one command. Quads are never reordered to
    // batch better, because later ones must cover earlier ones: textures A, B, A make three
    // commands.
    if (list.commands.empty() || list.commands.back().texture != texture)
        list.commands.push_back({texture, static_cast<uint32_t>(list.indices.size()), 0});
    const auto base = static_cast<uint32_t>(list.vertices.size());
    list.vertices.push_back({{min.x, min.y}, {uvMin.x, uvMin.y}, color});
    list.vertices.push_back({{max.x, min.y}, {uvMax.x, uvMin.y}, color});
    list.vertices.push_back({{max.x, max.y}, {uvMax.x, uvMax.y}, color});
    list.vertices.push_back({{min.x, max.y}, {uvMin.x, uvMax.y}, color});
    // Two triangles sharing the diagonal from top left to bottom right. The second quad in the
    // list has base 4 and gets 4, 5, 6, 4, 6, 7.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        list.indices.push_back(base + i);
    list.commands.back().indexCount += 6;
}

void DrawImage(UiDrawList& list, const Image& image, const ScreenRect& r, float scale, Vec4 color) {
    const Sprite* s = image.sprite.get();
    if (!s) {
        AddQuad(list, 0, r.min, r.max, {0, 0}, {1, 1}, color);
        return;
    }
    if (s->border == Vec4(0)) {
        AddQuad(list, s->texture, r.min, r.max, s->uvMin, s->uvMax, color);
        return;
    }
    // Nine slices: corners keep their size (shrunk evenly when the rect is smaller than them).
    const Vec2 size = r.size();
    float l = s->border.x * scale, t = s->border.y * scale, rr = s->border.z * scale, b = s->border.w * scale;
    // With a rect 30 pixels wide and borders of 20 + 20, `fx` is 0.75: both sides shrink to 15 and
    // meet, leaving the middle column no width, instead of crossing over.
    const float fx = (l + rr) > size.x ? size.x / (l + rr) : 1.0f;
    const float fy = (t + b) > size.y ? size.y / (t + b) : 1.0f;
    l *= fx, rr *= fx, t *= fy, b *= fy;
    const Vec2 uvSize = s->uvMax - s->uvMin;
    const float xs[4] = {r.min.x, r.min.x + l, r.max.x - rr, r.max.x};
    const float ys[4] = {r.min.y, r.min.y + t, r.max.y - b, r.max.y};
    // The texture cuts use the unscaled border, since the corner's share of the picture does not
    // depend on its size on screen. A 12-pixel border in a 26-pixel sprite is 12 / 26 of the UV
    // range.
    const float us[4] = {s->uvMin.x, s->uvMin.x + uvSize.x * s->border.x / s->pixelSize.x,
                         s->uvMax.x - uvSize.x * s->border.z / s->pixelSize.x, s->uvMax.x};
    const float vs[4] = {s->uvMin.y, s->uvMin.y + uvSize.y * s->border.y / s->pixelSize.y,
                         s->uvMax.y - uvSize.y * s->border.w / s->pixelSize.y, s->uvMax.y};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            AddQuad(list, s->texture, {xs[x], ys[y]}, {xs[x + 1], ys[y + 1]}, {us[x], vs[y]},
                    {us[x + 1], vs[y + 1]}, color);
}

struct TextLine {
    std::vector<char32_t> chars;
    float width = 0;
};

float Measure(const std::vector<char32_t>& chars, bool bold, float px) {
    float w = 0;
    for (char32_t c : chars)
        w += Fonts::Advance(c, bold, px);
    return w;
}

// Breaks at "\n" always (a "\r" before it, as in "\r\n" line ends, is dropped), and at spaces (or
// inside a word too long for a line) past `maxWidth`.
std::vector<TextLine> BreakLines(const std::vector<char32_t>& text, bool bold, float px, float maxWidth) {
    // Starting with one line means even empty text yields a line, and lines.back() is valid
    // throughout.
    std::vector<TextLine> lines(1);
    size_t lastSpace = std::string::npos;
    for (char32_t c : text) {
        TextLine* line = &lines.back();
        if (c == U'\r')
            continue;
        if (c == U'\n') {
            lines.emplace_back();
            lastSpace = std::string::npos;
            continue;
        }
        const float adv = Fonts::Advance(c, bold, px);
        // A space never starts a new line; it may hang past the edge. A line must already hold a
        // character before it can break, so a width smaller than one glyph still puts one
        // character on each line.
        if (line->width + adv > maxWidth && !line->chars.empty() && c != U' ') {
            TextLine next;
            if (lastSpace != std::string::npos) {
                // If "one two" overflows at the last "o", the line holds "one tw" with its space
                // at index 3: "tw" moves down, "one" stays and the space is dropped. With no space
                // in the line nothing moves, and the new character starts the next line.
                next.chars.assign(line->chars.begin() + static_cast<long>(lastSpace) + 1, line->chars.end());
                line->chars.resize(lastSpace);
            }
            // Measured again because the running width still included the space and the characters
            // that moved down.
            line->width = Measure(line->chars, bold, px);
            next.width = Measure(next.chars, bold, px);
            lines.push_back(std::move(next));
            // push_back may have moved the lines in memory, so the old pointer must not be used
            // after it.
            line = &lines.back();
            lastSpace = std::string::npos;
        }
        if (c == U' ')
            lastSpace = line->chars.size();
        line->chars.push_back(c);
        line->width += adv;
    }
    return lines;
}

// ---- right-to-left text ---------------------------------------------------------------------------

enum class Dir { L, R, N };

Dir DirOf(char32_t c) {
    if (text::IsRightToLeft(c))
        return Dir::R;
    if (c == U' ' || (c < 0x80 && !std::isalnum(static_cast<int>(c))) || (c >= 0x2000 && c <= 0x206F))
        return Dir::N;
    return Dir::L;
}

// How a line that holds right-to-left letters (Hebrew, Arabic) is drawn: runs of them turned round, and
// the whole line too when it starts right to left, with each letter keeping its marks after it. Spaces
// and punctuation go with the letters on both sides when those agree, else with the line's own
// direction; digits and other letters read left to right.
struct BidiLine {
    std::vector<size_t> order; ///< the characters' indices, left to right as drawn
    std::vector<bool> rtl;     ///< per character (by index): it reads right to left
};

BidiLine Bidi(const std::vector<char32_t>& chars) {
    struct Cluster {
        size_t begin, end;
        Dir dir;
        int level = 0;
    };
    std::vector<Cluster> clusters;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (text::IsCombiningMark(chars[i]) && !clusters.empty()) {
            clusters.back().end = i + 1;
            continue;
        }
        clusters.push_back({i, i + 1, DirOf(chars[i])});
    }
    Dir paragraph = Dir::L;
    for (const Cluster& c : clusters)
        if (c.dir != Dir::N) {
            paragraph = c.dir;
            break;
        }
    for (size_t i = 0; i < clusters.size(); ++i) {
        if (clusters[i].dir != Dir::N)
            continue;
        Dir before = paragraph, after = paragraph;
        for (size_t j = i; j-- > 0;)
            if (clusters[j].dir != Dir::N) {
                before = clusters[j].dir;
                break;
            }
        for (size_t j = i + 1; j < clusters.size(); ++j)
            if (clusters[j].dir != Dir::N) {
                after = clusters[j].dir;
                break;
            }
        clusters[i].dir = before == after ? before : paragraph;
    }
    BidiLine line;
    line.rtl.resize(chars.size());
    for (Cluster& c : clusters) {
        c.level = paragraph == Dir::L ? (c.dir == Dir::R ? 1 : 0) : (c.dir == Dir::R ? 1 : 2);
        for (size_t i = c.begin; i < c.end; ++i)
            line.rtl[i] = c.level == 1;
    }
    const int top = paragraph == Dir::L ? 1 : 2;
    for (int level = top; level >= 1; --level)
        for (size_t i = 0; i < clusters.size();) {
            if (clusters[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < clusters.size() && clusters[j].level >= level)
                ++j;
            std::reverse(clusters.begin() + static_cast<long>(i), clusters.begin() + static_cast<long>(j));
            i = j;
        }
    line.order.reserve(chars.size());
    for (const Cluster& c : clusters)
        for (size_t i = c.begin; i < c.end; ++i)
            line.order.push_back(i);
    return line;
}

// The characters of a line in the order they are drawn, left to right.
void VisualOrder(std::vector<char32_t>& chars) {
    if (std::none_of(chars.begin(), chars.end(), text::IsRightToLeft))
        return;
    std::vector<char32_t> out;
    out.reserve(chars.size());
    for (size_t i : Bidi(chars).order)
        out.push_back(chars[i]);
    chars = std::move(out);
}

// Where a caret after the first `caret` characters of a line is drawn, from the line's left edge: at the
// far edge of the letter before it as the letter reads (its left edge in right-to-left text), so typing
// Hebrew moves the caret left; at the near edge of the first letter when nothing is before it.
float CaretX(const std::vector<char32_t>& chars, size_t caret, bool bold, float px) {
    caret = std::min(caret, chars.size());
    if (std::none_of(chars.begin(), chars.end(), text::IsRightToLeft))
        return Measure({chars.begin(), chars.begin() + static_cast<long>(caret)}, bold, px);
    const BidiLine line = Bidi(chars);
    std::vector<float> left(chars.size()); // each character's left edge as drawn
    float x = 0;
    for (size_t i : line.order) {
        left[i] = x;
        x += Fonts::Advance(chars[i], bold, px);
    }
    // A letter's marks are drawn with it: the caret goes round the whole cluster.
    auto clusterOf = [&](size_t i) {
        size_t begin = i, end = i + 1;
        while (begin > 0 && text::IsCombiningMark(chars[begin]))
            --begin;
        while (end < chars.size() && text::IsCombiningMark(chars[end]))
            ++end;
        float width = 0;
        for (size_t k = begin; k < end; ++k)
            width += Fonts::Advance(chars[k], bold, px);
        return std::pair{left[begin], left[begin] + width};
    };
    if (caret == 0) {
        if (chars.empty())
            return 0;
        const auto [l, r] = clusterOf(0);
        return line.rtl[0] ? r : l;
    }
    const auto [l, r] = clusterOf(caret - 1);
    return line.rtl[caret - 1] ? l : r;
}

// Column and Row rely on TextAlign listing three columns for each row, top row first: value 5 is
// row 1, column 2, the middle right.
int Column(TextAlign a) {
    return static_cast<int>(a) % 3;
} // 0 left, 1 centre, 2 right
int Row(TextAlign a) {
    return static_cast<int>(a) / 3;
} // 0 top, 1 middle, 2 bottom

void DrawText(UiDrawList& list, const std::vector<TextLine>& lines, bool bold, float px, float lineHeight,
              TextAlign align, const ScreenRect& r, Vec4 color) {
    const FontMetrics m = Fonts::Metrics(bold, px);
    const float blockHeight = lineHeight * static_cast<float>(lines.size());
    float top = r.min.y;
    if (Row(align) == 1)
        top = r.min.y + (r.size().y - blockHeight) * 0.5f;
    else if (Row(align) == 2)
        top = r.max.y - blockHeight;
    const uint32_t atlas = Fonts::AtlasTexture();
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        float x = r.min.x;
        if (Column(align) == 1)
            x = r.min.x + (r.size().x - line.width) * 0.5f;
        else if (Column(align) == 2)
            x = r.max.x - line.width;
        // Whole pixels for the pen start and baseline keep small text sharp.
        x = std::round(x);
        const float baseline = std::round(top + lineHeight * static_cast<float>(i) +
                                          (lineHeight - m.ascender - m.descender) * 0.5f + m.ascender);
        std::vector<char32_t> visual = line.chars;
        VisualOrder(visual);
        for (char32_t c : visual) {
            GlyphQuad q;
            if (Fonts::Glyph(c, bold, px, q))
                AddQuad(list, atlas, Vec2(x, baseline) + q.min, Vec2(x, baseline) + q.max, q.uvMin, q.uvMax,
                        color);
            x += Fonts::Advance(c, bold, px);
        }
    }
}

// The label's characters, each line cut to its `maxLineCharacters`.
std::vector<char32_t> LabelChars(const Label& label) {
    auto chars = DecodeUtf8(label.text);
    if (label.maxLineCharacters <= 0)
        return chars;
    std::vector<char32_t> out;
    int inLine = 0;
    for (char32_t c : chars) {
        // A line feed restarts the count and is kept: with a limit of 3, "abcd\nef" becomes
        // "abc\nef". Carriage returns pass through uncounted.
        if (c == U'\n')
            inLine = 0;
        else if (c != U'\r' && inLine++ >= label.maxLineCharacters)
            continue;
        out.push_back(c);
    }
    return out;
}

// Reference-pixel width of the label's widest line.
float TextWidth(const Label& label) {
    // Uses the unscaled font size, as the result becomes a width in canvas units, and ignores
    // wrapping, since the rect is being fitted to the text and not the reverse.
    float widest = 0, line = 0;
    for (char32_t c : LabelChars(label)) {
        if (c == U'\n') {
            widest = std::max(widest, line);
            line = 0;
        } else if (c != U'\r') {
            line += Fonts::Advance(c, label.bold, label.fontSize);
        }
    }
    return std::max(widest, line);
}

void DrawFocusRing(UiDrawList& list, const ScreenRect& r, float scale) {
    // The ring is 5 reference pixels thick but at least 2 on screen, and lies wholly outside the
    // button, so it hides none of its picture.
    const float t = std::max(2.0f, std::round(5 * scale));
    const Vec2 a = r.min - Vec2(t), b = r.max + Vec2(t);
    const Vec4 color{1, 1, 1, 0.95f};
    AddQuad(list, 0, a, {b.x, a.y + t}, {0, 0}, {1, 1}, color);
    AddQuad(list, 0, {a.x, b.y - t}, b, {0, 0}, {1, 1}, color);
    // The side bars start under the top bar and end above the bottom one; overlapping corners
    // would show brighter, because the colour is slightly transparent.
    AddQuad(list, 0, {a.x, a.y + t}, {a.x + t, b.y - t}, {0, 0}, {1, 1}, color);
    AddQuad(list, 0, {b.x - t, a.y + t}, {b.x, b.y - t}, {0, 0}, {1, 1}, color);
}

void DrawLabel(UiDrawList& list, const Label& label, const ScreenRect& r, float scale) {
    const float px = label.fontSize * scale;
    if (label.text.empty() || px < 1)
        return;
    const auto chars = LabelChars(label);
    // An infinite width turns wrapping off while BreakLines still splits at line feeds.
    const float maxWidth = label.wrap ? r.size().x : std::numeric_limits<float>::infinity();
    DrawText(list, BreakLines(chars, label.bold, px, maxWidth), label.bold, px, px * label.lineSpacing,
             label.alignment, r, label.color);
}

void DrawTextField(UiDrawList& list, const TextField& field, const ScreenRect& r, float scale) {
    const float px = field.fontSize * scale;
    if (px < 1)
        return;
    const float pad = field.padding * scale;
    ScreenRect inner{r.min + Vec2(pad, 0), r.max - Vec2(pad, 0)};
    const bool empty = field.text().empty();
    const auto chars = DecodeUtf8(empty ? field.placeholder : field.text());
    TextLine line{chars, Measure(chars, false, px)};
    // Keep the caret in view: a long name scrolls left while typing.
    const float caretX = empty ? 0 : CaretX(chars, static_cast<size_t>(field.caret()), false, px);
    float shift = 0;
    if (caretX > inner.size().x)
        shift = caretX - inner.size().x;
    ScreenRect textRect = inner;
    textRect.min.x -= shift;
    TextAlign align = shift > 0 ? TextAlign::Left : field.alignment;
    const TextAlign vcenter = static_cast<TextAlign>(3 + Column(align));
    DrawText(list, {line}, false, px, px * 1.2f, vcenter, textRect,
             empty ? field.placeholderColor : field.color);
    // Caret: blinking twice a second in real time, so it blinks in a paused game too.
    if (field.isFocused() && std::fmod(Time::real, 1.0) < 0.5) {
        float x0 = textRect.min.x;
        if (Column(vcenter) == 1)
            x0 = textRect.min.x + (textRect.size().x - (empty ? 0 : line.width)) * 0.5f;
        else if (Column(vcenter) == 2)
            x0 = textRect.max.x - (empty ? 0 : line.width);
        const float x = std::round(x0 + caretX);
        const FontMetrics m = Fonts::Metrics(false, px);
        const float mid = r.center().y;
        const float half = (m.ascender + m.descender) * 0.5f;
        AddQuad(list, 0, {x, mid - half}, {x + std::max(1.0f, std::round(2 * scale)), mid + half}, {0, 0},
                {1, 1}, field.color);
    }
}

// ---- layout --------------------------------------------------------------------------------------

struct Pass {
    float scale = 1;
    Vec2 origin{0, 0}; // window pixel of canvas unit (0, 0)
    UiDrawList* list = nullptr;
    std::vector<HitTarget>* targets = nullptr;
    std::vector<ShownClosable>* closables = nullptr;
};

struct CanvasRect {
    Vec2 min, max; // canvas units
};

// Anchors are fractions of the parent, and width and height are added to the span between them. In
// a parent 400 wide, anchors 0 and 1 with width -40 and pivot 0.5 give a size of 360 from 20 to
// 380; equal anchors make the width the whole size.
CanvasRect Place(const UiRect& r, const CanvasRect& parent) {
    const Vec2 psize = parent.max - parent.min;
    const Vec2 amin = parent.min + r.anchorMin * psize;
    const Vec2 amax = parent.min + r.anchorMax * psize;
    const Vec2 size = (amax - amin) + Vec2(r.width, r.height);
    const Vec2 pivotAt = amin + (amax - amin) * r.pivot + r.anchoredPosition;
    const Vec2 min = pivotAt - size * r.pivot;
    return {min, min + size};
}

// Clears rects left from an earlier layout, so hidden elements do not go on reporting themselves
// as shown. Nested canvases are left out because LayoutAll handles them separately.
void HideSubtree(SceneObject& o) {
    if (auto* r = o.Get<UiRect>())
        UiAccess::SetRect(*r, {}, false);
    for (Transform* child : o.transform().children())
        if (!child->object().Get<Canvas>())
            HideSubtree(child->object());
}

// A shown modal (or closable) panel opens a layer of its own: what it holds lies in that layer, and the
// layer opened last in drawing order is the top screen.
void Visit(SceneObject& o, const CanvasRect& rectIn, Pass& pass, bool isRoot, int layer) {
    CanvasRect rect = rectIn;
    auto* closable = o.Get<ClosablePanel>();
    if (closable && !closable->enabled())
        closable = nullptr;
    if (Modal* modal = o.Get<Modal>(); closable || (modal && modal->enabled())) {
        UiState& u = U();
        layer = static_cast<int>(u.layers.size());
        u.layers.emplace_back(closable ? static_cast<Component*>(closable) : modal);
        u.topLayer = layer;
    }
    UiRect* ui = o.Get<UiRect>();
    if (ui && ui->fitTextPadding >= 0) {
        const Label* label = o.Get<Label>();
        for (Transform* child : o.transform().children())
            if (!label && child->object().activeInHierarchy())
                label = child->object().Get<Label>();
        if (label)
            ui->width = TextWidth(*label) + 2 * ui->fitTextPadding;
    }
    if (ui && !isRoot)
        rect = Place(*ui, rectIn);
    ScreenRect px{pass.origin + rect.min * pass.scale, pass.origin + rect.max * pass.scale};
    if (ui)
        UiAccess::SetRect(*ui, px, true);

    auto* button = o.Get<Button>();
    if (button && !button->enabled())
        button = nullptr;
    if (auto* image = o.Get<Image>(); image && image->enabled()) {
        if (pass.list) {
            const Vec4 tint = button ? button->CurrentTint() : Vec4(1);
            DrawImage(*pass.list, *image, px, pass.scale, image->color * tint);
        }
        if (button && pass.list && button->focused() && U().keysInUse)
            DrawFocusRing(*pass.list, px, pass.scale);
        if (image->blocksPointer && !button)
            pass.targets->push_back({px, {}, {}, layer});
    }
    if (button)
        pass.targets->push_back({px, button, {}, layer});
    if (auto* field = o.Get<TextField>(); field && field->enabled()) {
        if (pass.list)
            DrawTextField(*pass.list, *field, px, pass.scale);
        pass.targets->push_back({px, {}, field, layer});
    }
    if (auto* label = o.Get<Label>(); label && label->enabled() && pass.list)
        DrawLabel(*pass.list, *label, px, pass.scale);
    if (closable && pass.closables)
        pass.closables->push_back({closable, layer});

    for (Transform* child : o.transform().children()) {
        SceneObject& c = child->object();
        if (c.Get<Canvas>())
            continue; // a canvas inside a canvas is laid out on its own
        if (!c.activeInHierarchy()) {
            HideSubtree(c);
            continue;
        }
        Visit(c, rect, pass, false, layer);
    }
}

struct PlacedCanvas {
    Canvas* canvas;
    float scale;
    Vec2 origin;
    CanvasRect rect;
    float distance; // world canvases: metres from the camera
};

// World canvases draw first, farthest first, so near name plates cover far ones and the screen's own
// interface covers them all; screen canvases follow in ascending sort order. Without `project` (the
// pointer pass between draws) world canvases keep the place their last draw gave them: the camera's
// projection is only called while the renderer draws.
void LayoutAll(UiDrawList* list, const WorldToScreenFn* project) {
    UiState& u = U();
    u.targets.clear();
    u.closables.clear();
    u.layers.clear();
    u.topLayer = -1;
    if (list)
        list->Clear();
    const auto w = static_cast<float>(u.width), h = static_cast<float>(u.height);
    std::vector<PlacedCanvas> placed;
    for (Canvas* c : Scene::FindAll<Canvas>()) {
        const float refH = c->referenceResolution.y > 0 ? c->referenceResolution.y : 1080.0f;
        const float refW = c->referenceResolution.x > 0 ? c->referenceResolution.x : 1920.0f;
        // By the height, unless the window is narrower than the reference shape (4:3, a phone held
        // upright): then by the width, so the reference width always fits and the canvas grows taller.
        const float base = std::min(h / refH, w / refW);
        if (c->mode == CanvasMode::Screen) {
            placed.push_back(
                {c, base, {0, 0}, {{0, 0}, {base > 0 ? w / base : 0, base > 0 ? h / base : refH}}, 0});
            continue;
        }
        const UiRect* own = c->Get<UiRect>();
        const Vec2 size = own ? Vec2(own->width, own->height) : Vec2(100, 100);
        if (!project) {
            if (c->visible())
                placed.push_back(
                    {c, c->scale(), UiAccess::Origin(*c), {{0, 0}, size}, UiAccess::Distance(*c)});
            else
                HideSubtree(c->object());
            continue;
        }
        Vec2 at;
        float distance = 0;
        const Vec3 world = c->transform().position() + c->worldOffset;
        if (!*project || !(*project)(world, at, distance) || distance <= 0) {
            UiAccess::SetCanvas(*c, 0, false);
            HideSubtree(c->object());
            continue;
        }
        const float scale = base * std::clamp(c->referenceDistance / distance, c->minScale, c->maxScale);
        const Vec2 pivot = own ? own->pivot : Vec2(0.5f, 0.5f);
        placed.push_back({c, scale, at - pivot * size * scale, {{0, 0}, size}, distance});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const PlacedCanvas& a, const PlacedCanvas& b) {
        const bool aWorld = a.canvas->mode == CanvasMode::World, bWorld = b.canvas->mode == CanvasMode::World;
        if (aWorld != bWorld)
            return aWorld;
        if (aWorld)
            return a.distance > b.distance;
        return a.canvas->sortOrder < b.canvas->sortOrder;
    });
    for (const PlacedCanvas& p : placed) {
        Pass pass;
        pass.list = list;
        pass.targets = &u.targets;
        pass.closables = &u.closables;
        pass.scale = p.scale;
        pass.origin = p.origin;
        UiAccess::SetCanvas(*p.canvas, p.scale, true);
        UiAccess::SetPlacement(*p.canvas, p.origin, p.distance);
        Visit(p.canvas->object(), p.rect, pass, true, -1);
    }
}

// ---- pointer and touch ---------------------------------------------------------------------------

// Every contact (the mouse, each finger) presses the button it went down on and clicks it when it comes
// up there; a button is held while any contact rests on it.
void RoutePointers(UiState& u) {
    const Vec2 p = Input::PointerPosition();
    HitTarget* top = TopAt(p);
    Button* topButton = top ? top->button.get() : nullptr;
    if (Button* old = u.hovered.get(); old && old != topButton)
        UiAccess::SetHover(*old, false);
    u.hovered = topButton;
    if (topButton)
        UiAccess::SetHover(*topButton, true);

    for (const Weak<Button>& b : u.held)
        if (Button* button = b.get())
            UiAccess::SetHolders(*button, 0);
    u.held.clear();
    for (auto& [id, b] : u.presses)
        if (Button* button = b.get())
            UiAccess::SetPressed(*button, false);

    for (const TouchPoint& c : Input::Contacts()) {
        HitTarget* hit = TopAt(c.position);
        Button* under = hit ? hit->button.get() : nullptr;
        if (c.down) {
            u.keysInUse = false;
            u.presses[c.id] = under && under->interactable ? under : nullptr;
            TextField* field = hit ? hit->field.get() : nullptr;
            if (field && field->interactable)
                field->Focus();
            else if (TextField* focused = gFocusedField.get())
                focused->Unfocus();
        }
        if (!c.up && under && under->interactable) {
            UiAccess::SetHolders(*under, UiAccess::Holders(*under) + 1);
            u.held.emplace_back(under);
        }
        if (c.up) {
            auto it = u.presses.find(c.id);
            Button* pressed = it != u.presses.end() ? it->second.get() : nullptr;
            if (it != u.presses.end())
                u.presses.erase(it);
            if (pressed && pressed == under)
                PressOnce(u, *pressed);
        }
    }
    // The pressed look follows the mouse or first finger's own press.
    for (auto& [id, b] : u.presses)
        if (Button* button = b.get())
            UiAccess::SetPressed(*button, true);
}

void UiSystem::PollInput() {
    UiState& u = U();
    u.backUnclaimed = false;
    u.pressedThisPass.clear();
    const NavKeys nav = ReadNavKeys(u);
    const bool backKey = Input::GetKeyDown(Key::Back) || Input::GetAnyGamepadButtonDown(GamepadButton::Start);
    const bool padB = Input::GetAnyGamepadButtonDown(GamepadButton::B);
    // Laying out every canvas is most of a headless frame's cost: do it only when something can hit
    // or move the focus (the pointer moved, a contact is down, a navigation key went down), a text
    // field is typing or a focus must be kept valid. A still pointer keeps its hover until it moves.
    const bool pointerActive = !Input::Contacts().empty() || !u.held.empty() || Input::PointerMoved();
    // Side steps lay out too: whether a modal screen covers the carousel is known only after a layout.
    const bool sideKeys = Input::GetKeyDown(Key::Left) || Input::GetKeyDown(Key::Right) ||
                          Input::GetAnyGamepadButtonDown(GamepadButton::LeftShoulder) ||
                          Input::GetAnyGamepadButtonDown(GamepadButton::RightShoulder);
    if (!pointerActive && !nav.any() && !backKey && !padB && !sideKeys && !gFocusedField.get() &&
        !u.focus.get())
        return;
    LayoutAll(nullptr, nullptr);
    RoutePointers(u);

    // A field typed in this frame keeps the keys: Enter submits it, arrows move its caret.
    TextField* typing = gFocusedField.get();
    if (typing) {
        if (typing->isLive())
            UiAccess::Type(*typing);
        else
            typing->Unfocus();
    }
    // B is the pad's back only where buttons wait for it: in a race it is the brake.
    const bool backPad = padB && (typing || u.topLayer >= 0 || AnyCandidate(u));
    if (backKey || backPad) {
        u.keysInUse = u.keysInUse || backPad;
        TakeBack(u);
        return;
    }
    if (typing)
        return;
    Navigate(u, nav);
}

} // namespace

// A scene needs no setup call of its own: creating a canvas installs the interface.
void Canvas::OnCreate() {
    Ui::Install();
}

namespace Ui {

void Install() {
    Input::Install(); // first: buttons read this frame's pointer
    FrameLoop::AddSystem(&gSystem);
    U().installed = true;
}

void SetScreenSize(int width, int height) {
    // A zero or negative size is ignored and the last good one kept, so the layout does not
    // collapse.
    if (width <= 0 || height <= 0)
        return;
    U().width = width;
    U().height = height;
}

int screenWidth() {
    return U().width;
}
int screenHeight() {
    return U().height;
}
void Layout() {
    LayoutAll(nullptr, nullptr);
}

// Answers from the latest layout without making a new one. The result is nullptr when a blocking
// image or a text field lies on top at that pixel.
Button* ButtonAt(Vec2 pixel) {
    HitTarget* t = TopAt(pixel);
    return t ? t->button.get() : nullptr;
}

TextField* FocusedTextField() {
    return gFocusedField.get();
}

bool CanDraw(std::string_view utf8) {
    if (!Fonts::Available())
        return true; // no font at all: nothing draws, and nothing can be told apart
    for (char32_t c : DecodeUtf8(utf8))
        if (c == 0xFFFD || !Fonts::Covers(c))
            return false;
    return true;
}

bool ModalShown() {
    return U().topLayer >= 0 || gFocusedField.get() != nullptr;
}

bool Reaches(const SceneObject& o) {
    UiState& u = U();
    if (gFocusedField.get())
        return false;
    if (u.topLayer < 0)
        return true;
    const Component* top = u.layers[static_cast<size_t>(u.topLayer)].get();
    if (!top)
        return false;
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (&t->object() == &top->object())
            return true;
    return false;
}

Button* FindShownButton(std::string_view name) {
    LayoutAll(nullptr, nullptr);
    const auto& targets = U().targets;
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        Button* b = it->button.get();
        if (!b || !b->interactable || b->object().name != name || it->rect.size().x <= 0 ||
            it->rect.size().y <= 0)
            continue;
        const HitTarget* top = TopAt(it->rect.center());
        if (top && top->button.get() == b) // a panel over it would take the press
            return b;
    }
    return nullptr;
}

// Returns the shared list, which the next call clears and refills, so the caller must finish with
// it before then. Pointer layouts pass no list and leave it alone.
const UiDrawList& BuildDrawList(int width, int height, const WorldToScreenFn& project) {
    UiState& u = U();
    // Set first, because LayoutAll takes the window size from the shared state.
    SetScreenSize(width, height);
    LayoutAll(&u.list, &project);
    return u.list;
}

} // namespace Ui

} // namespace qv
