#pragma once
// The save, save-as, master and factory-reset operations with their questions and messages
// (through the dialogs layer). The window collects GuiConfigOut and, after a load, applies
// what ConfigStore::load_gui_config returned.
#include <QString>
#include <functional>

#include "app/config/config_store.h"

class QWidget;

namespace kelvora::config {

// save_gui_config: true when the profile file was written (it then is store.app_config).
[[nodiscard]] bool save_gui_config(QWidget* parent, ConfigStore& store, const GuiConfigOut& values,
                                   bool silent = false);
// save_as_new_profile: asks the name, switches to the new file and saves silently; on failure the
// previous profile stays active. True when a new profile was written.
bool save_as_new_profile(QWidget* parent, ConfigStore& store, const GuiConfigOut& values);
// save_master_config: asks, then overwrites the master without the doctor's data.
bool save_master_config(QWidget* parent, ConfigStore& store, const GuiConfigOut& values);
// load_factory_defaults: asks, deletes the active profile file, runs `reload` (the window's
// not-silent load_gui_config) and reports.
bool load_factory_defaults(QWidget* parent, ConfigStore& store,
                           const std::function<void()>& reload);

// The save menu's first entry: "💾 Zapisz (Profil: <name>)".
[[nodiscard]] QString save_menu_profile_entry(const ConfigStore& store);

}  // namespace kelvora::config
