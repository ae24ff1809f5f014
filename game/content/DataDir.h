#pragma once
// Where the game reads its tracks and cars: $QUORVEL_DATA_DIR when it is set (a folder laid out as data/,
// for trying edited or damaged data without touching the game's own), else the game's data folder.

#include <string>

namespace qv::game {

std::string ContentDataDir();

} // namespace qv::game
