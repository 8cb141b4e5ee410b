#include "bridge/bridge.h"

namespace tuner {

Bridge::Bridge() {
    // Without the registration a queued delivery of a map payload silently never runs.
    qRegisterMetaType<tuner::Map>("tuner::Map");
}

}  // namespace tuner
