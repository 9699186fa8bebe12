// No text the app shows names the other system's file manager, machine,
// system, file system, startup jobs, menu bar or settings: every string
// literal of the sources is read, and one that names Finder, Mac, macOS,
// APFS, the menu bar or the system settings fails unless it is a path or an
// identifier, as does a sentence naming launchctl, LaunchAgents,
// LaunchDaemons, KeepAlive or a .plist, and so does one that kept an English
// word ("Dica Pro", "Worktree", "Daemon"). The wording table itself says what
// each such text became, also for the texts that named a tool, a store or a
// folder Linux has not.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "model/linux_wording.h"

namespace tidvane {
namespace {

struct Literal {
    std::string text;
    int line = 0;
};

// The string literals of C++ or QML source, comments left out. Raw strings
// are read to their closing delimiter; escapes are kept as written. In QML
// (`qml`) single quotes delimit strings too.
std::vector<Literal> literalsOf(const std::string& source, bool qml = false) {
    std::vector<Literal> literals;
    int line = 1;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
        } else if (source.compare(i, 2, "//") == 0) {
            while (i < source.size() && source[i] != '\n') ++i;
            --i;
        } else if (source.compare(i, 2, "/*") == 0) {
            const auto end = source.find("*/", i + 2);
            for (std::size_t j = i; j < std::min(end, source.size()); ++j) line += source[j] == '\n';
            i = end == std::string::npos ? source.size() : end + 1;
        } else if (c == '\'' && !qml) {
            // A character literal, or a digit separator (1'000): skip to the closing quote only for the former.
            if (i > 0 && std::isalnum(static_cast<unsigned char>(source[i - 1]))) continue;
            for (++i; i < source.size() && source[i] != '\''; ++i) i += source[i] == '\\';
        } else if (c == '"' && i > 0 && source[i - 1] == 'R') {
            const auto open = source.find('(', i);
            const std::string close = ")" + source.substr(i + 1, open - i - 1) + "\"";
            const auto end = source.find(close, open);
            literals.push_back({source.substr(open + 1, end - open - 1), line});
            for (std::size_t j = i; j < end; ++j) line += source[j] == '\n';
            i = end + close.size() - 1;
        } else if (c == '"' || c == '\'') {
            std::string text;
            for (++i; i < source.size() && source[i] != c && source[i] != '\n'; ++i) {
                if (source[i] == '\\' && i + 1 < source.size()) text += source[i++];
                text += source[i];
            }
            literals.push_back({text, line});
        }
    }
    return literals;
}

// A path, a bundle or URL identifier, or a folder name of the other system's
// developer tools: read by the code, never shown as a sentence.
bool isPathOrIdentifier(const std::string& text) {
    static const std::set<std::string> identifiers{"macOS"};  // the "macOS DeviceSupport" folder of Xcode
    if (identifiers.contains(text) || text.starts_with("/") || text.starts_with("~/")) return true;
    return text.find(' ') == std::string::npos &&
           (text.find('/') != std::string::npos || text.find('.') != std::string::npos);
}

const std::regex otherSystem(R"(\b(Finder|Mac|macOS|APFS)\b|barra de menus|Ajustes do Sistema)");
// launchd's names are folder and key names too: only a sentence holding one
// names the other system's startup jobs.
const std::regex launchdNames(R"(\b(launchctl|LaunchAgents?|LaunchDaemons?|KeepAlive)\b|\.plist\b)");

// Tools, stores and folders of the other system: names of findings too
// ("Xcode", "App Store"), so only the wording table is read for them.
const std::regex otherSystemTools(
    R"(\b(Homebrew|Sparkle|App Store|Xcode|Darwin|CocoaPods|Docker Desktop|Library|[Ss]imulador(es)?|Swift|Pods|)"
    R"(Fotos|Aplicativos|VM|permissões)\b|\.app\b|\.local\b(?! de projetos)|disco virtual)");
// Linux texts shown only with a finding of the tool or store they name.
const std::set<std::string_view> namesItsFinding{
    "Disponível na App Store.",
    " na App Store...",
    "Xcode instalado, incluindo ferramentas e SDKs. Não é um cache de build. Revise versões instaladas "
    "separadamente no sistema.",
};

