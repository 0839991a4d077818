// Builds without speech-dispatcher's client library (the Android library, a machine without it):
// there is no desktop speech service to reach.

#include "platform/Speech.h"

namespace platform {

std::unique_ptr<Speech> createSpeechDispatcher(std::string* whyNot) {
    if (whyNot) *whyNot = "built without speech-dispatcher";
    return nullptr;
}

}  // namespace platform
