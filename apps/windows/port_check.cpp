#include "apps/windows/port_check.h"

#include "diagnostics/doctor.h"
#include "engine/failure_explanation.h"

namespace zorvik::win {

using diagnostics::Finding;

void PortCheck::start(std::shared_ptr<EventTarget> target, std::string port) {
  checking_.reset();  // the last check has delivered its result: its thread is ending
  checking_ = std::make_unique<session::WorkAside<PortCheckResult>>(
      [port = std::move(port)](const link::CancelToken&) {
        return PortCheckResult{port, diagnostics::checkPortForWindow(port)};
      },
      [target = std::move(target)](PortCheckResult result) {
        target->post(kPortCheckMessage, 0, std::make_unique<PortCheckResult>(std::move(result)));
      });
}

// The doctor's lines, with its fixes as the window says them.
std::string findingsText(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings) text += diagnostics::findingLine(f) + "\n";
  return engine::inWindowWords(text + diagnostics::summaryLine(findings));
}

std::string noPortText() { return diagnostics::kNoPortChosen; }

}  // namespace zorvik::win
