#pragma once
// A generous time limit for a call that must not hang.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>

// Runs fn on a worker and fails the whole run when it does not come back in time: a hang must not
// hold the suite until the test runner's own limit.
inline void withinSeconds(int seconds, const std::function<void()>& fn, const std::string& what) {
    auto done = std::async(std::launch::async, fn);
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not return within " << seconds << " s";
        std::_Exit(1);
    }
    done.get();
}
