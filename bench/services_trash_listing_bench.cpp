// The Trash listing as the Trash screen runs it, beside one summary read of
// the same folders, for bench/trash-listing-bench:
//
//   services_trash_listing_bench --trash ROOT [--rounds N]
//
// ROOT is a freedesktop Trash (files/ and info/). Each round times, in turn,
// the scanner's listing (the folder walk, the info files and the sizes of
// every item) and one read-worker summary of the same folders with the same
// budget, and prints both times and their ratio. The listing's byte total is
// checked against the summary's before anything is timed: a listing that
// measured less would look faster for the wrong reason.
#include <QCoreApplication>
#include <QCoroTask>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/trash.h"
#include "services/scanner/scanner_context.h"
#include "readclient/read_inventory.h"
#include "services/scanner/disk_scanner_service.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> folderItems(const tidvane::platform::Trash& trash) {
    std::vector<std::string> folders;
    for (const auto& item : trash.listAll().items) {
        if (item.isDirectory) folders.push_back(item.trashedPath);
    }
    return folders;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype trashAt = arguments.indexOf("--trash");
    if (trashAt < 0 || trashAt + 1 >= arguments.size()) {
        std::cerr << "usage: services_trash_listing_bench --trash ROOT [--rounds N]\n";
        return 64;
    }
    const qsizetype roundsAt = arguments.indexOf("--rounds");
    const int rounds = roundsAt >= 0 && roundsAt + 1 < arguments.size() ? arguments[roundsAt + 1].toInt() : 5;
    const tidvane::platform::Trash trash(arguments[trashAt + 1].toStdString(), {});
    const std::vector<std::string> folders = folderItems(trash);

    const auto summarize = [&] {
        const auto inventory = tidvane::ReadInventory::create();
        const tidvane::ScanControl control;
        return inventory->summarize(folders, 60, 60, 4'000'000, control);
    };
    tidvane::ScannerContext context;
    context.trash = std::make_shared<tidvane::platform::Trash>(trash);
    tidvane::DiskScannerService service(context);
    // One quiet Trash scan, as the Trash screen starts it; the listing blocks
    // a worker thread of the service and is published on this thread.
    const auto list = [&] {
        QCoro::waitFor(service.scanTrash(true));
        return service.trashItems();
    };
    const auto listing = list();
    std::int64_t listed = 0;
    for (const auto& item : listing) listed += item.sizeBytes;
    std::int64_t summed = 0;
    for (const auto& [path, size] : summarize()) summed += size.allocatedBytes;
    std::printf("items %zu (folders %zu), listing %lld bytes, summary %lld bytes\n", listing.size(),
                folders.size(), static_cast<long long>(listed), static_cast<long long>(summed));
    if (service.trashScanIssue()) std::printf("listing issue: %s\n", service.trashScanIssue()->c_str());
    if (listed < summed) {
        std::cerr << "the listing measured less than the summary\n";
        return 1;
    }

    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        const auto again = list();
        const double listingSeconds = secondsSince(start);
        start = Clock::now();
        const auto sizes = summarize();
        const double summarySeconds = secondsSince(start);
        ratios.push_back(listingSeconds / summarySeconds);
        std::printf("round %d: listing %.3f s, summary %.3f s, ratio %.2f\n", round + 1, listingSeconds,
                    summarySeconds, ratios.back());
        if (again.size() != listing.size() || sizes.size() != folders.size()) return 1;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio listing/summary: %.2f\n", ratios[ratios.size() / 2]);
    return 0;
}
