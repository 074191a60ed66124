// The whole server as one object, started and shut down in the system's
// fixed order. It opens the run-time ends first (trace, link, front-end:
// each an error line or the opened end), then composes the assemblies over
// them: the screen (platform/screen_assembly.hpp), the local interface and
// the Dragon's screen (ui/ui_assembly.hpp), the Dragon's requests
// (app/protocol_assembly.hpp, with the serial ports, the file table and
// whether a Dragon is there beside it), and the key handler. Every member of an
// assembly is built from references in one go; only the ends are chosen at
// run time.
//
// Start-up: the configuration (banner, file or defaults), the key tables,
// then open_message_processor (disk images, the link at base_addr in the
// input direction, the terminal colours) and the periodic duties' timer.
// Shut-down: disk images and link closed, the Dragon's open files closed
// (their writes reach the disk) and the serial port let go, clipboard
// released; then everything else is let go (trace, link ends, serial
// devices), and the display is given back last of all. A termination
// signal ends the loop from any wait and takes the same way out; so does
// the display going away (a line on stderr says how it went).
#pragma once

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.hpp"
#include "app/held_notices.hpp"
#include "app/protocol_assembly.hpp"
#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "core/dragon_presence.hpp"
#include "core/link_watch.hpp"
#include "core/trace_log.hpp"
#include "keyboard/key_tables.hpp"
#include "keyboard/keypress_handler.hpp"
#include "link/link_port.hpp"
#include "platform/frontend/frontend.hpp"
#include "platform/host/clock_source.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/host_files.hpp"
#include "platform/host/posix_command_runner.hpp"
#include "platform/host/termios_serial_line.hpp"
#include "platform/screen_assembly.hpp"
#include "platform/service_notify.hpp"
#include "platform/signal_watch.hpp"
#include "services/serial_driver.hpp"
#include "ui/local_keys.hpp"
#include "ui/startup_screen.hpp"
#include "ui/ui_assembly.hpp"

namespace mk {

class server_system {
  public:
    // Opens the ends and builds everything up to the display; on failure
    // error() says why (one line) and run() must not be called. Every
    // mistake on the command line is found before anything is opened.
    // start_dir: the directory the program was started in, where the
    // configuration file is looked for without MIKORDA (options' paths are
    // already absolute).
    server_system(program_kind kind, const command_line& options, const std::string& start_dir);
    ~server_system();
    server_system(const server_system&) = delete;
    server_system& operator=(const server_system&) = delete;

    const std::string& error() const { return error_; }
    // Starts the display, runs until Quit or a signal, shuts down. The exit status.
    int run();

  private:
    // Everything that serves the Dragon over the opened ends, built in one
    // go once they are open.
    // On a stream link whoever connects after a disconnect is a new Dragon:
    // the blocks the last one left are closed (their writes already reached
    // the system) and the directories are those of the start again; a
    // graphics screen it left is closed, so the text screen shows again.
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

    struct assembled {
        assembled(server_system& sys, const command_line& options);
        posix_command_runner commands;
        termios_serial_line serial_ports;
        ui_assembly ui;
        // The serial waits end when the Dragon that asked goes away, too.
        link_watch serial_waits;
        serial_driver serial;
        file_table open_files;
        new_dragon_reset reset;
        protocol_assembly protocol;
        dragon_presence presence;
        local_keys local_commands;
        keypress_handler keypress;
        startup_screen startup;
    };

    // The front-end to use; a background job gets none (see the .cpp).
    ui_kind choose_ui(const command_line& options);
    bool open_trace(const command_line& options);
    bool open_link(program_kind kind, const command_line& options);
    bool open_display(ui_kind ui, const command_line& options);
    void initialise_main();
    // The periodic duties: the screen saver, while the configuration has it
    // on, and the capture log's flush.
    void update_utils(int event_pending);
    // One line on stderr, "program: line"; held until the terminal is given
    // back while the front-end draws on the terminal stderr goes to.
    void notice(const std::string& line);
    // One line on stderr and on the PC screen, for what the user must know.
    void tell_problem(const std::string& line);
    void shutdown();

    // Destroyed after the front-end: the lines held while it drew on the
    // terminal are written once the terminal is given back.
    held_notices held_notices_;
    // Destroyed next to last: the terminal is given back only once every
    // image, file, device and link end has been closed, so a key typed at
    // it then meets a finished program. The screen's pump presents through
    // it once it is open.
    std::unique_ptr<frontend> front_;
    std::string error_;
    const char* program_ = "";
    std::string start_dir_;
    std::string link_description_; // the link's notice with the process id
    std::string background_notice_;
    config_info_type system_config{};
    drive_table drives_;
    host_files files_;
    config_file config_file_;
    signal_watch signals_;
    service_notify service_;
    system_clock_source clock_;
    // The PC's key codes for the 25 mappable keys, and back.
    key_translation mappable_keys_;
    // The screen is there before the link: the link's waits keep it live.
    screen_assembly screen_{clock_, signals_, front_};

    // The run-time ends.
    std::ofstream trace_file_;
    std::unique_ptr<trace_log> trace_;
    std::unique_ptr<link_port> hardware_link_;
    std::unique_ptr<tracing_link> traced_link_;
    link_port* link_ = nullptr;

    std::optional<assembled> parts_;
    bool banner_wanted_ = true; // not --no-banner
    bool show_banner_ = true;   // and a display to show it on
    bool started_ = false;
};

} // namespace mk
