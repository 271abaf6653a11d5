// Kelvora: the main window asks for a profile first; without one the program ends at once.
#include <QApplication>

#include "ai/http.h"
#include "app/main_window.h"
#include "core/executable_dir.h"
#include "gui/theme.h"
#include "platform/crash_dumps.h"
#include "platform/executable_dir.h"
#include "platform/shell.h"
#include "platform/system_proxy.h"

#ifdef KELVORA_STATIC_QT_PLUGINS
#include <QtPlugin>
Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
#endif

int main(int argc, char** argv) {
    // Before any key is read into memory.
    kelvora::platform::keep_out_of_crash_dumps();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kelvora"));
    // icd_map.json and config.json are read from the program's folder.
    kelvora::set_executable_dir(kelvora::platform::executable_dir());
    kelvora::ai::http::set_proxy_resolver([](const std::string& url) {
        const auto proxy = kelvora::platform::system_proxy_for_url(url);
        return kelvora::ai::http::Proxy{proxy.address, proxy.bypass};
    });
    // Taskbar grouping under the program's own icon; a failure changes nothing else.
    kelvora::platform::shell().set_app_user_model_id(QStringLiteral("medycyna.kelvora.v1"));
    // The login window closes while the main window is still hidden: that must not end the
    // program. The main window ends it explicitly.
    QApplication::setQuitOnLastWindowClosed(false);
    kelvora::gui::apply_theme(app);
    kelvora::gui::install_polish_translations(app);

    kelvora::app::AgentOrvoGUI window;
    if (!window.start()) return 0;
    return QApplication::exec();
}
