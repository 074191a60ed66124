// Test helper: environment variables set or removed for one scope and put
// back as they were when it ends. A test that exercises code reading the
// environment states the environment it means with this, instead of
// inheriting its caller's: the suite runs inside tmux (TMUX), screen (STY),
// kitty (KITTY_WINDOW_ID), 24-bit terminals (COLORTERM) and without any.
// Set it up before starting threads: the environment is not thread-safe.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mk::test {

class scoped_env {
  public:
    // {"NAME", "value"} sets NAME, {"NAME", std::nullopt} removes it.
    using entry = std::pair<const char*, std::optional<std::string>>;

    explicit scoped_env(const std::vector<entry>& entries) {
        for (const auto& [name, value] : entries) {
            const char* before = std::getenv(name);
            saved_.push_back(
                {name, before != nullptr ? std::optional<std::string>(before) : std::nullopt});
            apply(name, value);
        }
    }
    ~scoped_env() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            apply(it->first, it->second);
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

    // What the terminal front-end reads beyond TERM, all removed: a terminal
    // on its own, outside tmux and screen, not kitty, no 24-bit colour.
    static std::vector<entry> plain_terminal() {
        return {{"TMUX", std::nullopt},
                {"STY", std::nullopt},
                {"KITTY_WINDOW_ID", std::nullopt},
                {"COLORTERM", std::nullopt}};
    }

  private:
    static void apply(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

} // namespace mk::test
