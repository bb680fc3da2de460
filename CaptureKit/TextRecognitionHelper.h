#pragma once

namespace pelmot::TextRecognitionHelper {

// The recognition helper process: answers the requests of TextRecognizer, which started it, one at
// a time until the connection ends. The engine and its models live only here, so the long-lived
// process that asks never maps the engine's libraries nor keeps what its models leave behind.
int run(int argc, char** argv);

} // namespace pelmot::TextRecognitionHelper
