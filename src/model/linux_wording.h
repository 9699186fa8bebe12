#pragma once

// The one list of texts reworded for Linux: every user-visible text of the
// app that would name Finder, Mac, macOS, APFS, launchd's names, the menu bar,
// the system settings, or a tool, store or folder Linux has not (Homebrew,
// Sparkle, the App Store, Xcode, Darwin, Docker Desktop, .app bundles, the
// Library folder) where nothing of it was found, with the words a Linux user
// reads instead. The code holds the Linux texts as its literals; the list
// keeps the two side by side so that a screen built from a text written for
// the other system finds its Linux form here, and the wording test checks
// that no such name is left in a literal. Every other text stays as written.
//
// The words: the Finder is "a pasta" (a button that reveals an item) or "o
// gerenciador de arquivos" (in a sentence); "o Mac"/"este Mac" is "o
// computador"/"este computador"; "o macOS" is "o sistema"; "APFS" drops out
// ("blocos compartilhados"). "Mac App Store" is "App Store", the store's
// name as an update found there shows it. The menu bar is "o ícone da
// bandeja" (the tray icon shows the free space or the processor text); the
// system settings' notification switch is a notification service that
// answers, or not, on the session bus. A control with no meaning here (the
// read-permissions card) is not reworded: the screen leaves it out. Updates
// are Flatpak's; a dragged app is an AppImage or a .desktop launcher; Docker
// is "em execução", a service rather than an open app. A text shown only with
// a finding of such a tool or store keeps its name.
//
// Texts with a placeholder keep it as written ("<appName>"); a fragment
// that another text completes starts or ends as the code joins it.

#include <span>
#include <string_view>

namespace tidvane {

struct WordingPair {
    std::string_view macText;    // as written for the other system
    std::string_view linuxText;  // what the app shows
};

// Every pair, grouped by the name they replace. Pure; never empty.
std::span<const WordingPair> linuxWordingTable();

// The Linux text of a text of the table (its `macText`, compared whole);
// any other text comes back unchanged.
std::string_view linuxWording(std::string_view text);

}  // namespace tidvane
