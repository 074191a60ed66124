/*
 * Passes the save on to config_file and turns any result but 1 into a message box and 0.
 */
#include "ui/config_saver.hpp"

#include "config/config_file.hpp"
#include "ui/dialogs.hpp"

namespace mk {

config_saver::config_saver(config_file& file, dialogs& dialogs) : file_(file), dialogs_(dialogs) {}

int config_saver::save_config_data() {
    if (file_.save_config_data() == 1) return 1;
    dialogs_.message_box(error_title, error_text);
    return 0;
}

} // namespace mk
