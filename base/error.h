// The root of the errors the program throws on purpose. Each layer derives
// its own from it (the codec's, the exchange's, the abort of a wait), so a
// caller that wants "any of ours" catches one class without naming a layer
// it may not include.
#pragma once

#include <stdexcept>

namespace base {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace base
