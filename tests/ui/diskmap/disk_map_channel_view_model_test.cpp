// The Disk Map screen's rules over the real scanner: the folder on screen and
// its texts in each scanner state, the breadcrumbs, the item rows with their
// shares, the hover the list and the chart share, and what the screen's
// buttons ask of the scanner and the desktop (real maps of a small home).
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <QCoroTask>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "services/scanner/disk_scanner_service.h"
#include "services/support/service_fixture.h"
#include "services/support/user_home.h"
#include "support/wait_for.h"
#include "ui/diskmap/disk_map_channel_view_model.h"
#include "ui/foundation/workspace.h"
#include "ui/support/disk_node_key.h"
#include "ui/support/recording_workspace.h"

namespace tidvane::ui {
namespace {

using Content = DiskMapChannelViewModel::ContentState;

// Builds a node with no file behind it. The url is set straight under /home/al however deep the
// node is nested, and sizeBytes is taken as given, not summed from children, so a case can make a
// child larger than its folder.
DiskNode channelNode(const std::string& name, std::int64_t bytes, bool folder = true,
                     std::vector<DiskNode> children = {}, bool complete = true,
                     std::vector<std::string> issues = {}) {
    return {.id = platform::Uuid(),
            .url = "/home/al/" + name,
            .name = name,
            .sizeBytes = bytes,
            .isDirectory = folder,
            .itemCount = 1,
            .children = std::move(children),
            .isComplete = complete,
            .issues = std::move(issues)};
}

// Folds symbol, name and the last-crumb mark into one string, such as "folder.fill b *", so a
// single comparison of the vector checks the order, the icon and which crumb counts as last.
std::vector<std::string> crumbTexts(DiskMapCrumbListModel* crumbs) {
    std::vector<std::string> texts;
    for (const auto& row : crumbs->rows())
        texts.push_back(row.symbol.toStdString() + " " + row.name.toStdString() + (row.isLast ? " *" : ""));
    return texts;
}

// Covers the four meetings of bytes and completeness: an unfinished read turns a positive size
// into a lower bound, while 0 bytes means empty after a full read and unknown after a partial one.
TEST(DiskMapTexts, SizeTextsAndShares) {
    struct Case {
        std::int64_t bytes;
        bool complete;
        std::string text;
    };
    // Units are decimal with a comma: 1'500'000 bytes is 1,5 MB. The two rows of 0 bytes differ in
    // `complete` alone, and that flag decides between "0 MB" and "Não verificado".
    const std::vector<Case> cases{
        {1'500'000, true, "1,5 MB"},
        {0, true, "0 MB"},
        {0, false, "Não verificado"},
        {1'500'000, false, "Ao menos 1,5 MB"},
    };
    // The byte count is streamed to tell a failing row apart, though 0 and 1'500'000 each occur
    // twice, so the expected text in the message is needed as well.
    for (const Case& c : cases)
        EXPECT_EQ(diskNodeSizeText(channelNode("x", c.bytes, true, {}, c.complete)).toStdString(), c.text)
            << c.bytes;

    // A share of the folder, not limited to 1; nothing of a folder of 0 bytes.
    EXPECT_DOUBLE_EQ(diskNodeShare(channelNode("a", 250), channelNode("p", 1000)), 0.25);
    EXPECT_DOUBLE_EQ(diskNodeShare(channelNode("a", 1500), channelNode("p", 1000)), 1.5);
    // 250 of 0 must come out as 0 and not as the infinity that a plain floating-point division
    // would give.
    EXPECT_DOUBLE_EQ(diskNodeShare(channelNode("a", 250), channelNode("p", 0)), 0);
    EXPECT_DOUBLE_EQ(diskNodeShare(channelNode("a", 0), channelNode("p", 1000)), 0);
}

// Gives each test a small real home, a scanner and a recording desktop. Members are destroyed in
// reverse order, so the scanner goes before the fixture that made it, and both go before the home
// folder object.
class DiskMapScreenTest : public ::testing::Test {
protected:
    // The files are written before any map starts. Their contents make "Fotos" (40'000 bytes)
    // larger than "Documentos" (20'001) and both larger than "lista.txt" (1), an order that a
    // later test relies on.
    DiskMapScreenTest() {
        home.writeFile("Documentos/relatorio.odt", std::string(20'000, 'r'));
        home.writeFile("Documentos/notas.txt", "n");
        home.writeFile("Fotos/praia.jpg", std::string(40'000, 'f'));
        home.writeFile("lista.txt", "l");
        scanner = fixture.makeService();
        Workspace::setInstance(&workspace);
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while `workspace` still exists and is not left dangling for the next test.
    ~DiskMapScreenTest() override { Workspace::setInstance(nullptr); }

    // Waits for the scanning flag to drop, so it returns at once when no map has raised it: call
    // it after the action that starts a map. A timeout is a fatal failure that leaves this helper,
    // while the calling test goes on to its next line.
    void waitForMap() {
        ASSERT_TRUE(tidvane::test::waitFor([&] { return !scanner->isScanningDiskMap(); }, 20000));
    }
    // Searches the folder of the last breadcrumb, so what it finds changes as folders are opened.
    // At least one breadcrumb must exist, because back() on an empty vector is undefined. Callers
    // turn the returned reference into a key at once, before the breadcrumbs change.
    const DiskNode& child(const std::string& name) {
        const DiskNode& shown = scanner->diskMapBreadcrumbs().back();
        for (const DiskNode& item : shown.children)
            if (item.name == name) return item;
        ADD_FAILURE() << "no " << name;
        // The function must return some valid node, so after recording the failure it hands back
        // the folder itself.
        return shown;
    }

    test::UserHome home;
    test::ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner;
    test::RecordingWorkspace workspace;
};

// Runs a table of scanner states set by hand, with no real map. For every row the screen is built
// over the finished state, which tests what it reads at construction, and then the state is
// cleared under it, which tests what it follows by signal.
TEST_F(DiskMapScreenTest, EachScannerStateGivesItsRegionHeaderAndList) {
    const DiskNode docs =
        channelNode("Documentos", 3000, true, {channelNode("a.odt", 2000, false), channelNode("b", 1000)});
    const DiskNode root = channelNode("al", 10'000, true, {docs, channelNode("c.txt", 10, false)});
    // Differs from `emptied` below in isComplete alone. Both have 0 bytes and no children, yet one
    // must read as not verified and the other as verified and empty.
    const DiskNode partial = channelNode("Cache", 0, true, {}, false);
    const DiskNode unread =
        channelNode("Privada", 4'000'000, true, {}, false, {"Sem permissão: /home/al/Privada/x"});
    const DiskNode emptied = channelNode("Vazia", 0, true, {}, true);
    std::vector<DiskNode> many;
    // More than a thousand children show that the count is written without a thousands separator:
    // "1234 maiores itens".
    for (int i = 0; i < 1234; ++i) many.push_back(channelNode("f" + std::to_string(i), 1, false));
    const DiskNode big = channelNode("Grande", 1234, true, many);
    const DiskNode docs2 = channelNode("Documentos", 2000, true, {channelNode("a.odt", 2000, false)});
    struct Case {
        const char* name;
        std::optional<DiskNode> root;
        std::vector<DiskNode> breadcrumbs;
        bool mapping;
        Content content;
        // An invalid QVariant means there is no badge at all, which is not the same as an empty
        // text.
        QVariant badge;
        std::string action, listTitle, count, emptyTitle;
        bool partial;
        QStringList issues;
        int items;
    };
    // The folder shown is the last breadcrumb, or the root when there are none. With {root, docs}
    // the badge is docs' 3 KB, not the root's 10 KB. A running map changes the content state and
    // the button title but leaves the badge, list and count of the earlier map in place.
    const std::vector<Case> cases{
        {"no map yet", std::nullopt, {}, false, Content::Nothing, {}, "Remapear Pasta Pessoal", "", "", "", false,
         {}, 0},
        {"the first map runs", std::nullopt, {}, true, Content::Mapping, {}, "Mapeando...", "", "", "", false, {},
         0},
        {"a map of the home", root, {root}, false, Content::Map, "10 KB", "Remapear Pasta Pessoal",
         "Itens dentro de \"al\"", "2 maiores itens", "Pasta verificada vazia", false, {}, 2},
        {"a folder entered", root, {root, docs}, false, Content::Map, "3 KB", "Remapear Pasta Pessoal",
         "Itens dentro de \"Documentos\"", "2 maiores itens", "Pasta verificada vazia", false, {}, 2},
        {"a root without breadcrumbs", docs, {}, false, Content::Map, "3 KB", "Remapear Pasta Pessoal",
         "Itens dentro de \"Documentos\"", "2 maiores itens", "Pasta verificada vazia", false, {}, 2},
        {"a map runs over an earlier one", root, {root, docs}, true, Content::Mapping, "3 KB", "Mapeando...",
         "Itens dentro de \"Documentos\"", "2 maiores itens", "Pasta verificada vazia", false, {}, 2},
        {"a folder read whole and empty", emptied, {emptied}, false, Content::Map, "0 MB", "Remapear Pasta Pessoal",
         "Itens dentro de \"Vazia\"", "0 maiores itens", "Pasta verificada vazia", false, {}, 0},
        {"nothing could be read, no issue given", partial, {partial}, false, Content::Map, "Não verificado",
         "Remapear Pasta Pessoal", "Itens dentro de \"Cache\"", "0 maiores itens",
         "Não foi possível verificar esta pasta", true, {}, 0},
        {"read in part", unread, {unread}, false, Content::Map, "Ao menos 4 MB", "Remapear Pasta Pessoal",
         "Itens dentro de \"Privada\"", "0 maiores itens", "Não foi possível verificar esta pasta", true,
         {"Sem permissão: /home/al/Privada/x"}, 0},
        {"one item: the same words", docs2, {docs2}, false, Content::Map, "2 KB", "Remapear Pasta Pessoal",
         "Itens dentro de \"Documentos\"", "1 maior item", "Pasta verificada vazia", false, {}, 1},
        {"many, without grouping", big, {big}, false, Content::Map, "1 KB", "Remapear Pasta Pessoal",
         "Itens dentro de \"Grande\"", "1234 maiores itens", "Pasta verificada vazia", false, {}, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh service for every row keeps the root, breadcrumbs and flag of one case out of
        // the next.
        auto service = fixture.makeService();
        service->setDiskMapRoot(c.root);
        service->setDiskMapBreadcrumbs(c.breadcrumbs);
        service->setIsScanningDiskMap(c.mapping);
        // Built after the setters, so the checks that follow don't depend on any change signal.
        DiskMapChannelViewModel screen(service.get());
        EXPECT_EQ(screen.contentState(), c.content);
        EXPECT_EQ(screen.badgeText(), c.badge);
        EXPECT_EQ(screen.actionTitle().toStdString(), c.action);
        EXPECT_EQ(screen.isMapping(), c.mapping);
        EXPECT_EQ(screen.listTitle().toStdString(), c.listTitle);
        EXPECT_EQ(screen.itemCountText().toStdString(), c.count);
        EXPECT_EQ(screen.emptyTitle().toStdString(), c.emptyTitle);
        EXPECT_EQ(screen.showsPartialNotice(), c.partial);
        EXPECT_EQ(screen.issues(), c.issues);
        EXPECT_EQ(screen.items()->count(), c.items);
        EXPECT_EQ(screen.crumbs()->count(), static_cast<int>(c.breadcrumbs.size()));
        // The scanner back at the start: the screen follows.
        service->setIsScanningDiskMap(false);
        service->setDiskMapBreadcrumbs({});
        // The root has to go as well: with empty breadcrumbs and a root still set, the screen
        // would go on showing that root, as in the case "a root without breadcrumbs".
        service->setDiskMapRoot(std::nullopt);
        EXPECT_EQ(screen.contentState(), Content::Nothing);
        EXPECT_FALSE(screen.badgeText().isValid());
        EXPECT_EQ(screen.items()->count(), 0);
    }
    // Without a scanner: the screen before any map, and its buttons do nothing.
    DiskMapChannelViewModel alone(static_cast<DiskScannerService*>(nullptr));
    // A null scanner is an accepted state, so each of the calls below has to return without
    // touching it.
    EXPECT_EQ(alone.contentState(), Content::Nothing);
    alone.appear();
    alone.remapHome();
    alone.chooseFolder();
    alone.openCrumb(0);
    // An empty record shows that chooseFolder() stopped before asking the desktop for a folder,
    // since the fixture's workspace would have noted the request.
    EXPECT_TRUE(workspace.calls.isEmpty());
}

// Reads the rows through the model's data() by role name, as a QML delegate would, and not through
// the row structs.
TEST_F(DiskMapScreenTest, RowsCarryTheirTextsAndShares) {
    DiskNode partialChild = channelNode("Cache", 300, true, {}, false);
    DiskNode unmeasured = channelNode("Montagem", 0, true, {}, false);
    // The child of 1500 bytes in a folder of 1000 is deliberate: it takes the share past 1, which
    // must be passed on as it is.
    const DiskNode folder = channelNode(
        "al", 1000, true,
        {channelNode("video.mkv", 1500, false), partialChild, unmeasured, channelNode("nada", 0, false)});
    scanner->setDiskMapRoot(folder);
    scanner->setDiskMapBreadcrumbs({folder});
    DiskMapChannelViewModel screen(scanner.get());
    DiskMapItemListModel* items = screen.items();
    ASSERT_EQ(items->count(), 4);
    struct Expected {
        std::string name, size, symbol;
        bool folder;
        double share;
        std::string spoken;  // what a screen reader says of the row
    };
    // For the first row 1500 / 1000 gives the share 1.5, spoken as 150 %, while the size is
    // rounded to a whole 2 KB. "Cache" has 300 / 1000 = 0.3, so 30 %, and keeps its "Ao menos" in
    // the spoken text too.
    const std::vector<Expected> expected{
        {"video.mkv", "2 KB", "doc.fill", false, 1.5, "video.mkv · 2 KB · 150 %"},
        {"Cache", "Ao menos 300 bytes", "folder.fill", true, 0.3, "Cache · Ao menos 300 bytes · 30 %"},
        {"Montagem", "Não verificado", "folder.fill", true, 0, "Montagem · Não verificado · 0 %"},
        {"nada", "0 MB", "doc.fill", false, 0, "nada · 0 MB · 0 %"},
    };
    const QHash<int, QByteArray> roles = items->roleNames();
    // QHash::key() looks a role up by its name and returns 0, which is Qt::DisplayRole, when the
    // name is unknown. A renamed role would therefore make the checks below read the wrong data
    // rather than stop here.
    auto role = [&](const char* name) { return roles.key(name); };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QModelIndex index = items->index(i);
        // The key is compared with that of the child at the same position, so this also pins the
        // row order to the order of the folder's children.
        EXPECT_EQ(items->data(index, role("key")).toString(), test::keyOf(folder.children[i]));
        EXPECT_EQ(items->data(index, role("name")).toString().toStdString(), expected[i].name);
        EXPECT_EQ(items->data(index, role("sizeText")).toString().toStdString(), expected[i].size);
        EXPECT_EQ(items->data(index, role("symbol")).toString().toStdString(), expected[i].symbol);
        EXPECT_EQ(items->data(index, role("isDirectory")).toBool(), expected[i].folder);
        EXPECT_DOUBLE_EQ(items->data(index, role("share")).toDouble(), expected[i].share);
        EXPECT_FALSE(items->data(index, role("hovered")).toBool());
        EXPECT_EQ(items->data(index, role("spokenText")).toString().toStdString(), expected[i].spoken);
    }
}

// Hovering a row shows its node in the chart's centre and thickens its arc;
// hovering an arc marks its row; leaving a row clears whatever is hovered.
TEST_F(DiskMapScreenTest, TheListAndTheChartShareTheHover) {
    // Half and a quarter of 4000 bytes give two wide arcs. Neither child has children of its own,
    // so arc n and row n stand for the same node and can be checked with the same index.
    const DiskNode folder =
        channelNode("al", 4000, true, {channelNode("Fotos", 2000), channelNode("filme.mkv", 1000, false)});
    scanner->setDiskMapRoot(folder);
    scanner->setDiskMapBreadcrumbs({folder});
    DiskMapChannelViewModel screen(scanner.get());
    DiskMapItemListModel* items = screen.items();
    DiskMapRingChartModel* ring = screen.ring();
    // In Fatal mode the tester aborts as soon as the model breaks the rules of its row signals, so
    // it must be attached before the hovering starts.
    QAbstractItemModelTester tester(items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(items, &QAbstractItemModel::modelReset);

    // The hover goes in by key from the list side, and the checks below read it back from the
    // chart's centre, the row and the arc.
    screen.hoverItem(test::keyOf(folder.children[1]));
    ASSERT_TRUE(ring->hoveredNode());
    EXPECT_EQ(ring->hoveredNode()->name, "filme.mkv");
    EXPECT_EQ(ring->hoveredName().toStdString(), "filme.mkv");
    EXPECT_TRUE(items->at(1).hovered);
    EXPECT_TRUE(ring->arcs()->at(1).hovered);

    // The pointer onto the first arc (at the right of the chart).
    ring->pointerMoved(165 + 105, 165);
    // The point lies at angle 0 on the ring of radius 105 around (165, 165). "Fotos" takes half
    // the circle from -90 degrees, so it covers that angle, and entering its arc replaces the
    // hover that the list had set.
    EXPECT_TRUE(items->at(0).hovered);
    EXPECT_FALSE(items->at(1).hovered);

    // Leaving a row clears the hover even when it holds another node.
    screen.leaveItem();
    EXPECT_FALSE(ring->hoveredNode());
    EXPECT_FALSE(items->at(0).hovered);
    // Three hover changes have passed without a reset: rows are updated in place, so a view need
    // not rebuild its list as the pointer moves.
    EXPECT_EQ(resets.count(), 0);

    // A key not on screen hovers nothing.
    screen.hoverItem(QStringLiteral("not-a-key"));
    // The folder on screen has a valid key but is not one of its own rows, so it is refused just
    // like an unknown key.
    screen.hoverItem(test::keyOf(folder));
    EXPECT_FALSE(ring->hoveredNode());

    // Another folder on screen: the hover of the last one is gone with it.
    screen.hoverItem(test::keyOf(folder.children[0]));
    const DiskNode fotos = channelNode("Fotos", 2000, true, {channelNode("praia.jpg", 2000, false)});
    // Adding a crumb brings "Fotos" on screen in place of "al", so row 0 is now "praia.jpg" and
    // must not inherit the hover of the old row 0.
    scanner->setDiskMapBreadcrumbs({folder, fotos});
    EXPECT_FALSE(ring->hoveredNode());
    EXPECT_FALSE(items->at(0).hovered);
}

// The list is replaced only when another folder comes on screen; a signal
// that leaves the same folder on screen changes nothing.
TEST_F(DiskMapScreenTest, TheListIsReplacedOnlyForAnotherFolder) {
    // Follows the reset count through four changes: the root appears (1), the same folder arrives
    // as a breadcrumb (still 1), "Documentos" is entered (2), and the way back to the root counts
    // as another folder (3).
    const DiskNode docs = channelNode("Documentos", 3000, true, {channelNode("a.odt", 2000, false)});
    const DiskNode root = channelNode("al", 10'000, true, {docs, channelNode("c.txt", 10, false)});
    DiskMapChannelViewModel screen(scanner.get());
    QAbstractItemModelTester tester(screen.items(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester crumbTester(screen.crumbs(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(screen.items(), &QAbstractItemModel::modelReset);
    QSignalSpy crumbResets(screen.crumbs(), &QAbstractItemModel::modelReset);

    scanner->setDiskMapRoot(root);  // breadcrumbs still empty: the root shows
    EXPECT_EQ(resets.count(), 1);
    scanner->setDiskMapBreadcrumbs({root});  // the same folder
    EXPECT_EQ(resets.count(), 1);
    scanner->setDiskMapBreadcrumbs({root, docs});
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(screen.items()->count(), 1);
    scanner->setDiskMapBreadcrumbs({root});
    EXPECT_EQ(resets.count(), 3);
    EXPECT_EQ(screen.items()->count(), 2);
    // The crumbs went from none to one, two and back to one without a reset, so that model has to
    // insert and remove rows instead of replacing them all.
    EXPECT_EQ(crumbResets.count(), 0);
}

// The house marks the first position and not the home folder: here it stands beside "Projetos". A
// lone crumb is both first and last, so it carries the house and the mark together.
TEST_F(DiskMapScreenTest, CrumbsStartAtTheHouseAndMarkTheLast) {
    const DiskNode c = channelNode("c", 10);
    const DiskNode b = channelNode("b", 100, true, {c});
    const DiskNode a = channelNode("Projetos", 1000, true, {b});
    scanner->setDiskMapRoot(a);
    scanner->setDiskMapBreadcrumbs({a, b, c});
    DiskMapChannelViewModel screen(scanner.get());
    EXPECT_EQ(crumbTexts(screen.crumbs()),
              (std::vector<std::string>{"house.fill Projetos", "folder.fill b", "folder.fill c *"}));

    // No jump while a map runs.
    scanner->setIsScanningDiskMap(true);
    screen.openCrumb(0);
    // Without the running-map guard, opening crumb 0 would have cut the path to a single crumb.
    EXPECT_EQ(scanner->diskMapBreadcrumbs().size(), 3u);
    scanner->setIsScanningDiskMap(false);

    // Valid indexes are 0 to 2 here. -1 and 3 are the values just outside both ends, and a refused
    // index leaves the path as it was.
    for (int refused : {-1, 3, 7}) screen.openCrumb(refused);
    EXPECT_EQ(scanner->diskMapBreadcrumbs().size(), 3u);
    // Opening crumb 1 keeps crumbs 0 and 1 and drops the rest. The result is checked without
    // waiting, so the jump has to take effect within the call.
    screen.openCrumb(1);
    EXPECT_EQ(crumbTexts(screen.crumbs()), (std::vector<std::string>{"house.fill Projetos", "folder.fill b *"}));
    EXPECT_EQ(screen.listTitle().toStdString(), "Itens dentro de \"b\"");
    screen.openCrumb(0);
    EXPECT_EQ(crumbTexts(screen.crumbs()), (std::vector<std::string>{"house.fill Projetos *"}));
}

// Real maps of the test's home: the first show maps once, a folder opens as
// the next crumb, a file does not, a chosen folder starts a map of its own.
TEST_F(DiskMapScreenTest, ButtonsMapFoldersThroughTheScanner) {
    // The scanning flag changes once when a map starts and once when it ends, so every full map
    // adds 2 to this count.
    QSignalSpy maps(scanner.get(), &DiskScannerService::isScanningDiskMapChanged);
    DiskMapChannelViewModel screen(scanner.get());
    DiskMapChannelViewModel again(scanner.get());
    {
        // The checks in this block need the map to be still running. `hold` goes out of scope with
        // the block, so waitForMap() has to stay after it.
        const auto hold = fixture.held.hold();
        screen.appear();
        EXPECT_EQ(screen.contentState(), Content::Mapping);
        EXPECT_EQ(screen.actionTitle().toStdString(), "Mapeando...");
        // Shown again while the map runs: no second map.
        again.appear();
    }
    waitForMap();
    // One start and one end: a second map begun by `again` would have pushed the count past 2.
    EXPECT_EQ(maps.count(), 2);
    EXPECT_EQ(screen.contentState(), Content::Map);
    EXPECT_EQ(crumbTexts(screen.crumbs()), (std::vector<std::string>{"house.fill home *"}));
    // The three entries directly in the home: "Documentos", "Fotos" and "lista.txt". The files
    // inside the folders are not listed.
    EXPECT_EQ(screen.items()->count(), 3);
    EXPECT_EQ(screen.items()->at(0).name.toStdString(), "Fotos");  // largest first

    // Shown again with a map: it stays.
    DiskMapChannelViewModel later(scanner.get());
    later.appear();
    EXPECT_FALSE(scanner->isScanningDiskMap());
    EXPECT_EQ(maps.count(), 2);

    // A file is not opened; a folder is mapped and becomes the next crumb.
    screen.openItem(test::keyOf(child("lista.txt")));
    // Checked at once, without waiting, because a map that was started would already have raised
    // the flag and the count.
    EXPECT_EQ(maps.count(), 2);
    screen.openItem(test::keyOf(child("Documentos")));
    waitForMap();
    EXPECT_EQ(crumbTexts(screen.crumbs()), (std::vector<std::string>{"house.fill home", "folder.fill Documentos *"}));
    EXPECT_EQ(screen.itemCountText().toStdString(), "2 maiores itens");

    // The magnifier shows the item in the file manager.
    screen.revealItem(test::keyOf(child("notas.txt")));
    // child() finds "notas.txt" because "Documentos" is now the last breadcrumb. In the home
    // folder the same lookup would fail.
    EXPECT_EQ(workspace.calls, QStringList{QString::fromStdString("reveal " + home.path("Documentos/notas.txt"))});

    // A chosen folder is mapped from scratch: one crumb, the house.
    workspace.calls.clear();
    // The recording workspace answers the chooser with this list, so no dialog opens. An empty
    // list stands for a cancelled choice.
    workspace.chosenFolders = {QString::fromStdString(home.path("Fotos"))};
    screen.chooseFolder();
    waitForMap();
    EXPECT_EQ(workspace.calls, QStringList{"chooseFolders Mapear no Mapa do Disco"});
    // The root itself moves to "Fotos", whereas opening a folder from the list keeps the root and
    // adds a crumb.
    EXPECT_EQ(scanner->diskMapRoot()->url, home.path("Fotos"));
    EXPECT_EQ(crumbTexts(screen.crumbs()), (std::vector<std::string>{"house.fill Fotos *"}));

    // Cancelled: nothing. While a map runs: not even the chooser.
    workspace.chosenFolders.clear();
    const int before = static_cast<int>(maps.count());
    screen.chooseFolder();
    EXPECT_EQ(maps.count(), before);
    // The flag is raised by hand and no map is running behind it, so the test has to lower it
    // again itself before it asks for the next map.
    scanner->setIsScanningDiskMap(true);
    workspace.calls.clear();
    screen.chooseFolder();
    EXPECT_TRUE(workspace.calls.isEmpty());
    scanner->setIsScanningDiskMap(false);

    // The header's button maps the home folder again.
    screen.remapHome();
    waitForMap();
    // The root was "Fotos" until now, so this shows that the button goes back to the home folder
    // and doesn't just repeat the last map.
    EXPECT_EQ(scanner->diskMapRoot()->url, home.path());
    EXPECT_EQ(crumbTexts(screen.crumbs()), (std::vector<std::string>{"house.fill home *"}));
}

// A click on a folder's arc maps it; a click on a file's arc does nothing.
TEST_F(DiskMapScreenTest, AClickOnAnArcOpensOnlyFolders) {
    // Blocks until the map is complete, since the arcs to click on are made from its result.
    QCoro::waitFor(scanner->scanDiskMap());
    DiskMapChannelViewModel screen(scanner.get());
    const std::vector<RingSegment>& segments = screen.ring()->segments();
    // Clicks the middle of the named arc, where rounding at its edges cannot matter. The angles
    // are in radians: an arc from 0 to pi/2 has its middle at pi/4, which gives a point about 74.2
    // right of and 74.2 below the centre at (165, 165).
    auto clickOn = [&](const std::string& name) {
        for (const RingSegment& segment : segments) {
            if (segment.node.name != name) continue;
            const double middle = (segment.startAngle + segment.endAngle) / 2;
            screen.ring()->tapped(165 + 105 * std::cos(middle), 165 + 105 * std::sin(middle));
            return;
        }
        // Without this failure a missing arc for "lista.txt" would go unnoticed, because the check
        // after that click expects that nothing happens.
        ADD_FAILURE() << "no arc for " << name;
    };
    // Created after the first map, so that map's two flag changes are not counted and the 2
    // further down belongs to "Fotos" alone.
    QSignalSpy maps(scanner.get(), &DiskScannerService::isScanningDiskMapChanged);
    clickOn("lista.txt");
    EXPECT_EQ(maps.count(), 0);
    clickOn("Fotos");
    waitForMap();
    EXPECT_EQ(maps.count(), 2);
    EXPECT_EQ(scanner->diskMapBreadcrumbs().back().url, home.path("Fotos"));
}

}  // namespace
}  // namespace tidvane::ui
