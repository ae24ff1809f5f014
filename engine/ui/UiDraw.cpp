/*
 * Hands out one static list, emptied again on each call.
 */
#include "engine/ui/UiDraw.h"

namespace qv::Ui {

const UiDrawList& BuildDrawList(int width, int height, const WorldToScreenFn& project) {
    static UiDrawList list;
    list.Clear();
    return list;
}

} // namespace qv::Ui
