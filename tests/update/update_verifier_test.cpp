/*
 * Exercises the checks an unpacked update must pass, each against a throwaway directory laid out
 * like an install prefix. One test feeds bundle information files to validateBundle and compares
 * the reason for refusal. Another checks which kinds of file at bin/tidvane count as a program.
 * The last takes the information file from the build tree and compares it with the identity the
 * running program reports, so the two cannot drift apart unnoticed.
 */
#include "update/update_verifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"
#include "update/app_identity.h"

namespace tidvane {
namespace {

// The detail of the refusal, or "" when the bundle passes.
std::string bundleRefusalOf(const std::string& prefix, const std::string& identifier, const std::string& version) {
    try {
        UpdateVerifier::validateBundle(prefix, identifier, version);
    } catch (const UpdateVerifier::Failure& failure) {
        // A mismatch here is non-fatal, so the detail is still returned and the caller's own
        // comparison runs too.
        EXPECT_EQ(std::string(failure.what()), "O pacote baixado não é o Tidvane esperado (" +
                                                   failure.detail() + "); nada foi instalado.");
        return failure.detail();
    }
    return "";
}

TEST(UpdateVerifier, ChecksIdentifierThenNormalizedVersion) {
    // A leading v or V and a trailing space are ignored on comparison, but missing parts are not
    // filled in: 1.12 does not match 1.12.0. A version that is absent or not a string is refused
    // with nothing after "versão ".
    const struct {
        const char* infoFile;  // nullptr: none
        const char* expectedVersion;
        const char* refusal;
    } cases[] = {
        {R"({"identifier": "com.tidvane.Tidvane", "version": "1.12.0"})", "1.12.0", ""},
        {R"({"identifier": "com.tidvane.Tidvane", "version": "v1.12.0 "})", "1.12.0", ""},
        {R"({"identifier": "com.tidvane.Tidvane", "version": "1.12.0"})", "V1.12.0", ""},
        {R"({"identifier": "com.tidvane.Tidvane", "version": "1.12"})", "1.12.0", "versão 1.12"},
        {R"({"identifier": "com.tidvane.Tidvane"})", "1.12.0", "versão "},
        {R"({"identifier": "com.tidvane.Tidvane", "version": 1})", "1.12.0", "versão "},
        {R"({"identifier": "com.other.App", "version": "1.12.0"})", "1.12.0", "identificador diferente"},
        {R"({"identifier": "com.tidvane.tidvane", "version": "1.12.0"})", "1.12.0",
         "identificador diferente"},
        {R"({"version": "1.12.0"})", "1.12.0", "identificador diferente"},
        {"not json", "1.12.0", "identificador diferente"},
        {nullptr, "1.12.0", "identificador diferente"},
    };
    for (const auto& c : cases) {
        // A fresh directory per case keeps the nullptr case from finding the file of an earlier
        // one.
        test::TempDir prefix;
        if (c.infoFile) prefix.writeFile("share/tidvane/bundle-info.json", c.infoFile);
        EXPECT_EQ(bundleRefusalOf(prefix.path(), "com.tidvane.Tidvane", c.expectedVersion), c.refusal)
            << (c.infoFile ? c.infoFile : "no file");
    }
}

TEST(UpdateVerifier, ABundleHoldsTheProgramAsARegularFile) {
    test::TempDir prefix;
    EXPECT_FALSE(UpdateVerifier::holdsBundle(prefix.path()));
    prefix.makeDir("bin/tidvane");
    EXPECT_FALSE(UpdateVerifier::holdsBundle(prefix.path()));

    test::TempDir linked;
    linked.writeFile("elsewhere", "#!/bin/sh\n");
    linked.makeDir("bin");
    // The target exists, so the refusal comes from the link itself and not from a dangling path.
    std::filesystem::create_symlink(linked / "elsewhere", linked / "bin/tidvane");
    EXPECT_FALSE(UpdateVerifier::holdsBundle(linked.path()));

    test::TempDir real;
    real.writeFile("bin/tidvane", "#!/bin/sh\n");
    EXPECT_TRUE(UpdateVerifier::holdsBundle(real.path()));
}

TEST(UpdateVerifier, TheBuildsInformationFileNamesThisProgram) {
    std::ifstream file(std::string(TIDVANE_BINARY_DIR) + "/src/update/bundle-info.json");
    ASSERT_TRUE(file);
    test::TempDir prefix;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    prefix.writeFile("share/tidvane/bundle-info.json", content);
    const auto info = UpdateVerifier::readBundleInfo(prefix.path());
    // Must be fatal, since the lines below dereference info.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->identifier, AppIdentity::running().bundleIdentifier);
    EXPECT_EQ(info->version, AppIdentity::running().version);
    EXPECT_EQ(info->build, AppIdentity::running().build);
}

}  // namespace
}  // namespace tidvane
