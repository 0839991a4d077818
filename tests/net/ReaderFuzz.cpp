// libFuzzer entry: any bytes through the client message reader; whatever it accepts must write
// back to a frame that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/Protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto r = net::readClientMessage(text);
    if (r.message) {
        const std::string again = net::writeClientMessage(*r.message);
        const auto back = net::readClientMessage(again);
        if (!back.message || net::writeClientMessage(*back.message) != again) std::abort();
    }
    return 0;
}
