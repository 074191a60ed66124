/*
 * Wires the link's objects together, earlier members feeding later ones: io goes into the
 * services, their addresses into dispatch, and dispatch and reset into stream.
 */
#include "display/protocol_assembly.hpp"

namespace mk {

// The lambda binds the terminal itself, not p, because p is gone once construction ends.
protocol_assembly::protocol_assembly(parts p)
    : io(p.link), disks(io, disk_settings::of(p.config), p.drives),
      commands_and_clock(
          io, p.clock, p.runner,
          [&terminal = p.terminal](std::span<const std::uint8_t> out) { terminal.write_raw(out); },
          p.commands_enabled),
      video(io, p.terminal, p.graphics, p.typed_keys), serial_waits(p.pump, p.link),
      serial(p.serial_ports, serial_waits), open_files(p.drives, serial),
      files(io, open_files),
      dispatch(request_dispatch::handlers{&disks, &commands_and_clock, &video, &files}),
      reset(open_files, p.drives, p.graphics),
      stream(p.link, p.terminal, dispatch, p.pump, p.trace, &reset),
      presence(stream, p.link, p.clock) {}

void protocol_assembly::new_dragon_reset::new_dragon() {
    // Closing goes through the file table, which covers both drive files and serial ports.
    files_.close_all();
    drives_.return_to_start();
    graphics_.return_to_text();
}

} // namespace mk
