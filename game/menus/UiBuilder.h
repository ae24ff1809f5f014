#pragma once
// Small helpers that scene builders use to lay out screens: a canvas, panels, labels and buttons as
// scene objects with a UiRect, in reference pixels of the 1920x1080 canvas.

#include "engine/core/Math.h"
#include "engine/ui/Label.h"

#include <string>

namespace qv {
class SceneObject;
class Transform;
class Label;
class Button;
class Image;
} // namespace qv

namespace qv::game::ui {

struct Place {
    Vec2 anchor{0.5f, 0.5f}; ///< in the parent, 0,0 top left
    Vec2 position{0, 0};     ///< reference pixels from the anchor
    Vec2 size{100, 100};
};

SceneObject* Canvas(const std::string& name, int sortOrder = 0);
/// A rounded, tinted panel.
SceneObject* Panel(SceneObject* parent, const std::string& name, Place place, Vec4 color);
Label* Text(SceneObject* parent, const std::string& name, Place place, const std::string& text,
            float fontSize, Vec4 color = Vec4(1), TextAlign align = TextAlign::Center);
/// A rounded button with a caption.
Button* TextButton(SceneObject* parent, const std::string& name, Place place, const std::string& caption,
                   Vec4 color, float fontSize = 40);
/// A round button with an icon drawn in code.
Button* IconButton(SceneObject* parent, const std::string& name, Place place, int icon, Vec4 color);
/// Stretches an object over its whole parent.
void Fill(SceneObject* object);

} // namespace qv::game::ui
