// Carries out the simulator's steps against a server, one at a time, and
// reports what each one got back on an output stream. A failed step is an
// error result whose text says what was expected and what came back.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <type_traits>

#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/file_session.hpp"
#include "dragon_sim/sim_result.hpp"
#include "dragon_sim/sim_steps.hpp"

namespace mk::sim {

class step_runner {
  public:
    step_runner(dragon_client& client, std::ostream& out, std::uint16_t sector_size);

    result<done> run(const step& s);
    // Runs the lines in order and stops at the first failure, whose message
    // names the line ("line 4 (expect-keys 41): ...").
    result<done> run_script(std::span<const script_line> lines);

    // The visitors of run(), one per kind of step.
    result<done> operator()(const text_step& s);
    result<done> operator()(const packet_step& s);
    result<done> operator()(const sector_step& s);
    result<done> operator()(const clock_step& s);
    result<done> operator()(const keys_step& s);
    result<done> operator()(const query_step& s);
    result<done> operator()(const run_step& s);
    result<done> operator()(const emulation_step& s);
    result<done> operator()(const colours_step& s);
    result<done> operator()(const mode_step& s);
    result<done> operator()(const sleep_step& s);
    result<done> operator()(const draw_step& s);
    result<done> operator()(const demo_step& s);
    // Files, directories and the serial port: carried out by the file
    // session, which keeps the serial port's handle from step to step.
    template <typename file_step>
    requires std::is_invocable_r_v<result<done>, file_session&, const file_step&> result<done>
    operator()(const file_step& s) {
        return files_(s);
    }

  private:
    // FILE as one sector: padded with zeros, refused when longer.
    result<std::vector<std::uint8_t>> load_sector_file(const std::string& path);

    dragon_client& client_;
    std::ostream& out_;
    std::uint16_t sector_size_;
    file_session files_;
};

} // namespace mk::sim
