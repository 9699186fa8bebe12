#pragma once

#include <string>

namespace tidvane::test {

// Gives this test program a private temporary root of its own before any test
// runs, through the system's own inputs: the environment names a fresh cache
// folder (and no runtime folder) while the root is chosen, and is then put back.
// The root is fixed for the process from then on, so a test that points HOME
// or XDG_* at a short-lived tree cannot make the root land there. The folder
// goes away with the object.
class ProgramPrivateRoot {
public:
    ProgramPrivateRoot();
    ~ProgramPrivateRoot();
    ProgramPrivateRoot(const ProgramPrivateRoot&) = delete;
    ProgramPrivateRoot& operator=(const ProgramPrivateRoot&) = delete;

private:
    std::string folder_;
};

}  // namespace tidvane::test
