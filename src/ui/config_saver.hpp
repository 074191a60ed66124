// Saving the settings record from the menus (Config -> Save Config) and the
// settings dialog's OK: config_file writes "mikorda3.cfg" into user_dir,
// byte for byte the record (reserved fields and the bytes behind user_dir's
// terminator included). When it cannot be written (user_dir names no
// mapped drive, its directory cannot be made, the disk refuses the file)
// the user is told with a message box, "IO Error" / "Error Saving Config
// File"; the record in memory stays as it is either way.
#pragma once

namespace mk {

class config_file;
class dialogs;

class config_saver {
  public:
    static constexpr const char* error_title = "IO Error";
    static constexpr const char* error_text = "Error Saving Config File";

    config_saver(config_file& file, dialogs& dialogs);

    // 1 saved, 0 not (and the message shown).
    int save_config_data();

  private:
    config_file& file_;
    dialogs& dialogs_;
};

} // namespace mk
