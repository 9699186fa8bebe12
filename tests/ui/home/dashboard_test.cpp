/*
 * Checks the Portuguese texts and the behaviour of two dashboard parts: the four metric tiles and
 * the shortcut list. The tile table feeds hand-made readings straight to metricTiles, while the
 * next test sends platform readings through the monitor and watches which model rows signal a
 * change. There a refresh has to finish before the tiles can show what was set. The shortcut test
 * installs a Navigation of its own as the shared instance, lets the tools move it from section to
 * section, and removes it at the end because it lives on the stack.
 */
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QQmlEngine>

#include <vector>

#include "ui/foundation/navigation.h"
#include "ui/home/dashboard_metrics.h"
#include "ui/home/dashboard_tools.h"
#include "ui/home/home_fixture.h"

namespace tidvane::ui {
namespace {

// The tile fields that the table compares. The title is left out because it does not depend on the
// readings and is checked on the tile itself.
struct Shown {
    QString symbol;
    QString value;
    QString detail;
};

std::vector<Shown> shown(const std::vector<MetricTile>& tiles) {
    std::vector<Shown> out;
    for (const MetricTile& tile : tiles) out.push_back({tile.symbol, tile.value, tile.detail});
    return out;
}

// The four tiles for each state of the readings that changes what they say.
TEST(DashboardMetricTiles, Table) {
    // The loop reads expected[0] to expected[7] directly, so a new row must supply eight strings
    // in the order given below. The text in why is printed on failure to tell which row broke.
    struct Case {
        const char* why;
        MetricReadings readings;
        // processor value, memory value and detail, network value and detail,
        // energy symbol, value and detail
        std::vector<QString> expected;
    };
    // The shift has to run in 64 bits: 16 << 30 is 17,179,869,184, too large for a 32-bit int. The
    // tile shows it as 16 GB, so memory is counted in binary units, while the network rates are
    // decimal (1,500,000 bytes per second reads 1,5 MB/s).
    const qint64 sixteenGiB = qint64{16} << 30;
    // Fields that a row does not name keep the defaults of MetricReadings. That is how the first
    // row tests the initial state, and why the third reads "de 0 bytes de RAM".
    const Case cases[] = {
        {"the monitor's initial readings: measuring, zero memory, 0 MB rates, no battery although 100 %",
         {.memoryTotalBytes = sixteenGiB},
         {"Medindo…", "0 bytes", "de 16 GB de RAM", "↓ 0 MB/s", "↑ 0 MB/s", "powerplug.fill", "Na tomada",
          "Sem bateria interna"}},
        {"a processor reading and a charging battery",
         {.hasCPUSample = true,
          .cpuUsagePercent = 37.4,
          .memoryUsedBytes = qint64{7} << 30,
          .memoryTotalBytes = sixteenGiB,
          .networkDownBytesPerSec = 1'500'000,
          .networkUpBytesPerSec = 20'000,
          .hasBattery = true,
          .batteryPercent = 81,
          .isCharging = true},
         {"37%", "7 GB", "de 16 GB de RAM", "↓ 1,5 MB/s", "↑ 20 KB/s", "battery.100.bolt", "81%",
          "Conectado à energia"}},
        {"on battery",
         {.hasCPUSample = true, .cpuUsagePercent = 100, .hasBattery = true, .batteryPercent = 9},
         {"100%", "0 bytes", "de 0 bytes de RAM", "↓ 0 MB/s", "↑ 0 MB/s", "battery.100", "9%",
          "Usando a bateria"}},
        {"no sample yet hides a stale processor value; negative rates read 0 MB; charging without a battery",
         {.hasCPUSample = false,
          .cpuUsagePercent = 55,
          .networkDownBytesPerSec = -4096,
          .networkUpBytesPerSec = -1,
          .hasBattery = false,
          .isCharging = true},
         {"Medindo…", "0 bytes", "de 0 bytes de RAM", "↓ 0 MB/s", "↑ 0 MB/s", "powerplug.fill", "Na tomada",
          "Sem bateria interna"}},
    };
    for (const Case& c : cases) {
        const auto tiles = metricTiles(c.readings);
        // Has to stop the test on failure, because the lines below index tiles 0 to 3.
        ASSERT_EQ(tiles.size(), 4u) << c.why;
        EXPECT_EQ(tiles[0].title, "Processador");
        EXPECT_EQ(tiles[1].title, "Memória");
        EXPECT_EQ(tiles[2].title, "Rede");
        EXPECT_EQ(tiles[3].title, "Energia");
        const auto s = shown(tiles);
        EXPECT_EQ(s[0].value, c.expected[0]) << c.why;
        EXPECT_EQ(s[1].value, c.expected[1]) << c.why;
        EXPECT_EQ(s[1].detail, c.expected[2]) << c.why;
        EXPECT_EQ(s[2].value, c.expected[3]) << c.why;
        EXPECT_EQ(s[2].detail, c.expected[4]) << c.why;
        // The energy symbol is compared because it follows the state: a plug without a battery, a
        // bolt while charging, a plain battery otherwise. The last row shows that a missing
        // battery wins over isCharging.
        EXPECT_EQ(s[3].symbol, c.expected[5]) << c.why;
        EXPECT_EQ(s[3].value, c.expected[6]) << c.why;
        EXPECT_EQ(s[3].detail, c.expected[7]) << c.why;
    }
}

// Over the real monitor: unplugging changes only the energy tile, in place.
TEST(DashboardMetricTiles, FollowTheMonitorRowByRow) {
    test::HomeServices services;
    services.readings->set(
        {.ticks = std::vector<platform::ProcessorTicks>{{.user = 1, .system = 1, .idle = 8}},
         .memory = platform::MemoryReading{.totalBytes = 8LL << 30, .usedBytes = 2LL << 30},
         .disk = std::nullopt,
         .battery = platform::BatteryReading{.percent = 64, .onExternalPower = true},
         .network = std::nullopt});
    // Blocks until the coroutine ends, so the tiles are built from a finished reading and the
    // first two checks see the battery on external power.
    QCoro::waitFor(services.monitor->refreshAll(true));
    DashboardMetrics metrics(services.monitor);
    // Fatal mode aborts the run as soon as the model breaks the item model contract, including
    // during the update further down.
    QAbstractItemModelTester tester(metrics.tiles(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(metrics.tileList().at(3).detail, "Conectado à energia");
    EXPECT_EQ(metrics.tileList().at(1).value, "2 GB");

    int resets = 0;
    std::vector<int> changedRows;
    // Connected after the first refresh, so the counters see just the signals of the second one. A
    // reset would make a view rebuild its rows, which is what updating in place avoids.
    QObject::connect(metrics.tiles(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(metrics.tiles(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex&) { changedRows.push_back(from.row()); });
    // Same ticks and memory as before; the one difference is onExternalPower, so a change
    // signalled for another row would be a false one.
    services.readings->set(
        {.ticks = std::vector<platform::ProcessorTicks>{{.user = 1, .system = 1, .idle = 8}},
         .memory = platform::MemoryReading{.totalBytes = 8LL << 30, .usedBytes = 2LL << 30},
         .disk = std::nullopt,
         .battery = platform::BatteryReading{.percent = 64, .onExternalPower = false},
         .network = std::nullopt});
    QCoro::waitFor(services.monitor->refreshAll(false));
    EXPECT_EQ(resets, 0);
    // Without this the loop below would pass on an empty list. Row 3 is the last of four, so a
    // changed range that starts there covers no other tile.
    ASSERT_FALSE(changedRows.empty());
    for (int row : changedRows) EXPECT_EQ(row, 3);
    EXPECT_EQ(metrics.tileList().at(3).symbol, "battery.100");
    EXPECT_EQ(metrics.tileList().at(3).value, "64%");
    EXPECT_EQ(metrics.tileList().at(3).detail, "Usando a bateria");
}

TEST(DashboardTools, SixShortcutsInOrderAndEachOpensItsSection) {
    Navigation navigation(nullptr);
    // DashboardTools is given no Navigation, so open() has to find this one through the shared
    // instance.
    Navigation::setInstance(&navigation);
    DashboardTools tools;
    QAbstractItemModelTester tester(tools.shortcuts(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto& rows = tools.shortcutList().rows();
    struct Expected {
        Navigation::Section section;
        const char* title;
        const char* description;
        const char* tone;
    };
    const Expected expected[] = {
        {Navigation::LargeAndOld, "Grandes e Antigos", "Encontre arquivos por tamanho e idade", "purple"},
        {Navigation::Duplicates, "Arquivos Duplicados", "Compare cópias e escolha quais manter", "teal"},
        {Navigation::Uninstaller, "Desinstalador", "Revise apps e seus arquivos relacionados", "red"},
        {Navigation::Leftovers, "Restos de Apps", "Revise arquivos deixados por aplicativos", "indigo"},
        {Navigation::AppUpdater, "Atualizador de Apps", "Consulte atualizações dos seus aplicativos",
         "green"},
        {Navigation::StartupItems, "Inicialização & Serviços", "Veja os serviços iniciados com o computador",
         "yellow"},
    };
    // Guards the loop, which uses the row index to read expected as well.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].section, static_cast<int>(expected[i].section));
        EXPECT_EQ(rows[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(rows[i].description, QString::fromUtf8(expected[i].description));
        EXPECT_EQ(rows[i].tone, QString::fromUtf8(expected[i].tone));
        // Consecutive entries name different sections, so each check proves a move and cannot pass
        // on the section left by the previous round.
        tools.open(rows[i].section);
        EXPECT_EQ(navigation.section(), expected[i].section);
    }
    // Only the featured sections: anything else leaves the window where it is.
    tools.open(static_cast<int>(Navigation::Trash));
    // After both calls the section is still StartupItems, the last one the loop opened: a real
    // section without a shortcut and a bare number are ignored alike.
    tools.open(99);
    EXPECT_EQ(navigation.section(), Navigation::StartupItems);
    // The local Navigation is about to be destroyed; a shared pointer left behind would dangle for
    // later tests.
    Navigation::setInstance(nullptr);
}

// Two sections have a description of their own, and three reuse subtitle(). The loop converts both
// sides to std::string so that they can be compared.
TEST(DashboardTools, DescriptionsOfTheOtherSections) {
    EXPECT_EQ(toolDescription(SorvikChannel::diskMap), "Mapa visual para explorar pastas e tamanhos");
    EXPECT_EQ(toolDescription(SorvikChannel::developerStorage),
              "Inventário técnico completo (incluindo protegidos)");
    // Three are the sections' own subtitles.
    for (SorvikChannel same : {SorvikChannel::home, SorvikChannel::systemJunk, SorvikChannel::history})
        EXPECT_EQ(toolDescription(same).toStdString(), std::string(subtitle(same)));
}

}  // namespace
}  // namespace tidvane::ui
