// Passwords leave no copy behind in the program's own memory: text::Wipe
// (base/wipe.h) for one text, ScopedWipe for those a scope holds.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "base/wipe.h"

namespace quintaro {

// Wipes the given texts when the scope ends, on every path.
class ScopedWipe {
public:
    ScopedWipe(std::initializer_list<std::string*> texts) : texts_(texts) {}
    ~ScopedWipe();
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

private:
    std::vector<std::string*> texts_;
};

} // namespace quintaro
