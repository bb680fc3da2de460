#pragma once

#include "CaptureKit/CaptureError.h"

namespace pelmot {

// The one modal error alert of the capture and recording workflows.
namespace ErrorAlert {

// Only a refused screen capture leads to the privacy settings: decided by the error's kind, since
// any other message may mention a permission (a folder that cannot be written, for one).
bool offersPrivacySettings(const CaptureError& error);

// "Capture failed" with the error's message; returns when the user has answered.
void present(const CaptureError& error);

} // namespace ErrorAlert

} // namespace pelmot
