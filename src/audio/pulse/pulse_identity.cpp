#include "pulse_identity.h"

#include <pulse/proplist.h>

namespace brimvale::pulse_identity {

pa_proplist* applicationProperties() noexcept {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, kApplicationName);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, kApplicationId);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, kIconName);
    return properties;
}

pa_proplist* streamProperties(const char* mediaName) noexcept {
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, mediaName);
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, kMediaRole);
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, kIconName);
    return properties;
}

}  // namespace brimvale::pulse_identity
