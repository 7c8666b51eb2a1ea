/*
 * Turns the shared identity names into libpulse property lists, one describing the application and
 * one describing a single stream by the name it is given; each call builds a new list.
 */
#include "pulse_identity.h"

#include <pulse/proplist.h>

namespace brimvale::pulse_identity {

pa_proplist* applicationProperties() noexcept {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, stream_identity::kApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, stream_identity::kApplicationId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, stream_identity::kIconName);
    return properties;
}

pa_proplist* streamProperties(const char* mediaName) noexcept {
    pa_proplist* properties = pa_proplist_new();
    // The list keeps its own copy of the string, so mediaName need not outlive this call.
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, mediaName);
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, kMediaRole);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, stream_identity::kIconName);
    return properties;
}

}  // namespace brimvale::pulse_identity
