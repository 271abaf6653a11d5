#include "platform/system_proxy.h"

namespace kelvora::platform {

// The desktop's proxy settings reach programs through the *_proxy environment, which libcurl
// reads on its own.
SystemProxy system_proxy_for_url(const std::string&) { return {}; }

}  // namespace kelvora::platform
