/*
 * Builds the property lists that the connection gives to its context and cores and the stream node
 * to its streams, a new list per call because PipeWire takes ownership of what it is given.
 */
#include "pipewire_identity.h"

#include <pipewire/keys.h>
#include <pipewire/properties.h>

#include "pipewire_stream_rules.h"

namespace brimvale::pipewire_identity {

pw_properties* applicationProperties() noexcept {
    // Arguments are key and value pairs, and the closing null ends the list.
    return pw_properties_new(PW_KEY_APP_NAME, stream_identity::kApplicationName, PW_KEY_APP_ID,
                             stream_identity::kApplicationId, PW_KEY_APP_ICON_NAME,
                             stream_identity::kIconName, nullptr);
}

pw_properties* streamProperties(Direction direction) noexcept {
    const bool playback = direction == Direction::Playback;
    const char* name = playback ? stream_identity::kPlaybackName : stream_identity::kCaptureName;
    // Both directions carry the same node group, which makes PipeWire schedule them under one
    // driver; capture relies on that when it compares its cycle times with playback's start.
    return pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, playback ? "Playback" : "Capture",
        PW_KEY_MEDIA_ROLE, kMediaRole, PW_KEY_MEDIA_NAME, name, PW_KEY_NODE_NAME, name,
        PW_KEY_NODE_DESCRIPTION, name, PW_KEY_APP_NAME, stream_identity::kApplicationName,
        PW_KEY_APP_ID, stream_identity::kApplicationId, PW_KEY_APP_ICON_NAME,
        stream_identity::kIconName, PW_KEY_MEDIA_ICON_NAME, stream_identity::kIconName,
        PW_KEY_NODE_LATENCY, pipewire_rules::kNodeLatency, PW_KEY_NODE_GROUP,
        pipewire_rules::kNodeGroup, nullptr);
}

}  // namespace brimvale::pipewire_identity
