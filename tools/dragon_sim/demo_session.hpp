// A short session that shows a new user what the server does: a VT100
// banner in colours with cursor addressing, the server's query, the PC's
// clock, a disk sector written, read back and put back as it was, a listing
// of the PC's current directory through the file server, the
// 40-column mode, the GO51 emulation and the graphics screen; then it keeps
// fetching typed keys and echoes them until the link closes or time is up.
// When the time is up the closing screen says that the demo is over and how
// to quit the server: Alt-F10 Q first. Its cursor is left on the line after
// it, for whatever the caller adds.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/sim_result.hpp"
#include "dragon_sim/sim_steps.hpp"

namespace mk::sim {

class demo_session {
  public:
    demo_session(dragon_client& client, std::ostream& log, const demo_step& options,
                 std::uint16_t sector_size);

    // Plays the session. Fails when a request fails, when the disk's
    // read-back differs, or when the server stops answering; the server
    // closing the link during the key echo is the normal end.
    result<done> run();

  private:
    result<done> banner();
    result<done> clock_part();
    result<done> disk_part();
    result<done> file_part();
    result<done> forty_columns_part();
    result<done> go51_part();
    result<done> graphics_part();
    result<done> echo_keys();
    result<done> closing_screen();

    // VT100 cursor address; this terminal counts row and column from 0.
    static std::string at(int row, int col);
    result<done> say(std::string_view text);
    result<done> say_at(int row, int col, std::uint8_t colour, std::string_view text);
    void pause(int ms) const;
    void note(const std::string& line);

    dragon_client& client_;
    std::ostream& log_;
    demo_step options_;
    std::uint16_t sector_size_;
};

} // namespace mk::sim
