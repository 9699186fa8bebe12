// Every fixed row of every catalog, read back from a home where all of them
// exist: path, title, category, review flag, preserve text and note, with no
// idle days, no consequence and plain file removal. A flipped flag or an edited
// text in a catalog's table fails here; the rules built from folder contents
// have tests of their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "analysis/ai_agent_locations.h"
#include "analysis/analysis_test_home.h"
#include "analysis/antigravity_catalog.h"
#include "analysis/claude_catalog.h"
#include "analysis/codex_catalog.h"
#include "analysis/deferred.h"
#include "analysis/developer_catalog.h"
#include "analysis/main_catalog.h"
#include "analysis/tool_catalogs.h"
#include "platform/system_tools.h"
#include "support/fake_tool.h"
#include "support/file_helpers.h"

namespace tidvane {
namespace {

// One expected table row, compared whole against what a scanner planned. It is an aggregate filled
// by position, both in the tables below and where the test copies a planned row into it, so a
// change in field order has to be made in all those places. Trailing fields may be left out of a
// row: {".npm/_cacache", "npm", dev} means no review, no preserve text and no note.
struct FixedRow {
    std::string location;  // relative to the home
    std::string title;
    // Empty for rows that are only explained and kept; in the tables each such row carries a
    // preserve text. The reverse does not hold: the conda rows have both a category and a preserve
    // text.
    std::optional<JunkCategory> category = std::nullopt;
    bool review = false;
    // Why the folder is to be kept. No table row has both this and a note, so a row with a note
    // passes none in this position to reach the next one.
    std::optional<std::string> preserve = std::nullopt;
    std::optional<std::string> note = std::nullopt;

