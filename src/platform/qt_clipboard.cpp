#include <QClipboard>
#include <QGuiApplication>
#include "platform/clipboard.h"
namespace kelvora::platform {
namespace {
class QtClipboard : public Clipboard {
  public:
    void set_text(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};
}  // namespace
std::unique_ptr<Clipboard> make_qt_clipboard() { return std::make_unique<QtClipboard>(); }
}  // namespace kelvora::platform