// English words that a Portuguese text once kept: "Serviço", "Árvore de
// trabalho" and "Dica" say the same to every user.
const std::regex englishWords(R"(\b(Dica Pro|Worktrees?|Daemons?)\b)");

bool namesOtherSystem(const std::string& text) {
    if (std::regex_search(text, otherSystem) || std::regex_search(text, englishWords))
        return !isPathOrIdentifier(text);
    return text.find(' ') != std::string::npos && !text.starts_with("/") && !text.starts_with("~/") &&
           std::regex_search(text, launchdNames);
}

TEST(LinuxWording, TheReaderOfLiteralsSeesStringsButNotComments) {
    const auto literals = literalsOf(
        "// \"Finder\" in a comment\nconst char* a = \"um \\\"Mac\\\"\"; /* \"APFS\"\n */ int n = 1'000;\n"
        "auto b = R\"x(no \"macOS\")x\"; char q = '\"'; auto c = \"fim\";");
    std::vector<std::string> texts;
    for (const auto& literal : literals) texts.push_back(literal.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"um \\\"Mac\\\"", "no \"macOS\"", "fim"}));
    EXPECT_EQ(literals.back().line, 4);
    EXPECT_EQ(literalsOf("Text { text: 'Mostrar no Finder' } // 'x'", true).at(0).text, "Mostrar no Finder");
}

TEST(LinuxWording, NoLiteralOfTheSourcesNamesTheOtherSystem) {
    const std::filesystem::path sources = std::filesystem::path(TIDVANE_SOURCE_DIR) / "src";
    const std::filesystem::path table = sources / "model" / "linux_wording.cpp";
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sources)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".qml")) continue;
        if (entry.path() == table) continue;  // holds the texts as written for the other system, by design
        ++files;
        std::ifstream in(entry.path());
        std::stringstream content;
        content << in.rdbuf();
        for (const auto& literal : literalsOf(content.str(), extension == ".qml")) {
            if (!namesOtherSystem(literal.text)) continue;
            const std::string file = entry.path().lexically_relative(sources).string();
            ADD_FAILURE() << file << ":" << literal.line << ": \""
                          << literal.text << "\" (see model/linux_wording.cpp)";
        }
    }
    EXPECT_GT(files, 100);  // the sources were found at all
}

TEST(LinuxWording, EveryPairRewordsATextOfTheOtherSystemIntoOneWithoutIt) {
    std::set<std::string_view> seen;
    for (const auto& [macText, linuxText] : linuxWordingTable()) {
        SCOPED_TRACE(std::string(macText));
        const std::string mac(macText), reworded(linuxText);
        EXPECT_TRUE(std::regex_search(mac, otherSystem) || std::regex_search(mac, launchdNames) ||
                    std::regex_search(mac, otherSystemTools));
        EXPECT_FALSE(std::regex_search(reworded, otherSystem) || std::regex_search(reworded, launchdNames));
        EXPECT_TRUE(namesItsFinding.contains(linuxText) || !std::regex_search(reworded, otherSystemTools));
        EXPECT_TRUE(seen.insert(macText).second) << "listed twice";
        EXPECT_EQ(linuxWording(macText), linuxText);
    }
}

TEST(LinuxWording, TheGivenRewordingsAndTextsOutsideTheTable) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Mostrar no Finder", "Mostrar na pasta"},
        {"este Mac", "este computador"},
        {"blocos APFS compartilhados", "blocos compartilhados"},
        {"Disponível na Mac App Store.", "Disponível na App Store."},
        {"Mostrar espaço livre na barra de menus", "Mostrar espaço livre no ícone da bandeja"},
        {"Atualizações em 1 clique via Homebrew, Sparkle e App Store", "Atualizações em 1 clique via Flatpak"},
        {"mise (Ruby/Node), Bundler, Gem, npm, Yarn, Bun, Cargo, CocoaPods e temporários Darwin.",
         "mise (Ruby/Node), Bundler, Gem, npm, pnpm, Yarn, Bun, Cargo, Go e conda."},
        {"Lixeira", "Lixeira"},                     // not in the table: unchanged
        {"Mostrar no Finder ", "Mostrar no Finder "},  // compared whole
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(linuxWording(text), expected) << text;
}

}  // namespace
}  // namespace tidvane
