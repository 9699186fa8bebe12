#pragma once

// The one way the services run blocking work off the main thread, and the one
// way such work posts to the main thread while it runs:
//
//     co_await runInBackground(pool_, [inputs = ...] { return blockingCall(inputs); });
//     co_await runInBackground(pool_, &function, argument, ...);
//     postToThreadOf(this, [this, step] { publish(step); });   // from any thread
//
// It is QtConcurrent::run on a service's own pool: the same task base, so the
// same QFuture, cancellation before the start, exceptions rethrown by
// result() and stealing by a thread that waits for a task not yet started.
// The work and its arguments are copied or moved into the task on the calling
// thread and used, as lvalues, on a pool thread; the result comes back through
// the future.
//
// The difference is for ThreadSanitizer only: Qt hands the task to its pool
// thread under locks inside Qt's own library, which the sanitizer cannot see,
// so everything the calling thread built and captured would look unordered
// with its use on the pool thread. The task marks that hand-off itself: the
// caller releases the task's address once it is built, and the pool thread
// acquires it before touching anything the task holds. Without the sanitizer
// both marks compile to nothing. (The result's way back is seen already: the
// future's store is written and read under QMutex, whose inline locking Qt
// annotates for the sanitizer.) A posted functor is marked the same way: Qt
// copies it into an event on the posting thread and calls it on the receiving
// one after locks inside its library, so the functor releases its own address
// once copied there and acquires it before it runs and before it is destroyed.

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define TIDVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TIDVANE_THREAD_SANITIZER 1
#endif
#endif
#ifdef TIDVANE_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace tidvane {

namespace background_detail {

// Everything the releasing thread did before is ordered, for the sanitizer,
// before everything the acquiring thread does after.
inline void releaseForSanitizer([[maybe_unused]] void* address) {
#ifdef TIDVANE_THREAD_SANITIZER
    __tsan_release(address);
#endif
}
inline void acquireForSanitizer([[maybe_unused]] void* address) {
#ifdef TIDVANE_THREAD_SANITIZER
    __tsan_acquire(address);
#endif
}

template <class Function, class... Args>
using ResultOf = std::invoke_result_t<std::decay_t<Function>&, std::decay_t<Args>&...>;

template <class Function, class... Args>
class Task final : public QtConcurrent::RunFunctionTaskBase<ResultOf<Function, Args...>> {
public:
    using Result = ResultOf<Function, Args...>;

    explicit Task(Function&& function, Args&&... args)
        : data_(std::forward<Function>(function), std::forward<Args>(args)...) {}

    // Whichever thread destroys the task (its pool thread after run, or one
    // that takes it off the queue unrun) frees the captures after the hand-off.
    ~Task() override { acquireForSanitizer(this); }

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // First thing on the pool thread, before even the base's call of
    // runFunctor reads this object.
    void run() override {
        acquireForSanitizer(this);
        QtConcurrent::RunFunctionTaskBase<Result>::run();
    }

protected:
    void runFunctor() override {
        const auto call = [](auto& function, auto&... args) -> Result { return std::invoke(function, args...); };
        if constexpr (std::is_void_v<Result>) {
            std::apply(call, data_);
        } else if constexpr (std::is_move_constructible_v<Result>) {
            this->promise.reportAndMoveResult(std::apply(call, data_));
        } else {
            const Result result = std::apply(call, data_);
            this->promise.reportResult(result);
        }
    }

private:
    std::tuple<std::decay_t<Function>, std::decay_t<Args>...> data_;
};

template <class Functor>
class Posted {
public:
    explicit Posted(Functor functor) : functor_(std::move(functor)) { releaseForSanitizer(this); }
    Posted(const Posted& other) : functor_(other.functor_) { releaseForSanitizer(this); }
    Posted(Posted&& other) noexcept(std::is_nothrow_move_constructible_v<Functor>)
        : functor_(std::move(other.functor_)) {
        releaseForSanitizer(this);
    }
    Posted& operator=(const Posted&) = delete;
    Posted& operator=(Posted&&) = delete;
    ~Posted() { acquireForSanitizer(this); }

    void operator()() {
        acquireForSanitizer(this);
        functor_();
        releaseForSanitizer(this);  // for a destruction on another thread
    }

private:
    Functor functor_;
};

}  // namespace background_detail

// Starts `function(args...)` on `pool` and returns its future; co_await it on
// the main thread. The pool must outlive the task (a service's pool waits for
// its tasks when it is destroyed).
template <class Function, class... Args>
QFuture<background_detail::ResultOf<Function, Args...>> runInBackground(QThreadPool& pool, Function&& function,
                                                                        Args&&... args) {
    auto* task = new background_detail::Task<Function, Args...>(std::forward<Function>(function),
                                                                std::forward<Args>(args)...);
    background_detail::releaseForSanitizer(task);
    return task->start(QtConcurrent::TaskStartParameters{&pool, 0});
}

// Calls `functor` on `context`'s thread in a later turn of its event loop; from
// any thread, without waiting. Dropped, uncalled, when `context` is destroyed
// first.
template <class Functor>
void postToThreadOf(QObject* context, Functor&& functor) {
    QMetaObject::invokeMethod(context, background_detail::Posted<std::decay_t<Functor>>(std::forward<Functor>(functor)),
                              Qt::QueuedConnection);
}

}  // namespace tidvane
