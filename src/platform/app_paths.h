#pragma once
// Where the program keeps everything of its own: profiles, master configuration, key file.
#include <QString>

namespace kelvora::platform {

// %APPDATA%\Kelvora on Windows; $XDG_CONFIG_HOME/Kelvora (default ~/.config/Kelvora) elsewhere.
// Only computes the path; nothing is created.
[[nodiscard]] QString app_data_dir();

}  // namespace kelvora::platform
