#pragma once
// Named layers (up to 32) that scene objects sit on; physics filters collisions and ray casts by them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv {

using LayerBits = uint32_t;
inline constexpr int kLayerCount = 32;

namespace Layers {
inline constexpr int Default = 0;
inline constexpr int Ground = 8;
inline constexpr int Actors = 9;
/// Index of a named layer, or -1 when no layer has that name.
int IndexOf(std::string_view name);
/// Name of a layer ("" for an unnamed spare).
const std::string& Name(int index);
/// Names a spare layer.
void SetName(int index, std::string name);
/// Mask of the named layers; unknown names log a warning and add nothing.
LayerBits Bits(std::initializer_list<std::string_view> names);
inline constexpr LayerBits Bit(int index) {
    return LayerBits(1) << index;
}
inline constexpr LayerBits kAll = ~LayerBits(0);
} // namespace Layers

} // namespace qv