    // Memberwise equality, which also lets whole vectors of rows be compared at once. A field
    // added to the struct joins the comparison by itself, but PrintTo must be extended by hand or
    // a mismatch in the new field prints two identical rows.
    bool operator==(const FixedRow&) const = default;
    // GoogleTest finds this through argument-dependent lookup and uses it in failure messages
    // instead of dumping raw bytes. An absent category prints as -1 and an absent text as "-", so
    // the Chrome profile row reads "category -1 | review 0".
    friend void PrintTo(const FixedRow& row, std::ostream* out) {
        *out << row.location << " | " << row.title << " | category "
             << (row.category ? static_cast<int>(*row.category) : -1) << " | review " << row.review << " | preserve "
             << row.preserve.value_or("-") << " | note " << row.note.value_or("-");
    }
};

// One scanner entry point with the rows it must plan in a home that holds just those rows. The
// same entry point may appear in several entries, as scanCodex does, when two rows cannot be
// offered from the same home.
struct Catalog {
    const char* name;
    // Plain function pointer, so each scan function listed below must be a free function taking
    // only the scanner.
    void (*run)(IntelligentStorageScanner&);
    // Order is part of the expectation, since the vectors are compared element by element: two
    // rows swapped in a catalog fail even if their contents are unchanged.
    std::vector<FixedRow> rows;  // in the order the catalog offers them
};

// Short names keep a table row on one line. They are passed by position, so the column decides
// what they mean.
constexpr auto dev = JunkCategory::devCaches;
constexpr auto cache = JunkCategory::userCaches;
constexpr auto logs = JunkCategory::userLogs;
constexpr auto xcode = JunkCategory::xcode;
constexpr auto ai = JunkCategory::aiTools;
// Lets a cell read as a word where a bare true would say nothing. Inside FixedRow the member of
// the same name hides this constant.
constexpr bool review = true;
// Fits both the category and the preserve columns because nullopt converts to any optional. It is
// unrelated to Listing::none further down, which is scoped to its enum.
const std::nullopt_t none = std::nullopt;

// The expected texts are spelled out here instead of being taken from the catalogs; sharing one
// constant would make both sides change together and the comparison prove nothing.
const std::string claudeCodeNote = "Arquivos temporários do Claude Code; recriados quando necessário.";
const std::string claudeDesktopNote = "Cache gráfico/logs do Claude Desktop; recriados automaticamente.";
// The cache as a whole stays: its pieces are offered one by one.
const std::string condaPreserve =
    "Cache de pacotes do conda. O que conda clean remove com segurança aparece item a item: pacotes baixados, "
    "cache de índices e pacotes extraídos que nenhum ambiente usa.";
// Shared by most Codex rows, but not by the thread history and the archived sessions: those are
// marked for review and say what the user would lose.
const std::string codexNote = "Arquivos temporários e logs do Codex; recriados quando necessário.";

// The expected tables, one entry per home to build. Entries are independent, so the same location
// may be listed twice: .cargo/registry/cache is expected from both the main catalog and the
// package managers, each run with its own scanner. A new fixed row in a catalog needs its line
// here, at the position where the scan offers it.
const std::vector<Catalog>& catalogs() {
    // Built on the first call, which comes from a test body, when the note strings above have
    // already been initialized. Later calls return the same vector by reference.
    static const std::vector<Catalog> all = {
        {"main catalog",
         scanFiles,
         {
             {".npm/_cacache", "npm", dev},
             {".gradle/caches", "Gradle", dev},
             {".bun/install/cache", "Bun", dev},
             {".cargo/registry/cache", "Cargo", dev},
             {"Library/Caches/com.apple.dt.Xcode", "Xcode", dev},
             {"Library/Developer/CoreSimulator/Caches", "Cache de simuladores", dev},
             {".npm/_npx", "Pacotes temporários do npm/npx", dev},
             {".gradle/wrapper", "Distribuições do Gradle", dev, review},
             {".expo/ios-simulator-app-cache", "Cache do Expo para iOS", dev},
             {".expo/expo-go", "Downloads do Expo Go", dev},
             {"Library/Application Support/Claude/Cache", "Cache do Claude Desktop", dev},
             {"Library/Application Support/Claude/Code Cache", "Cache de código do Claude Desktop", dev},
             {"Library/Application Support/com.docker.install", "Instalador antigo pendente do Docker Desktop", dev,
              review},
             {".zoom/logs", "Zoom · logs", logs},
             {".local/share/Steam/steamapps/shadercache", "Steam · cache de shaders", cache, review, none,
              "Shaders compilados dos jogos; o Steam os baixa ou compila de novo, e as primeiras partidas "
              "podem engasgar."},
             {".local/share/Steam/appcache/httpcache", "Steam · cache de downloads da loja", cache},
             {".local/share/Steam/appcache/librarycache", "Steam · imagens da biblioteca", cache},
             {".local/share/Steam/config/htmlcache", "Steam · cache do navegador interno", cache},
             {".local/share/Steam/logs", "Steam · logs", logs},
             {".local/share/Steam/steamapps/downloading", "Steam · downloads não concluídos", cache, review,
              none,
              "Downloads e atualizações que não terminaram; o Steam baixa de novo o que faltar ao "
              "retomá-los."},
             {".config/heroic/images-cache", "Heroic · cache de imagens", cache},
             {".config/heroic/logs", "Heroic · logs", logs},
             {".config/obs-studio/logs", "OBS Studio · logs", logs},
             {"Library/Application Support/Google/Chrome", "Dados e perfis do Chrome", none, false,
              "Contém perfis, preferências e componentes instalados; preservar."},
             {"Library/Application Support/Google/Chrome/OptGuideOnDeviceModel", "Modelo local do Chrome", none, false,
              "Modelo instalado para recursos do navegador; não é uma cópia temporária."},
             {"Library/Application Support/Claude", "Dados do Claude", none, false,
              "Inclui máquina virtual, histórico e configurações; preservar a pasta completa."},
             {"Library/Application Support/Cursor", "Dados do Cursor", none, false,
              "Inclui histórico, configurações e dados dos projetos; preservar a pasta completa."},
             {"Library/Developer/CoreSimulator/Devices", "Dados dos simuladores iOS", none, false,
              "Desligado não significa descartável: contém aplicativos e dados de testes."},
             {".android/avd", "Emuladores Android", none, false,
              "Contém dados e snapshots de emuladores; preservar mesmo quando desligados."},
             {"Library/Developer/Xcode/Archives", "Arquivos de distribuição Xcode", none, false,
              "Archives e símbolos de distribuição preservados."},
             {"Library/Developer/Xcode/iOS DeviceSupport", "Suporte a dispositivos iOS", none, false,
              "Componentes de desenvolvimento instalados; revisar no Xcode."},
             {"Library/Containers/com.docker.docker/Data", "Disco e dados Docker", none, false,
              "Não apagar Docker.raw: contém containers, imagens e bancos de dados."},
             {"Library/Application Support/Claude/vm_bundles", "Máquina virtual Claude", none, false,
              "Dados da máquina virtual; não é cache descartável."},
             {"Library/pnpm/store", "Store pnpm", none, false,
              "Usar o gerenciador para identificar dependências sem uso; preservar o store completo."},
             {"Library/Android/sdk", "SDK Android", none, false,
              "Ferramentas e imagens instaladas; revisar no gerenciador do SDK."},
             {".local/share/containers/storage", "Podman · imagens e containers", none, false,
              "Imagens, containers e volumes do Podman; o podman não está instalado, então nada aqui é "
              "removido."},
             {"Android/Sdk", "SDK Android", none, false,
              "Ferramentas e imagens instaladas; revisar no gerenciador do SDK."},
         }},
        {"Xcode leftovers",
         scanXcodeLeftovers,
         {
             {"Library/Developer/Xcode/UserData/Previews", "Xcode · dados das Previews", xcode},
             {"Library/Developer/Xcode/UserData/IB Support", "Xcode · suporte do Interface Builder", xcode},
             {"Library/Developer/Xcode/DocumentationCache", "Xcode · cache da documentação", xcode},
             {"Library/Developer/Xcode/Products", "Xcode · produtos exportados", xcode, review},
             {"Library/Developer/XCPGDevices", "Xcode · dispositivos dos Playgrounds", xcode, review},
             {"Library/Developer/CoreSimulator/Temp", "Simuladores · temporários", xcode},
         }},
        {"Claude Code and Claude Desktop",
         scanClaudeCode,
         {
             {".claude/debug", "Claude Code · logs de diagnóstico", ai, false, none, claudeCodeNote},
             {".claude/shell-snapshots", "Claude Code · snapshots de terminal", ai, false, none, claudeCodeNote},
             {".claude/paste-cache", "Claude Code · cache de colagens", ai, false, none, claudeCodeNote},
             {".claude/statsig", "Claude Code · cache de configuração remota", ai, false, none, claudeCodeNote},
             {".claude/telemetry", "Claude Code · telemetria pendente", ai, false, none, claudeCodeNote},
             {".claude/cache", "Claude Code · cache CLI", ai, false, none, claudeCodeNote},
             {"Library/Application Support/Claude/GPUCache", "Claude Desktop · GPUCache", ai, false, none,
              claudeDesktopNote},
             {"Library/Application Support/Claude/DawnGraphiteCache", "Claude Desktop · DawnGraphiteCache", ai, false,
              none, claudeDesktopNote},
             {"Library/Application Support/Claude/DawnWebGPUCache", "Claude Desktop · DawnWebGPUCache", ai, false, none,
              claudeDesktopNote},
             {"Library/Application Support/Claude/GraphiteDawnCache", "Claude Desktop · GraphiteDawnCache", ai, false,
              none, claudeDesktopNote},
             {"Library/Application Support/Claude/logs", "Claude Desktop · logs", ai, false, none, claudeDesktopNote},
         }},
        {"Codex",
         scanCodex,
         {
             {".codex/log", "Codex · logs de diagnóstico", ai, false, none, codexNote},
             {".codex/.tmp", "Codex · arquivos temporários", ai, false, none, codexNote},
             {".codex/cache", "Codex · cache", ai, false, none, codexNote},
             {".codex/shell_snapshots", "Codex · snapshots de terminal", ai, false, none, codexNote},
             {".codex/logs_2.sqlite", "Codex · banco de logs (logs_2.sqlite)", ai, false, none, codexNote},
             {".codex/computer-use", "Codex · capturas Computer Use", ai, false, none, codexNote},
             {".codex/thread_history_1.sqlite", "Codex · histórico local de threads (SQLite)", ai, review, none,
              "Banco de histórico de threads do Codex. Apagar limpa o histórico antigo de conversas locais."},
             {".codex/archived_sessions", "Codex · sessões arquivadas", ai, review, none,
              "Sessões que você arquivou. Elas deixam de aparecer no histórico do Codex."},
         }},
        // A database beside its WAL is kept with it as one unit: each alone here.
        {"Codex, the WAL without its database",
         scanCodex,
         {
             {".codex/logs_2.sqlite-wal", "Codex · WAL de logs", ai, false, none, codexNote},
         }},
        {"Antigravity",
         scanAntigravityAndAI,
         {
             {".gemini/antigravity-cli/log", "Antigravity CLI (AGY) · logs", ai, false, none,
              "Logs de diagnóstico do Antigravity; recriados automaticamente."},
             {".gemini/antigravity-ide/log", "Antigravity IDE · logs", ai, false, none,
              "Logs de diagnóstico do Antigravity; recriados automaticamente."},
             {".gemini/antigravity/scratch", "Antigravity · scratch temporário", ai, false, none,
              "Scripts e rascunhos temporários de sessões do Antigravity."},
         }},
        {"package managers",
         scanPackageManagers,
         {
             {".yarn/berry/cache", "Yarn · cache global", dev},
             {".npm/_logs", "npm · logs", dev},
             {".node-gyp", "node-gyp · cabeçalhos baixados", dev},
             {".rustup/downloads", "rustup · downloads", dev},
             {".rustup/tmp", "rustup · temporários", dev},
             {".android/build-cache", "Android · cache de build", dev},
             {".cocoapods/repos", "CocoaPods · repositórios de specs", dev, review, none,
              "Repositório de specs; o CDN do CocoaPods substitui o clone local na maioria dos projetos."},
             {".m2/repository", "Maven · repositório local", dev, review, none,
              "Inclui artefatos instalados com mvn install, que precisariam ser publicados de novo."},
             {".nuget/packages", "NuGet · pacotes", dev, review},
             {".pub-cache/hosted", "Dart/Flutter · pacotes", dev, review},
             {".bundle/cache", "Bundler (Ruby/Rails) · cache de gems", dev, false, none,
              "Cache de pacotes .gem baixados pelo Bundler."},
             {".gem/specs", "RubyGems · cache de índices (specs)", dev, false, none,
              "Índices de versões do RubyGems; recriados automaticamente."},
             {".local/share/gem/specs", "RubyGems · cache de índices (specs)", dev, false, none,
              "Índices de versões do RubyGems; recriados automaticamente."},
             // A long download to rebuild: offered unticked; what a tool rebuilds alone: ticked.
             {".konan/dependencies", "Kotlin/Native · toolchains baixados", dev, review, none,
              "LLVM e bibliotecas de sistema baixados pelo Kotlin/Native; o próximo build baixa de novo o que "
              "usar, o que pode levar vários minutos."},
             {".konan/cache", "Kotlin/Native · cache de compilação", dev, false, none,
              "Bibliotecas da plataforma já compiladas pelo Kotlin/Native; o próximo build as compila de novo."},
             {".cabal/packages", "Cabal (Haskell) · pacotes baixados", dev, review, none,
              "Índice do Hackage e pacotes baixados pelo cabal; o próximo build baixa de novo o que usar."},
             {".stack/pantry", "Stack (Haskell) · índice e fontes de pacotes", dev, review, none,
              "Índice do Hackage e fontes baixados pelo Stack; o próximo build baixa de novo o que usar."},
             {".stack/snapshots", "Stack (Haskell) · pacotes compilados", dev, review, none,
              "Pacotes dos snapshots já compilados pelo Stack; o próximo build baixa e compila de novo os que "
              "usar, o que pode levar muito tempo."},
             {".julia/compiled", "Julia · pacotes pré-compilados", dev, false, none,
              "Cache de pré-compilação do Julia; cada pacote é compilado de novo na próxima vez que for "
              "carregado."},
             {".cargo/registry/cache", "Cargo", dev},
             {".cargo/registry/src", "Cargo · fontes extraídas", dev},
             {".cargo/registry/index", "Cargo · índice do registro", dev, false, none,
              "Índice de versões dos registros; o Cargo baixa de novo o que precisar."},
             {".cargo/git/db", "Cargo · dependências Git", dev, review},
             {".cargo/git/checkouts", "Cargo · checkouts de dependências Git", dev, false, none,
              "Cópias extraídas de git/db; o Cargo as recria no próximo build."},
             {"go/pkg/mod", "Go · cache de módulos", dev, review, none,
              "Módulos baixados pelo Go, somente leitura como o Go os deixa; é o que go clean -modcache "
              "apaga. O próximo build baixa de novo os que usar."},
             {"miniconda3/pkgs", "conda · pacotes baixados (miniconda3)", dev, false, condaPreserve},
             {"anaconda3/pkgs", "conda · pacotes baixados (anaconda3)", dev, false, condaPreserve},
             {"miniforge3/pkgs", "conda · pacotes baixados (miniforge3)", dev, false, condaPreserve},
             {"mambaforge/pkgs", "conda · pacotes baixados (mambaforge)", dev, false, condaPreserve},
             {".conda/pkgs", "conda · pacotes baixados (.conda)", dev, false, condaPreserve},
             {".local/share/pnpm/store", "pnpm · store de pacotes", dev, review, none,
              "Pacotes baixados pelo pnpm; os node_modules dos projetos os têm por links físicos e continuam "
              "funcionando. O pnpm baixa de novo o que faltar; pnpm store prune remove só o que nenhum "
              "projeto usa."},
             {".nvm/.cache", "nvm · downloads em cache", dev},
             {".ollama/models", "Modelos do Ollama", none, false,
              "Modelos baixados. Remova os que não usa com ollama rm, sem apagar a pasta inteira."},
         }},
        {"version managers",
         scanVersionManagers,
         {
             {".local/share/mise/downloads", "mise · downloads em cache", dev, false, none,
              "Instaladores baixados pelo mise; podem ser apagados com segurança."},
         }},
        {"AI-agent locations",
         scanAgentLocations,
         {
             {".gradle/daemon", "Logs e registros do Gradle", dev, review},
             {".android/cache", "Cache de downloads Android", dev, review},
         }},
    };
    return all;
}

// Fixture that cuts the scan off from the machine's own settings: variables that would redirect
// folders are unset and Podman is a path chosen by the test. The temporary folder dir_, the
// environment helper env_ and control_ come from the base class.
class CatalogRowsTest : public test::AnalysisHomeTest {
protected:
    // The member tools_ is initialized before this body runs, so the tool set is copied while the
    // variables are still as the base class left them.
    CatalogRowsTest() {
        // Android Studio's Linux SDK row is offered only when no variable names an SDK;
        // the tools' own variables would move their caches out of the home.
        for (const char* variable :
             {"ANDROID_HOME", "ANDROID_SDK_ROOT", "CARGO_HOME", "GOMODCACHE", "GOPATH", "PNPM_HOME",
              // Podman's store follows the data and configuration folders.
              "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            // With XDG_DATA_HOME and XDG_CONFIG_HOME gone, Podman's store is looked for under
            // .local/share and its configuration under .config in the test home, the places both
            // tests write to.
            env_.unset(variable);
        }
    }

    // Podman as the test says, installed or not, whatever this machine has.
    platform::SystemTools toolsWithPodman(std::string podman) const {
        // Starts from the tools currently in force and changes one path, so the other tools remain
        // whatever they were.
        platform::SystemTools tools = platform::SystemTools::current();
        tools.podman = std::move(podman);
        return tools;
    }
    // Nothing creates no-podman, so Podman counts as not installed, which is the case the Podman
    // row in the main catalog's table expects. The initializer may use dir_ because base class
    // members are constructed before this one.
    platform::ScopedSystemTools tools_{toolsWithPodman(dir_ / "no-podman")};
};

// Builds a home from each table, runs the matching catalog over it and turns the planned rows back
// into FixedRow values for one comparison. What is the same for all fixed rows is checked row by
// row instead of being repeated in the tables.
TEST_F(CatalogRowsTest, EveryFixedRowOfEachCatalogIsOfferedAsItsTableSays) {
    for (const auto& catalog : catalogs()) {
        // Adds the catalog's name to any failure below; the assertions themselves are shared by
        // all entries and would not tell which one failed.
        SCOPED_TRACE(catalog.name);
        // A fresh folder for each entry. In a shared one, the folders of earlier catalogs would
        // still be there, and logs_2.sqlite from the first Codex entry would sit beside the WAL
        // that the second needs alone.
        test::TempDir own;
        const std::string home = own.makeDir("home");
        // Empty folders: nothing inside them that a listing could offer too.
        for (const auto& row : catalog.rows) own.makeDir("home/" + row.location);

        // A new scanner per catalog, so that planned holds the rows of this run only.
        IntelligentStorageScanner scanner(home, {}, control_);
        // Set before the run: the rows are read from scanner.planned afterwards.
        scanner.planning = true;
        // A successful answer with no devices, supplied in advance, so that the expected rows do
        // not depend on simulators present on the machine.
        scanner.simulatorDevices = std::make_shared<Deferred<InspectionCommandResult>>(
            [] { return InspectionCommandResult{.output = R"({"devices":{}})", .error = "", .exitCode = 0}; });
        catalog.run(scanner);

        // Collected in planning order and not sorted, because the order is checked too.
        std::vector<FixedRow> offered;
        for (const auto& [url, row] : scanner.planned) {
            // Guards the substr below, which assumes this prefix. The slash matters: without it a
            // sibling such as home2 would pass. Being an ASSERT, a failure ends the whole test and
            // the remaining catalogs are not run.
            ASSERT_TRUE(url.starts_with(home + "/")) << url;
            // Drops the home and its slash: with a home of /tmp/x/home, 11 characters,
            // /tmp/x/home/.npm/_logs is cut at 12 and leaves .npm/_logs, the form used in the
            // tables.
            offered.push_back({url.substr(home.size() + 1), row.title, row.category, row.review, row.preserve,
                               row.note});
            // These four hold for rows that are kept as well as for removable ones. A fixed row
            // that needs another value in one of them needs a new FixedRow field, not a looser
            // check here.
            EXPECT_FALSE(row.idleDays.has_value()) << url;
            EXPECT_FALSE(row.shared) << url;
            EXPECT_EQ(row.removal, RemovalMethod::file()) << url;
            EXPECT_FALSE(row.consequence.has_value()) << url;
        }
        // Compares length, order and each field, so a missing, extra or moved row fails as well as
        // an edited one. It does not stop the loop; the other catalogs are still checked.
        EXPECT_EQ(offered, catalog.rows);
    }
}

// Podman's storage is handed to `podman image prune` only where podman is
// installed and its listing shows dangling images; elsewhere the row only
// says why nothing there goes.
TEST_F(CatalogRowsTest, PodmansStorageIsRemovableOnlyThroughAnInstalledPodman) {
    // Shared by all situations, unlike the homes of the test above, so each round has to undo what
    // the previous one left behind.
    const std::string home = dir_.makeDir("podman-home");
    const std::string oldStorage = dir_.makeDir("podman-home/.local/share/containers/storage");
    // Lies outside the test home, so a row found here shows that the scan followed the
    // configuration rather than a fixed path under the home.
    const std::string moved = dir_.makeDir("podman-disk/storage");
    // What the store's JSON files say: dangling has an image without names, nothingDangling has
    // names on both images, and none means that the files are not written at all.
    enum class Listing { dangling, nothingDangling, none };
    // Writes a file together with its missing parent folders, since the layer and listing folders
    // do not exist at first or have just been removed.
    const auto put = [](const std::string& path, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        test::writeFile(path, content);
    };
    struct Situation {
        bool installed;
        bool storeMoved;
        Listing listing;
    };
    // All combinations, 2 × 2 × 3 = 12. Only two of them, installed with a dangling image in
    // either store location, may end in a prune.
    std::vector<Situation> situations;
    for (const bool installed : {true, false}) {
        for (const bool storeMoved : {false, true}) {
            for (const Listing listing : {Listing::dangling, Listing::nothingDangling, Listing::none})
                situations.push_back({installed, storeMoved, listing});
        }
    }
    for (const auto& [installed, storeMoved, listing] : situations) {
        SCOPED_TRACE(std::string(installed ? "installed" : "missing") + (storeMoved ? ", store moved" : "") +
                     ", listing " + std::to_string(static_cast<int>(listing)));
        // A store moved elsewhere: the old folder is no longer Podman's to prune.
        std::filesystem::remove_all(home + "/.config");
        // The graphroot setting is what moves the store. The file is written only for this case,
        // so after the removal above the other rounds have no configuration and fall back to the
        // default folder.
        if (storeMoved) dir_.writeFile("podman-home/.config/containers/storage.conf", "[storage]\ngraphroot = \"" + moved + "\"\n");
        // The folder that must be offered this round; the files are written here and the row is
        // looked up by this path.
        const std::string storage = storeMoved ? moved : oldStorage;
        // Both listings go before each round. Otherwise the none case, which follows
        // nothingDangling in the same store, would read the JSON left by it and get the wrong
        // text.
        std::filesystem::remove_all(storage + "/overlay-images");
        std::filesystem::remove_all(storage + "/overlay-layers");
        // Two layers with 4096 bytes each, present even when no listing is written. aa11 is the
        // lower layer and bb22 the one on top; the same files are simply rewritten in later
        // rounds.
        put(storage + "/overlay/aa11/diff/bin/tool", std::string(4096, 't'));
        put(storage + "/overlay/bb22/diff/lib/old.so", std::string(4096, 'o'));
        if (listing != Listing::none) {
            // Only the names of image i2 change. With an empty array it is dangling; with
            // localhost/app:old it is a named image like i1, and nothing is left to prune.
            const std::string names = listing == Listing::dangling ? "[]" : R"(["localhost/app:old"])";
            put(storage + "/overlay-layers/layers.json",
                            R"([{"id":"aa11"},{"id":"bb22","parent":"aa11"}])");
            // Image i1 ends at aa11 and i2 at bb22, whose parent is aa11. The lower layer is
            // therefore used by both, so pruning i2 can free bb22 alone.
            put(storage + "/overlay-images/images.json",
                            R"([{"id":"i1","names":["localhost/app:1"],"layer":"aa11"},)"
                            R"({"id":"i2","names":)" + names + R"(,"layer":"bb22"}])");
        }
        // Takes the place of the fixture's Podman for this round, and must come before the scan
        // that looks for the tool. The fake is written only in the installed case; the other path
        // is never created.
        const platform::ScopedSystemTools tools(
            toolsWithPodman(installed ? test::writeFakeTool(dir_.makeDir("podman-tools"), "podman")
                                      : dir_ / "podman-tools/missing"));
        IntelligentStorageScanner scanner(home, {}, control_);
        scanner.planning = true;
        scanner.simulatorDevices = std::make_shared<Deferred<InspectionCommandResult>>([] {
            return InspectionCommandResult{.output = R"({"devices":{}})", .error = "", .exitCode = 0};
        });
        // The Podman row belongs to the main catalog, so the whole of it runs and the row is
        // picked out of the plan afterwards.
        scanFiles(scanner);
        const auto found = std::find_if(scanner.planned.begin(), scanner.planned.end(),
                                        [&](const auto& planned) { return planned.url == storage; });
        // Fatal on purpose, because found is dereferenced below and must not be the end iterator.
        ASSERT_NE(found, scanner.planned.end());
        // The old folder still exists, with the layers written by earlier rounds, so its absence
        // from the plan comes from the configuration and not from an empty disk.
        if (storeMoved) {
            EXPECT_TRUE(std::none_of(scanner.planned.begin(), scanner.planned.end(),
                                     [&](const auto& planned) { return planned.url == oldStorage; }))
                << "the folder Podman left is not offered as its images";
        }
        const CatalogRow& row = found->row;
        // Whether the store was moved plays no part. A missing listing counts as no permission:
        // with Podman installed but no JSON files, the row stays informative only.
        const bool prunes = installed && listing == Listing::dangling;
        // Without a prune the method is the same plain file removal that all fixed rows have; what
        // marks the row as kept is its preserve text, checked below.
        EXPECT_EQ(row.removal, prunes ? RemovalMethod::podmanImages() : RemovalMethod::file());
        EXPECT_EQ(row.review, prunes);
        // Constrains only the rounds that prune. In the others the condition is false whatever
        // rebuildable says.
        EXPECT_FALSE(row.rebuildable && prunes) << "never preselected";
        // Only the dangling image's own layer: the one beneath it is a named image's.
        EXPECT_EQ(row.measuredParts,
                  prunes ? std::vector<std::string>{storage + "/overlay/bb22"} : std::vector<std::string>{});
        // A text is expected in all rounds, including those that prune. A missing Podman is tested
        // first and wins over the listing: not installed with nothingDangling gives the first
        // text. The last one covers both dangling and none, since without a listing it cannot be
        // said that there are no unused images.
        EXPECT_EQ(row.preserve,
                  !installed ? "Imagens, containers e volumes do Podman; o podman não está instalado, então nada "
                               "aqui é removido."
                  : listing == Listing::nothingDangling
                      ? "Imagens, containers e volumes do Podman; não há imagens sem uso para o podman image "
                        "prune remover."
                      : "Imagens, containers e volumes do Podman; libere espaço com podman image prune, nunca "
                        "apagando os arquivos.");
        // Note and consequence appear only together with the prune. Their presence is checked
        // here, not their wording, so an edit to either text passes this test.
        EXPECT_EQ(row.note.has_value(), prunes);
        EXPECT_EQ(row.consequence.has_value(), prunes);
        // Removes the fake tool so that the next round starts without one and creates it again
        // only if it needs it.
        std::filesystem::remove_all(dir_ / "podman-tools");
    }
}

}  // namespace
}  // namespace tidvane
