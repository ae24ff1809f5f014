/*
 * Builds menu widgets as scene objects, each helper layering on a simpler one. Placed creates the
 * object with its anchored UiRect, Panel and Text add one visual to it, and the button helpers
 * combine these with a Button component. The helpers keep no state of their own, and callers get
 * back a raw pointer to the part they are likely to adjust.
 */
#include "game/menus/UiBuilder.h"

#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiRect.h"

namespace qv::game::ui {

static SceneObject* Placed(SceneObject* parent, const std::string& name, Place place) {
    SceneObject* o = Scene::Create(name, parent ? &parent->transform() : nullptr);
    o->layer = 5; // "UI"
    auto* r = o->Add<UiRect>();
    r->SetAnchor(place.anchor);
    r->anchoredPosition = place.position;
    r->SetSize(place.size.x, place.size.y);
    return o;
}

SceneObject* Canvas(const std::string& name, int sortOrder) {
    SceneObject* o = Scene::Create(name);
    o->layer = 5;
    o->Add<qv::Canvas>()->sortOrder = sortOrder;
    return o;
}

// Reuses the rectangle that Placed already attached and adds one only to an object that has none.
void Fill(SceneObject* object) {
    if (auto* r = object->Get<UiRect>())
        r->Stretch();
    else
        object->Add<UiRect>()->Stretch();
}

SceneObject* Panel(SceneObject* parent, const std::string& name, Place place, Vec4 color) {
    SceneObject* o = Placed(parent, name, place);
    auto* img = o->Add<Image>();
    img->sprite = Sprites::RoundedRect(24);
    img->color = color;
    return o;
}

// Captions of 40 reference pixels and up come out bold, so 39.5 stays regular.
Label* Text(SceneObject* parent, const std::string& name, Place place, const std::string& text,
            float fontSize, Vec4 color, TextAlign align) {
    SceneObject* o = Placed(parent, name, place);
    auto* l = o->Add<Label>();
    l->text = text;
    l->fontSize = fontSize;
    l->color = color;
    l->alignment = align;
    l->bold = fontSize >= 40;
    return l;
}

Button* TextButton(SceneObject* parent, const std::string& name, Place place, const std::string& caption,
                   Vec4 color, float fontSize) {
    SceneObject* o = Panel(parent, name, place, color);
    auto* b = o->Add<Button>();
    // The size given here is only provisional: Fill then stretches the label over the button. Bold
    // is set afterwards because Text would leave a caption below 40 regular.
    Label* l = Text(o, "Text", {{0.5f, 0.5f}, {0, 0}, place.size}, caption, fontSize);
    Fill(&l->object());
    l->bold = true;
    return b;
}

// The icon number is cast unchecked, so it must be a value of Icon. The glyph covers 55% of the
// button: 100 by 100 gives 55 by 55.
Button* IconButton(SceneObject* parent, const std::string& name, Place place, int icon, Vec4 color) {
    SceneObject* o = Placed(parent, name, place);
    auto* bg = o->Add<Image>();
    bg->sprite = Sprites::Circle(128);
    bg->color = color;
    auto* b = o->Add<Button>();
    SceneObject* glyph = Placed(o, "Icon", {{0.5f, 0.5f}, {0, 0}, place.size * 0.55f});
    glyph->Add<Image>()->sprite = Sprites::MakeIcon(static_cast<Icon>(icon));
    return b;
}

} // namespace qv::game::ui
