#pragma once
// Checks shared by the quorvel command line's options. A value given on the command line must say what it
// means: an empty value, a number with trailing text, one past its type or range, or one that is not
// finite is refused with a message (exit code 2), never read as 0, wrapped round or replaced by the
// default.

#include <string>

namespace CLI {
class Validator;
}

namespace qv::game {

/// Refuses an empty value (a path, a name or an address).
CLI::Validator NotEmpty();
/// A whole decimal number from `lo` to `hi`, nothing else on it.
CLI::Validator WholeNumber(long long lo, long long hi);
/// A whole decimal number from 0 to the largest 64-bit unsigned value (a seed).
CLI::Validator UnsignedNumber();
/// A finite number from `lo` to `hi`; `what` names its unit in the message ("seconds", "metres").
CLI::Validator FiniteNumber(double lo, double hi, const std::string& what);

} // namespace qv::game
