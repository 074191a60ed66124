// The protocol assembly: what turns the link's byte stream into served
// requests, built once from fully constructed collaborators. In build order:
// the message I/O over the link, the four services (virtual disks, system
// services, video control, file service), the dispatcher over them, and the
// stream reader that feeds the dispatcher and shows text through the text
// sink. Members are public and fixed for the assembly's life; nothing is set
// after construction. The server, the tests' protocol rig and the fuzz
// target build this same assembly.
#pragma once

#include <utility>

#include "config/disk_settings.hpp"
#include "core/message_io.hpp"
#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "core/text_sink.hpp"
#include "display/graphics_screen.hpp"
#include "display/terminal_output.hpp"
#include "display/typed_key_source.hpp"
#include "display/video_control.hpp"
#include "link/link_port.hpp"
#include "platform/event_pump.hpp"
#include "platform/host/clock_source.hpp"
#include "platform/host/command_runner.hpp"
#include "platform/host/drive_table.hpp"
#include "services/file_service.hpp"
#include "services/file_table.hpp"
#include "services/system_services.hpp"
#include "services/virtual_disks.hpp"

namespace mk {

struct protocol_assembly {
    // What the assembly is built over; every reference must outlive it.
    struct parts {
        link_port& link;
        text_sink& text;
        event_pump& pump;
        disk_settings disks;
        const drive_table& drives;
        clock_source& clock;
        command_runner& runner;
        system_services::output_sink command_output;
        bool commands_enabled = true;
        terminal_output& terminal;
        graphics_screen& graphics;
        typed_key_source& keys;
        file_table& files;
        // The --trace log, if one is kept.
        trace_log* trace = nullptr;
        // Told of each new Dragon on a stream link, if anything needs letting go.
        new_dragon_listener* new_dragon = nullptr;
    };

    explicit protocol_assembly(parts p)
        : io(p.link), disks(io, p.disks, p.drives),
          commands_and_clock(io, p.clock, p.runner, std::move(p.command_output),
                             p.commands_enabled),
          video(io, p.terminal, p.graphics, p.keys), file(io, p.files),
          dispatch({&disks, &commands_and_clock, &video, &file}),
          stream(p.link, p.text, dispatch, p.pump, p.trace, p.new_dragon) {}

    protocol_assembly(const protocol_assembly&) = delete;
    protocol_assembly& operator=(const protocol_assembly&) = delete;

    message_io io;
    virtual_disks disks;
    // Command lines (request 21) and the date and time (33).
    system_services commands_and_clock;
    video_control video;
    file_service file;
    request_dispatch dispatch;
    message_stream stream;
};

} // namespace mk
