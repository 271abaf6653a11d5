// On Windows the system holds the clipboard's data itself (only formats the owner renders on
// request reach it); the question is not asked here.
#include "platform/clipboard_probe.h"

namespace kelvora::platform {

bool clipboard_owner_answers(int) { return true; }

}  // namespace kelvora::platform
