#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace pelmot::platform {

// One sound input the audio server offers, by the name the capture opens it with.
struct AudioInput {
    QString id;
    QString name;
    bool operator==(const AudioInput&) const = default;
};

struct AudioInputs {
    // In the server's order; monitors of outputs are not inputs and are left out.
    std::vector<AudioInput> devices;
    // The server's default input, which may name a device not in the list.
    std::optional<QString> defaultID;
};

// Asks the audio server afresh on every call and waits for its answer, briefly: without a server,
// or when it does not answer in time, the list is empty.
AudioInputs audioInputs();

} // namespace pelmot::platform
