// The event pump the tests stand in for the real one, set up by each test
// for what it needs. It counts its pumps and rests, runs actions planned for
// given pumps, moves a manual clock (by a fixed step on every pump, by the
// time asked for on every rest), and plays a script as a user acting while
// the program waits: keys and clicks handed over one at a time, pauses that
// let time pass, named snapshots of the screen and a stop. It notes each
// distinct screen a rest saw, and asks the program to stop on request,
// after a number of pumps, on a condition, or once the script is spent.
//
// The script is played on rests (a modal loop that finds nothing to do rests
// and the user acts) or, with feed_mode::when_idle, on pumps as soon as the
// input queue is empty again (a user acting in turn). Either way a pause
// only passes on rests, and a snapshot is taken as soon as it comes up.
// on_pump and deliver put it behind a front-end: reading and presenting on
// each pump, keys and clicks injected into the front-end instead of the
// input queue.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "../screen_rows.hpp"
#include "fake_clock.hpp"
#include "platform/event_pump.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/text_screen.hpp"

namespace mk::test {

// Time passing with nothing done: taken from the rests, up to ms in all.
struct pause_step {
    std::uint64_t ms = 0;
};
// The wired screen as it stands, kept under a name.
struct snapshot_step {
    std::string name;
};
// The program asked to stop, as by a termination signal.
struct stop_step {};

using user_input = std::variant<pc_key, mouse_report>;
using script_step = std::variant<pc_key, mouse_report, pause_step, snapshot_step, stop_step>;

class scripted_pump final : public event_pump {
  public:
    // What the pump works on; each part may be left out.
    struct wiring {
        manual_clock* clock = nullptr;       // moved by pumps and rests
        input_queue* input = nullptr;        // where keys and clicks go
        const text_screen* screen = nullptr; // what snapshots and rests note
        const console* cursor = nullptr;     // whose cursor snapshots note
    };
    enum class feed_mode {
        on_rest,   // each rest plays the next step
        when_idle, // each pump hands over the next key or click once the queue is empty
    };

    scripted_pump() = default;
    explicit scripted_pump(wiring w) : wiring_(w) {}
    // A pump that asks the program to stop from its Nth pump on.
    static scripted_pump stopping_after(int pumps) {
        scripted_pump p;
        p.stop_after_pumps = pumps;
        return p;
    }

    // ---- the set-up, done by the test before the run
    feed_mode feed = feed_mode::on_rest;
    std::uint64_t ms_per_pump = 0; // the clock's step on every pump
    // Whether a rest that plays a key or click lets its time pass as well
    // (otherwise only rests with nothing to play, and pauses, take time).
    bool steps_take_time = false;
    int stop_after_pumps = -1; // negative: no limit
    // Stop once the script is spent and this much time has passed in rests
    // since (0: at the first rest that finds nothing left to play).
    std::optional<std::uint64_t> dry_limit_ms;
    // Stop as soon as the script is spent and no typed key is left waiting.
    bool stop_when_spent = false;
    std::function<bool()> stop_when; // a further condition to stop on
    std::function<void()> on_pump;   // runs first in every pump
    // Where keys and clicks go; the wired input queue when not set.
    std::function<void(const user_input&)> deliver;
    std::map<int, std::function<void()>> actions; // run by the Nth pump (from 1)
    bool stop = false;                            // set: the program is asked to stop

    void add(const script_step& s) { script.push_back(s); }
    void add(const std::vector<script_step>& steps) {
        script.insert(script.end(), steps.begin(), steps.end());
    }
    void add(const std::vector<user_input>& steps) {
        for (const auto& s : steps)
            std::visit([this](const auto& e) { script.push_back(e); }, s);
    }
    // Each character of text as a key.
    void type(const std::string& text) {
        for (char c : text)
            script.push_back(pc_key::character(static_cast<std::uint8_t>(c)));
    }
    void enter() { script.push_back(pc_key::character(13)); }
    bool script_done() const { return script.empty(); }

    void request_stop() { stop = true; }
    // Whether the dry limit made the pump stop.
    bool ran_dry() const { return ran_dry_; }

