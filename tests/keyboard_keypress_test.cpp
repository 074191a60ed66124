// Key translation through the key map, the local command keys, marking and
// the drop rules of the key buffer, as the main loop drives them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/config_info.hpp"
#include "keyboard/key_tables.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "keyboard/keypress_handler.hpp"
#include "platform/frontend/pc_key.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/text_screen.hpp"

namespace mk {
namespace {

// Codes of keys that come without a character. Plain Tab arrives as character 9, so scan code 0x0F
// is left to mean Shift+Tab.
constexpr std::uint8_t scan_f1 = 0x3B;
constexpr std::uint8_t scan_ctrl_f1 = 0x5E;
constexpr std::uint8_t scan_shift_tab = 0x0F;
constexpr std::uint8_t scan_up = 0x48;

// Stands in for the menu, the help viewer, the marking and the graphics state. It counts or stores
// the calls the handler makes, and the tests set its flags and the menu's result directly.
struct recording_hooks : keyboard_hooks {
    int activate_main_menu() override {
        ++menus;
        return menu_result;
    }
    void main_help() override {
        ++helps;
        con->gotoxy(5, 20); // the viewer moves the cursor
    }
    bool marking() const override { return marking_on; }
    void process_mark_key(std::uint8_t k) override { mark_keys.push_back(k); }
    bool graphics_selected() const override { return graphics; }

    // Not owned. It must be set before main_help runs, which uses it unchecked; the fixture's
    // constructor does this.
    console* con = nullptr;
    int menu_result = 0;
    int menus = 0;
    int helps = 0;
    bool marking_on = false;
    bool graphics = false;
    std::vector<std::uint8_t> mark_keys;
};

// Drives the handler as the main loop does: press puts one key through it, sent collects what
// reached the key buffer. The console, the key map and the hooks are shared with the handler, so a
// test can change them between two keys.
class keyboard_keypress : public testing::Test {
  protected:
    keyboard_keypress() { hooks.con = &con; }

    // Sets the four bytes that a key sends in one state. State 0 is the plain key, 1 is Shift and
    // 2 is Ctrl; key 0 is F1, 19 BackSpace, 20 Up and 24 Tab. So map(2, 0, ...) sets Ctrl+F1.
    void map(int state, int key, std::array<std::uint8_t, 4> bytes) {
        for (int slot = 0; slot < 4; ++slot)
            config.keymap.keys[state][key][slot] = bytes[slot];
    }
    // One key through the whole path, returning the action code, which is 0 when there is nothing
    // for the main loop to do. The second check shows that the key was taken off the queue,
    // whatever became of it.
    int press(pc_key k) {
        keys.push(k);
        EXPECT_EQ(handler.keypress_detected(), 1);
        const int action = handler.process_keypress();
        EXPECT_EQ(handler.keypress_detected(), 0);
        return action;
    }
    // Collecting empties the key buffer, so each call returns only what was queued since the last
    // one.
    std::vector<std::uint8_t> sent() {
        std::uint16_t n = 0;
        const std::uint8_t* p = buffer.get_keyboard_buffer(&n);
        return p == nullptr ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(p, p + n);
    }

