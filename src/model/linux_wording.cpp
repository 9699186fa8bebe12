/*
 * Answers lookups from a text written for the other system to the one a Linux screen shows, out of
 * a single constant table. Both public functions read that table: one hands it out whole as a
 * span, the other searches it from the top for an exact match and falls back to the text it was
 * given. Nothing changes at run time, so calls may come in any order, from several threads at
 * once, and even from the initialisation of other static objects. The strings are what a lookup
 * returns, so editing a right-hand text changes the wording directly.
 */
#include "model/linux_wording.h"

#include <algorithm>
#include <array>

namespace tidvane {

namespace {

// The length must follow the list: one pair too many does not compile, and one too few leaves a
// last pair of two empty views, which an empty text would match. Long texts are adjacent literals
// that the compiler joins, so the space at a break has to stand inside one of them. The comma
// between the two texts matters as much: without it both would join into macText and linuxText
// would be empty. Left texts are distinct, so order does not affect a lookup. Right texts may
// repeat: "Mostrar no Finder" and "Revelar no Finder" both give "Mostrar na pasta".
constexpr std::array<WordingPair, 84> table{{
    // ---- Finder ----
    {"Mostrar no Finder", "Mostrar na pasta"},
    {"Finder", "Pasta"},  // the label of a small reveal button
    {"Revelar no Finder", "Mostrar na pasta"},
    {"Mostrar .plist no Finder", "Mostrar o arquivo na pasta"},
    {"Abrir Lixeira no Finder", "Abrir a pasta da Lixeira"},
    {"Abrir na Lixeira do Finder para restaurar", "Abrir na pasta da Lixeira para restaurar"},
    {"Agentes globais/sistema em /Library devem ser revisados manualmente no Finder.",
     "Entradas globais e serviços do sistema ou da distribuição não vão para a Lixeira por aqui: pause uma entrada "
     "global com o botão Pausar; um serviço sai com o pacote que o instalou."},
    {"Vigia da Lixeira: <appName> foi apagado no Finder!",
     "Vigia da Lixeira: <appName> foi apagado no gerenciador de arquivos!"},
    {"Sem acesso não significa vazio. Você pode conferir os itens diretamente no Finder.",
     "Sem acesso não significa vazio. Você pode conferir os itens diretamente no gerenciador de arquivos."},
    {"Dica Pro: Arraste qualquer .app do Finder para cá para inspecionar e desinstalar com todos os restos da "
     "Library.",
     "Dica: Arraste um AppImage ou um atalho .desktop do gerenciador de arquivos para cá para inspecionar e "
     "desinstalar com todos os seus restos."},
    {"Detecta automaticamente quando um .app é jogado na Lixeira pelo Finder e oferece limpar os restos órfãos na "
     "~/Library.",
     "Detecta automaticamente quando um AppImage ou um atalho .desktop é jogado na Lixeira pelo gerenciador de "
     "arquivos e oferece limpar os restos que o aplicativo deixou."},
    // ---- Mac ----
    {"este Mac", "este computador"},  // the phrase, wherever a text holds it
    {"A versão publicada não traz um pacote para este Mac.",
     "A versão publicada não traz um pacote para este computador."},
    {"Gerencie LaunchAgents e Daemons ocultos que iniciam junto com o Mac",
     "Gerencie entradas de início automático e serviços que iniciam junto com o computador"},
    {"Seu Mac agora", "Seu computador agora"},
    {"Comece analisando o Mac", "Comece analisando o computador"},
    {"Veja os serviços iniciados com o Mac", "Veja os serviços iniciados com o computador"},
    {"Dados da análise neste Mac", "Dados da análise neste computador"},
    {"Você vê o app e tudo o que ele espalhou pelo Mac antes de remover qualquer coisa.",
     "Você vê o app e tudo o que ele espalhou pelo computador antes de remover qualquer coisa."},
    {"Cada app com tudo o que ele espalhou pelo Mac. Você vê tudo antes de remover qualquer coisa:",
     "Cada app com tudo o que ele espalhou pelo computador. Você vê tudo antes de remover qualquer coisa:"},
    {" recuperados internamente. O espaço livre do Mac pode variar de forma diferente.",
     " recuperados internamente. O espaço livre do computador pode variar de forma diferente."},
    {"Removido pelo Docker; o espaço volta ao Mac quando ele encolhe o disco virtual",
     "Removido pelo Docker, que devolve o espaço ao disco"},
    {"<bytes> no Docker: <summary>. O ganho no Mac depende do Docker.",
     "<bytes> no Docker: <summary>. O ganho no computador depende do Docker."},
    {"Mais até <bytes> no Docker: <summary>. O ganho no Mac depende do Docker.",
     "Mais até <bytes> no Docker: <summary>. O ganho no computador depende do Docker."},
    {"Disponível na Mac App Store.", "Disponível na App Store."},
    {" na Mac App Store...", " na App Store..."},
    {"Consultando Homebrew Casks, Mac App Store Lookup API e feeds Sparkle...",
     "Consultando atualizações no Flatpak..."},
    {"Fontes suportadas em tempo real: Homebrew Cask (brew upgrade), feeds XML Sparkle (SUFeedURL) e Mac App Store "
     "Lookup API.",
     "Fonte suportada em tempo real: Flatpak (flatpak update)."},
    // ---- macOS ----
    {"O macOS ainda está encerrando a leitura. Resultado parcial preservado.",
     "O sistema ainda está encerrando a leitura. Resultado parcial preservado."},
    {"Xcode instalado, incluindo ferramentas e SDKs. Não é um cache de build. Revise versões instaladas "
     "separadamente no macOS.",
     "Xcode instalado, incluindo ferramentas e SDKs. Não é um cache de build. Revise versões instaladas "
     "separadamente no sistema."},
    {"Restos removidos vão para a Lixeira do macOS primeiro, caso você queira restaurar algum.",
     "Restos removidos vão para a Lixeira do sistema primeiro, caso você queira restaurar algum."},
    {"Lendo itens na Lixeira do macOS...", "Lendo itens na Lixeira do sistema..."},
    {"Daemons da Apple (com.apple.*) são ocultados automaticamente para proteger a estabilidade do macOS.",
     "Serviços do sistema e da distribuição são apenas listados, para proteger a estabilidade do sistema."},
    // ---- launchd (startup items are autostart entries and systemd units here) ----
    {"Agente do Usuário (~/Library/LaunchAgents)", "Agente do Usuário (~/.config/autostart e systemd do usuário)"},
    {"Agente Global (/Library/LaunchAgents)", "Agente Global (/etc/xdg/autostart)"},
    {"Daemon do Sistema (/Library/LaunchDaemons)", "Serviço do sistema (/etc/systemd/system)"},
    {"Inspecionando LaunchAgents, LaunchDaemons e estado no launchctl...",
     "Inspecionando entradas de início automático e serviços do systemd..."},
    {"Nenhum LaunchAgent ou Daemon de terceiros encontrado.",
     "Nenhuma entrada de início automático ou serviço encontrado."},
    {"Descarregar e mover .plist para a Lixeira", "Desativar e mover o arquivo para a Lixeira"},
    {"KeepAlive", "Reinício automático"},  // the badge of a job kept running
    {"Agente <label> ativado via launchctl.", "Item de inicialização <label> ativado."},
    {"Agente <label> pausado via launchctl.", "Item de inicialização <label> pausado."},
    // ---- the menu bar and the system settings ----
    {"Mostrar espaço livre na barra de menus", "Mostrar espaço livre no ícone da bandeja"},
    {"Desligado, a barra de menus mostra o uso do processador.",
     "Desligado, o ícone da bandeja mostra o uso do processador."},
    // Here the notices are off when no notification service answers on the session bus.
    {"As notificações do Tidvane estão desativadas nos Ajustes do Sistema.",
     "Nenhum serviço de notificações respondeu nesta sessão: os avisos do Tidvane não aparecem."},
    // ---- tools, stores and folders Linux has not ----
    // Flatpak is where a Linux desktop's apps are updated; Homebrew, the App
    // Store and update feeds of app bundles name only what a finding of theirs
    // shows. Docker runs as a service, not as a desktop app.
    {"Atualizações em 1 clique via Homebrew, Sparkle e App Store", "Atualizações em 1 clique via Flatpak"},
    {"Nenhum aplicativo tem versão mais nova pendente no Homebrew, Sparkle ou App Store.",
     "Nenhum aplicativo tem versão mais nova pendente no Flatpak."},
    {"Instala pacotes via Homebrew Cask automaticamente e abre atualizadores Sparkle/App Store.",
     "Instala as atualizações do Flatpak automaticamente."},
    {"Desinstale apps junto com tudo na Library (suporta Drag & Drop de .app)",
     "Desinstale apps junto com tudo o que eles espalharam (suporta arrastar e soltar)"},
    {"Arraste um pacote .app válido para inspecionar no Desinstalador.",
     "Arraste um AppImage ou um atalho .desktop válido para inspecionar no Desinstalador."},
    {"Confira se o Docker Desktop está aberto e tente analisar novamente. O Tidvane não inicia serviços "
     "automaticamente.",
     "Confira se o Docker está em execução e tente analisar novamente. O Tidvane não inicia serviços "
     "automaticamente."},
    {"Caches de apps, logs, Xcode DerivedData, npm, pnpm, bun, Cargo e Gradle",
     "Caches de apps, logs, npm, pnpm, bun, Cargo e Gradle"},
    {"Xcode, Android, projetos, agentes de IA, pacotes e Docker, agrupados por ferramenta",
     "Android, projetos, agentes de IA, pacotes e Docker, agrupados por ferramenta"},
    {"Xcode, Android, Rails, Claude, Codex, AGY, mise e .local", "Android, projetos, Claude, Codex, AGY e mise"},
    {"Xcode e Android", "Android"},  // a filter of the developer screen
    {"mise (Ruby/Node), Bundler, Gem, npm, Yarn, Bun, Cargo, CocoaPods e temporários Darwin.",
     "mise (Ruby/Node), Bundler, Gem, npm, pnpm, Yarn, Bun, Cargo, Go e conda."},
    {"Caches da Library, runtimes, logs SQLite, temporários e sessões antigas.",
     "Caches, runtimes, logs SQLite, temporários e sessões antigas."},
    // iOS simulators, the Claude virtual machine, CocoaPods, Swift packages,
    // the Photos library, /Applications and the full-disk permission are of
    // the other system; Docker keeps its data in no virtual disk here. A
    // project's own ".local" folder is named as a project's, since a Linux
    // user reads ".local" alone as ~/.local.
    {"Artefatos de projetos (Node, Rails, Swift, .local)", "Artefatos de projetos (Node, Rust, Python, Gradle)"},
    {"node_modules, .local, Rails tmp/log, .build, Pods e target ignorados pelo Git.",
     "node_modules, .venv, build, dist, __pycache__, target e tmp/log do Rails ignorados pelo Git."},
    {"Xcode, simuladores, Android, node_modules e builds de projetos, pastas .local, versões antigas no mise e os "
     "caches do Claude, Codex e Antigravity — agrupados por ferramenta, com o que é seguro já separado.",
     "Android, node_modules e builds de projetos, ambientes virtuais Python, versões antigas no mise e os caches "
     "do Claude, Codex e Antigravity — agrupados por ferramenta, com o que é seguro já separado."},
    {"Pesos pesados · simuladores iOS, emuladores Android, VM do Claude e Docker",
     "Pesos pesados · emuladores Android e Docker"},
    {"Abra para apagar simuladores, limpar snapshots de emuladores, remover a VM do Claude ou imagens Docker sem "
     "uso.",
     "Abra para limpar snapshots de emuladores Android ou remover imagens Docker sem uso."},
    {"A última análise não encontrou simuladores iOS, emuladores Android, a VM do Claude nem um Docker Engine "
     "local.",
     "A última análise não encontrou emuladores Android nem um Docker Engine local."},
    {". Apague simuladores, snapshots, a VM ou imagens que não usa.",
     ". Apague snapshots de emuladores ou imagens que não usa."},
    {"<n> itens recriáveis: node_modules, builds, pastas .local, versões e sessões antigas de IA. Marque o que "
     "não usa mais.",
     "<n> itens para escolher: <kinds>. Marque o que não usa mais."},
    {"Projetos, builds, sessões de IA, simuladores e Docker nunca entram.",
     "Projetos, builds, sessões de IA, emuladores e Docker nunca entram."},
    {"simuladores e emuladores que não foram iniciados", "emuladores Android que não foram iniciados"},
    {" simuladores e emuladores", " emuladores"},
    {"Simuladores e emuladores sem uso", "Emuladores sem uso"},
    {"Simuladores e itens do Docker não passam pela Lixeira: são apagados de vez pelas próprias ferramentas.",
     "Emuladores e itens do Docker não passam pela Lixeira: são apagados de vez pelas próprias ferramentas."},
    {"Worktrees, agentes e simuladores · ", "Árvores de trabalho, agentes e emuladores · "},
    {"Localizando caches, projetos e simuladores…", "Localizando caches, projetos e emuladores…"},
    {"Conferindo Docker e runtimes de simuladores…", "Conferindo Docker e emuladores…"},
    {"Arquivos ocultos, pacotes e a biblioteca de Fotos não entram nesta busca.",
     "Arquivos e pastas ocultos não entram nesta busca."},
    {"Profunda · toda a pasta pessoal e Aplicativos", "Profunda · toda a pasta pessoal"},
    {"Pastas .local e as pastas que você protegeu nunca entram.",
     "As pastas .local de projetos e as pastas que você protegeu nunca entram."},
    {"Sem acesso não significa vazio. Mais permissões não ampliam o catálogo de locais.",
     "Sem acesso não significa vazio."},
    {"O disco virtual abaixo contém estes dados. Não some os dois tamanhos. Volumes podem guardar bancos de "
     "dados, mesmo quando não estão em uso.",
     "Volumes podem guardar bancos de dados, mesmo quando não estão em uso."},
    // ---- APFS ----
    {"blocos APFS compartilhados", "blocos compartilhados"},  // the phrase, wherever a text holds it
    {"A variação do espaço livre também depende de outros aplicativos e de blocos APFS compartilhados.",
     "A variação do espaço livre também depende de outros aplicativos e de blocos compartilhados."},
    {"Cópias do aplicativo; blocos APFS podem ser compartilhados.",
     "Cópias do aplicativo; blocos podem ser compartilhados."},
    {"Cópia temporária do Chrome. Blocos APFS podem ser compartilhados; recuperação desconhecida.",
     "Cópia temporária do Chrome. Blocos podem ser compartilhados; recuperação desconhecida."},
    {"Blocos compartilhados (APFS): o ganho de espaço real é desconhecido.",
     "Blocos compartilhados: o ganho de espaço real é desconhecido."},
    {"Inclui itens enviados à Lixeira. Tamanhos históricos não equivalem ao espaço livre ganho, especialmente com "
     "cópias APFS.",
     "Inclui itens enviados à Lixeira. Tamanhos históricos não equivalem ao espaço livre ganho, especialmente com "
     "cópias que compartilham blocos."},
}};

}  // namespace

// The span points into the constant array, so it stays valid for the whole run and copies nothing.
// Pairs come out raw, with placeholders such as "<bytes>" unfilled and the spaces at the edges of
// fragments kept. The two sides of a pair need not hold the same placeholders: the left text that
// begins "<n> itens recriáveis" has just "<n>", while its Linux text also has "<kinds>", which has
// to be filled as well before the text is shown.
std::span<const WordingPair> linuxWordingTable() { return table; }

// What the returned view points to depends on the outcome: a listed text gives a view of static
// storage, any other gives back the caller's own view. The argument's buffer must therefore
// outlive the result, and a result kept from a temporary std::string would dangle when the text is
// not listed. Look a text up before filling its placeholders: "Vigia da Lixeira: <appName> foi
// apagado no Finder!" matches as it stands, but no longer once a real name replaces "<appName>".
std::string_view linuxWording(std::string_view text) {
    // Equality is byte for byte, so case, punctuation and spaces count: "Finder" gives "Pasta",
    // while "finder" and "Abrir Finder" match nothing. A fragment needs its edge spaces, as in "
    // na Mac App Store...", which is not found without the first one. A short phrase is not
    // replaced inside a longer text, which is why the sentence ending in "para este Mac." has a
    // pair besides "este Mac". Accents must have the same Unicode form as here, since "ã" as one
    // code point and as "a" plus a combining tilde are different bytes.
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const WordingPair& pair) { return pair.macText == text; });
    // The end test comes first because end() refers to no pair and must not be read through. A
    // miss is an ordinary result, not an error, and an empty text takes this way too, since no
    // left text is empty. Looking up a result again changes nothing, because no right text is also
    // a left text: "Finder" gives "Pasta", and "Pasta" comes back as "Pasta".
    return found == table.end() ? text : found->linuxText;
}

}  // namespace tidvane
