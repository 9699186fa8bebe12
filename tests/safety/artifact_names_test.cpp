// The read worker marks artifact folders by name alone, and the model decides
// which of them are artifacts by the same names plus their markers: a name the
// worker does not know is never offered, and one the model does not know is
// reported but never recognised.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/project_artifact_rules.h"
#include "readcore/read_journal.h"

namespace tidvane {
namespace {

TEST(ArtifactFolderNames, TheWorkersNamesAreTheModelsRules) {
    std::set<std::string, std::less<>> ruleNames;
    for (const auto& rule : ProjectArtifactPolicy::rules()) ruleNames.insert(rule.names.begin(), rule.names.end());
    EXPECT_EQ(ReadJournal::artifactFolderNames, ruleNames);
}

}  // namespace
}  // namespace tidvane
