#pragma once
// Placeholder until the clipboard interface lands.
#include <QString>
#include <memory>
namespace kelvora::platform {
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual void set_text(const QString& text) = 0;
};
std::unique_ptr<Clipboard> make_qt_clipboard();
}  // namespace kelvora::platform