    // Whether any screen a rest noted showed text on one of its rows.
    bool showed(const std::string& text) const {
        for (const auto& screen : shown)
            for (const auto& row : screen)
                if (row.find(text) != std::string::npos) return true;
        return false;
    }

    void pump() override {
        ++pumps;
        if (on_pump) on_pump();
        if (wiring_.clock != nullptr && ms_per_pump != 0) wiring_.clock->advance(ms_per_pump);
        if (const auto it = actions.find(pumps); it != actions.end()) it->second();
        if (feed == feed_mode::when_idle) play_when_idle();
    }

    bool stop_requested() const override {
        if (stop) return true;
        if (stop_after_pumps >= 0 && pumps >= stop_after_pumps) return true;
        if (stop_when_spent && script.empty() &&
            (wiring_.input == nullptr || wiring_.input->keys.empty()))
            return true;
        return stop_when && stop_when();
    }

    void rest(int max_ms) override {
        const auto ms = static_cast<std::uint64_t>(max_ms < 0 ? 0 : max_ms);
        ++rests;
        rested_ms += ms;
        take_snapshots();
        note_screen();
        if (feed == feed_mode::on_rest && !script.empty() &&
            !std::holds_alternative<pause_step>(script.front())) {
            if (steps_take_time) advance(ms);
            play_front();
            return;
        }
        if (!script.empty() && std::holds_alternative<pause_step>(script.front())) {
            auto& p = std::get<pause_step>(script.front());
            const std::uint64_t step = std::min(p.ms, ms);
            advance(step);
            p.ms -= step;
            if (p.ms == 0) script.pop_front();
            return;
        }
        advance(ms);
        if (script.empty()) {
            dry_ms_ += ms;
            if (dry_limit_ms && dry_ms_ >= *dry_limit_ms) stop = ran_dry_ = true;
        }
    }

    // ---- what the run left
    std::deque<script_step> script;
    int pumps = 0;
    int rests = 0;
    std::uint64_t rested_ms = 0;
    std::map<std::string, text_screen> snapshots;
    // The text cursor at each snapshot (0-based column and row), when wired.
    std::map<std::string, std::pair<int, int>> cursors;
    // Every screen a rest saw that differed from the one before, as rows.
    std::vector<std::vector<std::string>> shown;

  private:
    void advance(std::uint64_t ms) {
        if (wiring_.clock != nullptr) wiring_.clock->advance(ms);
    }
    void take_snapshots() {
        while (!script.empty()) {
            const auto* shot = std::get_if<snapshot_step>(&script.front());
            if (shot == nullptr) return;
            if (wiring_.screen != nullptr) snapshots[shot->name] = *wiring_.screen;
            if (wiring_.cursor != nullptr)
                cursors[shot->name] = {wiring_.cursor->cursor_column(),
                                       wiring_.cursor->cursor_row()};
            script.pop_front();
        }
    }
    void note_screen() {
        if (wiring_.screen == nullptr) return;
        auto rows = test::rows(*wiring_.screen, 1, wiring_.screen->height());
        if (shown.empty() || shown.back() != rows) shown.push_back(std::move(rows));
    }
    void hand_over(const user_input& e) {
        if (deliver) {
            deliver(e);
        } else if (wiring_.input != nullptr) {
            std::visit([this](const auto& v) { wiring_.input->push(v); }, e);
        }
    }
    // Plays the step at the front, which is no pause.
    void play_front() {
        const script_step next = script.front();
        script.pop_front();
        if (std::holds_alternative<stop_step>(next)) stop = true;
        if (const auto* k = std::get_if<pc_key>(&next)) hand_over(*k);
        if (const auto* m = std::get_if<mouse_report>(&next)) hand_over(*m);
    }
    // Once the last key or click has been taken: the snapshots due, then the
    // next step.
    void play_when_idle() {
        const bool idle = wiring_.input == nullptr ||
                          (wiring_.input->keys.empty() && !wiring_.input->mouse.pressed());
        if (!idle) return;
        take_snapshots();
        if (!script.empty() && !std::holds_alternative<pause_step>(script.front())) play_front();
    }

    wiring wiring_{};
    std::uint64_t dry_ms_ = 0;
    bool ran_dry_ = false;
};

} // namespace mk::test
