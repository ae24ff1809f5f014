// Components: liveness, enabling, and the timed sequences each one runs.
#include "engine/core/Check.h"
#include "engine/core/Log.h"
#include "engine/core/SceneState.h"

#include <algorithm>

namespace qv {

using namespace scene_state;

// The component owns the handles it took over in StartSequence, so it destroys those that remain.
Component::~Component() {
    for (auto& s : _sequences)
        if (s.handle)
            s.handle.destroy();
}

Transform& Component::transform() const {
    return _object->transform();
}
const std::string& Component::name() const {
    return _object->name;
}

bool Component::isLive() const {
    return _enabled && !_dead && _object && _object->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    if (_object && _object->IsInScene())
        SceneAccess::Refresh(this);
}

// Runs the sequence at once up to its first wait. Returns 0 when the component is inactive, the
// sequence is empty or it ends in that first step; ids start at 1 to keep 0 free.
SequenceId Component::StartSequence(Sequence sequence) {
    static SequenceId nextId = 1;
    QV_CHECK_OR(isLive(), 0, "{} on \"{}\": a sequence cannot start while the component is inactive",
                TypeName(), _object ? _object->name : std::string("?"));
    Sequence::Handle h = sequence.Release();
    if (!h)
        return 0;
    const SequenceId id = nextId++;
    _sequences.push_back({id, h});
    if (!_everSequenced) {
        _everSequenced = true;
        ComponentsChanged();
    }
    // While the depth is above 0 no handle is destroyed, because the running sequence may stop
    // itself or others.
    ++_sequenceDepth;
    const bool ended = Sequence::Step(h);
    --_sequenceDepth;
    // Searched again by id, since the step may have added sequences and moved the vector's
    // elements. One that stopped itself has id 0, isn't found, and is left to
    // DestroyDeadSequences.
    auto it = std::find_if(_sequences.begin(), _sequences.end(), [&](auto& s) { return s.id == id; });
    if (ended && it != _sequences.end() && it->handle) {
        it->handle.destroy();
        it->handle = {};
    }
    DestroyDeadSequences();
    return ended ? 0 : id;
}

void Component::StopSequence(SequenceId id) {
    for (auto& s : _sequences) {
        if (s.id != id || !s.handle)
            continue;
        if (_sequenceDepth == 0)
            s.handle.destroy();
        s.id = 0; // marks it stopped; destroyed once no sequence of this component is running
        if (_sequenceDepth == 0)
            s.handle = {};
    }
    DestroyDeadSequences();
}

void Component::StopAll() {
    for (auto& s : _sequences) {
        if (_sequenceDepth == 0 && s.handle) {
            s.handle.destroy();
            s.handle = {};
        }
        s.id = 0;
    }
    DestroyDeadSequences();
}

int Component::runningSequences() const {
    return static_cast<int>(
        std::count_if(_sequences.begin(), _sequences.end(), [](auto& s) { return s.id != 0 && s.handle; }));
}

// Destroys handles marked with id 0 and drops empty entries, but only at depth 0, so indexes stay
// valid during StepSequences.
void Component::DestroyDeadSequences() {
    if (_sequenceDepth != 0)
        return;
    for (auto& s : _sequences) {
        if (s.id == 0 && s.handle) {
            s.handle.destroy();
            s.handle = {};
        }
    }
    std::erase_if(_sequences, [](auto& s) { return !s.handle; });
}

void Component::StepSequences() {
    // Sequences started while these run have already run to their first wait: leave them for the
    // next frame.
    const size_t count = _sequences.size();
    ++_sequenceDepth;
    // Uses an index because a step can grow the vector, and checks isLive() each time because a
    // step can deactivate the component.
    for (size_t i = 0; i < count && isLive(); ++i) {
        if (_sequences[i].id == 0 || !_sequences[i].handle)
            continue;
        if (Sequence::Step(_sequences[i].handle))
            _sequences[i].id = 0;
    }
    --_sequenceDepth;
    DestroyDeadSequences();
}

} // namespace qv
