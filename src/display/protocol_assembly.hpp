// The Dragon's side of the link as one piece: the message I/O over the
// link, the services its requests reach (virtual disks, commands and the
// clock, the video requests, the serial ports and the file service), the
// dispatcher that hands each packet to its service, the stream reader, and
// whether a Dragon is there. Every member is built in the member-initialiser
// list from the references given, in the order written here; nothing is set
// afterwards.
//
// On a stream link whoever connects after a disconnect is a new Dragon: the
// blocks the last one left are closed (their writes already reached the
// system), the directories are those of the start again, and a graphics
// screen it left is closed, so the text screen shows again.
#pragma once

#include "config/config_info.hpp"
#include "core/dragon_presence.hpp"
#include "core/link_watch.hpp"
#include "core/message_io.hpp"
#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "display/graphics_screen.hpp"
#include "display/terminal_output.hpp"
#include "display/typed_key_source.hpp"
#include "display/video_control.hpp"
#include "platform/host/command_runner.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/serial_line.hpp"
#include "services/file_service.hpp"
#include "services/file_table.hpp"
#include "services/serial_driver.hpp"
#include "services/system_services.hpp"
#include "services/virtual_disks.hpp"

namespace mk {

class clock_source;
class event_pump;
class link_port;
class trace_log;

struct protocol_assembly {
    struct parts {
        link_port& link;
        event_pump& pump;
        clock_source& clock;
        // The disk count, sector size and user directory are read from it.
        const config_info_type& config;
        drive_table& drives;
        command_runner& runner;
        serial_line& serial_ports;
        // Where terminal text and command output go, and the graphics screen
        // the video requests draw on.
        terminal_output& terminal;
        graphics_screen& graphics;
        typed_key_source& typed_keys;
        trace_log* trace = nullptr; // the --trace log, if one is kept
        bool commands_enabled = true; // false: --no-commands
    };

    explicit protocol_assembly(parts p);
    protocol_assembly(const protocol_assembly&) = delete;
    protocol_assembly& operator=(const protocol_assembly&) = delete;

    // A new Dragon on a stream link: what the last one left is let go.
    class new_dragon_reset final : public new_dragon_listener {
      public:
        new_dragon_reset(file_table& files, drive_table& drives, graphics_screen& graphics)
            : files_(files), drives_(drives), graphics_(graphics) {}
        void new_dragon() override;

      private:
        file_table& files_;
        drive_table& drives_;
        graphics_screen& graphics_;
    };

    message_io io;
    virtual_disks disks;
    system_services commands_and_clock;
    video_control video;
    // The serial waits end when the Dragon that asked goes away, too.
    link_watch serial_waits;
    serial_driver serial;
    file_table open_files;
    file_service files;
    request_dispatch dispatch;
    new_dragon_reset reset;
    message_stream stream;
    dragon_presence presence;
};

} // namespace mk
