#pragma once

// The stored form of a hot key. Only .cpp files include this (see RecordCoding.h).

#include "CaptureKit/RecordCoding.h"
#include "Quillmark/Shared/HotKey.h"

namespace pelmot::coding {

// {"keyCode": n, "carbonModifiers": m}.
Json encode(const HotKey& hotKey);
// Both members must be whole numbers from 0 to 4294967295; other members are ignored.
std::optional<HotKey> decodeHotKey(const Json& json);

} // namespace pelmot::coding
