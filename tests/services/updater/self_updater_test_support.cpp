/*
 * Keeps archive_builder.h out of the fixture's header by forwarding from here.
 */
#include "services/updater/self_updater_test_support.h"

#include "support/archive_builder.h"

namespace tidvane::test {

// Without test:: the name would find this member and recurse.
std::string SelfUpdaterFixture::sha256Hex(const std::string& content) { return test::sha256Hex(content); }

}  // namespace tidvane::test
