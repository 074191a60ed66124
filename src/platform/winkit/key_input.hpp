// Keys and mouse clicks as one stream of key values, for the windows,
// menus and dialogs: a character code, or the scan code x 256 for an
// extended key, Enter as 10, and a click as click_left (0xFE00),
// click_right (0xFF00) or click_both (0xFD00). Every wait keeps the program
// live through the pump and gives up when the program is asked to stop.
// Times are given in milliseconds or, where the dialogs count them so, in
// ticks of the PC's 18.2 Hz timer.
#pragma once

#include <cstdint>
#include <optional>

namespace mk {

class clock_source;
class event_pump;
struct input_queue;

class key_input {
  public:
    static constexpr int click_left = 0xFE00;
    static constexpr int click_right = 0xFF00;
    static constexpr int click_both = 0xFD00;
    static constexpr int enter = 10;
    // keypressed() results.
    static constexpr int nothing_waiting = 0;
    static constexpr int key_waiting = 2;
    static constexpr int click_waiting = 3;

    key_input(event_pump& pump, input_queue& input, const clock_source& clock);

    static int ticks_to_ms(int ticks) { return ticks * 10000 / 182; }

    // Drops the keys typed and the clicks made so far.
    void discard_pending();
    // key_waiting when a key is queued, click_waiting when a button was
    // pressed since the last test (the click is then kept for read()),
    // nothing_waiting otherwise. Pumps first.
    int keypressed();
    // The next key or click, waiting up to timeout_ms (negative: for as long
    // as it takes); nullopt after the time-out or once the program stops.
    std::optional<int> read(int timeout_ms);
    // The next key or click, however long it takes; nullopt once the
    // program stops (every modal loop then ends).
    std::optional<int> readkey() { return read(-1); }
    // Discards what is pending, then waits up to 9 x n ticks for a key or a
    // click, which is consumed; true if one came.
    bool keywait(int n);
    // The same with the wait in milliseconds.
    bool wait_for_key(int timeout_ms);
    // Waits delay_ms, pumping, without taking any input.
    void delay(int delay_ms);
    bool stop_requested() const;

  private:
    std::optional<int> take_click();
    std::optional<int> take_waiting();

    event_pump& pump_;
    input_queue& input_;
    const clock_source& clock_;
    std::optional<int> held_click_;
};

} // namespace mk
