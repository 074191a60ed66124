// The pump the services' own waits use (the serial driver's reads, writes
// and drains): the program's pump, plus a look at the link on each call, so
// such a wait also ends when the Dragon that asked has gone. Nobody could
// take the reply then; the next Dragon must not wait behind it.
#pragma once

#include "link/link_port.hpp"
#include "platform/event_pump.hpp"

namespace mk {

class link_watch final : public event_pump {
  public:
    link_watch(event_pump& inner, link_port& link) : inner_(inner), link_(link) {}

    void pump() override {
        inner_.pump();
        link_.check_peer();
    }
    // A stop of the program, or a break of the exchange.
    bool stop_requested() const override { return inner_.stop_requested() || link_.broken(); }
    void rest(int max_ms) override { inner_.rest(max_ms); }

  private:
    event_pump& inner_;
    link_port& link_;
};

} // namespace mk
