#pragma once
// The save, save-as, master and factory-reset operations with their questions and messages
// (through the dialogs layer). The window collects GuiConfigOut and, after a load, applies
// what ConfigStore::load_gui_config returned.
#include <QString>
#include <functional>

#include "app/config/config_store.h"

class QWidget;

namespace kelvora::config {

// save_gui_config: true when the profile file was written (it then is store.app_config); false
// with the reason in `error` (Polish, optional) otherwise, so that a caller that saves silently
// on the user's behalf can show it. A profile the last load found damaged is written over only
// after a yes to the question (default No); a silent save skips it with a log line.
[[nodiscard]] bool save_gui_config(QWidget* parent, ConfigStore& store, const GuiConfigOut& values,
                                   bool silent = false, std::string* error = nullptr);
// save_as_new_profile: asks the name, switches to the new file and saves silently; on failure the
// previous profile stays active. True when a new profile was written.
bool save_as_new_profile(QWidget* parent, ConfigStore& store, const GuiConfigOut& values);
// save_master_config: asks, then overwrites the master without the doctor's data.
bool save_master_config(QWidget* parent, ConfigStore& store, const GuiConfigOut& values);
// load_factory_defaults: asks, deletes the active profile file, runs `reload` (the window's
// not-silent load_gui_config) and reports.
bool load_factory_defaults(QWidget* parent, ConfigStore& store,
                           const std::function<void()>& reload);

// When the master exists but cannot be read: says so and offers to put the packaged default in
// its place (the damaged file is kept beside it). True when the master was restored.
bool offer_master_repair(
    QWidget* parent, const ConfigStore& store,
    const QString& packaged_default = QString::fromUtf8(PACKAGED_DEFAULT_CONFIG));
// The master exists and cannot be read; `reason` (optional) receives why.
[[nodiscard]] bool master_is_damaged(const ConfigStore& store, std::string* reason = nullptr);

// The save menu's first entry: "💾 Zapisz (Profil: <name>)".
[[nodiscard]] QString save_menu_profile_entry(const ConfigStore& store);

}  // namespace kelvora::config
