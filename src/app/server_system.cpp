#include "app/server_system.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/link_factory.hpp"
#include "platform/frontend/frontend_choices.hpp"
#include "platform/frontend/terminal/terminal_frontend.hpp"
#include "platform/process_env.hpp"

namespace mk {

// What the key handler needs of the menus, help, marking and graphics:
// Alt-F10 opens the main menu, Alt-F1 the help the menu's Help field shows,
// and while the keyboard marking is on its keys go there. The Dragon's
// graphics screen holds the two keys only while its Dragon is there; once
// it has gone they work again, giving the text screen back first.
class server_system::hooks final : public keyboard_hooks {
  public:
    hooks(graphics_screen& graphics, const dragon_presence& presence, main_menu& menu,
          menu_actions& actions, keyboard_marking& marking)
        : graphics_(graphics), presence_(presence), menu_(menu), actions_(actions),
          marking_(marking) {}
    int activate_main_menu() override {
        graphics_.return_to_text();
        return menu_.activate_main_menu();
    }
    void main_help() override {
        graphics_.return_to_text();
        actions_.main_help();
    }
    bool marking() const override { return marking_.marking(); }
    void process_mark_key(std::uint8_t keypress) override { marking_.process_mark_key(keypress); }
    bool graphics_selected() const override { return graphics_.shown() && !presence_.gone(); }

  private:
    graphics_screen& graphics_;
    const dragon_presence& presence_;
    main_menu& menu_;
    menu_actions& actions_;
    keyboard_marking& marking_;
};

namespace {

link_driver_kind driver_of(program_kind kind) {
    return kind == program_kind::lpt ? link_driver_kind::lpt : link_driver_kind::ppi;
}

} // namespace

server_system::server_system(program_kind kind, const command_line& options,
                             const std::string& start_dir)
    : program_(program_name(kind)),
      config_file_(system_config, drives_, files_, environment_value("MIKORDA"), start_dir),
      dialogs_(kit_, line_input_, key_input_, mouse_, drives_, start_dir,
               [this](const std::string& line) { notice(line); }),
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

    io_ = std::make_unique<message_io>(*link_);
    graphics_screen_ = std::make_unique<graphics_screen>(graphics_, teletype_, terminal_);
    graphics_screen_->set_mouse(&mouse_);
    terminal_.set_graphics_hook(graphics_screen_.get());
    terminal_.set_capture_log(&capture_);
    terminal_.set_copy_region_hook(&region_);
    terminal_.set_mouse(&mouse_);
    saver_ = std::make_unique<idle_screen_saver>(
        terminal_, graphics_, clock_, pump_, idle_screen_saver::files{[this] {
            return drives_.translate(system_config.user_dir_text() +
                                     idle_screen_saver::saver_file_name);
        }});
    disks_ = std::make_unique<virtual_disks>(*io_, disk_settings::of(system_config), drives_);
    runner_ = std::make_unique<posix_command_runner>(pump_);
    terminal_output& terminal = terminal_;
    misc_ = std::make_unique<system_services>(
        *io_, clock_, *runner_,
        [&terminal](std::span<const std::uint8_t> out) { terminal.write_raw(out); },
        !options.no_commands);
    video_ = std::make_unique<video_control>(*io_, terminal_, *graphics_screen_, keyboard_buffer_);
    serial_line_ = std::make_unique<termios_serial_line>(options.coms);
    // The serial waits end when the Dragon that asked goes away, too.
    serial_pump_ = std::make_unique<link_watch>(pump_, *link_);
    serial_ = std::make_unique<serial_driver>(*serial_line_, *serial_pump_);
    file_table_ = std::make_unique<file_table>(drives_, *serial_);
    file_service_ = std::make_unique<file_service>(*io_, *file_table_);
    dispatch_ = std::make_unique<request_dispatch>(
        request_dispatch::handlers{disks_.get(), misc_.get(), video_.get(), file_service_.get()});
    stream_ = std::make_unique<message_stream>(*link_, terminal_, *dispatch_, pump_);
    stream_->set_trace(trace_.get());
    presence_ = std::make_unique<dragon_presence>(*stream_, *link_, clock_);
    hooks_ =
        std::make_unique<hooks>(*graphics_screen_, *presence_, main_menu_, menu_actions_, marking_);
    keypress_ = std::make_unique<keypress_handler>(input_.keys, key_tables_, system_config.keymap,
                                                   keyboard_buffer_, *hooks_, con_);
    // On a stream link whoever connects after a disconnect is a new Dragon:
    // the blocks the last one left are closed (their writes already reached
    // the system) and the directories are those of the start again; a
    // graphics screen it left is closed, so the text screen shows again.
    stream_->set_new_dragon_action([this] {
        file_table_->close_all();
        drives_.return_to_start();
        graphics_screen_->return_to_text();
    });
    startup_ = std::make_unique<startup_screen>(system_config, config_file_, files_, con_,
                                                key_input_, kit_, show_banner_);
    startup_->set_link_description(link_description_);
    if (!open_display(ui, options)) return;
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
    link_open_result opened = mk::open_link(
        spec, driver_of(kind), static_cast<std::uint16_t>(system_config.base_addr), pump_, clock_);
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
    pump_.set_frontend(front_.get());
    return true;
}

