// POSIX: the platform layer asks a responder instead of standard input.
#include "support/box_answer.h"

#include <mutex>

#include "platform/posix_hooks.h"

// Supplies scripted answers to message boxes: the constructor registers respond, which records
// each box and picks its answer under the lock.
struct BoxAnswerer::State {
    std::mutex lock;
    std::vector<int> answers;
    std::vector<ShownBox> shown;
};

namespace {
// A single pointer, so one BoxAnswerer may exist at a time.
BoxAnswerer::State *g_state = nullptr;

int respond(const char *text, const char *caption, unsigned type)
{
    std::lock_guard<std::mutex> guard(g_state->lock);
    size_t n = g_state->shown.size();
    g_state->shown.push_back({text, caption, type & 0xF});
    if (g_state->answers.empty())
        return 1;
    // With answers {6, 7}, the third box gets 7.
    return n < g_state->answers.size() ? g_state->answers[n] : g_state->answers.back();
}
} // namespace

BoxAnswerer::BoxAnswerer(std::vector<int> answers) : state_(new State)
{
    state_->answers = std::move(answers);
    g_state = state_;
    platSetBoxResponder(respond);
}

BoxAnswerer::~BoxAnswerer()
{
    // The responder goes first, as it uses the state deleted below.
    platSetBoxResponder(nullptr);
    g_state = nullptr;
    delete state_;
}

std::vector<ShownBox> BoxAnswerer::shown()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->shown;
}
