#pragma once

// How the screens bring what they show back to the disk as it is, after a
// cleanup or a restore changed it. Each runs on after the screen that started
// it is gone, and ends quietly when the scanner does.

#include <QPointer>
#include <functional>

#include <QCoroTask>

namespace tidvane {
class DiskScannerService;
}

namespace tidvane::ui {

// A fresh analysis (the plan, the growth card, the developer and inventory
// screens), then a quiet listing of the Trash, then the Disk Map read again
// where one was shown.
QCoro::Task<> analyzeThenListTrash(QPointer<DiskScannerService> scanner);

// The Trash emptied, then the Disk Map read again where one was shown: the
// Trash lives in the home, and its size left with it.
QCoro::Task<> emptyTrashThenRereadMap(QPointer<DiskScannerService> scanner);

// Undo of the last cleanup (which lists the Trash again itself); `undone`
// (may be empty) once it has ended; then, when it ran, a fresh analysis and a
// new reading of the installed apps and of the large files where they had
// been listed, and of the Disk Map where one was shown, so that every size
// shown counts what came back.
QCoro::Task<> restoreLastCleanup(QPointer<DiskScannerService> scanner, std::function<void()> undone = {});

}  // namespace tidvane::ui
