#pragma once
// The physiotherapy tab's test context: the shared one with a short procedure list.
#include "../../support/tab_test_context.h"

namespace kelvora::test {

class PhysioTabContext final : public TabTestContext {
  public:
    PhysioTabContext()
        : TabTestContext(
              QStringLiteral("physio"), gui::TemplateList::Physio,
              {"Ćwiczenia izometryczne", "Masaż klasyczny", "Kinesiotaping", "Ultradźwięki"}) {
        print_answer = {true, QStringLiteral("/tmp/physio.html"), {}};
    }
};

}  // namespace kelvora::test
