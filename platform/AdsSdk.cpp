/*
 * Carries the outcome of an asynchronous operation from the thread that finishes it to those that
 * poll or wait. Copies share one mutex-guarded state, which goes from pending to complete once.
 * Completions run with the mutex released.
 */
#include "platform/AdsSdk.h"

#include <utility>

namespace platform {

PendingResult PendingResult::makePending() {
    PendingResult r;
    r.state_ = std::make_shared<State>();
    return r;
}

PendingResult PendingResult::makeCompleted(AdError error) {
    PendingResult r = makePending();
    r.state_->status = ResultStatus::Complete;
    r.state_->error = std::move(error);
    return r;
}

ResultStatus PendingResult::status() const {
    if (!state_) return ResultStatus::Invalid;
    std::lock_guard lock(state_->mutex);
    return state_->status;
}

int PendingResult::errorCode() const {
    if (!state_) return -1;
    std::lock_guard lock(state_->mutex);
    // Pending reads 0, just like success, so check status() before trusting the code.
    return state_->status == ResultStatus::Complete ? state_->error.code : 0;
}

std::string PendingResult::errorMessage() const {
    return error().message;
}

AdError PendingResult::error() const {
    if (!state_) return AdError{-1, "no result", ""};
    std::lock_guard lock(state_->mutex);
    return state_->status == ResultStatus::Complete ? state_->error : AdError{};
}

void PendingResult::onCompletion(Completion completion) const {
    if (!state_ || !completion) return;
    {
        std::lock_guard lock(state_->mutex);
        // Checking and queuing under one lock means complete() either swaps this completion out or
        // has already set Complete, so it runs exactly once.
        if (state_->status != ResultStatus::Complete) {
            state_->completions.push_back(std::move(completion));
            return;
        }
    }
    completion(*this);
}

void PendingResult::complete(AdError error) const {
    if (!state_) return;
    std::vector<Completion> completions;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->status == ResultStatus::Complete) return;
        state_->status = ResultStatus::Complete;
        state_->error = std::move(error);
        // Emptying the shared list also breaks the ownership cycle of a completion that captured a
        // copy of this result.
        completions.swap(state_->completions);
    }
    for (auto& c : completions) c(*this);
}

}  // namespace platform
