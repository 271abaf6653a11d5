#pragma once
// The visit tab's test context: the shared one with the visit type list.
#include "../../support/tab_test_context.h"

namespace kelvora::test {

class VisitTabContext final : public TabTestContext {
  public:
    VisitTabContext()
        : TabTestContext(
              QStringLiteral("ocr"), gui::TemplateList::Visit,
              {"AUTO: Analiza Kliniczna", "WIELE DOKUMENTÓW: Synteza Zbiorcza",
               "SKLEJ FRAGMENTY (Jeden Dokument)", "TYLKO ODCHYLENIA (Filtr Patologii)"}) {}
};

}  // namespace kelvora::test
