// The file and serial steps of the simulator, carried out with the client's
// file requests: directory listings, directory changes, copies of whole
// files both ways, text files shown line by line, and a serial port that
// stays open from one step to the next (its handle is kept here).
//
// A failure is one line that names the step and the DOS name, with the
// status's meaning: "get C:\X.TXT: no such file (status 1)". A handle the
// step opened is closed again before a failure is reported.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "dragon_sim/dragon_client.hpp"
#include "dragon_sim/sim_result.hpp"
#include "dragon_sim/sim_steps.hpp"

namespace mk::sim {

class file_session {
  public:
    file_session(dragon_client& client, std::ostream& out);

    result<done> operator()(const dir_step& s);
    result<done> operator()(const cd_step& s);
    result<done> operator()(const transfer_step& s);
    result<done> operator()(const type_step& s);
    result<done> operator()(const name_step& s);
    result<done> operator()(const serial_config_step& s);
    result<done> operator()(const serial_open_step& s);
    result<done> operator()(const serial_write_step& s);
    result<done> operator()(const serial_read_step& s);
    result<done> operator()(const serial_close_step& s);

    // The handle of the serial port that serial-open opened, if any.
    std::optional<std::uint8_t> serial_fcb() const { return serial_fcb_; }

  private:
    result<done> get(const transfer_step& s);
    // get to "-": the file's bytes to the output, nothing else.
    result<done> get_to_output(const transfer_step& s, std::uint8_t fcb);
    result<done> put(const transfer_step& s);
    // A directory entry's size as dir shows it, right-aligned in ten
    // columns: the file's size, "<DIR>", or "?" for a name the server
    // neither opens as a file nor lists as a directory.
    result<std::string> entry_size(const std::string& dos_name);
    // "what: meaning (status N)", the meaning as request `code` gives it
    // unless `meaning` says otherwise.
    static result<done> status_failure(const std::string& what, std::uint8_t code,
                                       std::uint8_t status, const char* meaning = nullptr);
    // The serial handle, or a failure that says to open the port first.
    result<std::uint8_t> need_serial(const char* step) const;

    dragon_client& client_;
    std::ostream& out_;
    std::optional<std::uint8_t> serial_fcb_;
};

} // namespace mk::sim