    text_screen screen;
    console con{screen};
    key_queue keys;
    key_translation tables;
    config_info_type config;
    keyboard_buffer buffer;
    recording_hooks hooks;
    // Built from the members above, so it has to stay below them.
    keypress_handler handler{keys, tables, config.keymap, buffer, hooks, con};
};

using bytes = std::vector<std::uint8_t>;

TEST_F(keyboard_keypress, keys_are_translated_through_the_key_map) {
    struct mapping {
        int state, key;
        std::array<std::uint8_t, 4> entry;
    };
    // A key without an entry falls back in one of two ways: a character sends its own code, an
    // extended key sends nothing. The first byte alone decides whether there is an entry, so {0,
    // 65, 66, 67} counts as none, while a zero further on is just skipped.
    struct {
        const char* what;
        std::optional<mapping> map;
        pc_key key;
        bytes expected;
    } cases[] = {
        {"empty map: character as itself", {}, pc_key::character('a'), {'a'}},
        {"empty map: F1 sends nothing", {}, pc_key::extended_key(scan_f1), {}},
        {"empty map: Up sends nothing", {}, pc_key::extended_key(scan_up), {}},
        {"F1 mapped", mapping{0, 0, {27, 79, 80, 0}}, pc_key::extended_key(scan_f1), {27, 79, 80}},
        {"zero bytes skipped",
         mapping{0, 0, {27, 0, 65, 0}},
         pc_key::extended_key(scan_f1),
         {27, 65}},
        {"first byte 0: not mapped",
         mapping{0, 0, {0, 65, 66, 67}},
         pc_key::extended_key(scan_f1),
         {}},
        {"Ctrl+F1 uses the Ctrl entry",
         mapping{2, 0, {1, 2, 3, 4}},
         pc_key::extended_key(scan_ctrl_f1),
         {1, 2, 3, 4}},
        {"F1 does not use the Ctrl entry",
         mapping{2, 0, {1, 2, 3, 4}},
         pc_key::extended_key(scan_f1),
         {}},
        {"Shift+Tab uses the Shift entry",
         mapping{1, 24, {5, 0, 0, 0}},
         pc_key::extended_key(scan_shift_tab),
         {5}},
        {"Tab uses the normal entry", mapping{0, 24, {6, 7, 0, 0}}, pc_key::character(9), {6, 7}},
        {"Tab not mapped sends 9", mapping{1, 24, {5, 0, 0, 0}}, pc_key::character(9), {9}},
        {"Ctrl+H is BackSpace", mapping{0, 19, {127, 0, 0, 0}}, pc_key::character(8), {127}},
        {"0x7F is Ctrl+BackSpace", mapping{2, 19, {200, 0, 0, 0}}, pc_key::character(0x7F), {200}},
        {"code 0xE9 sent as is", mapping{0, 19, {1, 0, 0, 0}}, pc_key::character(0xE9), {0xE9}},
        {"code 0xFF sent as is", mapping{0, 19, {1, 0, 0, 0}}, pc_key::character(0xFF), {0xFF}},
        {"unknown scan (Alt-A) dropped", {}, pc_key::extended_key(0x1E), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the entry of the case before, which would otherwise still apply to this one.
        config.keymap = keymap_type{};
        if (c.map) map(c.map->state, c.map->key, c.map->entry);
        EXPECT_EQ(press(c.key), 0);
        EXPECT_EQ(sent(), c.expected);
    }
}

TEST_F(keyboard_keypress, key_map_changes_take_effect_at_the_next_key) {
    press(pc_key::extended_key(scan_f1));
    EXPECT_EQ(sent(), bytes{});
    // Written straight into the configuration, with no call to the handler. The next press can
    // only send 'x' if the handler looks at this map itself and not at a copy made earlier.
    map(0, 0, {'x', 0, 0, 0});
    press(pc_key::extended_key(scan_f1));
    EXPECT_EQ(sent(), bytes{'x'});
}

TEST_F(keyboard_keypress, alt_f10_opens_the_menu_and_returns_its_action_code) {
    // Any code but 0 would do: it has to differ from the result of a key without an action.
    hooks.menu_result = 5;
    EXPECT_EQ(press(pc_key::extended_key(keypress_handler::scan_alt_f10)), 5);
    EXPECT_EQ(hooks.menus, 1);
    EXPECT_EQ(sent(), bytes{});
}

TEST_F(keyboard_keypress, alt_f1_runs_help_and_puts_the_cursor_back) {
    // The help hook leaves the cursor at 5, 20, so finding it at 12, 7 afterwards shows that the
    // handler saved and restored it.
    con.gotoxy(12, 7);
    EXPECT_EQ(press(pc_key::extended_key(keypress_handler::scan_alt_f1)), 0);
    EXPECT_EQ(hooks.helps, 1);
    EXPECT_EQ(con.wherex(), 12);
    EXPECT_EQ(con.wherey(), 7);
    EXPECT_EQ(sent(), bytes{});
}

TEST_F(keyboard_keypress, in_graphics_mode_the_local_keys_are_dropped) {
    hooks.graphics = true;
    // If the menu did open, this code would come back from press instead of 0.
    hooks.menu_result = 6;
    // Map every key in every state: the local keys still have no entry.
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 25; ++k)
            map(s, k, {9, 9, 9, 9});
    EXPECT_EQ(press(pc_key::extended_key(keypress_handler::scan_alt_f10)), 0);
    EXPECT_EQ(press(pc_key::extended_key(keypress_handler::scan_alt_f1)), 0);
    EXPECT_EQ(hooks.menus, 0);
    EXPECT_EQ(hooks.helps, 0);
    // With all 75 entries filled, a local key that was looked up in the map by mistake would show
    // here as a run of 9s.
    EXPECT_EQ(sent(), bytes{});
}

TEST_F(keyboard_keypress, while_marking_keys_go_to_the_marking_and_nothing_is_queued) {
    hooks.marking_on = true;
    // Up has an entry, so a 'U' in the key buffer would show that the key map was used in spite of
    // the marking.
    map(0, 20, {'U', 0, 0, 0});
    press(pc_key::extended_key(scan_up));
    press(pc_key::character(0x0D));
    press(pc_key::character('K'));
    press(pc_key::extended_key(scan_f1));
    // The marking gets the bare code, with no sign of whether it is a scan code or a character: Up
    // arrives as 0x48, the same byte as 'H'.
    EXPECT_EQ(hooks.mark_keys, (bytes{scan_up, 0x0D, 'K', scan_f1}));
    EXPECT_EQ(sent(), bytes{});
    // The menu and help keys stay local commands.
    hooks.menu_result = 2;
    EXPECT_EQ(press(pc_key::extended_key(keypress_handler::scan_alt_f10)), 2);
    press(pc_key::extended_key(keypress_handler::scan_alt_f1));
    EXPECT_EQ(hooks.helps, 1);
    // Still the four keys from before: neither the menu key nor the help key was passed to the
    // marking.
    EXPECT_EQ(hooks.mark_keys.size(), 4u);
}

TEST_F(keyboard_keypress, a_full_key_buffer_drops_what_does_not_fit) {
    map(0, 0, {1, 2, 3, 0});
    // 254 dots leave one free place. F1 then puts its 1 there and loses the 2 and 3, so the buffer
    // ends with a dot at index 253 and the 1 at index 254.
    for (int i = 0; i < 254; ++i)
        press(pc_key::character('.'));
    press(pc_key::extended_key(scan_f1));
    EXPECT_EQ(buffer.keyb_write(), 255);
    // With the buffer full, both a plain character and a mapped key are dropped whole, and neither
    // overwrites what is waiting.
    press(pc_key::character('z'));
    press(pc_key::extended_key(scan_f1));
    const auto all = sent();
    ASSERT_EQ(all.size(), 255u);
    EXPECT_EQ(all[253], '.');
    EXPECT_EQ(all[254], 1);
    // Collected: room again.
    press(pc_key::character('z'));
    EXPECT_EQ(sent(), bytes{'z'});
}

TEST_F(keyboard_keypress, no_waiting_key_is_no_action) {
    EXPECT_EQ(handler.keypress_detected(), 0);
    // Asking without a waiting key returns at once with 0, the same result as a key that needs no
    // action.
    EXPECT_EQ(handler.process_keypress(), 0);
    EXPECT_EQ(sent(), bytes{});
}

TEST(keyboard_tables, codes_lead_to_their_key_and_state) {
    const key_translation t;
    // The expected pair is the state, then the key's index in the map. One key can be reached
    // through both tables: Tab, key 24, is character 0x09 in state 0 and scan code 0x0F in state
    // 1.
    struct {
        bool scan;
        std::uint8_t code;
        key_info_type expected;
    } cases[] = {
        {true, 0x3B, {0, 0}},        {true, 0x5E, {2, 0}},       {true, 0x54, {1, 0}},
        {true, 0x89, {2, 10}},       {true, 0x0F, {1, 24}},      {true, 0x94, {2, 24}},
        {true, 0x92, {2, 13}},       {true, 0x4D, {0, 23}},      {true, 0x68, {0, no_code}},
        {true, 0x71, {0, no_code}},  {true, 0xFF, {0, no_code}}, {false, 0x08, {0, 19}},
        {false, 0x7F, {2, 19}},      {false, 0x09, {0, 24}},     {false, 'a', {0, no_code}},
        {false, 0xFF, {0, no_code}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.scan ? "scan " : "char ") << int(c.code));
        const key_info_type got = c.scan ? t.scan_key(c.code) : t.ascii_key(c.code);
        EXPECT_EQ(got.ident, c.expected.ident);
        // The state has a meaning only when a key was found, so for no_code it is not compared.
        if (c.expected.ident != no_code) {
            EXPECT_EQ(got.state, c.expected.state);
        }
    }
    // The names use the same index as the key map: 24 is Tab in both. The null after the last of
    // the 25 names marks the end of the list.
    EXPECT_EQ(std::string(keystrs[12]), "Break");
    EXPECT_EQ(std::string(keystrs[24]), "Tab");
    EXPECT_EQ(keystrs[25], nullptr);
}

} // namespace
} // namespace mk
