#pragma once

// The calendar decides what a day is: a test that counts days reads its dates
// in UTC while one of these lives, and the zone is put back afterwards.

#include <ctime>
#include <memory>

#include "support/scoped_env.h"

namespace tidvane::test {

class UtcZone {
public:
    UtcZone() : env_(std::make_unique<ScopedEnv>("TZ", "UTC")) { tzset(); }
    ~UtcZone() {
        env_.reset();
        tzset();
    }
    UtcZone(const UtcZone&) = delete;
    UtcZone& operator=(const UtcZone&) = delete;

private:
    std::unique_ptr<ScopedEnv> env_;
};

}  // namespace tidvane::test
