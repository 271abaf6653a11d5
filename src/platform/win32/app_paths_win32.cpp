/*
 * Works out the per-user data folder from APPDATA, or from the roaming known folder when that
 * variable is empty, and returns it with native separators without creating it.
 */
#include <windows.h>
// (windows.h first)
#include <shlobj.h>

#include <QDir>

#include "platform/app_paths.h"

namespace kelvora::platform {

QString app_data_dir() {
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty()) {
        PWSTR known = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known)))
            base = QString::fromWCharArray(known);
        CoTaskMemFree(known);
    }
    return QDir::toNativeSeparators(QDir::cleanPath(base + QStringLiteral("/Kelvora")));
}

}  // namespace kelvora::platform
