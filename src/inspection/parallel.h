#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/worker_pool.h"

namespace tidvane {

// Independent blocking steps run side by side on one small pool of about as
// many threads as the machine has cores, shared by every call; the calling
// thread works too, so a call made from inside a transform still progresses
// when every pool thread is busy.
namespace Parallel {

// Entry i of the result is transform(items[i]), whatever order the calls end
// in. transform runs once per element, possibly on several threads at once, and
// must not throw: callers carry failures inside the result type.
template <typename T, typename Transform>
auto map(const std::vector<T>& items, Transform&& transform)
    -> std::vector<std::invoke_result_t<Transform&, const T&>> {
    using Result = std::invoke_result_t<Transform&, const T&>;
    std::vector<Result> results;
    if (items.empty()) return results;
    results.reserve(items.size());
    if (items.size() == 1) {
        results.push_back(transform(items.front()));
        return results;
    }

    // Each outcome is written by exactly one call; the pool call returning orders
    // those writes before the reads below. (Not named `slots`: the services
    // include this header after Qt's, where that word is a macro.)
    std::vector<std::optional<Result>> outcomes(items.size());
    platform::forEachIndexOnSharedPool(
        items.size(), [&](std::size_t index) { outcomes[index].emplace(transform(items[index])); });
    for (auto& outcome : outcomes) results.push_back(std::move(*outcome));
    return results;
}

// The same as map, on at most `width` threads of the call's own (the calling
// thread is one of them) instead of the shared pool: for steps that each wait
// on a child process, so that their number at once stays bounded, and that
// must not queue behind other calls' work on the pool because a deadline runs.
template <typename T, typename Transform>
auto mapWithWidth(const std::vector<T>& items, std::size_t width, Transform&& transform)
    -> std::vector<std::invoke_result_t<Transform&, const T&>> {
    using Result = std::invoke_result_t<Transform&, const T&>;
    std::vector<std::optional<Result>> outcomes(items.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t index; (index = next.fetch_add(1)) < items.size();) outcomes[index].emplace(transform(items[index]));
    };
    {
        std::vector<std::jthread> helpers;
        const std::size_t helperCount = std::min(std::max<std::size_t>(width, 1), items.size());
        for (std::size_t i = 1; i < helperCount; ++i) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer threads: the calling thread still does the rest
            }
        }
        work();
    }  // joined: every slot written
    std::vector<Result> results;
    results.reserve(items.size());
    for (auto& outcome : outcomes) results.push_back(std::move(*outcome));
    return results;
}

}  // namespace Parallel

}  // namespace tidvane
