#pragma once

namespace values {

/// Every numeric variable of the finder: a 32-bit IEEE-754 number, compared exactly.
using Single = float;

}  // namespace values