void server_system::notice(const std::string& line) const {
    std::fprintf(stderr, "%s: %s\n", program_, line.c_str());
}

void server_system::tell_problem(const std::string& line) {
    notice(line);
    startup_->show_problem(line);
}

void server_system::initialise_main() {
    // The mouse is reset and its pointer shown once the front-end has said
    // whether it has one.
    pump_.pump();
    mouse_.attach_mouse();
    mouse_.show_mouse();
    startup_->get_config_data();
    // Without a display the missing-file notice goes to stderr instead.
    if (banner_wanted_ && !show_banner_ && !startup_->loaded_from_file())
        notice(config_file_.read_notice());
    key_tables_.init_keyboard_tables();
    // open_message_processor: disks, the link in the input direction, colours.
    disks_->open_hdisk();
    link_->SET_PORT_BASE(system_config.base_addr, system_config.irq, system_config.dma);
    terminal_.set_text_attr(system_config.fore_colour, system_config.back_colour);
    // A user directory or a disk the Dragon cannot use would otherwise only
    // show as failed requests.
    if (const std::string problem = config_file_.user_dir_problem(); !problem.empty())
        tell_problem(problem);
    for (const std::string& problem : disks_->open_problems())
        tell_problem(problem);
    // The screen saver's idle timer starts, switched on or not: one switched
    // on later counts its idle time from here.
    saver_->screen_saver(1);
    started_ = true;
}

void server_system::update_utils(int event_pending) {
    presence_->watch();
    if (system_config.screen_saver != 0) saver_->screen_saver(event_pending);
    // An idle pass hands the capture log's bytes to the system and tells the
    // user when a failed write ended it.
    if (event_pending != 0) return;
    capture_.flush();
    capture_.report_failure();
}

int server_system::run() {
    initialise_main();
    // A service manager that waits for the server to be ready learns it now:
    // disks open, the link about to be served.
    service_.ready(link_description_.empty() ? std::string("serving the Dragon")
                                             : link_description_);
    main_loop_parts parts;
    parts.keypress_detected = [this] { return keypress_->keypress_detected() == 1; };
    parts.process_keypress = [this] { return keypress_->process_keypress(); };
    parts.mouse_event = [this] { return mouse_handler_.mouse_event() == 1; };
    parts.process_mouse_event = [this] { mouse_handler_.process_mouse_event(); };
    parts.update_utils = [this](int event_pending) { update_utils(event_pending); };
    // Marking, copy, select all and export: the menus' actions carry them out.
    parts.carry_out_action = [this](int code) { main_menu_.carry_out_action(code); };
    main_loop loop(*stream_, std::move(parts), pump_, pump_);
    loop.run();
    if (front_->lost() && !front_->lost_reason().empty())
        std::fprintf(stderr, "%s: %s; shutting down\n", program_, front_->lost_reason().c_str());
    shutdown();
    return 0;
}

void server_system::shutdown() {
    if (started_) {
        started_ = false;
        service_.stopping();
        // close_message_processor, then close_video_ctrl.
        disks_->close_hdisk();
        link_->CLOSE_IO_PORT();
        // The Dragon's files and the serial port are closed too, so nothing
        // it wrote stays in a buffer.
        file_table_->close_all();
        terminal_.close_video_ctrl();
        capture_.close();
        mouse_.detach_mouse();
    }
    // The display is given back when front_, the last member, goes.
}

} // namespace mk
