/*
 * Resolves the data folder on each call; an empty QUORVEL_DATA_DIR counts as unset.
 */
#include "game/content/DataDir.h"

#include <cstdlib>

namespace qv::game {

std::string ContentDataDir() {
    if (const char* dir = std::getenv("QUORVEL_DATA_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    return QV_DATA_DIR;
}

} // namespace qv::game
