#include "core/request_dispatch.hpp"

namespace mk {

request_owner request_dispatch::owner_of(std::uint8_t command) {
    if (command == 23 || command == 24) return request_owner::hdisk;
    if (command == 21 || command == 33) return request_owner::misc;
    if (command <= 7 || command == 22 || command == 29 || command == 30 || command >= 48)
        return request_owner::video;
    if ((command >= 8 && command <= 20) || (command >= 25 && command <= 28) || command == 31 ||
        command == 32)
        return request_owner::file;
    return request_owner::none;
}

void request_dispatch::dispatch(std::uint8_t command, std::uint8_t* packet,
                                std::uint8_t param_count) {
    request_handler* h = nullptr;
    switch (owner_of(command)) {
    case request_owner::hdisk:
        h = handlers_.hdisk;
        break;
    case request_owner::misc:
        h = handlers_.misc;
        break;
    case request_owner::video:
        h = handlers_.video;
        break;
    case request_owner::file:
        h = handlers_.file;
        break;
    case request_owner::none:
        break;
    }
    if (h) h->handle(command, packet, param_count);
}

} // namespace mk
