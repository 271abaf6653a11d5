#pragma once
// The education tab's test context: the shared one with a short topic list.
#include "../../support/tab_test_context.h"

namespace kelvora::test {

class EducationTabContext final : public TabTestContext {
  public:
    EducationTabContext()
        : TabTestContext(
              QStringLiteral("education"), gui::TemplateList::Education,
              {"Porada antynikotynowa", "Dieta cukrzycowa", "Dieta DASH", "Obsługa inhalatora"}) {}
};

}  // namespace kelvora::test
