/*
 * Wires the interface together in one initialiser list; the constructor's body does nothing.
 * Members are built in the order the struct declares them, so a member must be declared after
 * those its own construction uses. width and typed_keys are not listed and are default-built in
 * their places, width ahead of the region and the terminal that take it.
 */
#include "ui/ui_assembly.hpp"

#include <utility>

namespace mk {

ui_assembly::ui_assembly(screen_parts screen, host_parts host)
    : kit(screen.con, screen.keys), pointer(screen.display, screen.input),
      line(screen.con, screen.keys),
      prompts(kit, line, screen.keys, pointer, host.drives, host.start_dir, std::move(host.notice)),
      settings_file(host.file, prompts), colours(screen.con, screen.keys, screen.input.mouse),
      settings(host.config, kit, screen.keys, pointer, prompts, settings_file),
      help(screen.con, screen.keys, screen.input.mouse, host.files, host.drives, host.config),
      dragon_graphics(screen.graphics, screen.teletype, &pointer), capture(prompts),
      region(screen.screen, width, pointer, prompts),
      terminal(screen.con, terminal_settings::of(host.config),
               terminal_parts{&dragon_graphics, &capture, &region, &pointer, &width}),
      marking(region, pointer, screen.screen), screen_mouse(pointer, region, dragon_graphics),
      keymap_dialog(host.config.keymap, kit, screen.keys, line, screen.input.mouse, prompts),
      actions(program_actions::parts{prompts, typed_keys, capture, region, marking, keymap_dialog,
                                     host.config.keymap, &help, host.desktop}),
      menu(host.config, kit, screen.keys, pointer, settings, colours, settings_file, actions),
      screen_saver(terminal, screen.graphics, screen.clock, screen.idle,
                   idle_screen_saver::files{[&drives = host.drives, &config = host.config] {
                       // The path is worked out at each call, so a user directory changed in the
                       // settings counts from the next one. The captures bind to the drive table
                       // and the record themselves, not to host, which is gone once the
                       // constructor returns.
                       return drives.translate(config.user_dir_text() +
                                               idle_screen_saver::saver_file_name);
                   }}) {}

} // namespace mk
