// The whole server as one object: every module, built once with its
// collaborators passed in, started and shut down in the system's fixed order.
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
#include <string>

#include "app/command_line.hpp"
#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "core/dragon_presence.hpp"
#include "core/link_watch.hpp"
#include "core/main_loop.hpp"
#include "core/message_io.hpp"
#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "core/trace_log.hpp"
#include "display/capture_file.hpp"
#include "display/copy_region.hpp"
#include "display/graphics_screen.hpp"
#include "display/idle_screen_saver.hpp"
#include "display/terminal_output.hpp"
#include "display/video_control.hpp"
#include "keyboard/key_tables.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "keyboard/keyboard_marking.hpp"
#include "keyboard/keypress_handler.hpp"
#include "link/link_port.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/frontend.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/graphics/bios_teletype.hpp"
#include "platform/graphics/cp437_glyphs.hpp"
#include "platform/graphics/graphics_library.hpp"
#include "platform/host/clock_source.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/host_files.hpp"
#include "platform/host/posix_command_runner.hpp"
#include "platform/host/termios_serial_line.hpp"
#include "platform/live_pump.hpp"
#include "platform/screen/console.hpp"
#include "platform/service_notify.hpp"
#include "platform/signal_watch.hpp"
#include "platform/winkit/key_input.hpp"
#include "platform/winkit/line_input.hpp"
#include "platform/winkit/mouse_pointer.hpp"
#include "platform/winkit/window_kit.hpp"
#include "services/file_service.hpp"
#include "services/file_table.hpp"
#include "services/serial_driver.hpp"
#include "services/system_services.hpp"
#include "services/virtual_disks.hpp"
#include "ui/colour_selection.hpp"
#include "ui/config_saver.hpp"
#include "ui/dialogs.hpp"
#include "ui/help_viewer.hpp"
#include "ui/keymap_editor.hpp"
#include "ui/main_menu.hpp"
#include "ui/mouse_handler.hpp"
#include "ui/program_actions.hpp"
#include "ui/settings_dialog.hpp"
#include "ui/startup_screen.hpp"

namespace mk {

class server_system {
  public:
    // Builds everything up to the display; on failure error() says why (one
    // line) and run() must not be called. Every mistake on the command line
    // is found before anything is opened. start_dir: the directory the
    // program was started in, where the configuration file is looked for
    // without MIKORDA (options' paths are already absolute).
    server_system(program_kind kind, const command_line& options, const std::string& start_dir);
    ~server_system();
    server_system(const server_system&) = delete;
    server_system& operator=(const server_system&) = delete;

    const std::string& error() const { return error_; }
    // Starts the display, runs until Quit or a signal, shuts down. The exit status.
    int run();

  private:
    class hooks;

    // The front-end to use; a background job gets none (see the .cpp).
    ui_kind choose_ui(const command_line& options);
    bool open_trace(const command_line& options);
    bool open_link(program_kind kind, const command_line& options);
    bool open_display(ui_kind ui, const command_line& options);
    void initialise_main();
    // The periodic duties: the screen saver, while the configuration has it
    // on, and the capture log's flush.
    void update_utils(int event_pending);
    // One line on stderr, "program: line".
    void notice(const std::string& line) const;
    // One line on stderr and on the PC screen, for what the user must know.
    void tell_problem(const std::string& line);
    void shutdown();

    // First, so it is destroyed last: the terminal is given back only once
    // every image, file, device and link end has been closed, so a key
    // typed at it then meets a finished program.
    std::unique_ptr<frontend> front_;
    std::string error_;
    const char* program_ = "";
    std::string link_description_; // the link's notice with the process id
    std::string background_notice_;
    config_info_type system_config{};
    drive_table drives_;
    host_files files_;
    config_file config_file_;
    signal_watch signals_;
    service_notify service_;
    system_clock_source clock_;
    input_queue input_;
    text_screen screen_;
    console con_{screen_};
    display_state display_{con_};
    live_pump pump_{display_, input_, clock_, signals_};
    key_input key_input_{pump_, input_, clock_};
    cp437_glyphs glyphs_ = cp437_glyphs::load();
    graphics_library graphics_{display_, glyphs_};
    bios_teletype teletype_{display_, glyphs_};
    // The local user interface: window kit, dialogs, settings, menus.
    window_kit kit_{con_, key_input_};
    mouse_pointer mouse_{display_, input_};
    line_input line_input_{con_, key_input_};
    dialogs dialogs_; // its file prompts take names from the start directory
    config_saver config_saver_{config_file_, dialogs_};
    colour_selection colour_list_{con_, key_input_, input_.mouse};
    settings_dialog settings_{system_config, kit_, key_input_, mouse_, dialogs_, config_saver_};
    help_viewer help_{con_, key_input_, input_.mouse, files_, drives_, system_config};
    // Terminal output, the copy region, capture, marking and the key map
    // editor: what the menus' entries and action codes carry out.
    terminal_output terminal_{con_, terminal_settings::of(system_config)};
    keyboard_buffer keyboard_buffer_;
    capture_file capture_{dialogs_};
    copy_region region_{screen_, terminal_, mouse_, dialogs_};
    keyboard_marking marking_{region_, mouse_, terminal_, screen_};
    mouse_handler mouse_handler_{mouse_, region_, terminal_};
    keymap_editor keymap_editor_{system_config.keymap, kit_,         key_input_,
                                 line_input_,          input_.mouse, dialogs_};
    program_actions menu_actions_{
        program_actions::parts{dialogs_, keyboard_buffer_, capture_, region_, marking_,
                               keymap_editor_, system_config.keymap, [this] { help_.main_help(); },
                               [this](std::span<const std::uint8_t> text) {
                                   if (front_) front_->copy_to_desktop(text);
                               }}};
    main_menu main_menu_{system_config, kit_,         key_input_,    mouse_,
                         settings_,     colour_list_, config_saver_, menu_actions_};

    std::unique_ptr<link_port> hardware_link_;
    std::ofstream trace_file_;
    std::unique_ptr<trace_log> trace_;
    std::unique_ptr<tracing_link> traced_link_;
    link_port* link_ = nullptr;

    std::unique_ptr<message_io> io_;
    std::unique_ptr<graphics_screen> graphics_screen_;
    std::unique_ptr<idle_screen_saver> saver_;
    key_translation key_tables_;
    std::unique_ptr<hooks> hooks_;
    std::unique_ptr<keypress_handler> keypress_;
    std::unique_ptr<virtual_disks> disks_;
    std::unique_ptr<posix_command_runner> runner_;
    std::unique_ptr<system_services> misc_;
    std::unique_ptr<video_control> video_;
    std::unique_ptr<termios_serial_line> serial_line_;
    std::unique_ptr<link_watch> serial_pump_;
    std::unique_ptr<serial_driver> serial_;
    std::unique_ptr<file_table> file_table_;
    std::unique_ptr<file_service> file_service_;
    std::unique_ptr<request_dispatch> dispatch_;
    std::unique_ptr<message_stream> stream_;
    std::unique_ptr<dragon_presence> presence_;
    std::unique_ptr<startup_screen> startup_;
    bool banner_wanted_ = true; // not --no-banner
    bool show_banner_ = true;   // and a display to show it on
    bool started_ = false;
};

} // namespace mk
