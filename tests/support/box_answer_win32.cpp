// Win32: a second thread finds each message box of this process, reads it and
// presses the chosen button, as a person at the screen would.
#include "support/box_answer.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

struct BoxAnswerer::State {
    std::mutex lock;
    std::vector<int> answers;
    std::vector<ShownBox> shown;
    std::atomic<bool> stop{false};
    std::thread worker;
};

namespace {

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM param)
{
    auto *search = reinterpret_cast<Search *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[32] = {0};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid == search->pid && lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

void answerLoop(BoxAnswerer::State *state)
{
    while (!state->stop) {
        Search search{GetCurrentProcessId(), nullptr};
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
        HWND box = search.found;
        if (!box) {
            Sleep(5);
            continue;
        }
        char text[4096] = {0};
        char caption[256] = {0};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        GetWindowTextA(box, caption, sizeof caption);
        unsigned buttons = GetDlgItem(box, IDYES) ? 4u : GetDlgItem(box, IDCANCEL) ? 1u : 0u;
        int answer;
        {
            std::lock_guard<std::mutex> guard(state->lock);
            size_t n = state->shown.size();
            state->shown.push_back({text, caption, buttons});
            answer = state->answers.empty()
                         ? IDOK
                         : (n < state->answers.size() ? state->answers[n] : state->answers.back());
        }
        // A box with only OK has no button of another id.
        if (buttons == 0)
            answer = IDOK;
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
        // Wait for this box to go before looking for the next one.
        while (!state->stop && IsWindow(box))
            Sleep(2);
    }
}

} // namespace

BoxAnswerer::BoxAnswerer(std::vector<int> answers) : state_(new State)
{
    state_->answers = std::move(answers);
    state_->worker = std::thread(answerLoop, state_);
}

BoxAnswerer::~BoxAnswerer()
{
    state_->stop = true;
    state_->worker.join();
    delete state_;
}

std::vector<ShownBox> BoxAnswerer::shown()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->shown;
}
