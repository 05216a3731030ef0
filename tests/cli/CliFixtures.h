#pragma once

// The command-line suites' fixture files, named once for all of them.

#include <string>

namespace tallymere::test
{

inline const std::string kCliFixtures = std::string(TALLYMERE_CLI_FIXTURES) + "/";
inline const std::string kContests = kCliFixtures + "contests.csv";
inline const std::string kThree = kCliFixtures + "three.txt";
// A CODA index set of two chains.
inline const std::string kChainsFolder = kCliFixtures + "chains";
inline const std::string kChainsIndex = kChainsFolder + "/CODAindex.txt";

} // namespace tallymere::test
