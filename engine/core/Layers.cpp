/*
 * Keeps one table of layer names that the lookups and the mask builder share. SetName edits it in
 * place, while masks hold bit positions, so renaming a layer leaves masks built earlier unchanged.
 */
#include "engine/core/Layers.h"

#include "engine/core/Check.h"
#include "engine/core/Log.h"

#include <array>

namespace qv {
namespace {
std::array<std::string, kLayerCount>& Names() {
    static std::array<std::string, kLayerCount> names = [] {
        std::array<std::string, kLayerCount> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "IgnoreRaycast";
        n[4] = "Water";
        n[5] = "UI";
        n[Layers::Ground] = "Ground";
        n[Layers::Actors] = "Actors";
        n[10] = "Sensors";
        n[11] = "Scenery";
        return n;
    }();
    return names;
}
} // namespace

int Layers::IndexOf(std::string_view name) {
    // Spare layers hold empty strings, so without this test an empty name would match the first
    // spare, index 3.
    if (name.empty())
        return -1;
    auto& n = Names();
    for (int i = 0; i < kLayerCount; ++i)
        if (n[i] == name)
            return i;
    return -1;
}

const std::string& Layers::Name(int index) {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kNone;
    return index >= 0 && index < kLayerCount ? Names()[index] : kNone;
}

void Layers::SetName(int index, std::string name) {
    QV_CHECK_ERR(index >= 0 && index < kLayerCount, "Layer index {} is outside 0..{}", index,
                 kLayerCount - 1);
    Names()[index] = std::move(name);
}

LayerBits Layers::Bits(std::initializer_list<std::string_view> names) {
    LayerBits bits = 0;
    for (std::string_view n : names) {
        const int i = IndexOf(n);
        if (i < 0) {
            Log::Warning("Unknown layer \"{}\" in a layer mask", n);
            continue;
        }
        // "Ground" (8) and "Actors" (9) together give 256 | 512 = 768.
        bits |= Bit(i);
    }
    return bits;
}

} // namespace qv
