#include "app/server_system.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/main_loop.hpp"
#include "link/link_factory.hpp"
#include "platform/frontend/frontend_choices.hpp"
#include "platform/frontend/terminal/terminal_frontend.hpp"
#include "platform/process_env.hpp"

namespace mk {

namespace {

link_driver_kind driver_of(program_kind kind) {
    return kind == program_kind::lpt ? link_driver_kind::lpt : link_driver_kind::ppi;
}

} // namespace

server_system::assembled::assembled(server_system& sys, const command_line& options)
    : commands(sys.screen_.pump), serial_ports(options.coms),
      ui(ui_assembly::screen_parts::of(sys.screen_),
         ui_assembly::host_parts{
             sys.system_config, sys.config_file_, sys.files_, sys.drives_, sys.start_dir_,
             [&sys](const std::string& line) { sys.notice(line); }, sys.front_.get()}),
      serial_waits(sys.screen_.pump, *sys.link_), serial(serial_ports, serial_waits),
      open_files(sys.drives_, serial), reset(open_files, sys.drives_, ui.dragon_graphics),
      protocol(protocol_assembly::parts{
          *sys.link_, ui.terminal, sys.screen_.pump, disk_settings::of(sys.system_config),
          sys.drives_, sys.clock_, commands,
          [&terminal = ui.terminal](std::span<const std::uint8_t> out) { terminal.write_raw(out); },
          !options.no_commands, ui.terminal, ui.dragon_graphics, ui.typed_keys, open_files,
          sys.trace_.get(), &reset}),
      presence(protocol.stream, *sys.link_, sys.clock_),
      local_commands(ui.dragon_graphics, presence, ui.menu, ui.actions, ui.marking),
      keypress(sys.screen_.input.keys, sys.mappable_keys_, sys.system_config.keymap, ui.typed_keys,
               local_commands, sys.screen_.con),
      startup(sys.system_config, sys.config_file_, sys.files_, sys.screen_.con, sys.screen_.keys,
              ui.kit, sys.show_banner_, sys.link_description_) {}

void server_system::new_dragon_reset::new_dragon() {
    files_.close_all();
    drives_.return_to_start();
    graphics_.return_to_text();
}

server_system::server_system(program_kind kind, const command_line& options,
                             const std::string& start_dir)
    : program_(program_name(kind)), start_dir_(start_dir),
      config_file_(system_config, drives_, files_, environment_value("MIKORDA"), start_dir),
      banner_wanted_(!options.no_banner) {
    for (const auto& [letter, dir] : options.drives) {
        if (!drives_.map(letter, dir)) {
            error_ = std::string("--drive ") + letter + ":" + dir + ": no such directory";
            return;
        }
    }
    const ui_kind ui = choose_ui(options);
    if (!error_.empty() || !open_trace(options)) return;
    // Banner and notice wait for a key: only where someone can press one.
    show_banner_ = banner_wanted_ && ui != ui_kind::headless;
    drives_.start_at_working_directory();
    if (!open_link(kind, options)) return;
    if (!open_display(ui, options)) return;
    parts_.emplace(*this, options);
}

server_system::~server_system() {
    shutdown();
}

ui_kind server_system::choose_ui(const command_line& options) {
    if (options.ui) {
        // Checked now, so the mistake is reported before anything is opened.
        std::string why;
        if (*options.ui == ui_kind::terminal && !terminal_frontend::usable(terminal_options{}, why))
            error_ = "--ui=terminal: " + why;
        return *options.ui;
    }
    if (!stdout_is_terminal()) return ui_kind::headless;
    // A background job that draws on its terminal is stopped by the shell
    // (and then holds the Dragon's requests): it runs without a display.
    if (stdout_terminal_in_background()) {
        background_notice_ = std::string(program_) +
                             ": started in the background: no display (--ui=headless); run it "
                             "in the foreground to see the Dragon's screen";
        return ui_kind::headless;
    }
    return ui_kind::terminal;
}

bool server_system::open_trace(const command_line& options) {
    if (options.trace_file.empty()) return true;
    errno = 0;
    trace_file_.open(options.trace_file, std::ios::out | std::ios::trunc);
    if (!trace_file_) {
        const int e = errno;
        error_ = "--trace=" + options.trace_file + ": cannot create the file" +
                 (e != 0 ? std::string(": ") + std::strerror(e) : std::string());
        return false;
    }
    trace_ = std::make_unique<trace_log>(trace_file_);
    return true;
}

bool server_system::open_link(program_kind kind, const command_line& options) {
    // The link's base address comes from the configuration: read it quietly
    // now, so a link that cannot be opened is reported before the display
    // takes the terminal. The banner and notice come with the real start-up.
    if (!config_file_.read_config_data()) system_config.load_defaults();
    config_file_.ensure_user_dir();
    const std::string spec = options.link.empty() ? default_link(kind) : options.link;
    link_open_result opened =
        mk::open_link(spec, driver_of(kind), static_cast<std::uint16_t>(system_config.base_addr),
                      screen_.pump, clock_);
    if (!opened.link) {
        error_ = opened.error;
        return false;
    }
    if (!opened.notice.empty()) {
        // With the process id, so the user can stop this server (and no other).
        link_description_ = opened.notice + " (pid " + std::to_string(process_id()) + ")";
        std::fprintf(stderr, "%s: %s\n", program_, link_description_.c_str());
    }
    if (!background_notice_.empty()) std::fprintf(stderr, "%s\n", background_notice_.c_str());
    // Which configuration file is in force, so a saved one is seen to be found.
    if (!config_file_.config_read_from().empty()) notice(config_file_.read_notice());
    hardware_link_ = std::move(opened.link);
    link_ = hardware_link_.get();
    if (trace_) {
        traced_link_ = std::make_unique<tracing_link>(*hardware_link_, *trace_);
        link_ = traced_link_.get();
    }
    return true;
}

bool server_system::open_display(ui_kind ui, const command_line& options) {
    const frontend_choice& choice = frontend_of(ui);
    std::string why;
    front_ = choice.open(frontend_options{options.graphics}, why);
    if (!front_) {
        error_ = "--ui=" + std::string(choice.name) + ": " + why;
        return false;
    }
    return true;
}

void server_system::notice(const std::string& line) {
    std::string text = std::string(program_) + ": " + line;
    if (front_ && front_->covers_stderr())
        held_notices_.hold(std::move(text));
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void server_system::tell_problem(const std::string& line) {
    notice(line);
    parts_->startup.show_problem(line);
}

void server_system::initialise_main() {
    // The mouse is reset and its pointer shown once the front-end has said
    // whether it has one.
    screen_.pump.pump();
    ui_assembly& ui = parts_->ui;
    protocol_assembly& protocol = parts_->protocol;
    ui.pointer.attach_mouse();
    ui.pointer.show_mouse();
    parts_->startup.get_config_data();
    // Without a display the missing-file notice goes to stderr instead.
    if (banner_wanted_ && !show_banner_ && !parts_->startup.loaded_from_file())
        notice(config_file_.read_notice());
    mappable_keys_.init_keyboard_tables();
    // open_message_processor: disks, the link in the input direction, colours.
    protocol.disks.open_hdisk();
    link_->SET_PORT_BASE(system_config.base_addr, system_config.irq, system_config.dma);
    ui.terminal.set_text_attr(system_config.fore_colour, system_config.back_colour);
    // A user directory or a disk the Dragon cannot use would otherwise only
    // show as failed requests.
    if (const std::string problem = config_file_.user_dir_problem(); !problem.empty())
        tell_problem(problem);
    for (const std::string& problem : protocol.disks.open_problems())
        tell_problem(problem);
    // The screen saver's idle timer starts, switched on or not: one switched
    // on later counts its idle time from here.
    ui.screen_saver.screen_saver(1);
    started_ = true;
}

void server_system::update_utils(int event_pending) {
    parts_->presence.watch();
    if (system_config.screen_saver != 0) parts_->ui.screen_saver.screen_saver(event_pending);
    // An idle pass hands the capture log's bytes to the system and tells the
    // user when a failed write ended it.
    if (event_pending != 0) return;
    parts_->ui.capture.flush();
    parts_->ui.capture.report_failure();
}

int server_system::run() {
    initialise_main();
    // A service manager that waits for the server to be ready learns it now:
    // disks open, the link about to be served.
    service_.ready(link_description_.empty() ? std::string("serving the Dragon")
                                             : link_description_);
    keypress_handler& keypress = parts_->keypress;
    mouse_handler& screen_mouse = parts_->ui.screen_mouse;
    main_menu& menu = parts_->ui.menu;
    main_loop_parts parts;
    parts.keypress_detected = [&keypress] { return keypress.keypress_detected() == 1; };
    parts.process_keypress = [&keypress] { return keypress.process_keypress(); };
    parts.mouse_event = [&screen_mouse] { return screen_mouse.mouse_event() == 1; };
    parts.process_mouse_event = [&screen_mouse] { screen_mouse.process_mouse_event(); };
    parts.update_utils = [this](int event_pending) { update_utils(event_pending); };
    // Marking, copy, select all and export: the menus' actions carry them out.
    parts.carry_out_action = [&menu](int code) { menu.carry_out_action(code); };
    main_loop loop(parts_->protocol.stream, std::move(parts), screen_.pump, screen_.pump);
    loop.run();
    if (front_->lost() && !front_->lost_reason().empty())
        notice(front_->lost_reason() + "; shutting down");
    shutdown();
    return 0;
}

void server_system::shutdown() {
    if (started_) {
        started_ = false;
        service_.stopping();
        // close_message_processor, then close_video_ctrl.
        parts_->protocol.disks.close_hdisk();
        link_->CLOSE_IO_PORT();
        // The Dragon's files and the serial port are closed too, so nothing
        // it wrote stays in a buffer.
        parts_->open_files.close_all();
        parts_->ui.terminal.close_video_ctrl();
        parts_->ui.capture.close();
        parts_->ui.pointer.detach_mouse();
    }
    // The display is given back when front_, the last member, goes.
}

} // namespace mk
