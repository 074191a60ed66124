// Descriptor set-up the stream endpoints share: non-blocking and
// close-on-exec descriptors, and terminals in raw mode at a baud rate.
#pragma once

namespace mk {

// Closes fd if it is open and marks it closed (-1).
void close_fd(int& fd);
// Non-blocking and close-on-exec.
void set_nonblocking(int fd);
// Whether baud is a rate a serial device can be set to.
bool supported_baud(int baud);
// Raw mode (no echo, no line editing, no translation), reads of one byte or
// more; at baud, or at the terminal's present rate if baud is 0. False if the
// terminal refused (errno says why).
bool make_raw(int fd, int baud);

} // namespace mk
