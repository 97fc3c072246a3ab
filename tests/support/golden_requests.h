// The golden requests under tests/data/requests/: today's wire bytes, kept
// one element per line and indented for reading.
#pragma once

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// The wire bytes of a golden request: the writer puts nothing between
// elements, and no text in these files holds a line break.
inline std::string GoldenRequest(const std::string& name)
{
    std::ifstream in(std::string(QUINTARO_TEST_DATA) + "/requests/" + name);
    EXPECT_TRUE(in) << name;
    std::string line, joined;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos) joined.append(line, first);
    }
    return joined;
}

} // namespace testsupport
