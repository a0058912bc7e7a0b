/*
 * Runs the port check on a separate thread and hands its findings back to the receiver's thread as
 * a queued call.
 */
#include "ui/port_check.h"

#include "diagnostics/doctor.h"

namespace zorvik::ui {

PortCheck::PortCheck(std::string port, QObject* receiver, Done done)
    : checking_([port = std::move(port)](const link::CancelToken&) { return diagnostics::checkPortForWindow(port); },
                [receiver, done = std::move(done)](Findings findings) {
                  QMetaObject::invokeMethod(
                      receiver, [done, findings = std::move(findings)] { done(findings); }, Qt::QueuedConnection);
                }) {}

}  // namespace zorvik::ui
