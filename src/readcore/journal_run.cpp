#include "readcore/journal_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/paths.h"
#include "readcore/duplicate_hashing.h"
#include "readcore/json_line.h"
#include "readcore/output_file.h"

namespace tidvane {
namespace {

constexpr std::size_t flushBytes = 128 * 1024;
constexpr std::int64_t flushEvents = 64;
constexpr auto flushInterval = std::chrono::milliseconds(100);
// The replay tests the clock after each slice of this many bytes.
constexpr std::int64_t replaySliceBytes = 4 * 1024 * 1024;

// now + max(seconds, 0); a budget too large for the clock never ends.
SteadyTime deadlineAfter(SteadyTime now, double seconds) {
    if (!(seconds > 0)) return now;
    const std::chrono::duration<double> budget(seconds);
    const auto room = std::chrono::duration<double>(SteadyTime::max() - now);
    if (budget >= room) return SteadyTime::max();
    return now + std::chrono::duration_cast<SteadyTime::duration>(budget);
}

// Runs `encode`, which appends one line; a text it cannot encode fails the run.
template <typename Encode>
void encodeLineOf(const std::string& path, Encode encode) {
    try {
        encode();
    } catch (const JsonEncodingError& error) {
        throw JournalError(std::string("Não foi possível codificar um evento de ") + path + ": " + error.what());
    }
}

}  // namespace

JournalRun::JournalRun(const ReadRequest& request, JournalWalkOptions options)
    : request_(request), options_(std::move(options)) {
    // The budget holds from the start: replaying a huge journal spends it too.
    deadline_ = deadlineAfter(options_.now(), request_.seconds);
    rootDeadline_ = deadline_;
    root_ = request_.root;
    namesRoots_ = request_.roots.has_value();
    openJournal();
    if (!replay()) return;
    refuseForeignFile();
    cutTornTail();
    if (lseek(journal_.get(), 0, SEEK_END) < 0) fail("posicionar", errno);
    buffer_.reserve(flushBytes + 4096);
    lastFlush_ = options_.now();
    ready_ = true;
}

JournalRun::~JournalRun() {
    try {
        flush();
    } catch (const JournalError&) {
        // The lines still buffered are lost; the next run reads their folders again.
    }
}

void JournalRun::openJournal() {
    // A missing journal is created owner-only; an existing one is only appended to.
    try {
        journal_ = openOutputFile(request_.journal, O_RDWR, "o registro de leitura");
    } catch (const OutputFileError& error) {
        throw JournalError(error.what());
    }
}

// Folds the journal in slices, testing the clock between them. False when
// the deadline came first: the state is then partial, and the run writes nothing.
bool JournalRun::replay() {
    ReadJournal initial;
    initial.forgetListingOrder();  // the walk never asks which entries vanished
    initial.keepFoldersByName();   // a deep tree's paths repeat their folders' names
    // The walk reads whole only folders, and the files hashing reads in mode "duplicates".
    initial.keepMembersAsFingerprints(request_.mode == ReadMode::duplicates
                                          ? duplicateCandidateBytes
                                          : std::numeric_limits<std::int64_t>::max());
    JournalReader reader(std::move(initial));
    while (!reader.update(journal_.get(), replaySliceBytes)) {
        if (pastDeadline()) return false;
    }
    firstLineIsRecord_ = reader.firstLineIsRecord();
    replayedInvalidRecord_ = reader.sawInvalidRecord();
    state_ = std::move(reader).takeState();
    resumed_ = state_.holdsAnyEntry();
    return true;
}

// A request may name any file as its journal. One that holds something, but
// not a journal line first, is somebody else's file: cutting its "torn tail"
// or appending to it would damage it.
void JournalRun::refuseForeignFile() {
    struct stat status;
    if (fstat(journal_.get(), &status) != 0) fail("ler", errno);
    if (status.st_size == 0 || firstLineIsRecord_.value_or(false)) return;
    throw JournalError("Não foi possível usar " + request_.journal +
                       " como registro de leitura: o arquivo não começa com um registro de leitura.");
}

// Truncates just after the last line feed: what follows it is a line a writer
// left unfinished, which the replay did not apply either.
void JournalRun::cutTornTail() {
    const platform::TornLineCut result = platform::cutTornLastLine(journal_.get());
    if (result.readError != 0) fail("ler", result.readError);
    if (result.cutError != 0) fail("cortar", result.cutError);
}

void JournalRun::beginRoot(const std::string& root) {
    root_ = root;
    overlapsEarlierRoot_ = std::any_of(walkedRoots_.begin(), walkedRoots_.end(), [&](const std::string& earlier) {
        return ReadJournal::contains(earlier, root) || ReadJournal::contains(root, earlier);
    });
    walkedRoots_.push_back(root);
    rootDeadline_ = deadline_;
    // A request of one root reads no rootSeconds: its `seconds` is that root's.
    if (namesRoots_ && request_.rootSeconds) {
        rootDeadline_ = std::min(deadline_, deadlineAfter(options_.now(), *request_.rootSeconds));
    }
}

void JournalRun::emit(ReadEvent event) {
    append(event);
    state_.apply(std::move(event));
    flushWhenDue();
}

void JournalRun::emitEntryWithoutState(const ReadEntry& entry) {
    encodeLineOf(entry.path, [&] { appendEntryEventLine(buffer_, entry, namesRoots_ ? &root_ : nullptr); });
    flushWhenDue();
}

void JournalRun::append(const ReadEvent& event) {
    encodeLineOf(event.path, [&] { appendEventLine(buffer_, event, namesRoots_ ? &root_ : nullptr); });
}

void JournalRun::flushWhenDue() {
    ++eventsSinceFlush_;
    if (buffer_.size() >= flushBytes) {
        flush();
    } else if (eventsSinceFlush_ >= flushEvents && options_.now() - lastFlush_ >= flushInterval) {
        flush();
    }
}

void JournalRun::emit(EventKind kind, const std::string& path, std::optional<std::string> message) {
    emit(ReadEvent{kind, path, std::nullopt, std::move(message), std::nullopt});
}

void JournalRun::flush() {
    if (buffer_.empty()) return;
    std::size_t written = 0;
    while (written < buffer_.size()) {
        ssize_t count = write(journal_.get(), buffer_.data() + written, buffer_.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            const int error = count < 0 ? errno : EIO;
            // Only what did not reach the file stays buffered, for the last flush to try again.
            buffer_.erase(0, written);
            fail("gravar", error);
        }
        written += static_cast<std::size_t>(count);
    }
    buffer_.clear();
    lastFlush_ = options_.now();
    eventsSinceFlush_ = 0;
}

void JournalRun::fail(const char* action, int error) const {
    throw JournalError(std::string("Não foi possível ") + action + " o registro de leitura " + request_.journal +
                       ": " + platform::errnoDescription(error));
}

}  // namespace tidvane
