#pragma once
// The racers' name plates in an online race. A plate is shown only where it tells the player
// something: not over the own car while the search timer sits there, and no plate at all once the
// results card is up. Plates of cars side by side would cover each other: a plate that overlaps a
// nearer one (as last laid out) is stacked above it, one plate height at a time, and drops back
// when the cars part.

#include "engine/core/Component.h"

namespace qv::game {

class NamePlates : public Component {
    QV_COMPONENT(NamePlates)
public:
    /// Reference pixels between two stacked plates.
    float gap = 6;
    /// At most this many plates above the lowest one (a room holds two racers; the grid four).
    int maxStack = 3;

    void OnLateFrame() override;
};

} // namespace qv::game
