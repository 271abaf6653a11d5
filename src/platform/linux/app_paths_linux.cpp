#include <QDir>

#include "platform/app_paths.h"

namespace kelvora::platform {

QString app_data_dir() {
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.config";
    return QDir::cleanPath(base + "/Kelvora");
}

}  // namespace kelvora::platform
