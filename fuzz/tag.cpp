// The ".tag" reader on arbitrary bytes, against a one-frame model with tags, an animated one and one without
// tags: afterwards the tag table must hold NumFrames x NumTags records, with every frame's old tags in front.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "models/uMD3.h"
#include "models/uTagFile.h"

using namespace tarvel;

namespace {

// Lays the tags out frame by frame, tag t of frame f at index f * tags + t, and stores f and t in
// the origin so that a record in the wrong place compares as different. In Model(4, 3), tag 1 of
// frame 2 is at index 7 with origin (2, 1, 1).
TMD3 Model(int frames, int tags) {
    TMD3 m;
    std::memcpy(m.Header.Ident, "IDP3", 4);
    m.Header.Version = 15;
    m.Header.NumFrames = frames;
    m.Header.NumTags = tags;
    m.Header.Frames.resize(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f)
        for (int t = 0; t < tags; ++t) {
            TMD3Tag tag;
            NameToArray("tag_" + std::to_string(t), tag.Name);
            tag.Origin = TVector{static_cast<float>(f), static_cast<float>(t), 1.0f};
            m.Header.Tags.push_back(tag);
        }
    return m;
}

// Built on the first call and reused by later inputs, so a caller must copy a model before loading
// into it.
const std::vector<TMD3>& Models() {
    static const std::vector<TMD3> models = {Model(1, 2), Model(4, 3), Model(1, 0), Model(3, 0)};
    return models;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const TMD3& before : Models()) {
        TMD3 m = before;
        const bool added = LoadTagFileFromMemory(m, {data, size});
        const THeader& h = m.Header;
        if (h.NumFrames != before.Header.NumFrames) std::abort();
        if (h.Tags.size() != static_cast<std::size_t>(h.NumFrames) * static_cast<std::size_t>(h.NumTags))
            std::abort();
        // True has to mean that the tag count grew; the next test also rules out a count that
        // shrank on false.
        if (added != (h.NumTags > before.Header.NumTags)) std::abort();
        if (!added && h.NumTags != before.Header.NumTags) std::abort();
        const auto oldTags = static_cast<std::size_t>(before.Header.NumTags);
        const auto newTags = static_cast<std::size_t>(h.NumTags);
        const auto same = [](const TMD3Tag* a, const TMD3Tag* b, std::size_t n) {
            // The data() of an empty tag table may be null, which memcmp must not be given even
            // for zero bytes.
            return n == 0 || std::memcmp(a, b, n * sizeof(TMD3Tag)) == 0;
        };
        for (std::size_t f = 0; f < static_cast<std::size_t>(h.NumFrames); ++f) {
            // Frames are now newTags apart: with 3 old tags and 2 added, frame 2 starts at record
            // 10, while its old tags start at record 6 of the source model.
            const TMD3Tag* frame = h.Tags.data() + f * newTags;
            if (!same(frame, before.Header.Tags.data() + f * oldTags, oldTags)) std::abort();
            // Every frame received the same records.
            if (!same(frame + oldTags, h.Tags.data() + oldTags, newTags - oldTags)) std::abort();
        }
    }
    return 0;
}
