#pragma once

namespace TestEnvironment {
// How long a test waits for something that should happen. The deadline is only
// reached when something is wrong, so it is generous: on a loaded machine a
// sanitizer build unlocks, loads and repaints many times slower than alone, and
// a wait that costs time only when it fails should never fail for lack of it.
constexpr int GenerousWaitMs = 30000;
} // namespace TestEnvironment
