// Whether a Dragon is there at the far end of the link, for the screen it
// may hold: while the Dragon's graphics screen is shown, the local command
// keys are the Dragon's, and once it has gone they are the user's again.
//
// Gone means: no Dragon attached (a stream link between Dragons), or nothing
// heard from the link for silence_ms. A parallel cable cannot tell a Dragon
// switched off or crashed from one that is busy, so silence is the sign
// there. A Dragon that waits for the PC's keys keeps asking for them
// (request 51) and one that draws sends its requests, so a live Dragon in
// contact with the PC is not silent that long.
#pragma once

#include <cstdint>

namespace mk {

class clock_source;
class link_port;
class message_stream;

class dragon_presence {
  public:
    static constexpr std::uint64_t silence_ms = 5000;

    dragon_presence(const message_stream& stream, const link_port& link, const clock_source& clock);

    // Notes whether the Dragon has spoken since the last look; once a pass.
    void watch();
    // True when no Dragon is attached or the link has been silent for
    // silence_ms (counted from the last watch() that saw it speak).
    bool gone() const;

  private:
    const message_stream& stream_;
    const link_port& link_;
    const clock_source& clock_;
    std::uint64_t seen_;
    std::uint64_t heard_ms_;
};

} // namespace mk
