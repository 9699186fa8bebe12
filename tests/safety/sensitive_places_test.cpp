#include "safety/sensitive_places.h"

#include <gtest/gtest.h>

namespace tidvane {
namespace {

// A Flatpak app's data is for its own reviews only: each ~/.var/app/<id>
// outside its cache, and so every folder that holds one, ~/.var and
// ~/.var/app themselves included, even while no app has data there.
TEST(FlatpakAppData, IsEachAppsFolderOutsideItsCacheAndWhatHoldsThem) {
    const std::string home = "/home/u";
    struct Case {
        std::string path;
        bool appData;
    };
    const Case cases[] = {
        {"/home/u/.var", true},
        {"/home/u/.var/app", true},
        {"/home", true},
        {"/home/u", true},
        {"/home/u/.var/app/org.gimp.GIMP", true},
        {"/home/u/.var/app/org.gimp.GIMP/config", true},
        {"/home/u/.var/app/org.gimp.GIMP/data/gimp", true},
        {"/home/u/.var/app/org.gimp.GIMP/cache-x", true},
        {"/home/u/.var/app/org.gimp.GIMP/cache", false},
        {"/home/u/.var/app/org.gimp.GIMP/cache/gegl-0.4", false},
        {"/home/u/.var/other", false},
        {"/home/u/.variety", false},
        {"/home/u/.var/apps", false},
        {"/home/u/.local/share/flatpak", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SensitivePlaces::isFlatpakAppData(home, c.path), c.appData) << c.path;
    }
}

}  // namespace
}  // namespace tidvane
